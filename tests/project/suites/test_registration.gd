extends TestSuite
## The extension as the engine loads it: its classes, their parents and the
## SubdivisionServer singleton.

const CLASSES := {
	&"SubdivisionServer": &"Object",
	&"SubdivDataMesh": &"Mesh",
	&"SubdivMeshInstance3D": &"MeshInstance3D",
	&"SubdivisionMesh": &"RefCounted",
	&"GLTFQuadImporter": &"Object",
}


func test_classes_are_registered_with_their_parents() -> void:
	for name in CLASSES:
		check(ClassDB.class_exists(name), "%s is registered" % name)
		check_eq(ClassDB.get_parent_class(name), CLASSES[name], name)


# The server exists once and subdivision meshes come from it or from a node;
# the mesh resource and the node are made by scripts as usual.
func test_only_the_mesh_resource_and_the_node_are_made_by_scripts() -> void:
	for name in CLASSES:
		var made_by_scripts: bool = name in [&"SubdivDataMesh", &"SubdivMeshInstance3D", &"GLTFQuadImporter"]
		check_eq(ClassDB.can_instantiate(name), made_by_scripts, name)


func test_server_is_an_engine_singleton() -> void:
	check(Engine.has_singleton("SubdivisionServer"))
	check(Engine.get_singleton("SubdivisionServer") is SubdivisionServer)


# What scripts can call, as the engine lists it: named arguments only, no
# internal callbacks.
func test_bound_methods_name_their_arguments() -> void:
	for name in CLASSES:
		for method in ClassDB.class_get_method_list(name, true):
			check(not method.name in [&"_update_skinning", &"_check_mesh_instance_changes"],
					"%s.%s is internal, not a script method" % [name, method.name])
			for argument: Dictionary in method.args:
				var argument_name: String = argument.name
				check(not argument_name.is_empty() and not argument_name.begins_with("_unnamed_arg") and not ClassDB.class_exists(argument_name),
						"%s.%s names its argument, not \"%s\"" % [name, method.name, argument_name])


# The class reference describes every method a script can call, and only
# those, with the arguments' names; accessors of a property may be left to
# its member entry.
func test_class_reference_lists_what_scripts_can_call() -> void:
	for name in CLASSES:
		var documented := _documented_methods(name)
		var accessors := []
		for property in ClassDB.class_get_property_list(name, true):
			accessors.append(String(ClassDB.class_get_property_setter(name, property.name)))
			accessors.append(String(ClassDB.class_get_property_getter(name, property.name)))
		var bound := {}
		for method in ClassDB.class_get_method_list(name, true):
			bound[String(method.name)] = method.args.map(func(argument: Dictionary) -> String: return argument.name)
		for method_name in bound:
			if documented.has(method_name):
				check_eq(documented[method_name], bound[method_name], "the arguments of %s.%s" % [name, method_name])
			else:
				check(method_name in accessors, "%s.%s is documented" % [name, method_name])
		for method_name in documented:
			check(bound.has(method_name), "%s.%s, documented, is a method scripts can call" % [name, method_name])


# Method name -> argument names, from doc_classes/<class>.xml.
static func _documented_methods(p_class: StringName) -> Dictionary:
	var methods := {}
	var parser := XMLParser.new()
	if parser.open("res://doc_classes/%s.xml" % p_class) != OK:
		return methods
	var current := ""
	while parser.read() == OK:
		if parser.get_node_type() != XMLParser.NODE_ELEMENT:
			continue
		if parser.get_node_name() == "method":
			current = parser.get_named_attribute_value("name")
			methods[current] = []
		elif parser.get_node_name() == "param" and current:
			methods[current].append(parser.get_named_attribute_value("name"))
		elif parser.get_node_name() in ["members", "signals", "constants"]:
			current = ""
	return methods
