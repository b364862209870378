extends TestSuite
## One triangle surface of a glTF import turned back into quads: welding by
## exact position, pairing consecutive triangles, UVs kept per corner, and
## the surfaces that cannot become quads. The surfaces go in through an
## ImporterMesh, which keeps their arrays exactly as given.

const TM := preload("res://lib/triangle_meshes.gd")
const UP := Vector3(0, 0, 1)
const SIZE_CHECK := "quad_surface.index_array.size() / 4 != surface.index_array.size() / 6"
const NOT_SIX := "index_array.size() % 6 != 0"
const NOT_PAIRED := "shared_verts.size() != 2"
const TRIANGLES_LEFT := "quad_surface.index_array.size() % 4 != 0"
const SURFACE_REFUSED := "Condition \"!quad_surface_arrays.size()\" is true."


## The quad surface arrays that the conversion gives for one surface, or []
## when the node was left in place.
func _converted(p_arrays: Array) -> Array:
	var node := TM.mesh_node(TM.IMPORTER_NODE, "Mesh", [], [TM.surface(p_arrays, "Surface")])
	add_child(node)
	var index := node.get_index()
	TM.convert_node(node)
	var converted := get_child(index) as SubdivMeshInstance3D
	if converted == null or TM.stored_surface_count(converted.mesh) == 0:
		return []
	return TM.stored_surface(converted.mesh, 0).arrays


static func _corner_positions(p_quads: Array) -> PackedVector3Array:
	var positions := PackedVector3Array()
	for vertex in p_quads[Mesh.ARRAY_INDEX]:
		positions.append(p_quads[Mesh.ARRAY_VERTEX][vertex])
	return positions


static func _corner_uvs(p_quads: Array) -> PackedVector2Array:
	var uvs := PackedVector2Array()
	for slot in p_quads[TM.ARRAY_UV_INDEX]:
		uvs.append(p_quads[Mesh.ARRAY_TEX_UV][slot])
	return uvs


static func _shorten(p_arrays: Array, p_slot: int, p_size: int) -> void:
	var shortened = p_arrays[p_slot]
	shortened.resize(p_size)
	p_arrays[p_slot] = shortened


static func _normals(p_count: int) -> PackedVector3Array:
	var normals := PackedVector3Array()
	normals.resize(p_count)
	normals.fill(UP)
	return normals


# Every triangle corner has a vertex of its own whose UV names the corner's
# place in the index array, so a quad corner's UV tells which triangle
# corner it was taken from.
func test_pair_orders_give_their_quads_with_shared_corner_uvs_from_the_second_triangle() -> void:
	var p := [Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)]
	var cases := [
		{name = "(p0, p1, p2), (p0, p2, p3)", triangles = [0, 1, 2, 0, 2, 3], quad = [p[1], p[0], p[3], p[2]],
				uvs_from_places = [1, 3, 5, 4]},
		{name = "(p0, p1, p3), (p1, p2, p3)", triangles = [0, 1, 3, 1, 2, 3], quad = [p[0], p[1], p[2], p[3]],
				uvs_from_places = [0, 3, 4, 5]},
	]
	for c: Dictionary in cases:
		var positions := PackedVector3Array()
		var uvs := PackedVector2Array()
		for place in 6:
			positions.append(p[c.triangles[place]])
			uvs.append(Vector2(place, 0))
		var quads := _converted(TM.engine_surface(positions, _normals(6), uvs, PackedInt32Array(range(6))))
		if not check_eq(quads.size(), TM.QUAD_ARRAY_MAX, c.name):
			continue
		check_eq(quads[Mesh.ARRAY_VERTEX].size(), 4, c.name + ": welded vertices")
		check_eq(_corner_positions(quads), PackedVector3Array(c.quad), c.name)
		var expected_uvs := PackedVector2Array(c.uvs_from_places.map(func(place: int) -> Vector2: return Vector2(place, 0)))
		check_eq(_corner_uvs(quads), expected_uvs, c.name)
		# Distinct UVs are kept once, in the order the quad corners first use them.
		check_eq(quads[Mesh.ARRAY_TEX_UV], expected_uvs, c.name)
		check_eq(quads[TM.ARRAY_UV_INDEX], PackedInt32Array([0, 1, 2, 3]), c.name)


