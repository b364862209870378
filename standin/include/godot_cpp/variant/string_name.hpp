#pragma once

#include <godot_cpp/variant/string.hpp>

namespace godot {

// An interned name. As in the engine, equality is identity of the interned
// text, and ordering (operator<) follows the interned storage, not the text:
// code that needs names in alphabetical order must compare them as Strings.
class StringName {
	const std::string *name = nullptr;

	static const std::string *_intern(const std::string &p_text);

public:
	StringName() = default;
	StringName(const char *p_name);
	StringName(const String &p_name);

	bool is_empty() const { return name == nullptr || name->empty(); }
	bool operator==(const StringName &p_other) const { return _id() == p_other._id(); }
	bool operator!=(const StringName &p_other) const { return !(*this == p_other); }
	bool operator==(const String &p_other) const { return String(*this) == p_other; }
	bool operator!=(const String &p_other) const { return !(*this == p_other); }
	bool operator==(const char *p_other) const { return *this == StringName(p_other); }
	bool operator!=(const char *p_other) const { return !(*this == p_other); }
	bool operator<(const StringName &p_other) const { return _id() < p_other._id(); }
	uint32_t hash() const;
	String to_string() const { return String(*this); }

	const std::string &_text() const;
	const std::string *_id() const { return is_empty() ? nullptr : name; }
};

} // namespace godot
