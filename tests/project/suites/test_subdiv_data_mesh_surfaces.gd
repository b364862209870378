extends TestSuite
## Adding quad surfaces: what is refused (every reader indexes the arrays per
## corner, so a surface must stay inside them), what is accepted, and that the
## mesh keeps copies of its own, which the caller cannot reach.

const SIZE := "A surface needs its arrays in 15 slots (or 14, all quads)"
const NO_VERTICES := "A surface needs at least one control vertex."
const NOT_FINITE := "hold a value that is not a finite number"
const QUAD_CORNER := "A face corner names a vertex that the surface does not have."
const UV_CORNER := "A face corner names a UV that the surface does not have."
const SKIN := "Skin data needs four bones and four weights per control vertex, or none."
const NO_QUADS := "A surface needs at least one face."


# Two quads over a 3 x 2 grid of vertices, sharing the edge 1-4.
func _two_quads() -> Array:
	return QuadMeshes.grid(2, 1)


func _with(p_slot: int, p_value: Variant) -> Array:
	return QuadMeshes.with_slot(_two_quads(), p_slot, p_value)


# The two quads' corners taken as faces of p_sizes.
func _faces(p_sizes: Array) -> Array:
	return QuadMeshes.with_face_sizes(_two_quads(), PackedInt32Array(p_sizes))


func _corner_normals() -> PackedVector3Array:
	var normals := PackedVector3Array()
	normals.resize(_two_quads()[Mesh.ARRAY_INDEX].size())
	normals.fill(Vector3.UP)
	return normals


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


static func _one_bad(p_values: Variant, p_index: int, p_value: Variant) -> Variant:
	var values: Variant = p_values.duplicate()
	values[p_index] = p_value
	return values


func _nan_weight() -> Array:
	var arrays := QuadMeshes.with_rigid_skin(_two_quads())
	arrays[Mesh.ARRAY_WEIGHTS] = _one_bad(arrays[Mesh.ARRAY_WEIGHTS], 2, NAN)
	return arrays


func _negative_bone() -> Array:
	var arrays := QuadMeshes.with_rigid_skin(_two_quads())
	arrays[Mesh.ARRAY_BONES] = _one_bad(arrays[Mesh.ARRAY_BONES], 5, -1)
	return arrays


# A good blend-shape entry followed by p_second.
func _after_a_good_shape(p_second: Array) -> Array:
	return [QuadMeshes.uniform_blend_shape(6, Vector3.RIGHT), p_second]


