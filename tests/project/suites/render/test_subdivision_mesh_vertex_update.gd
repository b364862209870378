extends TestSuite
## The vertex-only update of SubdivisionMesh, as skinning drives it through an
## instance node, checked on the bytes a real renderer holds: at refined
## levels new positions, normals and tangents, as a full build of the posed
## cage draws them, at level 0 new positions only; UVs and indices as the full
## build left them. Also the surface materials, which only a real renderer
## keeps.

const F := preload("res://lib/subdivision_fixtures.gd")
# Normals and tangents come back from their 16-bit octahedral form.
const SHADING_TOLERANCE := 1e-3
const MISMATCH := "The surface's vertices no longer match its quads; a full build is needed."
const SHIFT := Vector3(0.5, -1.0, 2.0)
# The cube hangs on bone 0, which stays at rest; the grid's vertex column x on
# bone 1 + x.
const BONE_COUNT := 5


# Surface 0 is the cube, surface 1 the seam grid; only the grid moves.
func _two_surface_mesh() -> SubdivDataMesh:
	return F.mesh_with([_skinned(F.cube(), func(_v: int) -> int: return 0), _grid()])


func _grid() -> Array:
	return _skinned(F.seam_grid(), func(v: int) -> int: return 1 + v % 4)


# Every vertex follows one bone fully.
func _skinned(p_arrays: Array, p_bone_of_vertex: Callable) -> Array:
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for v in p_arrays[Mesh.ARRAY_VERTEX].size():
		bones.append_array(PackedInt32Array([p_bone_of_vertex.call(v), 0, 0, 0]))
		weights.append_array(PackedFloat32Array([1, 0, 0, 0]))
	p_arrays[Mesh.ARRAY_BONES] = bones
	p_arrays[Mesh.ARRAY_WEIGHTS] = weights
	return p_arrays


# A skeleton at rest with a node that shows p_mesh under it, settled.
func _posable(p_mesh: SubdivDataMesh, p_level: int) -> SubdivMeshInstance3D:
	var skeleton := Skeleton3D.new()
	for bone in BONE_COUNT:
		skeleton.add_bone("bone%d" % bone)
	add_child(skeleton)
	var node := SubdivMeshInstance3D.new()
	node.mesh = p_mesh
	node.subdiv_level = p_level
	node.skeleton = NodePath("..")
	skeleton.add_child(node)
	await frames(2)
	return node


# Poses the grid's bones: column x gets p_transform.call(x).
func _pose(p_node: SubdivMeshInstance3D, p_transform: Callable) -> void:
	var skeleton: Skeleton3D = p_node.get_parent()
	for x in 4:
		var transform: Transform3D = p_transform.call(x)
		skeleton.set_bone_pose_rotation(1 + x, transform.basis.get_rotation_quaternion())
		skeleton.set_bone_pose_position(1 + x, transform.origin)
	await frames(2)


static func _shift(_x: int) -> Transform3D:
	return Transform3D(Basis(), SHIFT)


static func _bend(p_x: int) -> Transform3D:
	return Transform3D(Basis(Quaternion(Vector3.UP, 0.1 * p_x)), Vector3(0, 0.2 * p_x * p_x, 0.3))


static func _rest(_x: int) -> Transform3D:
	return Transform3D()


# The grid's control cage as the pose moves it.
static func _posed_grid(p_transform: Callable) -> Array:
	var arrays := F.seam_grid()
	var positions: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX]
	for v in positions.size():
		positions[v] = (p_transform.call(v % 4) as Transform3D) * positions[v]
	return arrays


# What a full build of the posed cage draws.
static func _built(p_arrays: Array, p_level: int) -> Array:
	var subdivision_mesh := F.built(F.mesh_with([p_arrays]), p_level)
	return F.drawn(subdivision_mesh.get_rid(), 0)


static func _built_positions(p_arrays: Array, p_level: int) -> PackedVector3Array:
	return _built(p_arrays, p_level)[Mesh.ARRAY_VERTEX]


# The drawn normals and tangents of p_drawn are those of p_expected: the
# update numbers its drawn vertices as the full build does.
func _check_shading(p_drawn: Array, p_expected: Array, p_what: String) -> void:
	check_near(p_drawn[Mesh.ARRAY_NORMAL], p_expected[Mesh.ARRAY_NORMAL], SHADING_TOLERANCE, p_what + ": normals")
	check_near(p_drawn[Mesh.ARRAY_TANGENT], p_expected[Mesh.ARRAY_TANGENT], SHADING_TOLERANCE, p_what + ": tangents")


