extends TestSuite
## One triangle surface of a glTF import turned back into quads: welding by
## exact position, pairing triangles (consecutive pairs, else across shared
## edges in any order), each quad wound like its first triangle, UVs kept per
## corner, what can be made when missing, and the surfaces that cannot become
## quads. The surfaces go in through an ImporterMesh, which keeps their
## arrays exactly as given.

const TM := preload("res://lib/triangle_meshes.gd")
const Fixture := preload("res://lib/quad_model_fixture.gd")
const UP := Vector3(0, 0, 1)
const NOT_CONVERTIBLE := "Mesh not convertible to quad mesh"
const REPEATED := "Mesh not convertible to quad mesh: one of its triangles is given twice."
const NODE_LEFT := "is left as it was: its surface 0 cannot become quads."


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


## Quads of p_positions (given as lists of four vertex indices) with every
## vertex's UV at its position and skin data on none.
static func _quads(p_positions: PackedVector3Array, p_quads: Array) -> Array:
	var quads := TM.empty_quad_arrays()
	quads[Mesh.ARRAY_VERTEX] = p_positions
	quads[Mesh.ARRAY_NORMAL] = _normals(p_positions.size())
	quads[Mesh.ARRAY_TEX_UV] = PackedVector2Array(Array(p_positions).map(func(p: Vector3) -> Vector2: return Vector2(p.x, p.y)))
	var indices := PackedInt32Array()
	for quad: Array in p_quads:
		indices.append_array(quad)
	quads[Mesh.ARRAY_INDEX] = indices
	quads[TM.ARRAY_UV_INDEX] = indices
	return quads


# Every triangle corner has a vertex of its own whose UV names the corner's
# place in the index array, so a quad corner's UV tells which triangle
# corner it was taken from. Each quad starts at its first triangle's own
# corner and goes round the way that triangle goes.
func test_pair_orders_give_quads_wound_like_their_first_triangle_with_shared_corner_uvs_from_the_second() -> void:
	var p := [Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)]
	var cases := [
		{name = "(p0, p1, p2), (p0, p2, p3)", triangles = [0, 1, 2, 0, 2, 3], quad = [p[1], p[2], p[3], p[0]],
				uvs_from_places = [1, 4, 5, 3]},
		{name = "(p0, p1, p3), (p1, p2, p3)", triangles = [0, 1, 3, 1, 2, 3], quad = [p[0], p[1], p[2], p[3]],
				uvs_from_places = [0, 3, 4, 5]},
		{name = "(p1, p2, p0), (p0, p2, p3)", triangles = [1, 2, 0, 0, 2, 3], quad = [p[1], p[2], p[3], p[0]],
				uvs_from_places = [0, 4, 5, 3]},
		# The engine's glTF export and import turn (a, b, c) into (c, a, b).
		{name = "(p2, p0, p1), (p3, p0, p2)", triangles = [2, 0, 1, 3, 0, 2], quad = [p[1], p[2], p[3], p[0]],
				uvs_from_places = [2, 5, 3, 4]},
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
	check_eq(quads[Mesh.ARRAY_INDEX], PackedInt32Array([1, 2, 3, 0]))
	# At A the quad takes the second triangle's UV, that of vertex 0.
	check_eq(_corner_uvs(quads), PackedVector2Array([uvs[1], uvs[4], uvs[5], uvs[0]]))


# The pair (V0, V1, V2), (V3, V4, V2) is a quad only if V3 welds with V1, and
# two triangles otherwise.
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
	]
	for c: Dictionary in cases:
		var positions := PackedVector3Array([Vector3(0, 1, 0), c.first, Vector3(1, 1, 0), c.second, Vector3(1, 0, 0)])
		var uvs := PackedVector2Array([Vector2(0, 1), Vector2(0, 0), Vector2(1, 1), Vector2(0, 0), Vector2(1, 0)])
		var quads := _converted(TM.engine_surface(positions, _normals(5), uvs, PackedInt32Array([0, 1, 2, 3, 4, 2])))
		if not c.welds:
			check_eq(quads[TM.ARRAY_FACE_SIZES], PackedInt32Array([3, 3]), c.name + ": two triangles")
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


