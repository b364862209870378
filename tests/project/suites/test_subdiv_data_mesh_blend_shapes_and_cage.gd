extends TestSuite
## What scripts read and set of a quad mesh without its stored form: the names
## of its blend shapes, as ArrayMesh has them, and a surface's cage arrays and
## blend-shape offsets, as copies of their own.


func _shape(p_offset: Vector3) -> Array:
	return QuadMeshes.uniform_blend_shape(6, p_offset)


func _named_mesh() -> SubdivDataMesh:
	var mesh := SubdivDataMesh.new()
	mesh.add_surface(QuadMeshes.grid(2, 1), [_shape(Vector3.UP), _shape(Vector3.DOWN)], null, "")
	mesh.add_blend_shape(&"open")
	mesh.add_blend_shape(&"close")
	return mesh


func _names_of(p_mesh: SubdivDataMesh) -> Array:
	var names := []
	for i in p_mesh.get_blend_shape_count():
		names.append(p_mesh.get_blend_shape_name(i))
	return names


func test_blend_shapes_are_named_before_or_after_the_surfaces_that_carry_them() -> void:
	var before := SubdivDataMesh.new()
	before.add_blend_shape(&"open")
	before.add_blend_shape(&"close")
	before.add_surface(QuadMeshes.grid(2, 1), [_shape(Vector3.UP), _shape(Vector3.DOWN)], null, "")
	var after := _named_mesh()
	for mesh in [before, after]:
		check_eq(_names_of(mesh), [&"open", &"close"])
		check_eq(mesh._data.blend_shape_names, [&"open", &"close"], "the stored form holds them")
	after.set_blend_shape_name(1, &"shut")
	check_eq(_names_of(after), [&"open", &"shut"], "renamed")
	var node := SubdivMeshInstance3D.new()
	node.mesh = after
	check(&"blend_shapes/shut" in node.get_property_list().map(func(p: Dictionary) -> StringName: return p.name), "the node's weight takes the new name")
	node.free()


func test_names_that_do_not_fit_are_refused_and_the_names_stay() -> void:
	var refusals := [
		["an empty name", func(m: SubdivDataMesh) -> void: m.add_blend_shape(&""), "A blend shape needs a name that is not empty."],
		["a name taken", func(m: SubdivDataMesh) -> void: m.add_blend_shape(&"open"), "The mesh has a blend shape named \"open\" already."],
		["a name for no blend shape", func(m: SubdivDataMesh) -> void: m.add_blend_shape(&"wide"),
				"The mesh's surfaces carry 2 blend shapes, all of them named already."],
		["renamed to a name taken", func(m: SubdivDataMesh) -> void: m.set_blend_shape_name(1, &"open"),
				"The mesh has a blend shape named \"open\" already."],
		["renamed to nothing", func(m: SubdivDataMesh) -> void: m.set_blend_shape_name(0, &""), "A blend shape needs a name that is not empty."],
		["renaming past the end", func(m: SubdivDataMesh) -> void: m.set_blend_shape_name(2, &"wide"), "Index p_index = 2 is out of bounds"],
		["a surface with another number of blend shapes", func(m: SubdivDataMesh) -> void:
				m.add_surface(QuadMeshes.grid(2, 1), [_shape(Vector3.UP)], null, ""),
				"The surface has 1 blend shapes, but the mesh's blend shapes are 2."],
	]
	for refusal in refusals:
		var mesh := _named_mesh()
		expect_error(refusal[2])
		refusal[1].call(mesh)
		check_eq(_names_of(mesh), [&"open", &"close"], refusal[0])
		check_eq(mesh.get_surface_count(), 1, refusal[0])


func test_cage_arrays_are_copies_of_what_the_mesh_holds() -> void:
	var arrays := QuadMeshes.with_rigid_skin(QuadMeshes.grid_with_seam(2, 1))
	var shapes := [_shape(Vector3.UP), _shape(Vector3.DOWN)]
	var mesh := QuadMeshes.mesh([], [&"open", &"close"])
	mesh.add_surface(arrays, shapes, null, "body")
	var cage := mesh.surface_get_cage_arrays(0)
	var offsets := mesh.surface_get_cage_blend_shape_arrays(0)
	check_eq(cage, arrays)
	check_eq(offsets, shapes)

	var copy := SubdivDataMesh.new()
	copy.add_surface(cage, offsets, null, "body")
	check_eq(copy._data.surfaces, mesh._data.surfaces, "what they give is what add_surface takes")

	cage[Mesh.ARRAY_VERTEX][0] = Vector3(9, 9, 9)
	cage[Mesh.ARRAY_INDEX].clear()
	offsets[0][Mesh.ARRAY_VERTEX][0] = Vector3(9, 9, 9)
	offsets.clear()
	check_eq(mesh.surface_get_cage_arrays(0), arrays, "writing into the copy leaves the mesh as it was")
	check_eq(mesh.surface_get_cage_blend_shape_arrays(0), shapes)

	expect_error("Index p_surface = 1 is out of bounds")
	check_eq(mesh.surface_get_cage_arrays(1), [])
	check_eq(mesh.surface_get_cage_blend_shape_arrays(1), [])
