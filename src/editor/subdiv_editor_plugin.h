#ifndef SUBDIV_EDITOR_PLUGIN_H
#define SUBDIV_EDITOR_PLUGIN_H

#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/classes/ref.hpp>

#include "editor/subdiv_scene_post_import_plugin.h"

namespace godot {

// The extension's part of the editor, there whenever the extension is
// loaded: the import option that turns imported mesh nodes into
// subdivided ones.
class SubdivEditorPlugin : public EditorPlugin {
	GDCLASS(SubdivEditorPlugin, EditorPlugin);

	Ref<SubdivScenePostImportPlugin> post_import_plugin;

protected:
	static void _bind_methods() {}

public:
	void _enter_tree() override;
	void _exit_tree() override;
};

} // namespace godot

#endif // SUBDIV_EDITOR_PLUGIN_H