# A Blender export writes a quad's halves apart; a shuffle and the engine's
# own turning of each triangle's corners must not matter either. Every case
# gives the same quads, each facing the way it faced.
func test_triangles_in_any_order_and_corner_order_give_the_quads_back() -> void:
	var grid := Fixture.grid_quads()
	var arm := Fixture.arm_quads()
	var random := RandomNumberGenerator.new()
	random.seed = 4321
	for model: Dictionary in [{name = "the grid", quads = grid}, {name = "the skinned arm", quads = arm}]:
		var surface := TM.quads_to_triangle_pairs(model.quads)
		var count: int = surface[Mesh.ARRAY_INDEX].size() / 3
		var blender_order := []
		for entry: Array in Fixture.triangle_order(count / 2):
			blender_order.append(2 * entry[0] + entry[1])
		var shuffled := range(count)
		for k in range(count - 1, 0, -1):
			var other := random.randi_range(0, k)
			var kept: int = shuffled[k]
			shuffled[k] = shuffled[other]
			shuffled[other] = kept
		var cases := [
			{name = "halves apart as Blender writes them", order = blender_order, turns = range(count).map(func(_t: int) -> int: return 0)},
			{name = "pairs in place, every triangle turned once", order = range(count), turns = range(count).map(func(_t: int) -> int: return 1)},
			{name = "reversed, turned by their number", order = range(count - 1, -1, -1), turns = range(count)},
			{name = "shuffled, turned at random", order = shuffled, turns = range(count).map(func(_t: int) -> int: return random.randi_range(0, 2))},
		]
		for c: Dictionary in cases:
			var what := "%s, %s" % [model.name, c.name]
			var quads := _converted(TM.reordered(surface, c.order, c.turns))
			check_eq(TM.quad_set_difference(quads, model.quads), "", what)


# A position that is not a number would spread over the refined surface:
# the surface is refused with a report naming it, the node left as it was.
func test_positions_that_are_not_numbers_are_refused() -> void:
	for bad in [Vector3(NAN, NAN, NAN), Vector3(0, INF, 0)]:
		var grid := Fixture.grid_quads()
		var positions: PackedVector3Array = grid[Mesh.ARRAY_VERTEX].duplicate()
		positions[5] = bad
		grid[Mesh.ARRAY_VERTEX] = positions
		expect_error("The surface's positions (slot 0) hold a value that is not a finite number")
		expect_error(NODE_LEFT)
		check_eq(_converted(TM.quads_to_triangle_pairs(grid)), [], var_to_str(bad))


# T2 and T3 share an edge that is the longest of both, yet taking them as a
# quad would leave T1 and T4 alone: the pairing gives way where that is the
# only way to pair every triangle.
func test_a_pair_that_leaves_triangles_alone_gives_way_to_one_that_pairs_them_all() -> void:
	var a0 := Vector3(0, 0, 0)
	var a1 := Vector3(1, 0, 0)
	var b0 := Vector3(0.5, 1.5, 0)
	var b1 := Vector3(1, 3, 0)
	var a2 := Vector3(1.5, 1.5, 0)
	var b2 := Vector3(2, 3, 0)
	var positions := PackedVector3Array([a0, a1, b0, b1, a2, b2])
	var t1 := [0, 1, 2]
	var t2 := [1, 3, 2]
	var t3 := [3, 1, 4]
	var t4 := [3, 4, 5]
	var uvs := PackedVector2Array(Array(positions).map(func(p: Vector3) -> Vector2: return Vector2(p.x, p.y)))
	var surface := TM.engine_surface(positions, _normals(6), uvs, PackedInt32Array(t2 + t3 + t1 + t4))
	var quads := _converted(surface)
	check_eq(TM.quad_set_difference(quads, _quads(positions, [[0, 1, 3, 2], [1, 4, 5, 3]])), "")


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