class SurfaceBytes:
	var vertex_data: PackedByteArray
	var attribute_data: PackedByteArray
	var index_data: PackedByteArray
	## Where the positions end: the engine keeps them in a stream of their
	## own, followed by the normal and tangent stream.
	var positions_end: int

	func _init(p_mesh_rid: RID, p_surface: int) -> void:
		var surface := RenderingServer.mesh_get_surface(p_mesh_rid, p_surface)
		vertex_data = surface["vertex_data"]
		attribute_data = surface["attribute_data"]
		index_data = surface["index_data"]
		positions_end = RenderingServer.mesh_surface_get_format_offset(surface["format"], surface["vertex_count"],
				Mesh.ARRAY_NORMAL)

	func after_positions() -> PackedByteArray:
		return vertex_data.slice(positions_end)


func test_writes_what_a_full_build_of_the_posed_cage_draws() -> void:
	var mesh := _two_surface_mesh()
	for level in range(0, 4):
		var node: SubdivMeshInstance3D = await _posable(mesh, level)
		var rid := node.get_base()
		var untouched := SurfaceBytes.new(rid, 0)
		var before := SurfaceBytes.new(rid, 1)
		var rest := F.drawn(rid, 1)
		check_eq(rest[Mesh.ARRAY_VERTEX], _built_positions(F.seam_grid(), level), "at rest at level %d" % level)

		# A shift moves every refined position by the same vector and turns
		# no normal or tangent.
		await _pose(node, _shift)
		var shifted := F.drawn(rid, 1)
		var expected := PackedVector3Array()
		for position: Vector3 in rest[Mesh.ARRAY_VERTEX]:
			expected.append(position + SHIFT)
		check_near(shifted[Mesh.ARRAY_VERTEX], expected, F.TOLERANCE, "shifted at level %d" % level)
		_check_shading(shifted, rest, "shifted at level %d" % level)

		# A bend gives what a full build from the bent cage draws.
		await _pose(node, _bend)
		var bent := F.drawn(rid, 1)
		var bent_build := _built(_posed_grid(_bend), level)
		check_near(bent[Mesh.ARRAY_VERTEX], bent_build[Mesh.ARRAY_VERTEX], 1e-4, "bent at level %d" % level)
		_check_shading(bent, bent_build, "bent at level %d" % level)

		var after := SurfaceBytes.new(rid, 1)
		if check_eq(after.vertex_data.size(), before.vertex_data.size(), "level %d" % level):
			check(after.vertex_data != before.vertex_data, "positions written at level %d" % level)
			# Level 0 shows the control normals, which a pose does not turn.
			check_eq(after.after_positions() == before.after_positions(), level == 0,
					"normals and tangents kept at level %d" % level)
		check_eq(after.attribute_data, before.attribute_data, "UVs at level %d" % level)
		check_eq(after.index_data, before.index_data, "indices at level %d" % level)
		var other := SurfaceBytes.new(rid, 0)
		check_eq(other.vertex_data, untouched.vertex_data, "the cube at level %d" % level)
		check_eq(other.attribute_data, untouched.attribute_data, "the cube's UVs at level %d" % level)
		node.get_parent().free()


# What the update keeps belongs to one full build: after a rebuild at another
# level, the update starts from the new build's plan and bytes.
func test_rebuild_replaces_what_the_update_keeps() -> void:
	var mesh := F.mesh_with([_grid()])
	var node: SubdivMeshInstance3D = await _posable(mesh, 2)
	await _pose(node, _bend)
	node.subdiv_level = 1
	await frames(1)

	var rid := node.get_base()
	var drawn := F.drawn(rid, 0)
	var bent_build := _built(_posed_grid(_bend), 1)
	check_near(drawn[Mesh.ARRAY_VERTEX], bent_build[Mesh.ARRAY_VERTEX], 1e-4, "bent at level 1")
	_check_shading(drawn, bent_build, "bent at level 1")
	var rest_build := F.built(F.mesh_with([_grid()]), 1)
	var expected := SurfaceBytes.new(rest_build.get_rid(), 0)
	var after := SurfaceBytes.new(rid, 0)
	check_eq(after.attribute_data, expected.attribute_data, "UVs of the rebuild")
	check_eq(after.index_data, expected.index_data, "indices of the rebuild")


