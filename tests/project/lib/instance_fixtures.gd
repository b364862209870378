class_name InstanceFixtures
## Quad cages, quad meshes with blend shapes and skin data, and ways to read
## what a SubdivMeshInstance3D draws, for the tests of the instance node.

const ARRAY_UV_INDEX := 13
const ARRAY_MAX := 14


# The cages are the subdivision tests' own.
const Cages := preload("res://lib/subdivision_fixtures.gd")


static func quad_arrays(p_vertices: PackedVector3Array, p_indices: PackedInt32Array,
		p_uvs := PackedVector2Array(), p_uv_indices := PackedInt32Array()) -> Array:
	return Cages.quad_arrays(p_vertices, p_indices, p_uvs, p_uv_indices)


static func one_quad() -> Array:
	return Cages.one_quad()


static func cube() -> Array:
	return Cages.cube()


static func seam_grid() -> Array:
	return Cages.seam_grid()


static func capped_cylinder() -> Array:
	return Cages.capped_cylinder()


## A 14-slot blend-shape entry holding p_offsets.
static func blend_shape_entry(p_offsets: PackedVector3Array) -> Array:
	var entry := []
	entry.resize(ARRAY_MAX)
	entry[Mesh.ARRAY_VERTEX] = p_offsets
	return entry


## A quad mesh of p_surfaces (quad surface arrays, of which the mesh keeps
## copies of its own) with the blend shapes of p_shapes, each a Dictionary
## {"name": String, "offsets": [PackedVector3Array per surface]}. The names
## reach the mesh through its stored form, the one way a script has.
static func make_mesh(p_surfaces: Array, p_shapes: Array = []) -> SubdivDataMesh:
	var names := []
	for shape: Dictionary in p_shapes:
		names.append(StringName(shape.name))
	var stored_surfaces := []
	for s in p_surfaces.size():
		var entries := []
		for shape: Dictionary in p_shapes:
			entries.append(blend_shape_entry(shape.offsets[s]))
		stored_surfaces.append({"arrays": p_surfaces[s], "blend_shapes": entries})
	var mesh := SubdivDataMesh.new()
	var data := {"surfaces": stored_surfaces}
	if not names.is_empty():
		data["blend_shape_names"] = names
	mesh._set_data(data)
	return mesh


## The positions that the mesh stores for surface p_surface.
static func stored_positions(p_mesh: SubdivDataMesh, p_surface: int) -> PackedVector3Array:
	return p_mesh._get_data().surfaces[p_surface].arrays[Mesh.ARRAY_VERTEX]


static func positions_of(p_arrays: Array) -> PackedVector3Array:
	return p_arrays[Mesh.ARRAY_VERTEX]


## The same arrays with other positions; the given arrays stay as they are.
static func with_positions(p_arrays: Array, p_positions: PackedVector3Array) -> Array:
	var arrays := p_arrays.duplicate()
	arrays[Mesh.ARRAY_VERTEX] = p_positions
	return arrays


## The same arrays with the same four bones and weights for every vertex.
static func with_skin(p_arrays: Array, p_bones: Array[int], p_weights: Array[float]) -> Array:
	var arrays := p_arrays.duplicate()
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for v in positions_of(p_arrays).size():
		bones.append_array(PackedInt32Array(p_bones))
		weights.append_array(PackedFloat32Array(p_weights))
	arrays[Mesh.ARRAY_BONES] = bones
	arrays[Mesh.ARRAY_WEIGHTS] = weights
	return arrays


## p_count offsets p_step, 2 p_step, 3 p_step ...
static func ramp(p_count: int, p_step: Vector3) -> PackedVector3Array:
	var offsets := PackedVector3Array()
	for v in p_count:
		offsets.append(p_step * (v + 1))
	return offsets


## Positions of surface p_surface of a rendering-server mesh; empty when the
## mesh has no such surface.
static func surface_positions(p_mesh_rid: RID, p_surface: int = 0) -> PackedVector3Array:
	if not p_mesh_rid.is_valid() or p_surface >= RenderingServer.mesh_get_surface_count(p_mesh_rid):
		return PackedVector3Array()
	return RenderingServer.mesh_surface_get_arrays(p_mesh_rid, p_surface)[Mesh.ARRAY_VERTEX]


## Surface p_surface of the mesh that the node's rendering instance draws.
static func drawn_positions(p_node: SubdivMeshInstance3D, p_surface: int = 0) -> PackedVector3Array:
	return surface_positions(p_node.get_base(), p_surface)


## What a full build of this cage at this level draws, from a SubdivisionMesh
## of its own.
static func refined_positions(p_quad_arrays: Array, p_level: int) -> PackedVector3Array:
	var mesh := SubdivDataMesh.new()
	mesh.add_surface(p_quad_arrays, [], null, "")
	var reference := SubdivisionServer.create_subdivision_mesh(mesh, p_level)
	return surface_positions(reference.get_rid())


## The number of objects alive, to show that no SubdivisionMesh was made.
static func object_count() -> int:
	return int(Performance.get_monitor(Performance.OBJECT_COUNT))


## Checks that p_actual holds the positions of p_expected, which must not be
## empty, and names the first position that differs.
static func check_positions(p_suite: TestSuite, p_actual: PackedVector3Array, p_expected: PackedVector3Array,
		p_message: String, p_tolerance: float = 1e-4) -> bool:
	if p_expected.is_empty():
		p_suite.fail("nothing expected: " + p_message)
		return false
	if p_actual.size() != p_expected.size():
		p_suite.fail("%d positions drawn, %d expected: %s" % [p_actual.size(), p_expected.size(), p_message])
		return false
	for i in p_actual.size():
		if p_actual[i].distance_to(p_expected[i]) > p_tolerance:
			p_suite.fail("position %d is %s, expected %s: %s" % [i, p_actual[i], p_expected[i], p_message])
			return false
	return true