# Triangles that pair with none stay faces of their own, in their place among
# the quads. Vertex v stands at (v, v % 2, 0).
func test_triangles_without_a_partner_stay_triangles() -> void:
	var cases := [
		{name = "3 indices", indices = [0, 1, 2], sizes = [3]},
		{name = "9 indices", indices = [0, 1, 3, 1, 2, 3, 4, 5, 6], sizes = [3, 3, 3]},
		{name = "12 indices, the second pair sharing one vertex", indices = [0, 1, 3, 1, 2, 3, 4, 5, 6, 6, 7, 0],
				sizes = [3, 3, 3, 3]},
		{name = "6 indices sharing one vertex", indices = [0, 1, 2, 2, 3, 4], sizes = [3, 3]},
	]
	var positions := PackedVector3Array()
	for vertex in 8:
		positions.append(Vector3(vertex, vertex % 2, 0))
	var uvs := PackedVector2Array()
	uvs.resize(8)
	for c: Dictionary in cases:
		var faces := _converted(TM.engine_surface(positions, _normals(8), uvs, PackedInt32Array(c.indices)))
		if check_eq(faces.size(), TM.QUAD_ARRAY_MAX, c.name):
			check_eq(faces[TM.ARRAY_FACE_SIZES], PackedInt32Array(c.sizes), c.name)
			check_eq(faces[Mesh.ARRAY_INDEX].size(), c.indices.size(), c.name + ": every corner kept")


# Vertex v stands at (v, v % 2, 0), except vertex 8, which stands where
# vertex 0 does.
func test_surfaces_that_make_no_faces_are_refused_with_the_reason() -> void:
	var cases := [
		{name = "8 indices", indices = [0, 1, 3, 1, 2, 3, 4, 5], report = "its indices do not make whole triangles"},
		{name = "one triangle twice", indices = [0, 1, 2, 0, 1, 2], report = REPEATED},
		# Each copy would pair with a neighbour, one of them into a quad the surface does not have.
		{name = "a triangle again beside quads", indices = [0, 1, 2, 0, 2, 3, 1, 2, 0, 2, 1, 4], report = REPEATED},
		{name = "a first triangle with a corner twice", indices = [0, 0, 1, 0, 1, 2],
				report = "Mesh not convertible to quad mesh: triangle 0 has two corners at one position."},
		{name = "a first triangle with two corners at one position", indices = [0, 8, 1, 0, 1, 2],
				report = "Mesh not convertible to quad mesh: triangle 0 has two corners at one position."},
		{name = "a later triangle with a corner twice", indices = [0, 1, 3, 1, 2, 3, 4, 5, 6, 4, 6, 6],
				report = "Mesh not convertible to quad mesh: triangle 3 has two corners at one position."},
	]
	var positions := PackedVector3Array()
	var uvs := PackedVector2Array()
	for vertex in 8:
		positions.append(Vector3(vertex, vertex % 2, 0))
		uvs.append(Vector2(vertex, 0))
	positions.append(positions[0])
	uvs.append(Vector2(8, 0))
	for c: Dictionary in cases:
		expect_error(c.report)
		expect_error(NODE_LEFT)
		var quads := _converted(TM.engine_surface(positions, _normals(9), uvs, PackedInt32Array(c.indices)))
		check_eq(quads, [], c.name + ": left as it was")


func _resize(p_surface: Array, p_slot: int, p_size: int) -> void:
	var values: Variant = p_surface[p_slot]
	values.resize(p_size)
	p_surface[p_slot] = values


