@tool
extends EditorScenePostImport
## Post-import script for glTF scenes modelled in quads: replaces every imported
## mesh node by a SubdivMeshInstance3D that holds the same surfaces as quads.
##
## The Import dock's "Subdivision > Convert Quads" option does the same for
## every 3D scene without a script; this script is for pipelines that run
## their own post-import step. Select a .gltf or .glb file, open the Import
## dock, set "Import Script" to this file and press "Reimport". The model must
## be made of quads only, each written as two triangles in any order, with at
## most four bone weights per vertex. A node that cannot be converted is
## reported and kept as the engine imported it.

## The level that the converted nodes show; change it per node in the scene.
const IMPORTED_SUBDIV_LEVEL := 2
## How they smooth UVs and open boundaries, as Blender's Subdivision Surface
## modifier's "UV Smooth" and "Boundary Smooth" (Blender's own default for UVs
## is SubdivMeshInstance3D.UV_SMOOTH_KEEP_BOUNDARIES).
const IMPORTED_UV_SMOOTH := SubdivMeshInstance3D.UV_SMOOTH_NONE
const IMPORTED_BOUNDARY_SMOOTH := SubdivMeshInstance3D.BOUNDARY_SMOOTH_ALL
## Whether they place their vertices on the limit surface, as the modifier's
## "Use Limit Surface".
const IMPORTED_LIMIT_SURFACE := false


func _post_import(scene: Node) -> Object:
	var importer := GLTFQuadImporter.new()
	for node in _mesh_nodes(scene):
		var converted: SubdivMeshInstance3D
		if node is ImporterMeshInstance3D:
			converted = importer.convert_importer_meshinstance_to_quad(node)
		else:
			converted = importer.convert_meshinstance_to_quad(node)
		if converted:
			converted.subdiv_level = IMPORTED_SUBDIV_LEVEL
			converted.subdiv_uv_smooth = IMPORTED_UV_SMOOTH
			converted.subdiv_boundary_smooth = IMPORTED_BOUNDARY_SMOOTH
			converted.subdiv_limit_surface = IMPORTED_LIMIT_SURFACE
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
