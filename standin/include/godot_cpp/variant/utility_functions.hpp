/*
 * Lets callers print or report with any number of arguments: the templates gather them into one
 * Array, so the functions that do the output need just a single signature each.
 */
#pragma once

#include <godot_cpp/variant/variant.hpp>

namespace godot {

class UtilityFunctions {
public:
	static void print_internal(const Array &p_args);
	static void push_error_internal(const Array &p_args);
	static void push_warning_internal(const Array &p_args);

	template <class... Args>
	static void print(const Args &...p_args) { print_internal(Array::make(p_args...)); }
	template <class... Args>
	static void push_error(const Args &...p_args) { push_error_internal(Array::make(p_args...)); }
	template <class... Args>
	static void push_warning(const Args &...p_args) { push_warning_internal(Array::make(p_args...)); }
};

} // namespace godot
