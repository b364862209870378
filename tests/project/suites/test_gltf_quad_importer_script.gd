extends TestSuite
## The addon's post-import script, addons/subdiv/quad_import.gd, on a scene as
## the glTF import hands it over: out of the tree, every node owned by the root.
## The script extends EditorScenePostImport, which only the editor may
## instantiate; outside the editor its code runs on a copy that extends
## RefCounted instead.

const TM := preload("res://lib/triangle_meshes.gd")
const SCRIPT_PATH := "res://addons/subdiv/quad_import.gd"
const SCRIPT_BASE := "extends EditorScenePostImport"
const IMPORTED_LEVEL := 2


func _post_import_script() -> RefCounted:
	var source := FileAccess.get_file_as_string(SCRIPT_PATH)
	if not check(source.contains(SCRIPT_BASE), "the script extends EditorScenePostImport"):
		return null
	var script := GDScript.new()
	script.source_code = source.replace(SCRIPT_BASE, "extends RefCounted")
	if not check_eq(script.reload(), OK, "the script compiles"):
		return null
	return script.new()


static func _add(p_parent: Node, p_child: Node, p_name: String) -> Node:
	p_child.name = p_name
	p_parent.add_child(p_child)
	p_child.owner = p_parent if p_parent.owner == null else p_parent.owner
	return p_child


static func _good_surfaces() -> Array:
	return [TM.imported_surface(TM.seamed_strip(), TM.lifting_shapes(TM.seamed_strip(), 1), "Skin")]


## Model
##   Armature (Skeleton3D)
##     Body (ImporterMeshInstance3D)
##       Eye (ImporterMeshInstance3D)
##   Props
##     Crate (MeshInstance3D)
##     Done (SubdivMeshInstance3D, converted before)
func _imported_scene() -> Node3D:
	var scene := Node3D.new()
	scene.name = "Model"
	var armature: Skeleton3D = _add(scene, Skeleton3D.new(), "Armature")
	# The strip's skin data names three bones.
	for bone in ["Root", "Middle", "Tip"]:
		armature.add_bone(bone)
	var body := _add(armature, TM.mesh_node(TM.IMPORTER_NODE, "BodyMesh", ["Lift"], _good_surfaces(),
			armature.create_skin_from_rest_transforms()), "Body")
	_add(body, TM.mesh_node(TM.IMPORTER_NODE, "EyeMesh", [], [TM.imported_surface(TM.lid(), [], "Eye")]), "Eye")
	var props := _add(scene, Node3D.new(), "Props")
	_add(props, TM.mesh_node(TM.MESH_NODE, "CrateMesh", ["Lift"], _good_surfaces()), "Crate")
	var done: SubdivMeshInstance3D = _add(props, SubdivMeshInstance3D.new(), "Done")
	done.subdiv_level = 1
	return scene


func test_post_import_turns_every_mesh_node_into_a_subdivided_one_that_is_saved_with_the_scene() -> void:
	var post_import := _post_import_script()
	if post_import == null:
		return
	var scene := _imported_scene()
	var done := scene.get_node("Props/Done")
	check_eq(post_import._post_import(scene), scene, "the scene itself is handed back")

	for path in ["Armature/Body", "Armature/Body/Eye", "Props/Crate"]:
		var converted := scene.get_node_or_null(path) as SubdivMeshInstance3D
		if check(converted != null, path + " is a SubdivMeshInstance3D"):
			check_eq(converted.subdiv_level, IMPORTED_LEVEL, path)
			check_eq(converted.owner, scene, path + " is owned by the scene")
			check_eq(converted.mesh.resource_name, path.get_file() + "Mesh", path)
	check_eq(scene.get_node("Props/Done"), done, "a subdivided node is left as it was")
	check_eq(done.subdiv_level, 1, "a subdivided node keeps its level")
	check_eq(scene.get_node("Props").get_children().map(func(child: Node) -> String: return child.name), ["Crate", "Done"])

	var packed := PackedScene.new()
	check_eq(packed.pack(scene), OK)
	var saved := packed.instantiate()
	for path in ["Armature/Body", "Armature/Body/Eye", "Props/Crate"]:
		var node := saved.get_node_or_null(path) as SubdivMeshInstance3D
		if check(node != null and node.mesh != null, path + " is saved with the scene, with its quad mesh"):
			check_eq(TM.stored_surface_count(node.mesh), 1, path)
			check_eq(node.subdiv_level, IMPORTED_LEVEL, path)
	check(saved.get_node_or_null("Props/Done") is SubdivMeshInstance3D, "Props/Done is saved with the scene")
	saved.free()
	await frames(1)
	scene.free()


func test_node_that_cannot_be_converted_is_reported_and_left_and_the_others_are_converted() -> void:
	var post_import := _post_import_script()
	if post_import == null:
		return
	var scene := Node3D.new()
	var broken_surface := TM.engine_surface(PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
			Vector3(1, 1, 0), Vector3(2, 1, 0)]), PackedVector3Array([Vector3.BACK, Vector3.BACK, Vector3.BACK,
			Vector3.BACK, Vector3.BACK]), PackedVector2Array([Vector2(), Vector2(), Vector2(), Vector2(), Vector2()]),
			PackedInt32Array([0, 1, 2, 2, 3, 3]))
	var broken := _add(scene, TM.mesh_node(TM.IMPORTER_NODE, "Broken", [], [TM.surface(broken_surface, "Degenerate")]), "Broken")
	_add(scene, TM.mesh_node(TM.IMPORTER_NODE, "Good", ["Lift"], _good_surfaces()), "Good")
	expect_error("Mesh not convertible to quad mesh: triangle 1 has two corners at one position.")
	expect_error("Broken is left as it was: its surface 0 cannot become quads.")
	post_import._post_import(scene)
	check_eq(scene.get_child(0), broken, "the node that failed stays in its place")
	check(scene.get_node("Good") is SubdivMeshInstance3D, "the other node is converted")
	await frames(1)
	scene.free()
