/*
 * Declares a handle to shared, reference-counted element storage whose layout stays hidden behind
 * ArrayData. Values go in and out as Variant, so Array and Variant depend on each other; the class
 * is declared first, and Variant is included after it for the template that needs it.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdint>
#include <memory>

namespace godot {

// The class uses Variant only in declarations, for which an incomplete type is enough.
class Variant;
struct ArrayData;

// The engine's Array: a shared handle. Copying an Array refers to the same
// elements; duplicate() makes a private copy.
class Array {
	std::shared_ptr<ArrayData> data;

	ArrayData &_data();
	const ArrayData *_data_or_null() const { return data.get(); }

public:
	Array();
	Array(const Array &p_from) = default;
	Array &operator=(const Array &p_from) = default;
	~Array();

	int64_t size() const;
	bool is_empty() const { return size() == 0; }
	void clear();
	int64_t resize(int64_t p_size);
	void push_back(const Variant &p_value);
	void append(const Variant &p_value);
	void push_front(const Variant &p_value);
	void append_array(const Array &p_array);
	int64_t insert(int64_t p_position, const Variant &p_value);
	void remove_at(int64_t p_position);
	void erase(const Variant &p_value);
	void fill(const Variant &p_value);
	Variant front() const;
	Variant back() const;
	Variant pop_back();
	Variant pop_front();
	int64_t find(const Variant &p_what, int64_t p_from = 0) const;
	int64_t count(const Variant &p_value) const;
	bool has(const Variant &p_value) const;
	void reverse();
	Variant get(int64_t p_index) const;
	void set(int64_t p_index, const Variant &p_value);
	Array duplicate(bool p_deep = false) const;
	Array slice(int64_t p_begin, int64_t p_end = 0x7FFFFFFF) const;
	void make_read_only();
	bool is_read_only() const;
	// Fixed at false, so callers that branch on this take the untyped path.
	bool is_typed() const { return false; }
	uint32_t hash() const;

	Variant &operator[](int64_t p_index);
	const Variant &operator[](int64_t p_index) const;
	bool operator==(const Array &p_other) const;
	bool operator!=(const Array &p_other) const { return !(*this == p_other); }

	template <class... Args>
	static Array make(const Args &...p_args);

	// Identity of the shared storage, for tests of sharing.
	const void *_id() const { return data.get(); }
};

} // namespace godot

#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Defined after the include because it constructs Variants. The comma fold pushes from left to
// right, so make(1, "a") holds 1 at index 0 and "a" at index 1; no arguments give an empty array.
template <class... Args>
Array Array::make(const Args &...p_args) {
	Array result;
	(result.push_back(Variant(p_args)), ...);
	return result;
}

} // namespace godot
