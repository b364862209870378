#pragma once

#include <gdextension_interface.h>

#include <vector>

namespace standin {

// Loads a native extension library the way the engine does: it calls the
// library's entry point with the engine's interface lookup, a handle for the
// library and an initialization record to fill, then initializes the library
// level by level from the minimum level it asked for up to the top level the
// engine runs at (the scene level for a game, the editor level in the
// editor), and on unloading deinitializes the same levels in reverse.
// One host holds one library at a time; a host still holding one unloads it
// when destroyed.
class Host {
public:
	// The engine version that the host reports to the libraries it loads.
	static constexpr uint32_t GODOT_MAJOR = 4;
	static constexpr uint32_t GODOT_MINOR = 6;
	static constexpr uint32_t GODOT_PATCH = 3;

	Host() = default;
	~Host();
	Host(const Host &) = delete;
	Host &operator=(const Host &) = delete;

	// False, with the engine's error report, when the entry point refuses to
	// initialize; nothing is loaded then.
	bool load(GDExtensionInitializationFunction p_entry, GDExtensionInitializationLevel p_top_level = GDEXTENSION_INITIALIZATION_SCENE, const char *p_entry_symbol = "gdextension_init");
	void unload();

	bool is_loaded() const { return loaded; }
	const GDExtensionInitialization &get_initialization() const { return initialization; }
	// The levels initialized so far, in the order the library saw them.
	const std::vector<GDExtensionInitializationLevel> &get_initialized_levels() const { return initialized_levels; }

	// The engine's interface lookup that the host passes to entry points.
	static GDExtensionInterfaceFunctionPtr get_proc_address(const char *p_function_name);

private:
	GDExtensionInitialization initialization = {};
	std::vector<GDExtensionInitializationLevel> initialized_levels;
	bool loaded = false;
};

} // namespace standin
