@tool
extends EditorScenePostImport
## Post-import script for glTF scenes modelled in quads: replaces every imported
## mesh node by a SubdivMeshInstance3D that holds the same surfaces as quads.
##
## Select a .gltf or .glb file, open the Import dock, set "Import Script" to this
## file and press "Reimport". The model must be made of quads only, exported
## with each quad as two consecutive triangles (Blender's glTF exporter does
## this), with at most four bone weights per vertex.

## The level that the converted nodes show; change it per node in the scene.
const IMPORTED_SUBDIV_LEVEL := 2


func _post_import(scene: Node) -> Object:
	var importer := GLTFQuadImporter.new()
	for node in _mesh_nodes(scene):
		_convert(importer, node)
	importer.free()
	return scene


## Collected first: each conversion takes a node out of the tree.
func _mesh_nodes(root: Node) -> Array[Node]:
	var found: Array[Node] = []
	for child in root.get_children():
		if child is ImporterMeshInstance3D or (child is MeshInstance3D and not child is SubdivMeshInstance3D):
			found.append(child)
		found.append_array(_mesh_nodes(child))
	return found


func _convert(importer: GLTFQuadImporter, node: Node) -> void:
	var parent := node.get_parent()
	var position_in_parent := node.get_index()
	if node is ImporterMeshInstance3D:
		importer.convert_importer_meshinstance_to_quad(node)
	else:
		importer.convert_meshinstance_to_quad(node)
	var converted := parent.get_child(position_in_parent) as SubdivMeshInstance3D
	if converted == null:
		push_warning("Subdiv: %s was left as it was (see the errors above)." % node.name)
		return
	converted.subdiv_level = IMPORTED_SUBDIV_LEVEL
