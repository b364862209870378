/*
 * Owning smart pointer for reference-counted objects: the count lives in the object, and a Ref
 * holds only a pointer. A raw pointer enters through init_ref, which takes over a new object's
 * first reference, while copies, casts and Variants add one with reference(). Letting go always
 * runs through unref, which deletes the object when the count runs out. If taking a reference
 * fails, nothing is stored and the Ref is null.
 */
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

template <class T>
class Ref {
	T *reference = nullptr;

	// Overwrites the pointer without releasing anything, so callers run unref first or start from
	// a new, empty Ref.
	void _ref_pointer(T *p_ref) {
		if (p_ref && p_ref->init_ref()) {
			reference = p_ref;
		}
	}
	void _ref(const Ref &p_from) {
		// Without this return, assigning a Ref to itself could release the last reference and
		// delete the object before taking it again.
		if (p_from.reference == reference) {
			return;
		}
		unref();
		if (p_from.reference && p_from.reference->reference()) {
			reference = p_from.reference;
		}
	}

public:
	Ref() = default;
	Ref(const Ref &p_from) { _ref(p_from); }
	template <class U>
	Ref(const Ref<U> &p_from) {
		// cast_to gives null when the object is not a T, so a failed downcast leaves an empty Ref.
		T *r = Object::cast_to<T>(const_cast<U *>(p_from.ptr()));
		if (r && r->reference()) {
			reference = r;
		}
	}
	Ref(T *p_reference) { _ref_pointer(p_reference); }
	Ref(const Variant &p_variant) {
		Object *object = p_variant.get_validated_object();
		T *r = Object::cast_to<T>(object);
		if (r && r->reference()) {
			reference = r;
		}
	}
	~Ref() { unref(); }

	Ref &operator=(const Ref &p_from) {
		_ref(p_from);
		return *this;
	}
	// The temporary takes one reference and _ref another, then the temporary's destructor drops
	// its own: an object at count 1 goes to 2, 3 and back to 2.
	template <class U>
	Ref &operator=(const Ref<U> &p_from) {
		*this = Ref(p_from);
		return *this;
	}
	Ref &operator=(const Variant &p_variant) {
		*this = Ref(p_variant);
		return *this;
	}

	void unref() {
		if (reference && reference->unreference()) {
			memdelete(reference);
		}
		// Clearing the pointer makes a second unref, or the destructor after it, do nothing.
		reference = nullptr;
	}
	template <class... Args>
	void instantiate(Args &&...p_args) {
		unref();
		// The new object starts at count 1 and init_ref takes that over, leaving this Ref as the
		// single owner. Calling reference() here instead would leave one count that nobody
		// releases.
		_ref_pointer(memnew(T(std::forward<Args>(p_args)...)));
	}
	void reference_ptr(T *p_reference) {
		if (p_reference == reference) {
			return;
		}
		unref();
		_ref_pointer(p_reference);
	}

	T *ptr() const { return reference; }
	T *operator->() const { return reference; }
	T &operator*() const { return *reference; }
	bool is_valid() const { return reference != nullptr; }
	bool is_null() const { return reference == nullptr; }
	operator Variant() const { return Variant(static_cast<const Object *>(reference)); }

	bool operator==(const T *p_ptr) const { return reference == p_ptr; }
	bool operator!=(const T *p_ptr) const { return reference != p_ptr; }
	bool operator==(const Ref &p_other) const { return reference == p_other.reference; }
	bool operator!=(const Ref &p_other) const { return reference != p_other.reference; }
	// Orders by address, which gives sorted containers a key but no order that is stable between
	// runs.
	bool operator<(const Ref &p_other) const { return reference < p_other.reference; }
};

} // namespace godot
