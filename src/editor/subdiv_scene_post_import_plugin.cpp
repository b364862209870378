#include "editor/subdiv_scene_post_import_plugin.h"

#include "import/gltf_quad_importer.h"
#include "subdiv_mesh_instance_3d.h"

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/importer_mesh_instance3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/templates/vector.hpp>

namespace godot {

namespace {

// Collected first: each conversion takes a node out of the tree.
void collect_mesh_nodes(Node *p_node, Vector<Node *> &r_found) {
	for (int32_t child_index = 0; child_index < p_node->get_child_count(); child_index++) {
		Node *child = p_node->get_child(child_index);
		if (Object::cast_to<ImporterMeshInstance3D>(child) || (Object::cast_to<MeshInstance3D>(child) && !Object::cast_to<SubdivMeshInstance3D>(child))) {
			r_found.push_back(child);
		}
		collect_mesh_nodes(child, r_found);
	}
}

} // namespace

void SubdivScenePostImportPlugin::_get_import_options(const String & /*p_path*/) {
	add_import_option_advanced(Variant::BOOL, CONVERT_QUADS_OPTION, false);
	add_import_option_advanced(Variant::INT, LEVEL_OPTION, DEFAULT_LEVEL, PROPERTY_HINT_RANGE, "0,6");
	// The defaults are the node's, so that a file imported before imports
	// again as it did.
	add_import_option_advanced(Variant::INT, UV_SMOOTH_OPTION, SubdivMeshInstance3D::UV_SMOOTH_NONE, PROPERTY_HINT_ENUM, SubdivMeshInstance3D::UV_SMOOTH_HINT);
	add_import_option_advanced(Variant::INT, BOUNDARY_SMOOTH_OPTION, SubdivMeshInstance3D::BOUNDARY_SMOOTH_ALL, PROPERTY_HINT_ENUM, SubdivMeshInstance3D::BOUNDARY_SMOOTH_HINT);
	add_import_option_advanced(Variant::BOOL, LIMIT_SURFACE_OPTION, false);
}

// A scene imported as an animation library keeps no meshes.
Variant SubdivScenePostImportPlugin::_get_option_visibility(const String & /*p_path*/, bool p_for_animation, const String &p_option) const {
	if (p_option == CONVERT_QUADS_OPTION || p_option == LEVEL_OPTION || p_option == UV_SMOOTH_OPTION || p_option == BOUNDARY_SMOOTH_OPTION || p_option == LIMIT_SURFACE_OPTION) {
		return !p_for_animation;
	}
	return Variant();
}

// Before the engine's mesh processing: LOD generation and the vertex-cache
// optimisation that comes with it reorder the triangles, while here they are
// still as the file stores them, each quad's two halves in one place.
void SubdivScenePostImportPlugin::_pre_process(Node *p_scene) {
	if (!bool(get_option_value(CONVERT_QUADS_OPTION))) {
		return;
	}
	convert_scene(p_scene, int32_t(get_option_value(LEVEL_OPTION)), int32_t(get_option_value(UV_SMOOTH_OPTION)), int32_t(get_option_value(BOUNDARY_SMOOTH_OPTION)), bool(get_option_value(LIMIT_SURFACE_OPTION)));
}

void SubdivScenePostImportPlugin::convert_scene(Node *p_root, int32_t p_level, int32_t p_uv_smooth, int32_t p_boundary_smooth, bool p_limit_surface) {
	Vector<Node *> mesh_nodes;
	collect_mesh_nodes(p_root, mesh_nodes);
	GLTFQuadImporter *importer = memnew(GLTFQuadImporter);
	for (Node *node : mesh_nodes) {
		SubdivMeshInstance3D *converted = Object::cast_to<ImporterMeshInstance3D>(node) ? importer->convert_importer_meshinstance_to_quad(node) : importer->convert_meshinstance_to_quad(node);
		if (converted) {
			converted->set_subdiv_level(p_level);
			converted->set_subdiv_uv_smooth(SubdivMeshInstance3D::UVSmooth(p_uv_smooth));
			converted->set_subdiv_boundary_smooth(SubdivMeshInstance3D::BoundarySmooth(p_boundary_smooth));
			converted->set_subdiv_limit_surface(p_limit_surface);
		}
	}
	memdelete(importer);
}

} // namespace godot
