extends TestSuite
## The engine's blend shapes of an imported triangle surface (shaped
## positions per triangle-surface vertex, or offsets in relative mode) turned
## into offsets per welded quad vertex.

const TM := preload("res://lib/triangle_meshes.gd")


## The converted node's quad mesh for a node of p_kind holding one surface, or
## null when the node was left in place.
func _converted(p_kind: String, p_shape_names: Array, p_surface: Dictionary) -> SubdivDataMesh:
	var node := TM.mesh_node(p_kind, "Mesh", p_shape_names, [p_surface])
	add_child(node)
	var index := node.get_index()
	TM.convert_node(node)
	var converted := get_child(index) as SubdivMeshInstance3D
	return converted.mesh if converted else null


## The positions of p_positions with p_moves (vertex index to offset) applied,
## as the engine's blend-shape arrays hold them.
static func _shape(p_positions: PackedVector3Array, p_moves: Dictionary) -> Array:
	var shaped := p_positions.duplicate()
	for vertex: int in p_moves:
		shaped[vertex] += p_moves[vertex]
	var shape := []
	shape.resize(Mesh.ARRAY_MAX)
	shape[Mesh.ARRAY_VERTEX] = shaped
	return shape


static func _single_quad(p_positions: PackedVector3Array, p_indices: PackedInt32Array) -> Array:
	var normals := PackedVector3Array()
	var uvs := PackedVector2Array()
	for position in p_positions:
		normals.append(Vector3(0, 0, 1))
		uvs.append(Vector2(position.x, position.y))
	return TM.engine_surface(p_positions, normals, uvs, p_indices)


static func _offsets(p_mesh: SubdivDataMesh, p_shape: int) -> PackedVector3Array:
	return TM.stored_surface(p_mesh, 0).blend_shapes[p_shape][Mesh.ARRAY_VERTEX]


# The engine's vertices are p3, p2, p1, p0; the triangles reach them as p0, p1, p2, p3.
func test_offsets_come_per_welded_vertex_in_welded_order() -> void:
	var p := [Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)]
	var positions := PackedVector3Array([p[3], p[2], p[1], p[0]])
	var shapes := [_shape(positions, {0: Vector3(0, 1, 0)})]
	var mesh := _converted(TM.IMPORTER_NODE, ["Lift"],
			TM.surface(_single_quad(positions, PackedInt32Array([3, 2, 1, 3, 1, 0])), "Quad", shapes))
	if not check(mesh != null, "the node is converted"):
		return
	var stored := TM.stored_surface(mesh, 0)
	check_eq(stored.arrays[Mesh.ARRAY_VERTEX], PackedVector3Array(p))
	check_eq(stored.blend_shapes.size(), 1)
	var entry: Array = stored.blend_shapes[0]
	check_eq(entry.size(), TM.QUAD_ARRAY_MAX)
	check_eq(entry[Mesh.ARRAY_VERTEX], PackedVector3Array([Vector3(), Vector3(), Vector3(), Vector3(0, 1, 0)]))
	for slot in range(1, TM.QUAD_ARRAY_MAX):
		check_eq(typeof(entry[slot]), TYPE_NIL, "slot %d" % slot)
	check_eq(mesh._get_data().blend_shape_names, [&"Lift"])


# Vertices 0 and 4 both stand at A; the index array reaches vertex 4 first.
func test_split_vertex_takes_the_offset_of_the_one_reached_first() -> void:
	var a := Vector3(0, 0, 0)
	var positions := PackedVector3Array([a, Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), a])
	var shapes := [
		_shape(positions, {0: Vector3(1, 0, 0), 4: Vector3(0, 0, 2)}),
		_shape(positions, {1: Vector3(0, 3, 0)}),
		_shape(positions, {3: Vector3(4, 0, 0)}),
	]
	var mesh := _converted(TM.IMPORTER_NODE, ["One", "Two", "Three"],
			TM.surface(_single_quad(positions, PackedInt32Array([4, 1, 2, 0, 2, 3])), "Quad", shapes))
	if not check(mesh != null, "the node is converted"):
		return
	check_eq(TM.stored_surface(mesh, 0).arrays[Mesh.ARRAY_VERTEX], positions.slice(0, 4))
	var none := Vector3()
	check_eq(_offsets(mesh, 0), PackedVector3Array([Vector3(0, 0, 2), none, none, none]))
	check_eq(_offsets(mesh, 1), PackedVector3Array([none, Vector3(0, 3, 0), none, none]))
	check_eq(_offsets(mesh, 2), PackedVector3Array([none, none, none, Vector3(4, 0, 0)]))
	check_eq(mesh._get_data().blend_shape_names, [&"One", &"Two", &"Three"])


