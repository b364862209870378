/*
 * Registers the scene import plugin when the editor plugin enters the tree and withdraws it on
 * exit.
 */
#include "editor/subdiv_editor_plugin.h"

namespace godot {

void SubdivEditorPlugin::_enter_tree() {
	post_import_plugin.instantiate();
	add_scene_post_import_plugin(post_import_plugin);
}

void SubdivEditorPlugin::_exit_tree() {
	remove_scene_post_import_plugin(post_import_plugin);
	post_import_plugin.unref();
}

} // namespace godot
