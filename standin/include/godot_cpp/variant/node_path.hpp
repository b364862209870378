/*
 * Keeps a path in two forms: its text, which equality and _string() use, and the split names,
 * subnames and absolute flag, which the other queries read.
 */
#pragma once

#include <godot_cpp/variant/string_name.hpp>

#include <vector>

namespace godot {

class NodePath {
	String path;
	std::vector<StringName> names;
	std::vector<StringName> subnames;
	bool absolute = false;

	void _parse();

public:
	NodePath() = default;
	NodePath(const String &p_path);
	NodePath(const char *p_path);

	bool is_absolute() const { return absolute; }
	int64_t get_name_count() const { return int64_t(names.size()); }
	StringName get_name(int64_t p_idx) const;
	int64_t get_subname_count() const { return int64_t(subnames.size()); }
	StringName get_subname(int64_t p_idx) const;
	// Judged by the parts and not by the text: an absolute path with no names is not empty.
	bool is_empty() const { return names.empty() && subnames.empty() && !absolute; }
	StringName get_concatenated_names() const;

	bool operator==(const NodePath &p_other) const { return path == p_other.path; }
	bool operator!=(const NodePath &p_other) const { return !(*this == p_other); }
	const String &_string() const { return path; }
};

} // namespace godot