func test_offsets_line_up_with_the_converted_quad_vertices() -> void:
	var original := TM.seamed_strip()
	var original_positions: PackedVector3Array = original[Mesh.ARRAY_VERTEX]
	var original_offsets := PackedVector3Array()
	for vertex in original_positions.size():
		original_offsets.append(Vector3(0, 0, 0.25 * vertex))
	for kind in TM.NODE_KINDS:
		var mesh := _converted(kind, ["Lift"], TM.imported_surface(original, [TM.shape_entry(original_offsets)], "Strip"))
		if not check(mesh != null, kind + " is converted"):
			continue
		var welded: PackedVector3Array = TM.stored_surface(mesh, 0).arrays[Mesh.ARRAY_VERTEX]
		var offsets := _offsets(mesh, 0)
		if not check_eq(offsets.size(), welded.size(), kind):
			continue
		for vertex in welded.size():
			var original_vertex := original_positions.find(welded[vertex])
			if check(original_vertex >= 0, "%s: vertex %d is one of the strip's" % [kind, vertex]):
				check_eq(offsets[vertex], original_offsets[original_vertex], "%s: vertex %d" % [kind, vertex])


# An ImporterMesh hands out the blend-shape arrays it holds, so an import
# script can spoil them after the mesh took them.
func test_shapes_without_a_position_for_every_vertex_stop_the_conversion() -> void:
	var cases := [
		{name = "a position short", spoil = func(shape: Array) -> void: shape[Mesh.ARRAY_VERTEX] = shape[Mesh.ARRAY_VERTEX].slice(0, 3)},
		{name = "slot 0 nil", spoil = func(shape: Array) -> void: shape[Mesh.ARRAY_VERTEX] = null},
		{name = "no slots", spoil = func(shape: Array) -> void: shape.clear()},
	]
	var strip := TM.seamed_strip()
	for c: Dictionary in cases:
		var node := TM.mesh_node(TM.IMPORTER_NODE, "Mesh", ["Smile", "Blink"],
				[TM.imported_surface(strip, TM.lifting_shapes(strip, 2), "Strip")])
		add_child(node)
		c.spoil.call(node.mesh.get_surface_blend_shape_arrays(0, 1))
		expect_error("A blend shape has fewer positions than the surface has vertices.")
		expect_error("is left as it was: its surface 0 cannot become quads.")
		TM.convert_node(node)
		check(node.is_inside_tree() and not node.is_queued_for_deletion(), c.name + ": the node is left in place")


# A mesh in relative mode holds each shape's offsets, not its shaped
# positions; read as positions they would come out as offsets minus the rest
# positions.
func test_offsets_of_a_mesh_in_relative_mode_are_taken_as_they_are() -> void:
	var original := TM.seamed_strip()
	var original_positions: PackedVector3Array = original[Mesh.ARRAY_VERTEX]
	var original_offsets := PackedVector3Array()
	for vertex in original_positions.size():
		original_offsets.append(Vector3(0.125 * vertex, 0, 0.25))
	var shaped := TM.imported_surface(original, [TM.shape_entry(original_offsets)], "Strip")
	var rest: PackedVector3Array = shaped.arrays[Mesh.ARRAY_VERTEX]
	var offsets := PackedVector3Array()
	for vertex in rest.size():
		offsets.append(shaped.blend_shapes[0][Mesh.ARRAY_VERTEX][vertex] - rest[vertex])
	shaped.blend_shapes[0][Mesh.ARRAY_VERTEX] = offsets
	for kind in TM.NODE_KINDS:
		var node := TM.mesh_node(kind, "Mesh", ["Lift"], [])
		node.mesh.set_blend_shape_mode(Mesh.BLEND_SHAPE_MODE_RELATIVE)
		if kind == TM.IMPORTER_NODE:
			node.mesh.add_surface(Mesh.PRIMITIVE_TRIANGLES, shaped.arrays, shaped.blend_shapes)
		else:
			node.mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, shaped.arrays, shaped.blend_shapes)
		add_child(node)
		var converted := TM.convert_node(node)
		if not check(converted != null, kind + " is converted"):
			continue
		var welded: PackedVector3Array = TM.stored_surface(converted.mesh, 0).arrays[Mesh.ARRAY_VERTEX]
		var converted_offsets := _offsets(converted.mesh, 0)
		for vertex in welded.size():
			var original_vertex := original_positions.find(welded[vertex])
			check_near(converted_offsets[vertex], original_offsets[original_vertex], 1e-6, "%s: vertex %d" % [kind, vertex])
