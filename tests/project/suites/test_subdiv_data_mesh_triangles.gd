extends TestSuite
## The triangle form that SubdivDataMesh shows the engine, and the generic
## mesh queries the engine answers from it.

# Eight control vertices, vertex v at (v, 0, 0) with the normal (0, v, 0), and
# one quad over the vertices 5, 2, 7 and 1 whose corners take the UVs backwards.
func _one_scattered_quad() -> Array:
	var vertices := PackedVector3Array()
	var normals := PackedVector3Array()
	for v in 8:
		vertices.append(Vector3(v, 0, 0))
		normals.append(Vector3(0, v, 0))
	var uvs := PackedVector2Array([Vector2(0.1, 0), Vector2(0.2, 0), Vector2(0.3, 0), Vector2(0.4, 0)])
	var arrays := QuadMeshes.surface(vertices, normals, PackedInt32Array([5, 2, 7, 1]), uvs, PackedInt32Array([3, 2, 1, 0]))
	return QuadMeshes.with_rigid_skin(arrays, 1)


func _mesh_of(p_arrays: Array) -> SubdivDataMesh:
	var mesh := SubdivDataMesh.new()
	mesh.add_surface(p_arrays, [], null, "")
	return mesh


func test_quad_corners_become_vertices_in_stored_order() -> void:
	var triangles := _mesh_of(_one_scattered_quad()).surface_get_arrays(0)
	if not check_eq(triangles.size(), Mesh.ARRAY_MAX):
		return
	check_eq(triangles[Mesh.ARRAY_VERTEX], PackedVector3Array([Vector3(5, 0, 0), Vector3(2, 0, 0), Vector3(7, 0, 0),
			Vector3(1, 0, 0)]))
	check_eq(triangles[Mesh.ARRAY_NORMAL], PackedVector3Array([Vector3(0, 5, 0), Vector3(0, 2, 0), Vector3(0, 7, 0),
			Vector3(0, 1, 0)]))
	check_near(triangles[Mesh.ARRAY_TEX_UV], PackedVector2Array([Vector2(0.4, 0), Vector2(0.3, 0), Vector2(0.2, 0),
			Vector2(0.1, 0)]))
	check_eq(triangles[Mesh.ARRAY_INDEX], PackedInt32Array([0, 1, 3, 1, 2, 3]))
	# No tangents, colours, second UVs, custom data, bones or weights.
	for slot in [2, 3, 5, 6, 7, 8, 9, 10, 11]:
		check_eq(typeof(triangles[slot]), TYPE_NIL, "slot %d" % slot)


# Normals given per face corner, as a flat-shaded import keeps them, are
# those of the triangle form's vertices, corner by corner; a count that could
# mean either (one quad on four vertices) stays one per vertex.
func test_normals_per_face_corner_are_the_corners_own() -> void:
	var arrays := _one_scattered_quad()
	var corner_normals := PackedVector3Array([Vector3.UP, Vector3.RIGHT, Vector3.BACK, Vector3.DOWN])
	arrays[Mesh.ARRAY_NORMAL] = corner_normals
	arrays[Mesh.ARRAY_VERTEX] = PackedVector3Array(Array(arrays[Mesh.ARRAY_VERTEX]).slice(0, 4))
	arrays[Mesh.ARRAY_INDEX] = PackedInt32Array([1, 2, 3, 0])
	arrays = QuadMeshes.with_rigid_skin(arrays, 1)
	check_eq(_mesh_of(arrays).surface_get_arrays(0)[Mesh.ARRAY_NORMAL], PackedVector3Array([corner_normals[1],
			corner_normals[2], corner_normals[3], corner_normals[0]]), "four normals on four vertices are the vertices'")
	arrays = _one_scattered_quad()
	arrays[Mesh.ARRAY_NORMAL] = corner_normals
	check_eq(_mesh_of(arrays).surface_get_arrays(0)[Mesh.ARRAY_NORMAL], corner_normals, "four normals on eight vertices")


# A triangle, a quad and a pentagon over a row of vertices: the quad splits
# as every quad does, the other faces into fans around their first corner.
func test_faces_of_any_size_become_their_triangles_and_keep_their_sizes() -> void:
	var vertices := PackedVector3Array()
	var normals := PackedVector3Array()
	for v in 8:
		vertices.append(Vector3(v, (v * v) % 5, v % 2))
		normals.append(Vector3.UP)
	var arrays := QuadMeshes.with_face_sizes(
			QuadMeshes.surface(vertices, normals, PackedInt32Array([0, 1, 2, 2, 1, 3, 4, 4, 3, 5, 6, 7])),
			PackedInt32Array([3, 4, 5]))
	var mesh := _mesh_of(arrays)
	var triangles := mesh.surface_get_arrays(0)
	check_eq(triangles[Mesh.ARRAY_VERTEX].size(), 12, "one vertex per face corner")
	check_eq(triangles[Mesh.ARRAY_INDEX], PackedInt32Array([0, 1, 2, 3, 4, 6, 4, 5, 6, 7, 8, 9, 7, 9, 10, 7, 10, 11]))
	check_eq(mesh.get_faces(), _triangle_corners(mesh), "the engine's faces")
	var loaded := SubdivDataMesh.new()
	loaded._data = mesh._data
	check_eq(loaded._data.surfaces[0].arrays, arrays, "the stored form keeps the face sizes")
	check_eq(loaded.surface_get_arrays(0), triangles)


