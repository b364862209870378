/*
 * Describes properties and method signatures as plain records. A property record can turn itself
 * into the Dictionary form that scripts read, while a method record is a name with a list of
 * property records.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	StringName name;
	StringName class_name;
	uint32_t hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	PropertyInfo() = default;
	PropertyInfo(Variant::Type p_type, const StringName &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE, const String &p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT, const StringName &p_class_name = "")
		: type(p_type), name(p_name), class_name(p_class_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}

	// The form the engine hands to scripts: "name", "class_name", "type",
	// "hint", "hint_string", "usage".
	Dictionary to_dictionary() const {
		Dictionary d;
		d["name"] = name;
		d["class_name"] = class_name;
		// The enum and the unsigned fields are widened so that they are all stored as the same
		// integer type.
		d["type"] = int64_t(type);
		d["hint"] = int64_t(hint);
		d["hint_string"] = hint_string;
		d["usage"] = int64_t(usage);
		return d;
	}
	operator Dictionary() const { return to_dictionary(); }
};

struct MethodInfo {
	StringName name;
	std::vector<PropertyInfo> arguments;

	MethodInfo() = default;
	// Each extra argument becomes one entry, in order; with none, the list is empty.
	template <class... Args>
	MethodInfo(const StringName &p_name, const Args &...p_args)
		: name(p_name), arguments{ p_args... } {}
};

} // namespace godot
