@tool
extends TestSuite
## The extension's editor plugin, which the editor adds by itself, and its
## import option as the Import dock uses it: turned on for a scene file that
## is then reimported. The files made here are removed again.

const Fixture := preload("res://lib/quad_model_fixture.gd")
const COPY_PATH := "res://fixtures/quad_model_reimported.gltf"
const MIXED_PATH := "res://fixtures/mixed_model.gltf"


func test_editor_runs_the_plugin_without_it_being_enabled() -> void:
	var plugins := EditorInterface.get_base_control().get_tree().root.find_children("*", "SubdivEditorPlugin", true, false)
	check_eq(plugins.size(), 1, "one SubdivEditorPlugin in the editor")
	var enabled := Array(ProjectSettings.get_setting("editor_plugins/enabled", PackedStringArray()))
	check(not enabled.any(func(path: String) -> bool: return path.begins_with("res://addons/subdiv/")), "nothing was enabled for it")


func test_reimport_with_the_option_turned_on_converts_the_mesh_nodes() -> void:
	var source := FileAccess.get_file_as_string(Fixture.PLAIN_GLTF_PATH)
	var copy := FileAccess.open(COPY_PATH, FileAccess.WRITE)
	copy.store_string(source)
	copy.close()
	var root := _reimported(COPY_PATH, 1, {"subdivision/uv_smooth": SubdivMeshInstance3D.UV_SMOOTH_KEEP_BOUNDARIES,
			"subdivision/boundary_smooth": SubdivMeshInstance3D.BOUNDARY_SMOOTH_KEEP_CORNERS, "subdivision/limit_surface": true})
	if not check(root != null, "the reimported file loads"):
		return
	for path in Fixture.MESH_PATHS:
		var node := root.get_node_or_null(path) as SubdivMeshInstance3D
		if check(node != null, path + " is a SubdivMeshInstance3D"):
			check_eq(node.subdiv_level, 1, path + ": the level set in the option")
			check_eq(node.subdiv_uv_smooth, SubdivMeshInstance3D.UV_SMOOTH_KEEP_BOUNDARIES, path + ": the UV smoothing set in the option")
			check_eq(node.subdiv_boundary_smooth, SubdivMeshInstance3D.BOUNDARY_SMOOTH_KEEP_CORNERS, path + ": the boundary smoothing set in the option")
			check_eq(node.subdiv_limit_surface, true, path + ": the limit surface set in the option")
	root.free()


# A lone triangle makes no quad: its node stays as the engine imports it,
# with the engine's mesh processing, and the Output panel says why.
func test_mesh_that_cannot_be_converted_is_reported_and_kept_as_the_engine_imports_it() -> void:
	var model := Node3D.new()
	model.name = "Mixed"
	for part: Array in [["Sheet", PackedInt32Array([0, 1, 2, 0, 2, 3])], ["Wedge", PackedInt32Array([0, 1, 1, 2])]]:
		var arrays := []
		arrays.resize(Mesh.ARRAY_MAX)
		arrays[Mesh.ARRAY_VERTEX] = PackedVector3Array([Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0)])
		arrays[Mesh.ARRAY_NORMAL] = PackedVector3Array([Vector3.BACK, Vector3.BACK, Vector3.BACK, Vector3.BACK])
		arrays[Mesh.ARRAY_TEX_UV] = PackedVector2Array([Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)])
		arrays[Mesh.ARRAY_INDEX] = part[1]
		var mesh := ArrayMesh.new()
		mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES if part[0] == "Sheet" else Mesh.PRIMITIVE_LINES, arrays)
		var node := MeshInstance3D.new()
		node.name = part[0]
		node.mesh = mesh
		model.add_child(node)
		node.owner = model
	var state := GLTFState.new()
	var document := GLTFDocument.new()
	check_eq(document.append_from_scene(model, state), OK)
	check_eq(document.write_to_filesystem(state, MIXED_PATH), OK)
	model.free()

	expect_error("Wedge is left as it was: its surface 0 is not made of triangles, and only triangles can become quads.")
	var root := _reimported(MIXED_PATH, Fixture.SUBDIV_LEVEL)
	if not check(root != null, "the reimported file loads"):
		return
	check(root.get_node_or_null("Sheet") is SubdivMeshInstance3D, "the sheet is converted")
	var wedge := root.get_node_or_null("Wedge") as MeshInstance3D
	check(wedge != null and not wedge is SubdivMeshInstance3D and wedge.mesh is ArrayMesh, "the wedge is the engine's MeshInstance3D")
	root.free()
	DirAccess.remove_absolute(ProjectSettings.globalize_path(MIXED_PATH.get_basename() + "0.bin"))


## Imports the scene file at p_path as the Import dock does with Convert
## Quads on (and p_options), loads it and removes the file again; null when it
## does not load.
func _reimported(p_path: String, p_level: int, p_options := {}) -> Node:
	var settings := ConfigFile.new()
	settings.set_value("remap", "importer", "scene")
	settings.set_value("remap", "type", "PackedScene")
	settings.set_value("params", "subdivision/convert_quads", true)
	settings.set_value("params", "subdivision/level", p_level)
	for option: String in p_options:
		settings.set_value("params", option, p_options[option])
	settings.save(p_path + ".import")
	var file_system := EditorInterface.get_resource_filesystem()
	file_system.update_file(p_path)
	file_system.reimport_files(PackedStringArray([p_path]))
	var scene: PackedScene = ResourceLoader.load(p_path, "", ResourceLoader.CACHE_MODE_IGNORE)
	for path in [p_path, p_path + ".import"]:
		DirAccess.remove_absolute(ProjectSettings.globalize_path(path))
	file_system.update_file(p_path)
	return scene.instantiate() if scene else null
