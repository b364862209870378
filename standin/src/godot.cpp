/*
 * Implements the library side of the GDExtension startup handshake and its per-level callbacks. An
 * InitObject gathers the callbacks and minimum level in a heap-allocated InitData, and init()
 * checks the engine and passes that data back to it as userdata. The engine then calls
 * _initialize_level() and _deinitialize_level() with the same pointer for each level. The globals
 * in internal describe the one loaded library; they are set when init() succeeds and cleared when
 * the minimum level is deinitialized, after which another library can be loaded.
 */
#include <godot_cpp/godot.hpp>

#include <godot_cpp/core/error_macros.hpp>

namespace godot {

namespace internal {

GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address = nullptr;
GDExtensionClassLibraryPtr library = nullptr;
GDExtensionGodotVersion godot_version = {};

} // namespace internal

namespace {

// Compares major first and looks at minor only when the majors are equal. With a minimum of 4.3,
// for example, 4.2 is older, while 4.3 and 5.0 are not. The patch number plays no part.
bool _engine_is_older_than_binding(const GDExtensionGodotVersion &p_version) {
	if (p_version.major != GDExtensionBinding::MINIMUM_GODOT_MAJOR) {
		return p_version.major < GDExtensionBinding::MINIMUM_GODOT_MAJOR;
	}
	return p_version.minor < GDExtensionBinding::MINIMUM_GODOT_MINOR;
}

// Clearing library is what lets a later init() pass its check for a second load.
void _forget_library() {
	internal::gdextension_interface_get_proc_address = nullptr;
	internal::library = nullptr;
	internal::godot_version = {};
	ClassDB::current_level = MODULE_INITIALIZATION_LEVEL_CORE;
}

} // namespace

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization)
	: get_proc_address(p_get_proc_address), library(p_library), initialization(r_initialization) {}

GDExtensionBinding::InitData *GDExtensionBinding::InitObject::_get_init_data() const {
	// Created on first use, so init() works even if no callback was registered. The setters and
	// init() share this one object, and init() gives it away or deletes it; it must therefore be
	// the last call made on the InitObject.
	if (!init_data) {
		init_data = new InitData();
	}
	return init_data;
}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
	_get_init_data()->init_callback = p_init;
}

void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
	_get_init_data()->terminate_callback = p_terminate;
}

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	_get_init_data()->minimum_initialization_level = GDExtensionInitializationLevel(p_level);
}

GDExtensionBool GDExtensionBinding::InitObject::init() const {
	return GDExtensionBinding::init(get_proc_address, library, initialization, _get_init_data());
}

// The init data belongs to the binding from here on: it is released when the
// engine deinitializes the library's minimum level, or at once on failure.
GDExtensionBool GDExtensionBinding::init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization, InitData *p_init_data) {
	// The library handle doubles as the loaded flag. This and the following checks return before
	// the globals or r_initialization are written, so a refused attempt leaves a library that is
	// already loaded undisturbed.
	if (internal::library) {
		delete p_init_data;
		ERR_FAIL_V_MSG(false, "Attempted to initialize the GDExtension binding a second time while a library is loaded.");
	}
	if (!p_get_proc_address || !r_initialization) {
		delete p_init_data;
		ERR_FAIL_V_MSG(false, "The engine passed no interface or no initialization record.");
	}
	// The engine hands out functions by name under one generic pointer type, so the result must be
	// cast to its real signature before the call.
	auto get_godot_version = reinterpret_cast<GDExtensionInterfaceGetGodotVersion>(p_get_proc_address("get_godot_version"));
	if (!get_godot_version) {
		delete p_init_data;
		ERR_FAIL_V_MSG(false, "Unable to load GDExtension interface function get_godot_version()");
	}
	GDExtensionGodotVersion version = {};
	get_godot_version(&version);
	if (_engine_is_older_than_binding(version)) {
		delete p_init_data;
		ERR_FAIL_V_MSG(false, "Cannot load a GDExtension built for Godot " + itos(MINIMUM_GODOT_MAJOR) + "." + itos(MINIMUM_GODOT_MINOR) + " using an older version of Godot (" + String(version.string) + ").");
	}

	internal::gdextension_interface_get_proc_address = p_get_proc_address;
	internal::library = p_library;
	internal::godot_version = version;
	r_initialization->minimum_initialization_level = p_init_data->minimum_initialization_level;
	// The engine returns this pointer with every level callback, which is how the static functions
	// below find the registered callbacks.
	r_initialization->userdata = p_init_data;
	r_initialization->initialize = &GDExtensionBinding::_initialize_level;
	r_initialization->deinitialize = &GDExtensionBinding::_deinitialize_level;
	return true;
}

// Classes registered by the callback are recorded at the current level, so
// that deinitializing the level unregisters exactly them.
void GDExtensionBinding::_initialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	InitData *init_data = static_cast<InitData *>(p_userdata);
	ERR_FAIL_NULL(init_data);
	// Set before the callback runs, since the classes it registers take their level from here.
	ClassDB::current_level = ModuleInitializationLevel(p_level);
	if (init_data->init_callback) {
		init_data->init_callback(ModuleInitializationLevel(p_level));
	}
	ClassDB::initialize(ModuleInitializationLevel(p_level));
}

// The library's terminator runs first, while its classes still exist; then
// the level's classes are unregistered, last registered first.
void GDExtensionBinding::_deinitialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	InitData *init_data = static_cast<InitData *>(p_userdata);
	ERR_FAIL_NULL(init_data);
	ClassDB::current_level = ModuleInitializationLevel(p_level);
	if (init_data->terminate_callback) {
		init_data->terminate_callback(ModuleInitializationLevel(p_level));
	}
	ClassDB::deinitialize(ModuleInitializationLevel(p_level));
	// The minimum level has to be deinitialized last, because the userdata is gone after this.
	// With a minimum of scene and a top of editor, the editor level goes down first and the scene
	// level then releases the data.
	if (p_level == init_data->minimum_initialization_level) {
		delete init_data;
		_forget_library();
	}
}

} // namespace godot
