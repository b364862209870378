/*
 * Implements Variant, a tagged value kept in a std::variant, together with its conversions,
 * comparisons, hashing and printing. Operations mostly dispatch on the stored alternative with
 * std::visit, and a conversion with no rule for the stored type gives a default value. Packed
 * arrays convert to one another by way of Array. Hashing works together with hash_compare, which
 * is stricter than the equality operator about mixing integers and floats.
 */
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstring>
#include <vector>

namespace godot {

namespace {

// Merges several lambdas into one callable for std::visit. Overload resolution prefers a lambda of
// the exact type, and a generic one takes what is left. A stored type that would need a conversion
// to fit a typed lambda also goes to the generic one.
template <class... Ts>
struct Overloaded : Ts... {
	using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The size is set first so that set() writes to existing elements. Each Variant is converted to
// the element type on the way in.
template <class P>
P _packed_from_array(const Array &p_array) {
	P result;
	result.resize(p_array.size());
	for (int64_t i = 0; i < p_array.size(); i++) {
		result.set(i, p_array[i]);
	}
	return result;
}

template <class P>
Array _array_from_packed(const P &p_packed) {
	Array result;
	for (const auto &element : p_packed) {
		result.push_back(Variant(element));
	}
	return result;
}

} // namespace

PackedByteArray::PackedByteArray(const Array &p_from)
	: PackedByteArray(_packed_from_array<PackedByteArray>(p_from)) {}
#define STANDIN_PACKED_FROM_ARRAY(m_name) \
	m_name::m_name(const Array &p_from) : m_name(_packed_from_array<m_name>(p_from)) {}
STANDIN_PACKED_FROM_ARRAY(PackedInt32Array)
STANDIN_PACKED_FROM_ARRAY(PackedInt64Array)
STANDIN_PACKED_FROM_ARRAY(PackedFloat32Array)
STANDIN_PACKED_FROM_ARRAY(PackedFloat64Array)
STANDIN_PACKED_FROM_ARRAY(PackedStringArray)
STANDIN_PACKED_FROM_ARRAY(PackedVector2Array)
STANDIN_PACKED_FROM_ARRAY(PackedVector3Array)

Variant::Variant(const Object *p_v) {
	// A null pointer leaves the Variant at NIL instead of making an empty OBJECT value.
	if (p_v) {
		value = VariantObjectSlot(p_v);
	}
}

Variant::Type Variant::get_type() const {
	// Indexed by the position of the stored alternative, so this order must match the alternatives
	// of value. Adding or moving one there without changing this table would make get_type report
	// the wrong type.
	static const Type types[] = { NIL, BOOL, INT, FLOAT, STRING, VECTOR2, VECTOR3, QUATERNION, AABB, BASIS, TRANSFORM3D,
								  STRING_NAME, NODE_PATH, RID, OBJECT, CALLABLE, DICTIONARY, ARRAY, PACKED_BYTE_ARRAY, PACKED_INT32_ARRAY,
								  PACKED_INT64_ARRAY, PACKED_FLOAT32_ARRAY, PACKED_FLOAT64_ARRAY, PACKED_STRING_ARRAY, PACKED_VECTOR2_ARRAY,
								  PACKED_VECTOR3_ARRAY };
	return types[value.index()];
}

String Variant::get_type_name(Type p_type) {
	// Indexed by the enum value instead, so it also names types that the table in get_type does
	// not contain, such as Color. A value outside the enum gives an empty name.
	static const char *names[VARIANT_MAX] = { "Nil", "bool", "int", "float", "String", "Vector2", "Vector2i", "Rect2",
											  "Rect2i", "Vector3", "Vector3i", "Transform2D", "Vector4", "Vector4i", "Plane", "Quaternion", "AABB", "Basis",
											  "Transform3D", "Projection", "Color", "StringName", "NodePath", "RID", "Object", "Callable", "Signal",
											  "Dictionary", "Array", "PackedByteArray", "PackedInt32Array", "PackedInt64Array", "PackedFloat32Array",
											  "PackedFloat64Array", "PackedStringArray", "PackedVector2Array", "PackedVector3Array", "PackedColorArray",
											  "PackedVector4Array" };
	return p_type >= 0 && p_type < VARIANT_MAX ? String(names[p_type]) : String("");
}

// Floats are cut towards zero, so 7.9 gives 7, and the String "12" gives 12. A StringName is not
// parsed: it reaches the generic lambda and gives 0.
Variant::operator int64_t() const {
	return std::visit(Overloaded{
						  [](bool p_v) { return int64_t(p_v); },
						  [](int64_t p_v) { return p_v; },
						  [](double p_v) { return int64_t(p_v); },
						  [](const String &p_v) { return p_v.to_int(); },
						  [](const auto &) { return int64_t(0); },
					  },
					  value);
}

Variant::operator double() const {
	return std::visit(Overloaded{
						  [](bool p_v) { return double(p_v); },
						  [](int64_t p_v) { return double(p_v); },
						  [](double p_v) { return p_v; },
						  [](const String &p_v) { return p_v.to_float(); },
						  [](const auto &) { return 0.0; },
					  },
					  value);
}

// Types other than String are printed, so NIL reads as "<null>" and not as an empty string.
Variant::operator String() const {
	if (const String *s = _as<String>()) {
		return *s;
	}
	return stringify();
}

Variant::operator StringName() const {
	if (const StringName *s = _as<StringName>()) {
		return *s;
	}
	return StringName(operator String());
}

// Only NodePath and String values give a path; others, StringName included, give an empty one.
Variant::operator NodePath() const {
	if (const NodePath *p = _as<NodePath>()) {
		return *p;
	}
	if (const String *s = _as<String>()) {
		return NodePath(*s);
	}
	return NodePath();
}

// Generates conversions that accept the exact type alone and otherwise return a default value.
#define STANDIN_PLAIN_CONVERSION(m_type) \
	Variant::operator m_type() const {   \
		const m_type *v = _as<m_type>(); \
		return v ? *v : m_type();        \
	}
STANDIN_PLAIN_CONVERSION(::godot::RID)
STANDIN_PLAIN_CONVERSION(Quaternion)
STANDIN_PLAIN_CONVERSION(::godot::AABB)
STANDIN_PLAIN_CONVERSION(Callable)
STANDIN_PLAIN_CONVERSION(Dictionary)

Variant::operator Vector2() const {
	if (const Vector3 *v = _as<Vector3>()) {
		return Vector2(v->x, v->y);
	}
	const Vector2 *v = _as<Vector2>();
	return v ? *v : Vector2();
}

Variant::operator Vector3() const {
	if (const Vector2 *v = _as<Vector2>()) {
		return Vector3(v->x, v->y, 0);
	}
	const Vector3 *v = _as<Vector3>();
	return v ? *v : Vector3();
}

// A quaternion becomes its rotation matrix, and a transform gives up its basis and loses its
// origin.
Variant::operator Basis() const {
	if (const Quaternion *q = _as<Quaternion>()) {
		return Basis(*q);
	}
	if (const Transform3D *t = _as<Transform3D>()) {
		return t->basis;
	}
	const Basis *b = _as<Basis>();
	return b ? *b : Basis();
}

Variant::operator Transform3D() const {
	if (const Basis *b = _as<Basis>()) {
		return Transform3D(*b);
	}
	const Transform3D *t = _as<Transform3D>();
	return t ? *t : Transform3D();
}

// Gives null both for a value of another type and for a slot that no longer yields an object.
Variant::operator Object *() const {
	const VariantObjectSlot *slot = _as<VariantObjectSlot>();
	return slot ? slot->get() : nullptr;
}

Variant::operator Array() const {
	return std::visit(Overloaded{
						  [](const Array &p_v) { return p_v; },
						  [](const PackedByteArray &p_v) { return _array_from_packed(p_v); },
						  [](const PackedInt32Array &p_v) { return _array_from_packed(p_v); },
						  [](const PackedInt64Array &p_v) { return _array_from_packed(p_v); },
						  [](const PackedFloat32Array &p_v) { return _array_from_packed(p_v); },
						  [](const PackedFloat64Array &p_v) { return _array_from_packed(p_v); },
						  [](const PackedStringArray &p_v) { return _array_from_packed(p_v); },
						  [](const PackedVector2Array &p_v) { return _array_from_packed(p_v); },
						  [](const PackedVector3Array &p_v) { return _array_from_packed(p_v); },
						  [](const auto &) { return Array(); },
					  },
					  value);
}

// A packed array reads as itself; an Array or another packed array is
// converted element by element, as the engine does; anything else reads as
// an empty array.
#define STANDIN_PACKED_CONVERSION(m_type)        \
	Variant::operator m_type() const {           \
		if (const m_type *v = _as<m_type>()) {   \
			return *v;                           \
		}                                        \
		switch (get_type()) {                    \
			case ARRAY:                          \
			case PACKED_BYTE_ARRAY:              \
			case PACKED_INT32_ARRAY:             \
			case PACKED_INT64_ARRAY:             \
			case PACKED_FLOAT32_ARRAY:           \
			case PACKED_FLOAT64_ARRAY:           \
			case PACKED_STRING_ARRAY:            \
			case PACKED_VECTOR2_ARRAY:           \
			case PACKED_VECTOR3_ARRAY:           \
				return m_type(operator Array()); \
			default:                             \
				return m_type();                 \
		}                                        \
	}
STANDIN_PACKED_CONVERSION(PackedByteArray)
STANDIN_PACKED_CONVERSION(PackedInt32Array)
STANDIN_PACKED_CONVERSION(PackedInt64Array)
STANDIN_PACKED_CONVERSION(PackedFloat32Array)
STANDIN_PACKED_CONVERSION(PackedFloat64Array)
STANDIN_PACKED_CONVERSION(PackedStringArray)
STANDIN_PACKED_CONVERSION(PackedVector2Array)
STANDIN_PACKED_CONVERSION(PackedVector3Array)

bool Variant::booleanize() const {
	// Numbers are false at zero, and text and containers when empty. Vectors, rotations and
	// transforms are false when equal to a default-constructed value. The last lambda serves the
	// packed arrays, the types left over from the list above it.
	return std::visit(Overloaded{
						  [](std::monostate) { return false; },
						  [](bool p_v) { return p_v; },
						  [](int64_t p_v) { return p_v != 0; },
						  [](double p_v) { return p_v != 0.0; },
						  [](const String &p_v) { return !p_v.is_empty(); },
						  [](const StringName &p_v) { return !p_v.is_empty(); },
						  [](const NodePath &p_v) { return !p_v.is_empty(); },
						  [](const ::godot::RID &p_v) { return p_v.is_valid(); },
						  [](const VariantObjectSlot &p_v) { return p_v.get() != nullptr; },
						  [](const Callable &p_v) { return !p_v.is_null(); },
						  [](const Dictionary &p_v) { return !p_v.is_empty(); },
						  [](const Array &p_v) { return !p_v.is_empty(); },
						  [](const Vector2 &p_v) { return p_v != Vector2(); },
						  [](const Vector3 &p_v) { return p_v != Vector3(); },
						  [](const Quaternion &p_v) { return p_v != Quaternion(); },
						  [](const ::godot::AABB &p_v) { return p_v != ::godot::AABB(); },
						  [](const Basis &p_v) { return p_v != Basis(); },
						  [](const Transform3D &p_v) { return p_v != Transform3D(); },
						  [](const auto &p_packed) { return !p_packed.is_empty(); },
					  },
					  value);
}

String Variant::stringify() const {
	return std::visit(Overloaded{
						  [](std::monostate) { return String("<null>"); },
						  [](bool p_v) { return String(p_v ? "true" : "false"); },
						  [](int64_t p_v) { return itos(p_v); },
						  [](double p_v) { return rtos(p_v); },
						  [](const String &p_v) { return p_v; },
						  [](const StringName &p_v) { return String(p_v); },
						  [](const NodePath &p_v) { return String(p_v); },
						  [](const Vector2 &p_v) { return String(p_v); },
						  [](const Vector3 &p_v) { return String(p_v); },
						  [](const ::godot::RID &p_v) { return "RID(" + itos(p_v.get_id()) + ")"; },
						  [](const VariantObjectSlot &p_v) {
							  Object *object = p_v.get();
							  // A slot can outlast its object, so the pointer is tested before the
							  // class name is read from it.
							  return object ? "<" + object->get_class() + "#" + itos(int64_t(object->get_instance_id())) + ">" : String("<Freed Object>");
						  },
						  [](const Array &p_v) {
							  String text = "[";
							  for (int64_t i = 0; i < p_v.size(); i++) {
								  // Elements are printed through stringify again, so nested arrays
								  // appear in full and strings appear without quotes: 1 and "a"
								  // give [1, a].
								  text += (i ? ", " : "") + p_v[i].stringify();
							  }
							  return text + "]";
						  },
						  [this](const auto &) { return "<" + get_type_name(get_type()) + ">"; },
					  },
					  value);
}

// Values that hash_compare treats as equal need equal hashes. Different values may share one: the
// integers 1 and 1 << 32 both fold to 1, and types without a lambda of their own all give 1.
// hash_compare has to tell those apart.
uint32_t Variant::hash() const {
	return std::visit(Overloaded{
						  [](std::monostate) { return uint32_t(0); },
						  [](bool p_v) { return uint32_t(p_v); },
						  [](int64_t p_v) { return uint32_t(p_v ^ (p_v >> 32)); },
						  [](double p_v) {
							  uint64_t bits;
							  // 0.0 and -0.0 compare equal but differ in their sign bit, so both
							  // are hashed as 0.0.
							  double canonical = p_v == 0.0 ? 0.0 : p_v;
							  std::memcpy(&bits, &canonical, sizeof(bits));
							  return uint32_t(bits ^ (bits >> 32));
						  },
						  [](const String &p_v) { return p_v.hash(); },
						  [](const StringName &p_v) { return p_v.hash(); },
						  [](const VariantObjectSlot &p_v) { return uint32_t(p_v.get_id()); },
						  [](const auto &) { return uint32_t(1); },
					  },
					  value);
}

// String and StringName match by text. Otherwise the types must agree, so the integer 1 and the
// float 1.0 are different here although the equality operator calls them equal.
bool Variant::hash_compare(const Variant &p_other) const {
	const bool this_text = get_type() == STRING || get_type() == STRING_NAME;
	const bool other_text = p_other.get_type() == STRING || p_other.get_type() == STRING_NAME;
	if (this_text && other_text) {
		return operator String() == p_other.operator String();
	}
	if (get_type() != p_other.get_type()) {
		return false;
	}
	if (get_type() == FLOAT) {
		double a = *this, b = p_other;
		// NaN is not equal to itself under the usual rule; the extra test lets two NaN values
		// match.
		return a == b || (Math::is_nan(a) && Math::is_nan(b));
	}
	return *this == p_other;
}

// Array and Dictionary pass p_deep on to their own duplicate. Other types, packed arrays included,
// come back as a plain copy of the Variant.
Variant Variant::duplicate(bool p_deep) const {
	if (const Array *a = _as<Array>()) {
		return a->duplicate(p_deep);
	}
	if (const Dictionary *d = _as<Dictionary>()) {
		return d->duplicate(p_deep);
	}
	return *this;
}

bool Variant::operator==(const Variant &p_other) const {
	const Type a = get_type();
	const Type b = p_other.get_type();
	if ((a == INT || a == FLOAT) && (b == INT || b == FLOAT) && a != b) {
		// Mixed numbers are compared as doubles, which are exact for integers up to 2^53. The
		// integer 9007199254740993 rounds to 9007199254740992.0 and so equals that float.
		return double(*this) == double(p_other);
	}
	if ((a == STRING || a == STRING_NAME) && (b == STRING || b == STRING_NAME) && a != b) {
		return operator String() == p_other.operator String();
	}
	if (a != b) {
		return false;
	}
	return std::visit(Overloaded{
						  [](std::monostate, std::monostate) { return true; },
						  [](const VariantObjectSlot &p_l, const VariantObjectSlot &p_r) { return p_l.get() == p_r.get(); },
						  [](const auto &p_l, const auto &p_r) {
							  using L = std::decay_t<decltype(p_l)>;
							  using R = std::decay_t<decltype(p_r)>;
							  // std::visit instantiates this lambda for unlike pairs too. The
							  // constexpr test keeps the comparison from being compiled for those;
							  // at run time the type check above has already returned for them.
							  if constexpr (std::is_same_v<L, R>) {
								  return p_l == p_r;
							  } else {
								  return false;
							  }
						  },
					  },
					  value, p_other.value);
}

// Fills placeholders from p_args in order, taking the one character after '%' as the kind. "%d%%
// of %s" with 50.7 and "x" gives "50% of x": d converts to an integer, f to a float, and other
// letters print the value. A placeholder with no argument left vanishes, and surplus arguments are
// ignored.
String vformat(const String &p_text, const Array &p_args) {
	String result;
	const std::string &text = p_text._std();
	int64_t next = 0;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '%' && i + 1 < text.size()) {
			char kind = text[++i];
			if (kind == '%') {
				result += "%";
			} else if (next < p_args.size()) {
				const Variant &arg = p_args[next++];
				result += kind == 'd' ? itos(int64_t(arg)) : (kind == 'f' ? rtos(double(arg)) : arg.stringify());
			}
		} else {
			// Text is copied byte by byte, and a multi-byte character comes out whole because its
			// bytes are appended in order. A '%' at the very end also lands here and is kept.
			result += String::_from_std(std::string(1, text[i]));
		}
	}
	return result;
}

} // namespace godot
