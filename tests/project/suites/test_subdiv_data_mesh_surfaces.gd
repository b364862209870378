extends TestSuite
## Adding quad surfaces: what is refused (every reader indexes the arrays per
## corner, so a surface must stay inside them), what is accepted, and that the
## mesh keeps copies of its own, which the caller cannot reach.

const SIZE := "Condition \"p_arrays.size() != SubdivDataMesh::ARRAY_MAX\" is true."
const NO_VERTICES := "Condition \"vertex_count == 0\" is true."
const QUAD_CORNER := "A quad corner names a vertex that the surface does not have."
const UV_CORNER := "A quad corner names a UV that the surface does not have."
const SKIN := "Skin data needs four bones and four weights per control vertex, or none."
const NO_QUADS := "A surface needs at least one quad."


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
		# Nothing to draw or refine, and the builds would stop at it.
		["no quads", QuadMeshes.with_slot(_with(QuadMeshes.ARRAY_UV_INDEX, null), Mesh.ARRAY_INDEX, PackedInt32Array()), [],
				NO_QUADS],
		["nil quads", _with(Mesh.ARRAY_INDEX, null), [], NO_QUADS],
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
			check_eq(surfaces[0].arrays, kept, refusal[0] + ": the kept surface is untouched")
			check_eq(surfaces[0].name, "kept", refusal[0])
			check(not surfaces[0].has("blend_shapes"), refusal[0] + ": no blend shape of it is kept")


func test_accepts_surfaces_without_optional_data() -> void:
	var accepted := [
		QuadMeshes.with_slot(_with(QuadMeshes.ARRAY_UV_INDEX, null), Mesh.ARRAY_TEX_UV, null),
		QuadMeshes.with_rigid_skin(_two_quads(), 2),
		# UVs that no corner names are harmless.
		_with(QuadMeshes.ARRAY_UV_INDEX, PackedInt32Array()),
	]
	var mesh := SubdivDataMesh.new()
	for arrays in accepted:
		mesh.add_surface(arrays, [], null, "")
	check_eq(mesh.get_surface_count(), accepted.size())


# Variants holding one packed array share it, so the mesh keeps each in a
# Variant of its own: nothing the caller does to its arrays afterwards, in
# place or not, reaches what the mesh checked.
func test_keeps_copies_that_the_caller_cannot_reach() -> void:
	var mesh := SubdivDataMesh.new()
	var material := StandardMaterial3D.new()
	var arrays := _two_quads()
	var blend_shapes := [QuadMeshes.uniform_blend_shape(6, Vector3.RIGHT), QuadMeshes.uniform_blend_shape(6, Vector3.UP)]
	mesh.add_surface(arrays, blend_shapes, material, "body")
	var stored: Dictionary = mesh._data.surfaces[0]
	check_eq(stored.arrays, _two_quads(), "the arrays as given")
	check_eq(stored.blend_shapes, [QuadMeshes.uniform_blend_shape(6, Vector3.RIGHT), QuadMeshes.uniform_blend_shape(6, Vector3.UP)])
	check_eq(stored.name, "body")
	check(is_same(stored.material, material), "the material itself")
	var triangles := mesh.surface_get_arrays(0)

	arrays[Mesh.ARRAY_INDEX][7] = 40
	arrays[Mesh.ARRAY_VERTEX].resize(1)
	arrays[Mesh.ARRAY_NORMAL] = PackedVector3Array()
	arrays.resize(4)
	blend_shapes[0][Mesh.ARRAY_VERTEX].resize(2)
	blend_shapes[1].clear()
	# The outer list is not kept either: growing it adds no blend shape.
	blend_shapes.append(QuadMeshes.uniform_blend_shape(6, Vector3.BACK))

	stored = mesh._data.surfaces[0]
	check_eq(stored.arrays, _two_quads(), "the arrays as checked")
	check_eq(stored.blend_shapes, [QuadMeshes.uniform_blend_shape(6, Vector3.RIGHT), QuadMeshes.uniform_blend_shape(6, Vector3.UP)],
			"the blend shapes as checked")
	check_eq(mesh.surface_get_arrays(0), triangles, "the same triangle form")


# A slot that a reader takes as a packed array is kept as one, so what was
# checked is what the readers see; an Array of Vector3 in it is converted and
# changing that Array later changes nothing.
func test_keeps_each_read_slot_as_the_packed_array_it_is_read_as() -> void:
	var positions := Array(_two_quads()[Mesh.ARRAY_VERTEX])
	var indices := Array(_two_quads()[Mesh.ARRAY_INDEX])
	var arrays := _with(Mesh.ARRAY_VERTEX, positions)
	arrays[Mesh.ARRAY_INDEX] = indices
	var mesh := SubdivDataMesh.new()
	mesh.add_surface(arrays, [], null, "")
	indices[0] = 99
	positions.clear()
	var stored: Array = mesh._data.surfaces[0].arrays
	check_eq(stored[Mesh.ARRAY_VERTEX], _two_quads()[Mesh.ARRAY_VERTEX])
	check_eq(stored[Mesh.ARRAY_INDEX], _two_quads()[Mesh.ARRAY_INDEX])
	check_eq(mesh.get_faces().size(), 12, "two quads, four triangles")