# Vertices 0, 2 and 3 stand at A; the index array reaches vertex 3 first,
# vertex 0 in the second triangle and vertex 2 never.
func test_first_vertex_reached_at_a_position_gives_the_welded_vertex_its_normal_and_skin() -> void:
	var a := Vector3(0, 0, 0)
	var b := Vector3(1, 0, 0)
	var c := Vector3(1, 1, 0)
	var d := Vector3(0, 1, 0)
	var normals := PackedVector3Array([Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, -1, 0),
			Vector3(-1, 0, 0), Vector3(0, 0, -1)])
	var uvs := PackedVector2Array()
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for vertex in 6:
		uvs.append(Vector2(0.125 * vertex, 0))
		bones.append_array([vertex, 0, 0, 0])
		weights.append_array([1.0 - 0.125 * vertex, 0.125 * vertex, 0, 0])
	var quads := _converted(TM.engine_surface(PackedVector3Array([a, b, a, a, c, d]), normals, uvs,
			PackedInt32Array([3, 1, 4, 0, 4, 5]), bones, weights))
	if not check_eq(quads.size(), TM.QUAD_ARRAY_MAX):
		return
	check_eq(quads[Mesh.ARRAY_VERTEX], PackedVector3Array([a, b, c, d]))
	check_eq(quads[Mesh.ARRAY_NORMAL], PackedVector3Array([normals[3], normals[1], normals[4], normals[5]]))
	check_eq(quads[Mesh.ARRAY_BONES], PackedInt32Array([3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0]))
	check_eq(quads[Mesh.ARRAY_WEIGHTS], PackedFloat32Array([0.625, 0.375, 0, 0, 0.875, 0.125, 0, 0, 0.5, 0.5, 0, 0,
			0.375, 0.625, 0, 0]))
	check_eq(quads[Mesh.ARRAY_INDEX], PackedInt32Array([1, 0, 3, 2]))
	# At A the quad takes the second triangle's UV, that of vertex 0.
	check_eq(_corner_uvs(quads), PackedVector2Array([uvs[1], uvs[0], uvs[5], uvs[4]]))


# The pair (V0, V1, V2), (V3, V4, V2) is a quad only if V3 welds with V1.
func test_positions_weld_only_when_exactly_equal() -> void:
	var bits := PackedByteArray()
	bits.resize(4)
	bits.encode_float(0, 0.1)
	bits.encode_u32(0, bits.decode_u32(0) + 1)
	var next_to_a_tenth := bits.decode_float(0)
	var cases := [
		{name = "the same bits", first = Vector3(0.1, 0, 0), second = Vector3(0.1, 0, 0), welds = true},
		{name = "one bit apart", first = Vector3(0.1, 0, 0), second = Vector3(next_to_a_tenth, 0, 0), welds = false},
		{name = "0 and -0", first = Vector3(0, 0, 0), second = Vector3(-0.0, 0, 0), welds = true},
		{name = "NaN and NaN", first = Vector3(NAN, 0, 0), second = Vector3(NAN, 0, 0), welds = true},
	]
	for c: Dictionary in cases:
		if not c.welds:
			expect_error(NOT_PAIRED)
			expect_error(TRIANGLES_LEFT)
			expect_error(SURFACE_REFUSED)
		var positions := PackedVector3Array([Vector3(0, 1, 0), c.first, Vector3(1, 1, 0), c.second, Vector3(1, 0, 0)])
		var uvs := PackedVector2Array([Vector2(0, 1), Vector2(0, 0), Vector2(1, 1), Vector2(0, 0), Vector2(1, 0)])
		var quads := _converted(TM.engine_surface(positions, _normals(5), uvs, PackedInt32Array([0, 1, 2, 3, 4, 2])))
		if not c.welds:
			check_eq(quads, [], c.name + ": left as it was")
		elif check_eq(quads.size(), TM.QUAD_ARRAY_MAX, c.name):
			check_eq(quads[Mesh.ARRAY_VERTEX].size(), 4, c.name)
			check_eq(quads[Mesh.ARRAY_INDEX], PackedInt32Array([0, 1, 3, 2]), c.name)


func test_triangle_pairs_of_quads_give_the_quads_back_with_seams_and_skin() -> void:
	var original := TM.seamed_strip()
	var quads := _converted(TM.quads_to_triangle_pairs(original))
	if not check_eq(quads.size(), TM.QUAD_ARRAY_MAX):
		return
	check_eq(TM.quad_difference(quads, original), "")
	check_eq(quads[Mesh.ARRAY_VERTEX].size(), 6)
	# Both UVs on the seam survive; the UV that P3 and P5 share is kept once.
	check_eq(quads[Mesh.ARRAY_TEX_UV].size(), 7)
	for slot in [2, 3, 5, 6, 7, 8, 9]:
		check_eq(typeof(quads[slot]), TYPE_NIL, "slot %d" % slot)


