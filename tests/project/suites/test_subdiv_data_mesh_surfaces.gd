extends TestSuite
## Adding quad surfaces: what is refused (every reader indexes the arrays per
## corner, so a surface must stay inside them), what is accepted, and that the
## mesh keeps the caller's array handles.

const SIZE := "Condition \"p_arrays.size() != SubdivDataMesh::ARRAY_MAX\" is true."
const NO_VERTICES := "Condition \"vertex_count == 0\" is true."
const QUAD_CORNER := "A quad corner names a vertex that the surface does not have."
const UV_CORNER := "A quad corner names a UV that the surface does not have."
const SKIN := "Skin data needs four bones and four weights per control vertex, or none."


# Two quads over a 3 x 2 grid of vertices, sharing the edge 1-4.
func _two_quads() -> Array:
	return QuadMeshes.grid(2, 1)


func _with(p_slot: int, p_value: Variant) -> Array:
	return QuadMeshes.with_slot(_two_quads(), p_slot, p_value)


func _sized(p_size: int) -> Array:
	var arrays := _two_quads()
	arrays.resize(p_size)
	return arrays


func _skin(p_bones: int, p_weights: int) -> Array:
	var bones := PackedInt32Array()
	bones.resize(p_bones)
	var weights := PackedFloat32Array()
	weights.resize(p_weights)
	return QuadMeshes.with_slot(_with(Mesh.ARRAY_BONES, bones), Mesh.ARRAY_WEIGHTS, weights)


# A good blend-shape entry followed by p_second.
func _after_a_good_shape(p_second: Array) -> Array:
	return [QuadMeshes.uniform_blend_shape(6, Vector3.RIGHT), p_second]


# [what, quad surface arrays, blend-shape entries, the report it makes]
func _refusals() -> Array:
	var short_shape := QuadMeshes.uniform_blend_shape(6, Vector3.UP)
	short_shape.resize(13)
	return [
		["13 slots", _sized(13), [], SIZE],
		["15 slots", _sized(15), [], SIZE],
		["nil positions", _with(Mesh.ARRAY_VERTEX, null), [], NO_VERTICES],
		["empty positions", _with(Mesh.ARRAY_VERTEX, PackedVector3Array()), [], NO_VERTICES],
		["positions not an array", _with(Mesh.ARRAY_VERTEX, 7), [], NO_VERTICES],
		["blend shape of 13 slots", _two_quads(), _after_a_good_shape(short_shape),
				"Condition \"bsdata.size() != SubdivDataMesh::ARRAY_MAX\" is true."],
		["blend shape with V - 1 offsets", _two_quads(),
				_after_a_good_shape(QuadMeshes.uniform_blend_shape(5, Vector3.UP)),
				"Condition \"vertex_data.size() != vertex_count\" is true."],
		["index count not a multiple of 4", _with(Mesh.ARRAY_INDEX, PackedInt32Array([0, 1, 4, 3, 1, 2, 5])), [],
				"Faces need to be quads."],
		["vertex index V", _with(Mesh.ARRAY_INDEX, PackedInt32Array([0, 1, 4, 3, 1, 2, 6, 4])), [],
				"= 6 is out of bounds (vertices.size() = 6). " + QUAD_CORNER],
		["negative vertex index", _with(Mesh.ARRAY_INDEX, PackedInt32Array([0, -1, 4, 3, 1, 2, 5, 4])), [],
				"= -1 is out of bounds (vertices.size() = 6). " + QUAD_CORNER],
		["V - 1 normals", _with(Mesh.ARRAY_NORMAL, PackedVector3Array([Vector3.UP, Vector3.UP, Vector3.UP,
				Vector3.UP, Vector3.UP])), [], "Every control vertex needs a normal."],
		["no normals", _with(Mesh.ARRAY_NORMAL, null), [], "Every control vertex needs a normal."],
		["UV index shorter than the index", _with(QuadMeshes.ARRAY_UV_INDEX, PackedInt32Array([0, 1, 4, 3])), [],
				"Every quad corner needs a UV index, or none does."],
		["UV index past the UVs", _with(QuadMeshes.ARRAY_UV_INDEX, PackedInt32Array([0, 1, 4, 3, 1, 2, 6, 4])), [],
				"= 6 is out of bounds (uvs.size() = 6). " + UV_CORNER],
		["UV indices without UVs", _with(Mesh.ARRAY_TEX_UV, null), [],
				"= 0 is out of bounds (uvs.size() = 0). " + UV_CORNER],
		["bones without weights", _skin(24, 0), [], SKIN],
		["weights without bones", _skin(0, 24), [], SKIN],
		["three influences per vertex", _skin(18, 18), [], SKIN],
	]


