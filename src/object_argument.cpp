/*
 * Checks a Variant's type, then whether its object still exists, before handing out a pointer.
 */
#include "object_argument.h"

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

Object *object_argument(const Variant &p_argument, const char *p_method) {
	if (p_argument.get_type() == Variant::NIL) {
		return nullptr;
	}
	ERR_FAIL_COND_V_MSG(p_argument.get_type() != Variant::OBJECT, nullptr, String(p_method) + " needs an object; it was given a value of type " + Variant::get_type_name(p_argument.get_type()) + ".");
	Object *object = p_argument.get_validated_object();
	// A freed object's Variant keeps its nonzero ID; an object Variant holding null has ID 0 and
	// returns null quietly.
	ERR_FAIL_COND_V_MSG(!object && uint64_t(ObjectID(p_argument)) != 0, nullptr, String(p_method) + " was given a freed instance.");
	return object;
}

} // namespace godot
