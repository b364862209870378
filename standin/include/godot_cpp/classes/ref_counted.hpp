#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

// Counted as the engine counts: a new object starts at 1 with its first
// reference still to be taken over (init_ref); the count reaching 0 frees it.
class RefCounted : public Object {
	GDEXTENSION_CLASS(RefCounted, Object)

	int refcount = 1;
	int refcount_init = 1;

public:
	RefCounted() = default;

	bool init_ref();
	bool reference();
	bool unreference();
	int32_t get_reference_count() const { return refcount; }
	bool _is_ref_counted() const override { return true; }

protected:
	static void _bind_methods();
};

} // namespace godot

#include <godot_cpp/classes/ref.hpp>
