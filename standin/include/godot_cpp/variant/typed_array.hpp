#pragma once

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// An Array whose elements are of one type. The stand-in keeps the element
// type for documentation only; it shares storage like any Array.
template <class T>
class TypedArray : public Array {
public:
	TypedArray() = default;
	TypedArray(const Array &p_array)
		: Array(p_array) {}
	TypedArray(const Variant &p_variant)
		: Array(p_variant.operator Array()) {}
};

} // namespace godot
