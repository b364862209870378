/*
 * Registers the script-facing methods of Mesh with ClassDB and implements the internal print,
 * error and warning sinks of UtilityFunctions. Each sink joins its arguments into one string;
 * prints go to standard output, errors and warnings to _err_print_error.
 */
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <cstdio>

namespace godot {

void Mesh::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_surface_count"), &Mesh::get_surface_count);
	ClassDB::bind_method(D_METHOD("surface_get_arrays", "surf_idx"), &Mesh::surface_get_arrays);
	ClassDB::bind_method(D_METHOD("surface_get_blend_shape_arrays", "surf_idx"), &Mesh::surface_get_blend_shape_arrays);
	ClassDB::bind_method(D_METHOD("surface_set_material", "surf_idx", "material"), &Mesh::surface_set_material);
	ClassDB::bind_method(D_METHOD("surface_get_material", "surf_idx"), &Mesh::surface_get_material);
	ClassDB::bind_method(D_METHOD("get_aabb"), &Mesh::get_aabb);
}

namespace {
String _join(const Array &p_args) {
	String text;
	for (int64_t i = 0; i < p_args.size(); i++) {
		// Pieces are joined with no separator, so "a" and 1 give "a1", and an empty array gives an
		// empty string.
		text += p_args[i].stringify();
	}
	return text;
}
} // namespace

void UtilityFunctions::print_internal(const Array &p_args) {
	std::printf("%s\n", _join(p_args).utf8().get_data());
}

void UtilityFunctions::push_error_internal(const Array &p_args) {
	_err_print_error("push_error", "core/variant/variant_utility.cpp", 0, _join(p_args));
}

void UtilityFunctions::push_warning_internal(const Array &p_args) {
	// The last flag marks the report as a warning rather than an error.
	_err_print_error("push_warning", "core/variant/variant_utility.cpp", 0, _join(p_args), false, true);
}

} // namespace godot