func test_vertex_on_a_seam_keeps_the_uv_of_each_corner() -> void:
	var triangles := _mesh_of(QuadMeshes.grid_with_seam(2, 1)).surface_get_arrays(0)
	var positions: PackedVector3Array = triangles[Mesh.ARRAY_VERTEX]
	var uvs: PackedVector2Array = triangles[Mesh.ARRAY_TEX_UV]
	if not (check_eq(positions.size(), 8) and check_eq(uvs.size(), 8)):
		return
	# Vertex 1 is corner 1 of the left quad and corner 0 of the right one,
	# vertex 4 is corner 2 of the left quad and corner 3 of the right one.
	check_eq(positions[1], positions[4])
	check_near(uvs[1], Vector2(0.45, 0))
	check_near(uvs[4], Vector2(0.55, 0))
	check_eq(positions[2], positions[7])
	check_near(uvs[2], Vector2(0.45, 1))
	check_near(uvs[7], Vector2(0.55, 1))
	check_eq(triangles[Mesh.ARRAY_INDEX], PackedInt32Array([0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7]))


func test_surface_without_uvs() -> void:
	var without_uvs := QuadMeshes.with_slot(QuadMeshes.with_slot(QuadMeshes.grid(2, 1), QuadMeshes.ARRAY_UV_INDEX, null),
			Mesh.ARRAY_TEX_UV, null)
	var triangles := _mesh_of(without_uvs).surface_get_arrays(0)
	var zero_uvs := PackedVector2Array()
	zero_uvs.resize(8)
	check_eq(triangles[Mesh.ARRAY_TEX_UV], zero_uvs)
	check_eq(triangles[Mesh.ARRAY_VERTEX].size(), 8)


func test_engine_sees_triangle_surfaces_without_blend_shapes() -> void:
	var three_quads := QuadMeshes.grid(3, 1)
	var two_quads := QuadMeshes.grid(2, 1)
	var mesh := QuadMeshes.mesh([three_quads, two_quads], [&"open", &"close"], [
		[QuadMeshes.uniform_blend_shape(8, Vector3.UP), QuadMeshes.uniform_blend_shape(8, Vector3.DOWN)],
		[QuadMeshes.uniform_blend_shape(6, Vector3.UP), QuadMeshes.uniform_blend_shape(6, Vector3.DOWN)],
	])
	check_eq(mesh.get_surface_count(), 2)
	check_eq(mesh.surface_get_arrays(0)[Mesh.ARRAY_VERTEX].size(), 12)
	check_eq(mesh.surface_get_arrays(0)[Mesh.ARRAY_INDEX].size(), 18)
	check_eq(mesh.surface_get_arrays(1)[Mesh.ARRAY_VERTEX].size(), 8)
	check_eq(mesh.surface_get_arrays(1)[Mesh.ARRAY_INDEX].size(), 12)
	# Blend shapes are applied to the control cage by the instance node, never
	# by the engine: it is shown none, for any surface index, without a report.
	for index in [0, 1, 2, -1, 1000]:
		check_eq(mesh.surface_get_blend_shape_arrays(index), [], "blend-shape arrays of surface %d" % index)
	# The box of the control cage, which holds the refined surface at every level.
	var cage_box := _cage_box(mesh)
	check(cage_box.has_surface(), "the test mesh has a cage that is not a point")
	check_eq(mesh.get_aabb(), cage_box)

	var material := StandardMaterial3D.new()
	mesh.surface_set_material(1, material)
	var instance := MeshInstance3D.new()
	instance.mesh = mesh
	check_eq(instance.get_blend_shape_count(), 0)
	check_eq(instance.get_surface_override_material_count(), 2)
	check(instance.get_active_material(0) == null, "surface 0 has no material")
	check_eq(instance.get_active_material(1), material)
	check_eq(instance.get_aabb(), cage_box)
	instance.free()


static func _cage_box(p_mesh: SubdivDataMesh) -> AABB:
	var box := AABB()
	var first := true
	for surface: Dictionary in p_mesh._get_data()["surfaces"]:
		for position: Vector3 in surface["arrays"][Mesh.ARRAY_VERTEX]:
			box = AABB(position, Vector3()) if first else box.expand(position)
			first = false
	return box


