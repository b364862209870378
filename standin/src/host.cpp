/*
 * Plays the engine's part of the GDExtension handshake. load() calls the library's entry function
 * with a function lookup and an empty initialization record, then runs the callbacks left in that
 * record from the minimum level up to the requested top. The levels entered are stacked, so
 * unload() can leave them in reverse. One host holds one library at a time and unloads it on
 * destruction.
 */
#include <standin/host.hpp>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <cstring>

namespace standin {

namespace {

void _get_godot_version(GDExtensionGodotVersion *r_godot_version) {
	r_godot_version->major = Host::GODOT_MAJOR;
	r_godot_version->minor = Host::GODOT_MINOR;
	r_godot_version->patch = Host::GODOT_PATCH;
	r_godot_version->string = "Godot Engine v4.6.3.stable.standin";
}

} // namespace

Host::~Host() {
	if (loaded) {
		unload();
	}
}

GDExtensionInterfaceFunctionPtr Host::get_proc_address(const char *p_function_name) {
	// This is the one interface function on offer; other names, and a null name, yield null, which
	// the library must check for.
	if (p_function_name && std::strcmp(p_function_name, "get_godot_version") == 0) {
		return reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&_get_godot_version);
	}
	return nullptr;
}

bool Host::load(GDExtensionInitializationFunction p_entry, GDExtensionInitializationLevel p_top_level, const char *p_entry_symbol) {
	ERR_FAIL_COND_V_MSG(loaded, false, "This host already holds a loaded library.");
	ERR_FAIL_NULL_V_MSG(p_entry, false, "GDExtension entry point '" + godot::String(p_entry_symbol) + "' not found.");
	initialization = {};
	// The host's own address serves as the library handle, which gives the binding a value that is
	// not null.
	if (!p_entry(&Host::get_proc_address, this, &initialization)) {
		ERR_PRINT("GDExtension initialization function '" + godot::String(p_entry_symbol) + "' returned an error.");
		return false;
	}
	ERR_FAIL_COND_V_MSG(!initialization.initialize || !initialization.deinitialize, false, "GDExtension initialization function '" + godot::String(p_entry_symbol) + "' left no level callbacks.");
	loaded = true;
	// Set before the loop so that the library's initializers already see the right editor hint.
	godot::Engine::get_singleton()->editor_hint = p_top_level >= GDEXTENSION_INITIALIZATION_EDITOR;
	// Both ends are included: a minimum of 2 and a top of 3 initialize level 2, then 3, and
	// unload() goes 3, then 2.
	for (int level = initialization.minimum_initialization_level; level <= p_top_level; level++) {
		initialized_levels.push_back(GDExtensionInitializationLevel(level));
		initialization.initialize(initialization.userdata, GDExtensionInitializationLevel(level));
	}
	return true;
}

void Host::unload() {
	ERR_FAIL_COND_MSG(!loaded, "This host holds no loaded library.");
	while (!initialized_levels.empty()) {
		const GDExtensionInitializationLevel level = initialized_levels.back();
		initialized_levels.pop_back();
		initialization.deinitialize(initialization.userdata, level);
	}
	godot::Engine::get_singleton()->editor_hint = false;
	// The userdata may have been released by the last deinitialize call, so the record is wiped
	// rather than kept.
	initialization = {};
	loaded = false;
}

} // namespace standin