func test_refused_surface_reports_and_leaves_the_mesh_as_it_was() -> void:
	for refusal in _refusals():
		var kept := _two_quads()
		var mesh := SubdivDataMesh.new()
		mesh.add_surface(kept, [], null, "kept")
		expect_error(refusal[3])
		mesh.add_surface(refusal[1], refusal[2], StandardMaterial3D.new(), "refused")
		var surfaces: Array = mesh._data.surfaces
		if check_eq(surfaces.size(), 1, refusal[0]):
			check(is_same(surfaces[0].arrays, kept), refusal[0] + ": the kept surface is untouched")
			check_eq(surfaces[0].name, "kept", refusal[0])
			check(not surfaces[0].has("blend_shapes"), refusal[0] + ": no blend shape of it is kept")


func test_accepts_surfaces_without_optional_data() -> void:
	var accepted := [
		QuadMeshes.with_slot(_with(QuadMeshes.ARRAY_UV_INDEX, null), Mesh.ARRAY_TEX_UV, null),
		QuadMeshes.with_rigid_skin(_two_quads(), 2),
		QuadMeshes.with_slot(_with(QuadMeshes.ARRAY_UV_INDEX, null), Mesh.ARRAY_INDEX, PackedInt32Array()),
		# UVs that no corner names are harmless.
		_with(QuadMeshes.ARRAY_UV_INDEX, PackedInt32Array()),
	]
	var mesh := SubdivDataMesh.new()
	for arrays in accepted:
		mesh.add_surface(arrays, [], null, "")
	check_eq(mesh.get_surface_count(), accepted.size())


func test_keeps_the_callers_handles() -> void:
	var mesh := SubdivDataMesh.new()
	var material := StandardMaterial3D.new()
	var arrays := _two_quads()
	var blend_shapes := [QuadMeshes.uniform_blend_shape(6, Vector3.RIGHT), QuadMeshes.uniform_blend_shape(6, Vector3.UP)]
	mesh.add_surface(arrays, blend_shapes, material, "body")
	# The outer list is not kept: growing it later adds no blend shape.
	blend_shapes.append(QuadMeshes.uniform_blend_shape(6, Vector3.BACK))

	var stored: Dictionary = mesh._data.surfaces[0]
	check(is_same(stored.arrays, arrays), "the arrays handle itself")
	check_eq(stored.name, "body")
	check(is_same(stored.material, material), "the material itself")
	var stored_shapes: Array = stored.blend_shapes
	if check_eq(stored_shapes.size(), 2):
		check(not is_same(stored_shapes, blend_shapes), "a list of its own")
		check(is_same(stored_shapes[0], blend_shapes[0]) and is_same(stored_shapes[1], blend_shapes[1]),
				"the entries themselves")

	# Writing into the caller's handle writes into the surface.
	var moved := PackedVector3Array()
	for vertex in arrays[Mesh.ARRAY_VERTEX]:
		moved.append(vertex + Vector3(0, 5, 0))
	arrays[Mesh.ARRAY_VERTEX] = moved
	check_eq(mesh.surface_get_arrays(0)[Mesh.ARRAY_VERTEX][0], Vector3(0, 5, 0))