# The corners of the triangles of p_mesh's triangle form, three per triangle,
# read through its index arrays.
static func _triangle_corners(p_mesh: Mesh) -> PackedVector3Array:
	var corners := PackedVector3Array()
	for surface in p_mesh.get_surface_count():
		var triangles := p_mesh.surface_get_arrays(surface)
		var vertices: PackedVector3Array = triangles[Mesh.ARRAY_VERTEX]
		for index in triangles[Mesh.ARRAY_INDEX]:
			corners.append(vertices[index])
	return corners


# The engine's generic queries (faces, collision shapes, picking) read the
# triangle form through its index array: two triangles per quad.
func test_engine_faces_are_two_triangles_per_quad() -> void:
	var cube := _mesh_of(QuadMeshes.cube())
	var faces := cube.get_faces()
	check_eq(faces.size(), 12 * 3, "a cube has 12 triangles")
	check_eq(faces, _triangle_corners(cube))
	check_eq(_mesh_of(QuadMeshes.grid(1, 1)).get_faces().size(), 2 * 3, "a single quad has 2")
	var shape := cube.create_trimesh_shape()
	if check(shape != null, "a collision shape"):
		check_eq(shape.get_faces(), faces)


# The engine keeps the faces it made of a mesh; they follow every change.
func test_engine_faces_follow_the_surfaces() -> void:
	var mesh := _mesh_of(QuadMeshes.cube())
	check_eq(mesh.get_faces().size(), 36)
	mesh.add_surface(QuadMeshes.grid(2, 1), [], null, "")
	check_eq(mesh.get_faces(), _triangle_corners(mesh), "after add_surface")
	check_eq(mesh.get_faces().size(), 36 + 12)
	mesh._set_data({"surfaces": [{"arrays": QuadMeshes.grid(1, 1)}]})
	check_eq(mesh.get_faces(), _triangle_corners(mesh), "after _set_data")
	check_eq(mesh.get_faces().size(), 6)

	# The engine's kept faces cannot be emptied without an error; an emptied
	# mesh leaves one face without area there, which no ray or shape meets.
	mesh._set_data({})
	var faces := mesh.get_faces()
	check_eq(faces.size(), 3, "one face after emptying")
	check(faces.size() == 3 and faces[0] == faces[1] and faces[1] == faces[2], "without area")
	mesh.add_surface(QuadMeshes.cube(2.0), [], null, "")
	check_eq(mesh.get_faces(), _triangle_corners(mesh), "filled again")


func test_bad_surface_index_reports_and_gives_a_neutral_value() -> void:
	var cases := [
		["surface_get_arrays(2)", func(mesh: Mesh) -> bool: return mesh.surface_get_arrays(2).is_empty(),
				"Index index = 2 is out of bounds (get_surface_count() = 2)."],
		["surface_get_arrays(-1)", func(mesh: Mesh) -> bool: return mesh.surface_get_arrays(-1).is_empty(),
				"Index index = -1 is out of bounds (get_surface_count() = 2)."],
		["surface_get_material(2)", func(mesh: Mesh) -> bool: return mesh.surface_get_material(2) == null,
				"Index index = 2 is out of bounds (surfaces.size() = 2)."],
		["surface_get_material(-1)", func(mesh: Mesh) -> bool: return mesh.surface_get_material(-1) == null,
				"Index index = -1 is out of bounds (surfaces.size() = 2)."],
	]
	for bad in cases:
		var mesh := QuadMeshes.mesh([QuadMeshes.grid(1, 1), QuadMeshes.grid(2, 1)])
		expect_error(bad[2])
		check(bad[1].call(mesh), bad[0] + " gives a neutral value")


func test_materials_through_the_mesh_calls() -> void:
	var mesh := QuadMeshes.mesh([QuadMeshes.grid(1, 1), QuadMeshes.grid(2, 1)])
	var material := StandardMaterial3D.new()
	mesh.surface_set_material(1, material)
	check_eq(mesh.surface_get_material(1), material)
	check(mesh.surface_get_material(0) == null, "surface 0 keeps no material")
	check(is_same(mesh._data.surfaces[1].material, material), "the stored form holds it")

	expect_error("Index index = 2 is out of bounds (surfaces.size() = 2).")
	mesh.surface_set_material(2, StandardMaterial3D.new())
	check_eq(mesh.surface_get_material(1), material)

	mesh.surface_set_material(1, null)
	check(mesh.surface_get_material(1) == null, "the material is taken away")


static func _is_empty_packed(p_value: Variant) -> bool:
	return typeof(p_value) >= TYPE_PACKED_BYTE_ARRAY and p_value.is_empty()
