#pragma once

#include <godot_cpp/variant/string_name.hpp>

#include <cstdint>

namespace godot {

class Object;
class Array;
class Variant;

// A method of an object, called by name through the engine's method table.
// The callable refers to the object by its instance ID, so it never reaches
// a freed object.
class Callable {
	uint64_t object_id = 0;
	StringName method;

public:
	Callable() = default;
	Callable(Object *p_object, const StringName &p_method);

	bool is_null() const { return object_id == 0 && method.is_empty(); }
	bool is_valid() const;
	Object *get_object() const;
	uint64_t get_object_id() const { return object_id; }
	StringName get_method() const { return method; }
	Variant callv(const Array &p_arguments) const;
	template <class... Args>
	Variant call(const Args &...p_args) const;

	bool operator==(const Callable &p_other) const { return object_id == p_other.object_id && method == p_other.method; }
	bool operator!=(const Callable &p_other) const { return !(*this == p_other); }
};

} // namespace godot