# [what, quad surface arrays, blend-shape entries, the report it makes]
func _refusals() -> Array:
	var short_shape := QuadMeshes.uniform_blend_shape(6, Vector3.UP)
	short_shape.resize(13)
	return [
		["13 slots", _sized(13), [], SIZE],
		["16 slots", _sized(16), [], SIZE],
		["nil positions", _with(Mesh.ARRAY_VERTEX, null), [],
				"The surface's positions (slot 0) must be a PackedVector3Array; it is missing."],
		["empty positions", _with(Mesh.ARRAY_VERTEX, PackedVector3Array()), [], NO_VERTICES],
		["positions not an array", _with(Mesh.ARRAY_VERTEX, 7), [],
				"The surface's positions (slot 0) must be a PackedVector3Array; it is a int."],
		# What the engine's own meshes refuse too, instead of converting it.
		["2D positions", _with(Mesh.ARRAY_VERTEX, PackedVector2Array([Vector2.ZERO])), [],
				"positions (slot 0) must be a PackedVector3Array; it is a PackedVector2Array."],
		["positions in an Array", _with(Mesh.ARRAY_VERTEX, Array(_two_quads()[Mesh.ARRAY_VERTEX])), [],
				"positions (slot 0) must be a PackedVector3Array; it is a Array."],
		["float indices", _with(Mesh.ARRAY_INDEX, PackedFloat32Array([0, 1, 4, 3, 1, 2, 5, 4])), [],
				"corner indices (slot 12) must be a PackedInt32Array; it is a PackedFloat32Array."],
		["String indices", _with(Mesh.ARRAY_INDEX, "0 1 4 3"), [],
				"corner indices (slot 12) must be a PackedInt32Array; it is a String."],
		["bones of the wrong type", _with(Mesh.ARRAY_BONES, PackedFloat32Array()), [],
				"bones (slot 10) must be a PackedInt32Array; it is a PackedFloat32Array."],
		["UVs of the wrong type", _with(Mesh.ARRAY_TEX_UV, PackedVector3Array()), [],
				"UVs (slot 4) must be a PackedVector2Array; it is a PackedVector3Array."],
		["something in an unused slot", _with(Mesh.ARRAY_TANGENT, PackedFloat32Array([1])), [],
				"slot 2 (tangents, not used) must be null; it holds a value of type PackedFloat32Array."],
		["a NaN position", _with(Mesh.ARRAY_VERTEX, _one_bad(_two_quads()[Mesh.ARRAY_VERTEX], 3, Vector3(NAN, 0, 0))), [],
				"positions (slot 0) " + NOT_FINITE + ", at entry 3."],
		["an infinite normal", _with(Mesh.ARRAY_NORMAL, _one_bad(_two_quads()[Mesh.ARRAY_NORMAL], 0, Vector3(0, INF, 0))), [],
				"normals (slot 1) " + NOT_FINITE],
		["a NaN UV", _with(Mesh.ARRAY_TEX_UV, _one_bad(_two_quads()[Mesh.ARRAY_TEX_UV], 1, Vector2(0, NAN))), [],
				"UVs (slot 4) " + NOT_FINITE],
		["a NaN weight", _nan_weight(), [], "weights (slot 11) " + NOT_FINITE],
		["a negative bone", _negative_bone(), [], "A vertex names a negative bone."],
		["a blend shape that is not an Array", _two_quads(), [QuadMeshes.uniform_blend_shape(6, Vector3.UP), 5],
				"Blend shape 1 of the surface must be an Array of 15 (or 14) slots."],
		["blend shape of 13 slots", _two_quads(), _after_a_good_shape(short_shape),
				"Blend shape 1 of the surface needs 15 slots (or 14); it has 13."],
		["blend shape with V - 1 offsets", _two_quads(),
				_after_a_good_shape(QuadMeshes.uniform_blend_shape(5, Vector3.UP)),
				"Blend shape 1 of the surface needs one offset per control vertex: 6, not 5."],
		["an infinite blend offset", _two_quads(),
				_after_a_good_shape(QuadMeshes.blend_shape(_one_bad(QuadMeshes.uniform_blend_shape(6, Vector3.UP)[0], 5, Vector3(-INF, 0, 0)))),
				"The offsets of blend shape 1 of the surface " + NOT_FINITE + ", at entry 5."],
		# Nothing to draw or refine, and the builds would stop at it.
		["no quads", QuadMeshes.with_slot(_with(QuadMeshes.ARRAY_UV_INDEX, null), Mesh.ARRAY_INDEX, PackedInt32Array()), [],
				NO_QUADS],
		["nil quads", _with(Mesh.ARRAY_INDEX, null), [], "corner indices (slot 12) must be a PackedInt32Array; it is missing."],
		["index count not a multiple of 4", _with(Mesh.ARRAY_INDEX, PackedInt32Array([0, 1, 4, 3, 1, 2, 5])), [],
				"Without face sizes every face is a quad, so the face corners need to come in fours."],
		["face sizes of the wrong type", QuadMeshes.with_slot(_faces([4, 4]), QuadMeshes.ARRAY_FACE_SIZES, PackedFloat32Array([4, 4])), [],
				"face sizes (slot 14) must be a PackedInt32Array; it is a PackedFloat32Array."],
		["a face of two corners", _faces([4, 2, 2]), [], "Face 1 has 2 corners; a face needs at least three."],
		["face sizes short of the corners", _faces([4, 3]), [],
				"The face sizes add up to 7 corners, but the surface has 8 face corners."],
		["face sizes past the corners", _faces([4, 4, 3]), [],
				"The face sizes add up to 11 corners, but the surface has 8 face corners."],
		["vertex index V", _with(Mesh.ARRAY_INDEX, PackedInt32Array([0, 1, 4, 3, 1, 2, 6, 4])), [],
				"= 6 is out of bounds (vertices.size() = 6). " + QUAD_CORNER],
		["negative vertex index", _with(Mesh.ARRAY_INDEX, PackedInt32Array([0, -1, 4, 3, 1, 2, 5, 4])), [],
				"= -1 is out of bounds (vertices.size() = 6). " + QUAD_CORNER],
		["V - 1 normals", _with(Mesh.ARRAY_NORMAL, PackedVector3Array([Vector3.UP, Vector3.UP, Vector3.UP,
				Vector3.UP, Vector3.UP])), [], "Every control vertex needs a normal, or every face corner one."],
		["no normals", _with(Mesh.ARRAY_NORMAL, null), [], "normals (slot 1) must be a PackedVector3Array; it is missing."],
		["UV index shorter than the index", _with(QuadMeshes.ARRAY_UV_INDEX, PackedInt32Array([0, 1, 4, 3])), [],
				"Every face corner needs a UV index, or none does."],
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
		# 15 slots: an empty face sizes slot means quads; the same corners as
		# a triangle and a pentagon.
		_faces([]),
		_faces([3, 5]),
		# A normal per face corner, for level 0.
		_with(Mesh.ARRAY_NORMAL, _corner_normals()),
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


# A mesh holds as many surfaces as the renderer does.
func test_surface_past_the_renderers_limit_is_refused() -> void:
	var mesh := SubdivDataMesh.new()
	for i in 256:
		mesh.add_surface(QuadMeshes.grid(1, 1), [], null, "")
	expect_error("A mesh holds at most 256 surfaces.")
	mesh.add_surface(QuadMeshes.grid(1, 1), [], null, "257th")
	check_eq(mesh.get_surface_count(), 256)


# Refused, not dropped: a material is a Material or null.
func test_material_of_another_kind_is_refused() -> void:
	var mesh := SubdivDataMesh.new()
	expect_error("The material of the surface must be a Material or null, not a Resource; the surface is refused.")
	mesh.add_surface(_two_quads(), [], Resource.new(), "")
	check_eq(mesh.get_surface_count(), 0)