func test_surfaces_whose_entries_do_not_fit_their_vertices_are_refused() -> void:
	var cases := [
		{name = "a normal short", spoil = _shorten.bind(Mesh.ARRAY_NORMAL, 3), report = "fewer normals"},
		{name = "a UV short", spoil = _shorten.bind(Mesh.ARRAY_TEX_UV, 3), report = "fewer UVs"},
		{name = "a bone short", spoil = _shorten.bind(Mesh.ARRAY_BONES, 15), report = "four bones"},
		{name = "a weight short", spoil = _shorten.bind(Mesh.ARRAY_WEIGHTS, 12), report = "four weights"},
		{name = "an index past the vertices", spoil = func(s: Array) -> void: s[Mesh.ARRAY_INDEX][2] = 4,
				report = "does not have"},
		{name = "a negative index", spoil = func(s: Array) -> void: s[Mesh.ARRAY_INDEX][0] = -1, report = "does not have"},
		# Without the engine's flag for eight, they would be read four at a time.
		{name = "eight weights per vertex", spoil = func(s: Array) -> void:
				_resize(s, Mesh.ARRAY_BONES, 32)
				_resize(s, Mesh.ARRAY_WEIGHTS, 32),
				report = "more than four bone weights per vertex"},
		{name = "a weight that is no number", spoil = func(s: Array) -> void: s[Mesh.ARRAY_WEIGHTS][4] = NAN,
				report = "weights (slot 11) hold a value that is not a finite number"},
		{name = "a negative bone", spoil = func(s: Array) -> void: s[Mesh.ARRAY_BONES][4] = -1,
				report = "A vertex names a negative bone."},
	]
	for c: Dictionary in cases:
		var surface := TM.engine_surface(
				PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)]), _normals(4),
				PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)]),
				PackedInt32Array([0, 1, 3, 1, 2, 3]), PackedInt32Array([0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0]),
				PackedFloat32Array([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]))
		c.spoil.call(surface)
		expect_error(c.report)
		expect_error(NODE_LEFT)
		check_eq(_converted(surface), [], c.name + ": left as it was")


# The node's skin gives the bones: one it does not bind is refused once, at
# import, rather than at every pose of the new node; without weight it is
# none, and the surface converts.
func test_bone_past_the_skins_binds_is_refused_where_it_has_weight() -> void:
	var positions := PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)])
	var uvs := PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)])
	var bones := PackedInt32Array([0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])
	var skin := Skin.new()
	skin.add_bind(0, Transform3D())
	for weighted in [true, false]:
		var weights := PackedFloat32Array([1, 0, 0, 0, 0.5, 0.5 if weighted else 0.0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0])
		var surface := TM.engine_surface(positions, _normals(4), uvs, PackedInt32Array([0, 1, 3, 1, 2, 3]), bones, weights)
		for kind in TM.NODE_KINDS:
			var node := TM.mesh_node(kind, "Mesh", [], [TM.surface(surface, "Surface")], skin)
			add_child(node)
			if weighted:
				expect_error("The surface names bone 1, but its node's skin binds 1 bones.")
				expect_error(NODE_LEFT)
				check(TM.convert_node(node) == null, kind + ": no new node")
				check_eq(node.get_parent(), self, kind + ": left in place")
				node.free()
				continue
			var converted := TM.convert_node(node)
			if check(converted != null, kind + ": converted without the weightless bone"):
				check(not 1 in TM.stored_surface(converted.mesh, 0).arrays[Mesh.ARRAY_BONES], kind + ": no bone past the binds")
				converted.free()


func test_surface_without_uvs_gives_quads_without_uvs_after_a_warning() -> void:
	var original := TM.seamed_strip()
	var surface := TM.quads_to_triangle_pairs(original)
	surface[Mesh.ARRAY_TEX_UV] = null
	expect_error("The surface has no UVs; its quads have none either.")
	var quads := _converted(surface)
	if not check_eq(quads.size(), TM.QUAD_ARRAY_MAX):
		return
	check_eq(quads[Mesh.ARRAY_TEX_UV], PackedVector2Array())
	check_eq(quads[TM.ARRAY_UV_INDEX], PackedInt32Array())
	# The pairs (c0, c2, c3), (c0, c1, c2) start their quads at c3.
	var expected := PackedVector3Array()
	var original_corners := _corner_positions(original)
	for first in range(0, original_corners.size(), 4):
		for k in [3, 0, 1, 2]:
			expected.append(original_corners[first + k])
	check_eq(_corner_positions(quads), expected)


