/*
 * Implements the text types: String holds UTF-8 bytes, StringName points to a shared interned
 * copy, and NodePath splits its text into node names and subnames. Operations that deal in
 * characters decode the bytes first, while searching and cutting work on the bytes directly.
 * StringName and String share one hash function, so equal text hashes alike in both.
 */
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace godot {

namespace {

// Writes a code point as one to four bytes, six bits in each byte after the first. U+00E9 takes
// two: 0xE9 >> 6 is 3, giving 0xC3, and the low bits 0x29 give 0xA9.
void _append_utf8(std::string &r_text, char32_t p_char) {
	if (p_char < 0x80) {
		r_text += char(p_char);
	} else if (p_char < 0x800) {
		r_text += char(0xC0 | (p_char >> 6));
		r_text += char(0x80 | (p_char & 0x3F));
	} else if (p_char < 0x10000) {
		r_text += char(0xE0 | (p_char >> 12));
		r_text += char(0x80 | ((p_char >> 6) & 0x3F));
		r_text += char(0x80 | (p_char & 0x3F));
	} else {
		r_text += char(0xF0 | (p_char >> 18));
		r_text += char(0x80 | ((p_char >> 12) & 0x3F));
		r_text += char(0x80 | ((p_char >> 6) & 0x3F));
		r_text += char(0x80 | (p_char & 0x3F));
	}
}

std::u32string _decode_utf8(const std::string &p_text) {
	std::u32string out;
	for (size_t i = 0; i < p_text.size();) {
		unsigned char c = p_text[i];
		int extra = c < 0x80 ? 0 : (c < 0xE0 ? 1 : (c < 0xF0 ? 2 : 3));
		// The lead byte keeps fewer value bits as the sequence grows: the mask is 0x1F, 0x0F or
		// 0x07 for one, two or three following bytes. 0xC3 leaves 3, and joining 0x29 from the
		// next byte gives 0xE9.
		char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
		for (int k = 1; k <= extra && i + k < p_text.size(); k++) {
			cp = (cp << 6) | (p_text[i + k] & 0x3F);
		}
		out += cp;
		i += extra + 1;
	}
	return out;
}

// Multiplies by 33 and adds each byte, wrapping at 32 bits. For "a" this is 5381 * 33 + 97 =
// 177670. Reading bytes as unsigned keeps those above 127 from being added as negative numbers.
uint32_t _hash_bytes(const std::string &p_text) {
	uint32_t hash = 5381;
	for (unsigned char c : p_text) {
		hash = ((hash << 5) + hash) + c;
	}
	return hash;
}

} // namespace

String::String(const char32_t *p_from) {
	for (const char32_t *c = p_from; c && *c; c++) {
		_append_utf8(text, *c);
	}
}

String::String(const StringName &p_from)
	: text(p_from._text()) {}

String::String(const NodePath &p_from)
	: text(p_from._string()._std()) {}

int64_t String::length() const {
	return int64_t(_decode_utf8(text).size());
}

// Decodes the whole text on each call, so indexing in a loop costs quadratic time. An index out of
// range gives 0.
char32_t String::operator[](int64_t p_index) const {
	std::u32string chars = _decode_utf8(text);
	return p_index >= 0 && p_index < int64_t(chars.size()) ? chars[p_index] : 0;
}

String String::operator+(char32_t p_char) const {
	std::string result = text;
	_append_utf8(result, p_char);
	return _from_std(result);
}

bool String::ends_with(const String &p_suffix) const {
	return text.size() >= p_suffix.text.size() && text.compare(text.size() - p_suffix.text.size(), p_suffix.text.size(), p_suffix.text) == 0;
}

// The result is a byte offset, or -1 when there is no match.
int64_t String::find(const String &p_what, int64_t p_from) const {
	size_t at = text.find(p_what.text, size_t(p_from));
	return at == std::string::npos ? -1 : int64_t(at);
}

String String::substr(int64_t p_from, int64_t p_len) const {
	if (p_from < 0 || p_from >= int64_t(text.size())) {
		return String();
	}
	return _from_std(text.substr(size_t(p_from), p_len < 0 ? std::string::npos : size_t(p_len)));
}

String String::replace(const String &p_what, const String &p_with) const {
	// An empty pattern would match at the same place forever, since the search position would not
	// move.
	if (p_what.text.empty()) {
		return *this;
	}
	std::string result;
	size_t from = 0;
	for (size_t at = text.find(p_what.text); at != std::string::npos; at = text.find(p_what.text, from)) {
		result += text.substr(from, at - from) + p_with.text;
		// The search resumes after the match, so inserted text is not searched again. Replacing
		// "aa" by "b" in "aaa" gives "ba".
		from = at + p_what.text.size();
	}
	return _from_std(result + text.substr(from));
}

String String::to_lower() const {
	std::string result = text;
	for (char &c : result) {
		if (c >= 'A' && c <= 'Z') {
			c = char(c - 'A' + 'a');
		}
	}
	return _from_std(result);
}

String String::strip_edges() const {
	size_t begin = text.find_first_not_of(" \t\r\n");
	if (begin == std::string::npos) {
		return String();
	}
	size_t end = text.find_last_not_of(" \t\r\n");
	return _from_std(text.substr(begin, end - begin + 1));
}

// "a,,b" split at "," gives "a", "", "b", or "a" and "b" when empty parts are not allowed. An
// empty delimiter leaves the text in one piece.
PackedStringArray String::split(const String &p_delimiter, bool p_allow_empty) const {
	PackedStringArray parts;
	size_t from = 0;
	while (true) {
		size_t at = p_delimiter.text.empty() ? std::string::npos : text.find(p_delimiter.text, from);
		std::string part = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
		if (p_allow_empty || !part.empty()) {
			parts.push_back(_from_std(part));
		}
		if (at == std::string::npos) {
			break;
		}
		from = at + p_delimiter.text.size();
	}
	return parts;
}

int64_t String::to_int() const {
	return std::strtoll(text.c_str(), nullptr, 10);
}
double String::to_float() const {
	return std::strtod(text.c_str(), nullptr);
}
uint32_t String::hash() const {
	return _hash_bytes(text);
}

// Negative decimals select up to 14 significant digits without trailing zeros, so 2.0 becomes "2".
// Otherwise the count is fixed: 3.14159 with 2 decimals gives "3.14".
String String::num(double p_number, int p_decimals) {
	char buffer[64];
	if (p_decimals < 0) {
		std::snprintf(buffer, sizeof(buffer), "%.14g", p_number);
	} else {
		std::snprintf(buffer, sizeof(buffer), "%.*f", p_decimals, p_number);
	}
	return String(buffer);
}

String String::num_int64(int64_t p_number) {
	return _from_std(std::to_string(p_number));
}
String String::num_uint64(uint64_t p_number) {
	return _from_std(std::to_string(p_number));
}

String String::chr(char32_t p_char) {
	std::string result;
	_append_utf8(result, p_char);
	return _from_std(result);
}

String itos(int64_t p_val) {
	return String::num_int64(p_val);
}
String uitos(uint64_t p_val) {
	return String::num_uint64(p_val);
}
String rtos(double p_val) {
	return String::num(p_val);
}
String rtoss(double p_val) {
	return String::num(p_val);
}

Vector2::operator String() const {
	return "(" + rtos(x) + ", " + rtos(y) + ")";
}
Vector3::operator String() const {
	return "(" + rtos(x) + ", " + rtos(y) + ", " + rtos(z) + ")";
}

const std::string *StringName::_intern(const std::string &p_text) {
	// Interned names live as long as the process, as in the engine.
	static auto *table = new std::unordered_set<std::string>();
	// Elements of an unordered_set keep their address when the table grows, so the returned
	// pointer stays valid. Equal text gives the same pointer.
	return &*table->insert(p_text).first;
}

StringName::StringName(const char *p_name) {
	if (p_name && *p_name) {
		name = _intern(p_name);
	}
}

StringName::StringName(const String &p_name) {
	if (!p_name.is_empty()) {
		name = _intern(p_name._std());
	}
}

const std::string &StringName::_text() const {
	static const std::string empty;
	return name ? *name : empty;
}

uint32_t StringName::hash() const {
	return _hash_bytes(_text());
}

NodePath::NodePath(const String &p_path)
	: path(p_path) {
	_parse();
}

NodePath::NodePath(const char *p_path)
	: path(p_path) {
	_parse();
}

// For "/root/A:pos:x" the path is absolute, the names are root and A, and the subnames are pos and
// x. Empty parts are dropped, so repeated slashes count as one.
void NodePath::_parse() {
	std::string text = path._std();
	absolute = !text.empty() && text[0] == '/';
	size_t colon = text.find(':');
	std::string node_part = text.substr(0, colon);
	if (colon != std::string::npos) {
		for (const String &sub : String::_from_std(text.substr(colon + 1)).split(":", false)) {
			subnames.push_back(StringName(sub));
		}
	}
	for (const String &part : String::_from_std(node_part).split("/", false)) {
		names.push_back(StringName(part));
	}
}

StringName NodePath::get_name(int64_t p_idx) const {
	return p_idx >= 0 && p_idx < int64_t(names.size()) ? names[p_idx] : StringName();
}

StringName NodePath::get_subname(int64_t p_idx) const {
	return p_idx >= 0 && p_idx < int64_t(subnames.size()) ? subnames[p_idx] : StringName();
}

// Joins the node names again and leaves out the subnames, so "//a///b:x" comes back as "/a/b".
StringName NodePath::get_concatenated_names() const {
	std::string joined = absolute ? "/" : "";
	for (size_t i = 0; i < names.size(); i++) {
		joined += (i ? "/" : "") + names[i]._text();
	}
	return StringName(String::_from_std(joined));
}

} // namespace godot
