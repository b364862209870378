#ifndef OBJECT_CALLABLE_H
#define OBJECT_CALLABLE_H

#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/templates/hashfuncs.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_custom.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstring>

namespace godot {

// A method of an object as a Callable that holds the object by its ID, as the
// engine's own method pointers do: a signal whose earlier handler freed the
// object sees this one as invalid and skips it, and a call never reaches a
// freed object. (godot-cpp's callable_mp keeps a pointer and reads the object
// through it to check it.) Methods without arguments, for signals without any.
template <typename T>
class ObjectCallable : public CallableCustom {
	ObjectID object_id;
	void (T::*method)();
	const char *method_name;

	static bool _equal(const CallableCustom *p_a, const CallableCustom *p_b) {
		const ObjectCallable *a = static_cast<const ObjectCallable *>(p_a);
		const ObjectCallable *b = static_cast<const ObjectCallable *>(p_b);
		return a->object_id == b->object_id && a->method == b->method;
	}

	static bool _less(const CallableCustom *p_a, const CallableCustom *p_b) {
		const ObjectCallable *a = static_cast<const ObjectCallable *>(p_a);
		const ObjectCallable *b = static_cast<const ObjectCallable *>(p_b);
		if (a->object_id != b->object_id) {
			return uint64_t(a->object_id) < uint64_t(b->object_id);
		}
		return memcmp(&a->method, &b->method, sizeof(a->method)) < 0;
	}

public:
	ObjectCallable(T *p_object, void (T::*p_method)(), const char *p_method_name) : object_id(p_object->get_instance_id()), method(p_method), method_name(p_method_name) {}

	ObjectID get_object() const override { return object_id; }

	uint32_t hash() const override {
		uint8_t bytes[sizeof(method)];
		memcpy(bytes, &method, sizeof(method));
		return hash_murmur3_buffer(bytes, sizeof(bytes), hash_murmur3_one_64(uint64_t(object_id)));
	}

	String get_as_text() const override { return String(T::get_class_static()) + "::" + method_name; }
	CompareEqualFunc get_compare_equal_func() const override { return &ObjectCallable::_equal; }
	CompareLessFunc get_compare_less_func() const override { return &ObjectCallable::_less; }

	int get_argument_count(bool &r_is_valid) const override {
		r_is_valid = true;
		return 0;
	}

	void call(const Variant **, int p_argcount, Variant &r_return_value, GDExtensionCallError &r_call_error) const override {
		r_return_value = Variant();
		T *object = Object::cast_to<T>(ObjectDB::get_instance(object_id));
		if (object == nullptr) {
			r_call_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
			return;
		}
		if (p_argcount != 0) {
			r_call_error.error = GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS;
			r_call_error.expected = 0;
			return;
		}
		r_call_error.error = GDEXTENSION_CALL_OK;
		(object->*method)();
	}
};

template <typename T>
Callable object_callable(T *p_object, void (T::*p_method)(), const char *p_method_name) {
	return Callable(memnew(ObjectCallable<T>(p_object, p_method, p_method_name)));
}

// The method's own name goes into the callable's text, as with callable_mp.
#define object_callable_mp(m_object, m_method) ::godot::object_callable(m_object, m_method, #m_method)

} // namespace godot

#endif // OBJECT_CALLABLE_H
