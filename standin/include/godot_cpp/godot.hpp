#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// ModuleInitializationLevel (in class_db.hpp) has the values of
// GDExtensionInitializationLevel, as in godot-cpp.
static_assert(int(MODULE_INITIALIZATION_LEVEL_SCENE) == int(GDEXTENSION_INITIALIZATION_SCENE));
static_assert(int(MODULE_INITIALIZATION_LEVEL_EDITOR) == int(GDEXTENSION_INITIALIZATION_EDITOR));

namespace internal {

extern GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address;
extern GDExtensionClassLibraryPtr library;
extern GDExtensionGodotVersion godot_version;

} // namespace internal

// The binding layer's side of loading: the library's entry point hands the
// engine's arguments to an InitObject, which fills the initialization record
// with the binding's own level callbacks. Those run the library's callbacks
// and unregister the library's classes of each level on the way down.
class GDExtensionBinding {
public:
	using Callback = void (*)(ModuleInitializationLevel p_level);

	// The engine version that this binding layer is built for: the engine
	// that loads it must be at least as new.
	static constexpr uint32_t MINIMUM_GODOT_MAJOR = 4;
	static constexpr uint32_t MINIMUM_GODOT_MINOR = 3;

	struct InitData {
		GDExtensionInitializationLevel minimum_initialization_level = GDEXTENSION_INITIALIZATION_CORE;
		Callback init_callback = nullptr;
		Callback terminate_callback = nullptr;
	};

	class InitObject {
		GDExtensionInterfaceGetProcAddress get_proc_address;
		GDExtensionClassLibraryPtr library;
		GDExtensionInitialization *initialization;
		mutable InitData *init_data = nullptr;

		InitData *_get_init_data() const;

	public:
		InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);

		void register_initializer(Callback p_init) const;
		void register_terminator(Callback p_terminate) const;
		void set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const;

		GDExtensionBool init() const;
	};

	static GDExtensionBool init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization, InitData *p_init_data);

private:
	static void _initialize_level(void *p_userdata, GDExtensionInitializationLevel p_level);
	static void _deinitialize_level(void *p_userdata, GDExtensionInitializationLevel p_level);
};

} // namespace godot