func test_skin_data_is_kept_only_when_bones_and_weights_are_both_there() -> void:
	var bones := PackedInt32Array([0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 2, 0, 0])
	var weights := PackedFloat32Array([0.5, 0.5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0, 0])
	var cases := [
		{name = "bones and weights", bones = bones, weights = weights, kept = 16},
		{name = "bones only", bones = bones, weights = PackedFloat32Array(), kept = 0},
		{name = "weights only", bones = PackedInt32Array(), weights = weights, kept = 0},
	]
	for c: Dictionary in cases:
		var quads := _converted(TM.engine_surface(
				PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)]), _normals(4),
				PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)]),
				PackedInt32Array([0, 1, 3, 1, 2, 3]), c.bones, c.weights))
		if not check_eq(quads.size(), TM.QUAD_ARRAY_MAX, c.name):
			continue
		check_eq(typeof(quads[Mesh.ARRAY_BONES]), TYPE_PACKED_INT32_ARRAY, c.name)
		check_eq(typeof(quads[Mesh.ARRAY_WEIGHTS]), TYPE_PACKED_FLOAT32_ARRAY, c.name)
		check_eq(quads[Mesh.ARRAY_BONES].size(), c.kept, c.name + ": bones")
		check_eq(quads[Mesh.ARRAY_WEIGHTS].size(), c.kept, c.name + ": weights")


func test_surfaces_that_are_not_triangle_pairs_fail_with_every_report() -> void:
	var cases := [
		{name = "9 indices", indices = [0, 1, 3, 1, 2, 3, 4, 5, 6], reports = [NOT_SIX, SIZE_CHECK]},
		{name = "12 indices, the second pair sharing one vertex", indices = [0, 1, 3, 1, 2, 3, 4, 5, 6, 6, 7, 0],
				reports = [NOT_PAIRED, SIZE_CHECK]},
		{name = "6 indices sharing one vertex", indices = [0, 1, 2, 2, 3, 4], reports = [NOT_PAIRED, TRIANGLES_LEFT]},
		{name = "3 indices", indices = [0, 1, 2], reports = [NOT_SIX, TRIANGLES_LEFT]},
	]
	var positions := PackedVector3Array()
	var uvs := PackedVector2Array()
	for vertex in 8:
		positions.append(Vector3(vertex, vertex % 2, 0))
		uvs.append(Vector2(vertex, 0))
	for c: Dictionary in cases:
		for report: String in c.reports + [SURFACE_REFUSED]:
			expect_error(report)
		var quads := _converted(TM.engine_surface(positions, _normals(8), uvs, PackedInt32Array(c.indices)))
		check_eq(quads, [], c.name + ": left as it was")


func test_surfaces_missing_what_the_indices_need_are_refused() -> void:
	var cases := [
		{name = "no normals", spoil = func(s: Array) -> void: s[Mesh.ARRAY_NORMAL] = null, report = "fewer normals"},
		{name = "a normal short", spoil = _shorten.bind(Mesh.ARRAY_NORMAL, 3), report = "fewer normals"},
		{name = "no UVs", spoil = func(s: Array) -> void: s[Mesh.ARRAY_TEX_UV] = null, report = "fewer UVs"},
		{name = "a UV short", spoil = _shorten.bind(Mesh.ARRAY_TEX_UV, 3), report = "fewer UVs"},
		{name = "a bone short", spoil = _shorten.bind(Mesh.ARRAY_BONES, 15), report = "four bones"},
		{name = "a weight short", spoil = _shorten.bind(Mesh.ARRAY_WEIGHTS, 12), report = "four weights"},
		{name = "an index past the vertices", spoil = func(s: Array) -> void: s[Mesh.ARRAY_INDEX][2] = 4,
				report = "does not have"},
		{name = "a negative index", spoil = func(s: Array) -> void: s[Mesh.ARRAY_INDEX][0] = -1, report = "does not have"},
	]
	for c: Dictionary in cases:
		var surface := TM.engine_surface(
				PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)]), _normals(4),
				PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)]),
				PackedInt32Array([0, 1, 3, 1, 2, 3]), PackedInt32Array([0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0]),
				PackedFloat32Array([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]))
		c.spoil.call(surface)
		expect_error(c.report)
		expect_error(SURFACE_REFUSED)
		check_eq(_converted(surface), [], c.name + ": left as it was")
