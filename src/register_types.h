/*
 * Declares the entry point the engine calls, which hands it the two per-level callbacks.
 */
#ifndef SUBDIV_REGISTER_TYPES_H
#define SUBDIV_REGISTER_TYPES_H

#include <gdextension_interface.h>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

void gdextension_initialize(godot::ModuleInitializationLevel p_level);
// Acts at scene level only, and skips the server if it is already gone.
void gdextension_terminate(godot::ModuleInitializationLevel p_level);

extern "C" {
GDExtensionBool GDE_EXPORT gdextension_init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);
}

#endif // SUBDIV_REGISTER_TYPES_H
