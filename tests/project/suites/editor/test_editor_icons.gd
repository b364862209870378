@tool
extends TestSuite
## The scene tree dock shows the extension's classes with the icons that
## subdiv.gdextension lists.

const ICONS := {
	&"SubdivMeshInstance3D": "res://addons/subdiv/icons/SubdivMeshInstance3D.svg",
}


func test_scene_tree_shows_the_node_icon() -> void:
	var root := Node3D.new()
	root.name = "IconScene"
	for class_name_ in ICONS:
		var node: Node = ClassDB.instantiate(class_name_)
		node.name = class_name_
		root.add_child(node)
		node.owner = root
	var scene := PackedScene.new()
	scene.pack(root)
	root.free()
	var path := "res://icon_scene.tscn"
	ResourceSaver.save(scene, path)
	EditorInterface.open_scene_from_path(path)
	await frames(10)
	var dock_tree: Tree = _scene_tree_control()
	if not check(dock_tree != null, "the scene tree dock has its tree"):
		return
	for class_name_ in ICONS:
		var item := _find_item(dock_tree.get_root(), class_name_)
		if not check(item != null, "%s is listed in the scene tree" % class_name_):
			continue
		var icon := item.get_icon(0)
		check(icon != null and icon.resource_path == ICONS[class_name_],
				"%s shows %s, not %s" % [class_name_, ICONS[class_name_], icon.resource_path if icon else "nothing"])
	EditorInterface.close_scene()
	DirAccess.remove_absolute(ProjectSettings.globalize_path(path))


func _scene_tree_control() -> Tree:
	for dock in EditorInterface.get_base_control().find_children("*", "SceneTreeDock", true, false):
		for tree: Tree in dock.find_children("*", "Tree", true, false):
			return tree
	return null


func _find_item(p_item: TreeItem, p_text: String) -> TreeItem:
	if p_item == null:
		return null
	if p_item.get_text(0) == p_text:
		return p_item
	for child in p_item.get_children():
		var found := _find_item(child, p_text)
		if found:
			return found
	return null
