#ifndef SUBDIV_SCENE_POST_IMPORT_PLUGIN_H
#define SUBDIV_SCENE_POST_IMPORT_PLUGIN_H

#include <godot_cpp/classes/editor_scene_post_import_plugin.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class Node;

// Offers every imported 3D scene the choice to bring its quads back: with
// "subdivision/convert_quads" on, the mesh nodes become SubdivMeshInstance3D
// nodes at "subdivision/level", smoothing UVs and boundaries as
// "subdivision/uv_smooth" and "subdivision/boundary_smooth" say, on the
// limit surface with "subdivision/limit_surface" on.
class SubdivScenePostImportPlugin : public EditorScenePostImportPlugin {
	GDCLASS(SubdivScenePostImportPlugin, EditorScenePostImportPlugin);

public:
	static constexpr const char *CONVERT_QUADS_OPTION = "subdivision/convert_quads";
	static constexpr const char *LEVEL_OPTION = "subdivision/level";
	static constexpr const char *UV_SMOOTH_OPTION = "subdivision/uv_smooth";
	static constexpr const char *BOUNDARY_SMOOTH_OPTION = "subdivision/boundary_smooth";
	static constexpr const char *LIMIT_SURFACE_OPTION = "subdivision/limit_surface";
	static constexpr int32_t DEFAULT_LEVEL = 2;

	void _get_import_options(const String &p_path) override;
	Variant _get_option_visibility(const String &p_path, bool p_for_animation, const String &p_option) const override;
	void _pre_process(Node *p_scene) override;

	// Converts every mesh node below p_root; the nodes that cannot be
	// converted are reported and stay as they are.
	static void convert_scene(Node *p_root, int32_t p_level, int32_t p_uv_smooth, int32_t p_boundary_smooth, bool p_limit_surface);

protected:
	static void _bind_methods() {}
};

} // namespace godot

#endif // SUBDIV_SCENE_POST_IMPORT_PLUGIN_H