# The normals made are those the engine's SurfaceTool makes from the same
# triangles, on a bent strip where they differ from vertex to vertex.
func test_surface_without_normals_takes_normals_made_from_its_faces_after_a_warning() -> void:
	var bent := TM.seamed_strip()
	var positions: PackedVector3Array = bent[Mesh.ARRAY_VERTEX].duplicate()
	for vertex in positions.size():
		positions[vertex].z = 0.5 * positions[vertex].x * positions[vertex].x + 0.25 * positions[vertex].y
	bent[Mesh.ARRAY_VERTEX] = positions
	var surface := TM.quads_to_triangle_pairs(bent)
	surface[Mesh.ARRAY_NORMAL] = null
	var tool := SurfaceTool.new()
	tool.create_from_arrays(surface)
	tool.generate_normals()
	var made := tool.commit_to_arrays()
	var made_normal_at := {}
	for vertex in made[Mesh.ARRAY_VERTEX].size():
		made_normal_at[made[Mesh.ARRAY_VERTEX][vertex]] = made[Mesh.ARRAY_NORMAL][vertex]
	expect_error("The surface has no normals; its quads take normals made from its faces.")
	var quads := _converted(surface)
	if not check_eq(quads.size(), TM.QUAD_ARRAY_MAX):
		return
	var welded: PackedVector3Array = quads[Mesh.ARRAY_VERTEX]
	check_eq(welded.size(), positions.size())
	for vertex in welded.size():
		check_near(quads[Mesh.ARRAY_NORMAL][vertex], made_normal_at[welded[vertex]], 1e-5, "vertex %d" % vertex)


# Without an index array the vertices are the triangle corners in order.
func test_surface_without_indices_gives_its_consecutive_pairs_as_quads() -> void:
	var original := TM.seamed_strip()
	var indexed := TM.quads_to_triangle_pairs(original)
	var corners := {}
	for slot in [Mesh.ARRAY_VERTEX, Mesh.ARRAY_NORMAL, Mesh.ARRAY_TEX_UV]:
		var values = indexed[slot].duplicate()
		values.clear()
		for vertex in indexed[Mesh.ARRAY_INDEX]:
			values.append(indexed[slot][vertex])
		corners[slot] = values
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for vertex in indexed[Mesh.ARRAY_INDEX]:
		bones.append_array(indexed[Mesh.ARRAY_BONES].slice(4 * vertex, 4 * vertex + 4))
		weights.append_array(indexed[Mesh.ARRAY_WEIGHTS].slice(4 * vertex, 4 * vertex + 4))
	var surface := TM.engine_surface(corners[Mesh.ARRAY_VERTEX], corners[Mesh.ARRAY_NORMAL], corners[Mesh.ARRAY_TEX_UV],
			PackedInt32Array(), bones, weights)
	var quads := _converted(surface)
	check_eq(TM.quad_difference(quads, original), "")


