@tool
extends TestSuite
## The editor's built-in help shows the class reference that the library
## embeds: each class's page carries its brief description (compared up to
## its first markup tag, which the page renders as a link).

const CLASSES := [&"SubdivDataMesh", &"SubdivMeshInstance3D", &"SubdivisionMesh", &"SubdivisionServer", &"GLTFQuadImporter"]


func test_help_pages_show_each_class_reference() -> void:
	var script_editor := EditorInterface.get_script_editor()
	for name in CLASSES:
		var brief := _brief_description(name)
		check(not brief.is_empty(), "doc_classes/%s.xml has a brief description" % name)
		script_editor.goto_help("class_name:" + name)
		await frames(5)
		var shown := script_editor.find_children("*", "RichTextLabel", true, false).any(
				func(label: RichTextLabel) -> bool: return label.get_parsed_text().contains(brief))
		check(shown, "the help page of %s shows \"%s\"" % [name, brief])


func _brief_description(p_class: StringName) -> String:
	var parser := XMLParser.new()
	if parser.open("res://doc_classes/%s.xml" % p_class) != OK:
		return ""
	while parser.read() == OK:
		if parser.get_node_type() == XMLParser.NODE_ELEMENT and parser.get_node_name() == "brief_description":
			parser.read()
			return parser.get_node_data().get_slice("[", 0).strip_edges()
	return ""
