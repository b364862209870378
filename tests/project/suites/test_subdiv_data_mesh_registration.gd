extends TestSuite
## What a script sees of SubdivDataMesh: its own methods, one stored property
## and the Mesh methods it inherits.

# name: [argument types, return type]; a material argument is any value, which
# the mesh checks itself.
const METHODS := {
	"add_surface": [[TYPE_ARRAY, TYPE_ARRAY, TYPE_NIL, TYPE_STRING], TYPE_NIL],
	"surface_get_cage_arrays": [[TYPE_INT], TYPE_ARRAY],
	"surface_get_cage_blend_shape_arrays": [[TYPE_INT], TYPE_ARRAY],
	"add_blend_shape": [[TYPE_STRING_NAME], TYPE_NIL],
	"get_blend_shape_count": [[], TYPE_INT],
	"get_blend_shape_name": [[TYPE_INT], TYPE_STRING_NAME],
	"set_blend_shape_name": [[TYPE_INT, TYPE_STRING_NAME], TYPE_NIL],
	"_set_data": [[TYPE_DICTIONARY], TYPE_NIL],
	"_get_data": [[], TYPE_DICTIONARY],
}


func test_script_sees_its_methods_and_nothing_else() -> void:
	check(ClassDB.can_instantiate(&"SubdivDataMesh"))
	var methods := ClassDB.class_get_method_list(&"SubdivDataMesh", true)
	check_eq(methods.map(func(method: Dictionary) -> String: return method.name), METHODS.keys())
	for method in methods:
		if not METHODS.has(method.name):
			continue
		var expected: Array = METHODS[method.name]
		var arguments: Array = method.args
		check_eq(arguments.map(func(argument: Dictionary) -> int: return argument.type), expected[0], method.name)
		check_eq(method.return.type, expected[1], method.name)
		check(not method.flags & METHOD_FLAG_STATIC, method.name + " is not static")
	var add_surface: Dictionary = methods[0]
	check_eq(add_surface.args.map(func(argument: Dictionary) -> String: return argument.name),
			["arrays", "blend_shapes", "material", "name"])
	check(ClassDB.class_get_signal_list(&"SubdivDataMesh", true).is_empty(), "no signals")
	check(ClassDB.class_get_integer_constant_list(&"SubdivDataMesh", true).is_empty(), "no constants")
	check(ClassDB.class_get_enum_list(&"SubdivDataMesh", true).is_empty(), "no enumerations")


func test_data_property_is_stored_but_not_shown() -> void:
	var properties := ClassDB.class_get_property_list(&"SubdivDataMesh", true)
	if not check_eq(properties.size(), 1, "properties of its own"):
		return
	var data: Dictionary = properties[0]
	check_eq(data.name, "_data")
	check_eq(data.type, TYPE_DICTIONARY)
	check_eq(data.hint, PROPERTY_HINT_NONE)
	check_eq(data.hint_string, "")
	check_eq(data.usage, PROPERTY_USAGE_STORAGE)
	check_eq(ClassDB.class_get_property_setter(&"SubdivDataMesh", &"_data"), &"_set_data")
	check_eq(ClassDB.class_get_property_getter(&"SubdivDataMesh", &"_data"), &"_get_data")


func test_script_builds_a_mesh() -> void:
	var mesh := SubdivDataMesh.new()
	check(mesh is Mesh)
	check(mesh.get_rid().is_valid(), "a rendering-server mesh of its own")
	check_eq(RenderingServer.mesh_get_surface_count(mesh.get_rid()), 0)
	check_eq(mesh._data, {"surfaces": []})
	check_eq(mesh.get_surface_count(), 0)

	var material := StandardMaterial3D.new()
	var shape := QuadMeshes.uniform_blend_shape(6, Vector3.UP)
	mesh.add_surface(QuadMeshes.grid(2, 1), [shape], material, "face")
	# A dynamic call with a null material, as the importer's scripts make it.
	mesh.call(&"add_surface", QuadMeshes.grid(1, 1), [], null, "")
	check_eq(mesh.get_surface_count(), 2)
	check_eq(mesh.surface_get_material(0), material)
	check(mesh.surface_get_material(1) == null, "no material")
	check_eq(mesh.surface_get_arrays(1)[Mesh.ARRAY_INDEX].size(), 6)
	check_eq(mesh._get_data(), mesh._data)
	check_eq(mesh.get(&"_data"), mesh._data)