# Random connected pieces of a jittered, randomly split grid, checked against
# a search of every pairing: the conversion pairs all triangles exactly when
# some pairing does, and then every quad is two of the triangles sharing an
# edge; otherwise the triangles left over stay triangles. Among these cases some pairings are only found by moving pairs along
# paths that pass odd rings of triangles.
func test_triangles_are_all_paired_exactly_when_some_pairing_covers_them() -> void:
	var random := RandomNumberGenerator.new()
	random.seed = 99
	var paired_cases := 0
	for case_number in 60:
		var points := PackedVector3Array()
		for row in 4:
			for column in 5:
				points.append(Vector3(column + random.randf_range(-0.3, 0.3), row + random.randf_range(-0.3, 0.3), 0))
		var triangles := []
		for row in 3:
			for column in 4:
				var a := row * 5 + column
				if random.randf() < 0.5:
					triangles.append_array([[a, a + 1, a + 6], [a, a + 6, a + 5]])
				else:
					triangles.append_array([[a, a + 1, a + 5], [a + 1, a + 6, a + 5]])
		triangles = _grown_region(triangles, 2 * random.randi_range(4, 10), random)
		var indices := PackedInt32Array()
		for triangle: Array in triangles:
			indices.append_array(triangle)
		var uvs := PackedVector2Array()
		uvs.resize(points.size())
		var pairable := _pairs_up(triangles, range(triangles.size()))
		var quads := _converted(TM.engine_surface(points, _normals(points.size()), uvs, indices))
		var what := "case %d" % case_number
		if not check_eq(quads.size(), TM.QUAD_ARRAY_MAX, what):
			continue
		var sizes: Variant = quads[TM.ARRAY_FACE_SIZES]
		check_eq(sizes == null, pairable, what + ": all quads exactly when some pairing covers every triangle")
		if pairable:
			paired_cases += 1
			check_eq(_unpaired_by(quads, triangles), [], what + ": triangles not in exactly one quad")
		else:
			var corners := 0
			for size: int in sizes:
				corners += size
			check_eq(corners, quads[Mesh.ARRAY_INDEX].size(), what + ": the sizes fit the corners")
			check_eq(2 * Array(sizes).count(4) + Array(sizes).count(3), indices.size() / 3, what + ": each triangle in one face")
	check(paired_cases >= 15 and paired_cases <= 45, "both outcomes are tried (%d of 60 pair up)" % paired_cases)


## p_count triangles of p_triangles that hang together, grown from a random
## one by random neighbours, in the order they were taken.
static func _grown_region(p_triangles: Array, p_count: int, p_random: RandomNumberGenerator) -> Array:
	var region := [p_triangles[p_random.randi_range(0, p_triangles.size() - 1)]]
	while region.size() < p_count:
		var border := p_triangles.filter(func(triangle: Array) -> bool:
			return not region.has(triangle) and region.any(func(inside: Array) -> bool: return _share_edge(inside, triangle)))
		region.append(border[p_random.randi_range(0, border.size() - 1)])
	return region


static func _share_edge(p_first: Array, p_second: Array) -> bool:
	return p_first.filter(func(vertex: int) -> bool: return p_second.has(vertex)).size() == 2


static func _pairs_up(p_triangles: Array, p_left: Array) -> bool:
	if p_left.is_empty():
		return true
	for k in range(1, p_left.size()):
		if _share_edge(p_triangles[p_left[0]], p_triangles[p_left[k]]):
			var rest := p_left.duplicate()
			rest.remove_at(k)
			rest.remove_at(0)
			if _pairs_up(p_triangles, rest):
				return true
	return false


## The triangles (as sorted corner lists) that the quads do not use exactly
## once; a quad (q0, q1, q2, q3) is made of (q0, q1, q3) and (q1, q2, q3).
static func _unpaired_by(p_quads: Array, p_triangles: Array) -> Array:
	var uses := {}
	for triangle: Array in p_triangles:
		var corners := triangle.duplicate()
		corners.sort()
		uses[corners] = 0
	var positions: PackedVector3Array = p_quads[Mesh.ARRAY_VERTEX]
	var indices: PackedInt32Array = p_quads[Mesh.ARRAY_INDEX]
	for first in range(0, indices.size(), 4):
		for half in [[0, 1, 3], [1, 2, 3]]:
			var corners := []
			for k: int in half:
				corners.append(_point_of(positions[indices[first + k]]))
			corners.sort()
			uses[corners] = uses.get(corners, 0) + 1
	return uses.keys().filter(func(corners: Array) -> bool: return uses[corners] != 1)


## The grid point a welded position came from: the jitter keeps each within
## 0.3 of its own grid point.
static func _point_of(p_position: Vector3) -> int:
	return roundi(p_position.y) * 5 + roundi(p_position.x)
