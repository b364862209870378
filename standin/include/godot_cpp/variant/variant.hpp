/*
 * Holds one value out of a fixed set of engine types in a std::variant. The constructors choose
 * the stored alternative from the argument's type, with integers kept as int64_t and floating
 * point as double, and the conversion operators lead back out. Objects go into a VariantObjectSlot
 * and not a bare pointer, so that a reference can be held for as long as the value lives. The
 * variadic templates at the end pack their arguments into an Array of Variants before handing them
 * on.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_int64_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <variant>

namespace godot {

class Object;

// A reference to an object as a Variant holds it: by pointer and instance
// ID, holding a reference when the object is reference-counted. A freed
// object reads as null.
class VariantObjectSlot {
	Object *object = nullptr;
	uint64_t id = 0;
	bool counted = false;

	void _release();

public:
	VariantObjectSlot() = default;
	explicit VariantObjectSlot(const Object *p_object);
	// Declaring the copy operations and the destructor suppresses the implicit moves, so moving a
	// slot makes a copy as well.
	VariantObjectSlot(const VariantObjectSlot &p_other);
	VariantObjectSlot &operator=(const VariantObjectSlot &p_other);
	~VariantObjectSlot() { _release(); }
	Object *get() const;
	// Returns the stored number without looking at the object, so a non-zero ID does not show that
	// the object still exists.
	uint64_t get_id() const { return id; }
};

class Variant {
public:
	// These numbers are not the indices of Storage, which has no alternative for some types, such
	// as VECTOR2I or COLOR: VECTOR3 is 9 here but index 6 there. Never cast value.index() to Type.
	enum Type {
		NIL,
		BOOL,
		INT,
		FLOAT,
		STRING,
		VECTOR2,
		VECTOR2I,
		RECT2,
		RECT2I,
		VECTOR3,
		VECTOR3I,
		TRANSFORM2D,
		VECTOR4,
		VECTOR4I,
		PLANE,
		QUATERNION,
		AABB,
		BASIS,
		TRANSFORM3D,
		PROJECTION,
		COLOR,
		STRING_NAME,
		NODE_PATH,
		RID,
		OBJECT,
		CALLABLE,
		SIGNAL,
		DICTIONARY,
		ARRAY,
		PACKED_BYTE_ARRAY,
		PACKED_INT32_ARRAY,
		PACKED_INT64_ARRAY,
		PACKED_FLOAT32_ARRAY,
		PACKED_FLOAT64_ARRAY,
		PACKED_STRING_ARRAY,
		PACKED_VECTOR2_ARRAY,
		PACKED_VECTOR3_ARRAY,
		PACKED_COLOR_ARRAY,
		PACKED_VECTOR4_ARRAY,
		// One past the last type, so it equals the number of types, 39, and is not a type itself.
		VARIANT_MAX
	};

private:
	using Storage = std::variant<std::monostate, bool, int64_t, double, String, Vector2, Vector3, Quaternion, ::godot::AABB,
								 Basis, Transform3D, StringName, NodePath, ::godot::RID, VariantObjectSlot, Callable, Dictionary, Array,
								 PackedByteArray, PackedInt32Array, PackedInt64Array, PackedFloat32Array, PackedFloat64Array, PackedStringArray,
								 PackedVector2Array, PackedVector3Array>;
	Storage value;

	// Matches the stored alternative exactly and converts nothing: with an int64_t inside,
	// _as<double>() is null.
	template <class T>
	const T *_as() const { return std::get_if<T>(&value); }

public:
	// The first alternative, std::monostate, becomes the value, which stands for NIL.
	Variant() = default;
	// Pointers convert to bool implicitly, so a pointer to a class that is only forward-declared
	// lands here. Include the header of a class derived from Object, so that the Object overload
	// is chosen.
	Variant(bool p_v)
		: value(p_v) {}
	Variant(int64_t p_v)
		: value(p_v) {}
	Variant(int32_t p_v)
		: value(int64_t(p_v)) {}
	Variant(int16_t p_v)
		: value(int64_t(p_v)) {}
	Variant(int8_t p_v)
		: value(int64_t(p_v)) {}
	// Values from 2^63 up are stored as negative numbers with the same bits: the largest uint64_t
	// becomes -1, and casting -1 back to uint64_t restores it.
	Variant(uint64_t p_v)
		: value(int64_t(p_v)) {}
	Variant(uint32_t p_v)
		: value(int64_t(p_v)) {}
	Variant(uint16_t p_v)
		: value(int64_t(p_v)) {}
	Variant(uint8_t p_v)
		: value(int64_t(p_v)) {}
	Variant(double p_v)
		: value(p_v) {}
	// Widening keeps the float's rounding: 0.1f is stored as about 0.100000001, which is not equal
	// to the double 0.1.
	Variant(float p_v)
		: value(double(p_v)) {}
	Variant(const String &p_v)
		: value(p_v) {}
	// Without this overload a string literal would pick the bool constructor, because a built-in
	// pointer conversion beats one through String. The char32_t overload is needed for the same
	// reason.
	Variant(const char *p_v)
		: value(String(p_v)) {}
	Variant(const char32_t *p_v)
		: value(String(p_v)) {}
	Variant(const StringName &p_v)
		: value(p_v) {}
	Variant(const NodePath &p_v)
		: value(p_v) {}
	// The name needs ::godot:: because the enumerator RID hides the class inside Variant; the same
	// holds for AABB.
	Variant(const ::godot::RID &p_v)
		: value(p_v) {}
	Variant(const Vector2 &p_v)
		: value(p_v) {}
	Variant(const Vector3 &p_v)
		: value(p_v) {}
	Variant(const Quaternion &p_v)
		: value(p_v) {}
	Variant(const ::godot::AABB &p_v)
		: value(p_v) {}
	Variant(const Basis &p_v)
		: value(p_v) {}
	Variant(const Transform3D &p_v)
		: value(p_v) {}
	Variant(const Object *p_v);
	Variant(const Callable &p_v)
		: value(p_v) {}
	Variant(const Dictionary &p_v)
		: value(p_v) {}
	Variant(const Array &p_v)
		: value(p_v) {}
	Variant(const PackedByteArray &p_v)
		: value(p_v) {}
	Variant(const PackedInt32Array &p_v)
		: value(p_v) {}
	Variant(const PackedInt64Array &p_v)
		: value(p_v) {}
	Variant(const PackedFloat32Array &p_v)
		: value(p_v) {}
	Variant(const PackedFloat64Array &p_v)
		: value(p_v) {}
	Variant(const PackedStringArray &p_v)
		: value(p_v) {}
	Variant(const PackedVector2Array &p_v)
		: value(p_v) {}
	Variant(const PackedVector3Array &p_v)
		: value(p_v) {}

	Type get_type() const;
	static String get_type_name(Type p_type);

	operator bool() const { return booleanize(); }
	operator int64_t() const;
	// The narrower integers take the int64_t result and cut it to their width without a range
	// check: 70000 read as int16_t gives 4464.
	operator int32_t() const { return int32_t(operator int64_t()); }
	operator int16_t() const { return int16_t(operator int64_t()); }
	operator int8_t() const { return int8_t(operator int64_t()); }
	operator uint64_t() const { return uint64_t(operator int64_t()); }
	operator uint32_t() const { return uint32_t(operator int64_t()); }
	operator uint16_t() const { return uint16_t(operator int64_t()); }
	operator uint8_t() const { return uint8_t(operator int64_t()); }
	operator double() const;
	operator float() const { return float(operator double()); }
	operator String() const;
	operator StringName() const;
	operator NodePath() const;
	operator ::godot::RID() const;
	operator Vector2() const;
	operator Vector3() const;
	operator Quaternion() const;
	operator ::godot::AABB() const;
	operator Basis() const;
	operator Transform3D() const;
	operator Object *() const;
	operator Callable() const;
	operator Dictionary() const;
	operator Array() const;
	operator PackedByteArray() const;
	operator PackedInt32Array() const;
	operator PackedInt64Array() const;
	operator PackedFloat32Array() const;
	operator PackedFloat64Array() const;
	operator PackedStringArray() const;
	operator PackedVector2Array() const;
	operator PackedVector3Array() const;

	bool booleanize() const;
	String stringify() const;
	uint32_t hash() const;
	bool hash_compare(const Variant &p_other) const;
	Variant duplicate(bool p_deep = false) const;
	Object *get_validated_object() const { return operator Object *(); }

	bool operator==(const Variant &p_other) const;
	bool operator!=(const Variant &p_other) const { return !(*this == p_other); }
};

// A plain Array as the only argument picks this overload over the template, so its elements become
// the format arguments and not the array as a whole.
String vformat(const String &p_text, const Array &p_args);
template <class... Args>
String vformat(const String &p_text, const Args &...p_args) {
	// The fold over the comma operator appends from left to right, so the array keeps the order of
	// the call; with no arguments it stays empty.
	Array args;
	(args.push_back(Variant(p_args)), ...);
	// Since args is an Array, this picks the non-template overload and does not recurse.
	return vformat(p_text, args);
}

// Defined here and not beside Callable because the body needs the complete Variant and Array
// types; code that uses call() has to include this header.
template <class... Args>
Variant Callable::call(const Args &...p_args) const {
	Array args;
	(args.push_back(Variant(p_args)), ...);
	return callv(args);
}

} // namespace godot
