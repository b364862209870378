#include "register_types.h"

#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>

#include "editor/subdiv_editor_plugin.h"
#include "editor/subdiv_scene_post_import_plugin.h"
#include "import/gltf_quad_importer.h"
#include "resources/subdiv_data_mesh.h"
#include "subdiv_mesh_instance_3d.h"
#include "subdiv_types/subdivision_mesh.h"
#include "subdivision_server.h"

using namespace godot;

void gdextension_initialize(ModuleInitializationLevel p_level) {
	// The editor adds the plugin on its own: there is nothing to enable, and
	// godot-cpp removes it again at editor-level termination.
	// The editor's helpers are the extension's own, not classes for scripts.
	if (p_level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
		GDREGISTER_INTERNAL_CLASS(SubdivScenePostImportPlugin);
		GDREGISTER_INTERNAL_CLASS(SubdivEditorPlugin);
		EditorPlugins::add_by_type<SubdivEditorPlugin>();
		return;
	}
	if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
		return;
	}
	// The server exists once, and subdivision meshes come from it or from a
	// node: scripts cannot make either themselves.
	GDREGISTER_ABSTRACT_CLASS(SubdivisionServer);
	GDREGISTER_CLASS(SubdivDataMesh);
	GDREGISTER_CLASS(SubdivMeshInstance3D);
	GDREGISTER_ABSTRACT_CLASS(SubdivisionMesh);
	GDREGISTER_CLASS(GLTFQuadImporter);

	// Owned here until scene-level termination, unless a script frees it first.
	Engine::get_singleton()->register_singleton(SubdivisionServer::SINGLETON_NAME, memnew(SubdivisionServer));
}

void gdextension_terminate(ModuleInitializationLevel p_level) {
	if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
		return;
	}
	SubdivisionServer *subdivision_server = SubdivisionServer::get_singleton();
	if (subdivision_server) {
		Engine::get_singleton()->unregister_singleton(SubdivisionServer::SINGLETON_NAME);
		memdelete(subdivision_server);
	}
}

extern "C" {

GDExtensionBool GDE_EXPORT
gdextension_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
				 GDExtensionClassLibraryPtr p_library,
				 GDExtensionInitialization *r_initialization) {
	GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library,
											r_initialization);

	init_obj.register_initializer(gdextension_initialize);
	init_obj.register_terminator(gdextension_terminate);
	init_obj.set_minimum_library_initialization_level(
		MODULE_INITIALIZATION_LEVEL_SCENE);

	return init_obj.init();
}
}
