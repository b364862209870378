/*
 * Holds text as UTF-8 in a std::string and offers the engine's string operations on it.
 * Comparisons and searches in this header work directly on the bytes, while _from_std() and _std()
 * pass text in and out without conversion. CharString carries a separate copy of the bytes for
 * callers that need a C pointer.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdint>
#include <string>

namespace godot {

class StringName;
class NodePath;
class PackedStringArray;

// Owns the bytes that get_data() and ptr() point to, so it must outlive them: in
// s.utf8().get_data() the temporary dies at the end of the full expression.
class CharString {
	std::string data;

public:
	CharString() = default;
	explicit CharString(std::string p_data)
		: data(std::move(p_data)) {}
	const char *get_data() const { return data.c_str(); }
	const char *ptr() const { return data.c_str(); }
	int64_t length() const { return int64_t(data.size()); }
	// Counts the terminating NUL as well: for "abc" length() is 3 and size() is 4.
	int64_t size() const { return int64_t(data.size()) + 1; }
};

// Text as the engine holds it. Stored as UTF-8: comparing the bytes orders
// strings by code point, as the engine's comparison does.
class String {
	std::string text;

public:
	String() = default;
	// A null pointer gives an empty string, since std::string must not be built from null.
	String(const char *p_from)
		: text(p_from ? p_from : "") {}
	String(const char32_t *p_from);
	String(const StringName &p_from);
	String(const NodePath &p_from);

	int64_t length() const;
	bool is_empty() const { return text.empty(); }
	CharString utf8() const { return CharString(text); }
	CharString ascii() const { return CharString(text); }
	char32_t operator[](int64_t p_index) const;

	String operator+(const String &p_other) const { return String::_from_std(text + p_other.text); }
	// Unlike the constructor and operator==, this needs a non-null p_other.
	String operator+(const char *p_other) const { return String::_from_std(text + p_other); }
	String operator+(char32_t p_char) const;
	String &operator+=(const String &p_other) {
		text += p_other.text;
		return *this;
	}
	String &operator+=(const char *p_other) {
		text += p_other;
		return *this;
	}

	bool operator==(const String &p_other) const { return text == p_other.text; }
	bool operator!=(const String &p_other) const { return text != p_other.text; }
	// Null counts as empty text here, in line with the constructor.
	bool operator==(const char *p_other) const { return text == (p_other ? p_other : ""); }
	bool operator!=(const char *p_other) const { return !(*this == p_other); }
	bool operator<(const String &p_other) const { return text < p_other.text; }
	bool operator<=(const String &p_other) const { return text <= p_other.text; }
	bool operator>(const String &p_other) const { return text > p_other.text; }
	bool operator>=(const String &p_other) const { return text >= p_other.text; }

	int64_t casecmp_to(const String &p_other) const { return text < p_other.text ? -1 : (text == p_other.text ? 0 : 1); }
	// compare() cuts the range at the end of the text, so a prefix longer than the text gives
	// false: "ab" does not begin with "abc". An empty prefix gives true.
	bool begins_with(const String &p_prefix) const { return text.compare(0, p_prefix.text.size(), p_prefix.text) == 0; }
	bool ends_with(const String &p_suffix) const;
	// Empty p_what is found at position 0, so the result is true.
	bool contains(const String &p_what) const { return text.find(p_what.text) != std::string::npos; }
	int64_t find(const String &p_what, int64_t p_from = 0) const;
	String substr(int64_t p_from, int64_t p_len = -1) const;
	String replace(const String &p_what, const String &p_with) const;
	String to_lower() const;
	String strip_edges() const;
	PackedStringArray split(const String &p_delimiter, bool p_allow_empty = true) const;
	int64_t to_int() const;
	double to_float() const;
	uint32_t hash() const;

	static String num(double p_number, int p_decimals = -1);
	static String num_int64(int64_t p_number);
	static String num_uint64(uint64_t p_number);
	static String chr(char32_t p_char);

	// The bytes must already be UTF-8. Embedded NULs survive here, while the const char *
	// constructor stops at the first one.
	static String _from_std(std::string p_text) {
		String s;
		s.text = std::move(p_text);
		return s;
	}
	const std::string &_std() const { return text; }
};

inline bool operator==(const char *p_left, const String &p_right) {
	return p_right == p_left;
}
inline bool operator!=(const char *p_left, const String &p_right) {
	return p_right != p_left;
}
// Converts the left side to a String first, so null on the left acts as empty text.
inline String operator+(const char *p_left, const String &p_right) {
	return String(p_left) + p_right;
}

String itos(int64_t p_val);
String uitos(uint64_t p_val);
String rtos(double p_val);
String rtoss(double p_val);

} // namespace godot