# The engine culls with the mesh's box: after a pose that leaves the rest
# bounds, the box must hold every drawn position and follow the pose back.
func test_custom_aabb_holds_the_pose() -> void:
	var far := func(x: int) -> Transform3D: return _bend(x).translated(Vector3(40, -30, 20))
	var mesh := _two_surface_mesh()
	for level in range(0, 4):
		var node: SubdivMeshInstance3D = await _posable(mesh, level)
		var rid := node.get_base()
		await _pose(node, far)
		var posed := RenderingServer.mesh_get_custom_aabb(rid)
		var moved: PackedVector3Array = F.drawn(rid, 1)[Mesh.ARRAY_VERTEX]
		check_eq(_outside(posed, moved), [], "the posed grid at level %d" % level)
		check_eq(_outside(posed, F.drawn(rid, 0)[Mesh.ARRAY_VERTEX]), [], "the cube at level %d" % level)
		check_near(posed.end.x, _max_x(moved), BOX_ROUNDING, "the box's far end at level %d" % level)

		await _pose(node, _rest)
		var rest := RenderingServer.mesh_get_custom_aabb(rid)
		check_eq(_outside(rest, F.drawn(rid, 1)[Mesh.ARRAY_VERTEX]), [], "the grid at rest at level %d" % level)
		check(rest.end.x < _max_x(moved) - 30, "the box left the earlier pose at level %d" % level)

		# The engine keeps a custom box when a mesh is cleared.
		node.mesh = null
		check_eq(RenderingServer.mesh_get_custom_aabb(rid), AABB(), "cleared at level %d" % level)
		node.get_parent().free()


# A box keeps its position and size, so its far end is a sum rounded to the
# floats of the box's magnitude (about 50 here): it may miss a position by far
# less than this.
const BOX_ROUNDING := 1e-4


static func _outside(p_box: AABB, p_positions: PackedVector3Array) -> Array:
	var grown := p_box.grow(BOX_ROUNDING)
	return Array(p_positions).filter(func(p: Vector3) -> bool: return not grown.has_point(p))


static func _max_x(p_positions: PackedVector3Array) -> float:
	var result := -INF
	for p in p_positions:
		result = maxf(result, p.x)
	return result


# Changes to the caller's arrays after the mesh took them.
static func _drop_last_quad(p_arrays: Array) -> void:
	var indices: PackedInt32Array = p_arrays[Mesh.ARRAY_INDEX]
	p_arrays[Mesh.ARRAY_INDEX] = indices.slice(0, indices.size() - 4)


static func _name_missing_vertex(p_arrays: Array) -> void:
	p_arrays[Mesh.ARRAY_INDEX][5] = p_arrays[Mesh.ARRAY_VERTEX].size()


static func _drop_quads(p_arrays: Array) -> void:
	p_arrays[Mesh.ARRAY_INDEX] = PackedInt32Array()


# The mesh keeps copies of the quads it took, which the node hands the update:
# the caller's arrays changed after the full build, in place or not, leave
# the surface whole, drawn in the new pose of the quads it was built from.
func test_update_keeps_to_the_quads_the_mesh_took() -> void:
	var cases := {"one quad fewer": _drop_last_quad, "vertex index out of range": _name_missing_vertex,
			"no quads": _drop_quads}
	for level in [0, 2]:
		for name: String in cases:
			var what := "%s, level %d" % [name, level]
			var arrays := _grid()
			var node: SubdivMeshInstance3D = await _posable(F.mesh_with([arrays]), level)
			var rid := node.get_base()
			var before := SurfaceBytes.new(rid, 0)
			cases[name].call(arrays)
			await _pose(node, _bend)
			var drawn := F.drawn(rid, 0)
			var bent_build := _built(_posed_grid(_bend), level)
			check_near(drawn[Mesh.ARRAY_VERTEX], bent_build[Mesh.ARRAY_VERTEX], 1e-4, what)
			_check_shading(drawn, bent_build, what)
			var after := SurfaceBytes.new(rid, 0)
			check_eq(after.index_data, before.index_data, what + ": indices")
			check_eq(after.attribute_data, before.attribute_data, what + ": UVs")
			node.get_parent().free()


func test_surface_the_rendering_server_no_longer_has_is_reported() -> void:
	var node: SubdivMeshInstance3D = await _posable(F.mesh_with([_grid()]), 1)
	RenderingServer.mesh_clear(node.get_base())
	expect_error(MISMATCH)
	await _pose(node, _bend)
	check_eq(RenderingServer.mesh_get_surface_count(node.get_base()), 0)


func test_every_surface_gets_its_own_material() -> void:
	var material := StandardMaterial3D.new()
	var mesh := F.mesh_with([F.one_quad(), F.one_quad()], [material])
	var subdivision_mesh := SubdivisionServer.create_subdivision_mesh(SubdivDataMesh.new(), 0)
	for level in [0, 1]:
		subdivision_mesh.update_subdivision(mesh, level)
		var rid := subdivision_mesh.get_rid()
		check_eq(RenderingServer.mesh_surface_get_material(rid, 0), material.get_rid(), "level %d" % level)
		check_eq(RenderingServer.mesh_surface_get_material(rid, 1), RID(), "level %d" % level)
