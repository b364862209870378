/*
 * Implements Array and Dictionary as handles on a heap block that several handles can share, so a
 * change made through one is seen through the others. The read-only flag sits in that block and
 * thus applies to all of its handles; duplicate gives a separate, writable block. Dictionary keeps
 * its entries in a vector in insertion order and finds keys by scanning, which makes lookups
 * linear in its size.
 */
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <algorithm>
#include <vector>

namespace godot {

struct ArrayData {
	std::vector<Variant> elements;
	bool read_only = false;
};

struct DictionaryData {
	std::vector<std::pair<Variant, Variant>> entries;
	bool read_only = false;

	// Returns the position of the key, or -1. Keys are matched with hash_compare, whereas
	// Array::find matches with operator==. Positions are valid until the next erase or clear.
	int64_t find(const Variant &p_key) const {
		for (size_t i = 0; i < entries.size(); i++) {
			if (entries[i].first.hash_compare(p_key)) {
				return int64_t(i);
			}
		}
		return -1;
	}
};

// Every new Array gets its own block at once, which is why the methods use data without a null
// check.
Array::Array()
	: data(std::make_shared<ArrayData>()) {}
Array::~Array() = default;

ArrayData &Array::_data() {
	return *data;
}

// These macros return from the method that uses them, so they have to stand before its first
// change.
#define STANDIN_FAIL_READ_ONLY(m_ret) \
	ERR_FAIL_COND_V_MSG(data->read_only, m_ret, "Array is in read-only state.")
#define STANDIN_FAIL_READ_ONLY_VOID() \
	ERR_FAIL_COND_MSG(data->read_only, "Array is in read-only state.")

int64_t Array::size() const {
	return int64_t(data->elements.size());
}

void Array::clear() {
	STANDIN_FAIL_READ_ONLY_VOID();
	data->elements.clear();
}

// New slots are nil when growing, and elements past the new size are dropped when shrinking.
// Errors come back as codes, with OK on success.
int64_t Array::resize(int64_t p_size) {
	STANDIN_FAIL_READ_ONLY(ERR_LOCKED);
	ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
	data->elements.resize(size_t(p_size));
	return OK;
}

void Array::push_back(const Variant &p_value) {
	STANDIN_FAIL_READ_ONLY_VOID();
	data->elements.push_back(p_value);
}

void Array::append(const Variant &p_value) {
	push_back(p_value);
}

void Array::push_front(const Variant &p_value) {
	insert(0, p_value);
}

void Array::append_array(const Array &p_array) {
	STANDIN_FAIL_READ_ONLY_VOID();
	// Copied first because p_array may share this block. Inserting a vector's own range into
	// itself is not allowed; with the copy, appending [1, 2] to itself gives [1, 2, 1, 2].
	const std::vector<Variant> other = p_array.data->elements;
	data->elements.insert(data->elements.end(), other.begin(), other.end());
}

int64_t Array::insert(int64_t p_position, const Variant &p_value) {
	STANDIN_FAIL_READ_ONLY(ERR_LOCKED);
	// The bound is size() + 1 because inserting right after the last element is valid: with 3
	// elements, positions 0 to 3 are accepted.
	ERR_FAIL_INDEX_V(p_position, size() + 1, ERR_INVALID_PARAMETER);
	data->elements.insert(data->elements.begin() + p_position, p_value);
	return OK;
}

void Array::remove_at(int64_t p_position) {
	STANDIN_FAIL_READ_ONLY_VOID();
	ERR_FAIL_INDEX(p_position, size());
	data->elements.erase(data->elements.begin() + p_position);
}

// Removes just the first equal element. The read-only check happens in remove_at, so a value that
// is not found causes no report even on a read-only array.
void Array::erase(const Variant &p_value) {
	int64_t at = find(p_value);
	if (at >= 0) {
		remove_at(at);
	}
}

void Array::fill(const Variant &p_value) {
	STANDIN_FAIL_READ_ONLY_VOID();
	for (Variant &element : data->elements) {
		element = p_value;
	}
}

Variant Array::front() const {
	ERR_FAIL_COND_V_MSG(data->elements.empty(), Variant(), "Can't take value from empty array.");
	return data->elements.front();
}

Variant Array::back() const {
	ERR_FAIL_COND_V_MSG(data->elements.empty(), Variant(), "Can't take value from empty array.");
	return data->elements.back();
}

Variant Array::pop_back() {
	STANDIN_FAIL_READ_ONLY(Variant());
	// An empty array quietly yields nil here and in pop_front, while front and back report an
	// error.
	if (data->elements.empty()) {
		return Variant();
	}
	Variant last = data->elements.back();
	data->elements.pop_back();
	return last;
}

Variant Array::pop_front() {
	STANDIN_FAIL_READ_ONLY(Variant());
	if (data->elements.empty()) {
		return Variant();
	}
	Variant first = data->elements.front();
	data->elements.erase(data->elements.begin());
	return first;
}

// A negative start is raised to 0 and a start past the end finds nothing, giving -1.
int64_t Array::find(const Variant &p_what, int64_t p_from) const {
	for (int64_t i = MAX(p_from, int64_t(0)); i < size(); i++) {
		if (data->elements[size_t(i)] == p_what) {
			return i;
		}
	}
	return -1;
}

int64_t Array::count(const Variant &p_value) const {
	int64_t found = 0;
	for (const Variant &element : data->elements) {
		found += element == p_value ? 1 : 0;
	}
	return found;
}

bool Array::has(const Variant &p_value) const {
	return find(p_value) != -1;
}

void Array::reverse() {
	STANDIN_FAIL_READ_ONLY_VOID();
	std::reverse(data->elements.begin(), data->elements.end());
}

Variant Array::get(int64_t p_index) const {
	ERR_FAIL_INDEX_V(p_index, size(), Variant());
	return data->elements[size_t(p_index)];
}

void Array::set(int64_t p_index, const Variant &p_value) {
	STANDIN_FAIL_READ_ONLY_VOID();
	ERR_FAIL_INDEX(p_index, size());
	data->elements[size_t(p_index)] = p_value;
}

// Fills the new block directly, without copying the read-only flag. A shallow copy still shares
// nested containers with the source; a deep one duplicates each element in turn.
Array Array::duplicate(bool p_deep) const {
	Array copy;
	for (const Variant &element : data->elements) {
		copy.data->elements.push_back(p_deep ? element.duplicate(true) : element);
	}
	return copy;
}

// Takes the half-open range from p_begin to p_end, clamped to the array: slice(1, 3) of [10, 20,
// 30, 40] is [20, 30]. A reversed range gives an empty array. Elements are copied shallowly.
Array Array::slice(int64_t p_begin, int64_t p_end) const {
	Array result;
	for (int64_t i = MAX(p_begin, int64_t(0)); i < MIN(p_end, size()); i++) {
		result.push_back(data->elements[size_t(i)]);
	}
	return result;
}

void Array::make_read_only() {
	data->read_only = true;
}
bool Array::is_read_only() const {
	return data->read_only;
}

// Depends on element order and wraps at 32 bits. An empty array gives 7; one element with hash 5
// gives 7 * 31 + 5 = 222.
uint32_t Array::hash() const {
	uint32_t h = 7;
	for (const Variant &element : data->elements) {
		h = h * 31 + element.hash();
	}
	return h;
}

Variant &Array::operator[](int64_t p_index) {
	// A bad index is fatal here, unlike in get and set, which report an error and carry on.
	// Negative indices are not counted from the end.
	CRASH_BAD_INDEX(p_index, size());
	return data->elements[size_t(p_index)];
}

const Variant &Array::operator[](int64_t p_index) const {
	CRASH_BAD_INDEX(p_index, size());
	return data->elements[size_t(p_index)];
}

bool Array::operator==(const Array &p_other) const {
	// Handles on the same block are equal without comparing any elements.
	if (data == p_other.data) {
		return true;
	}
	return data->elements == p_other.data->elements;
}

Dictionary::Dictionary()
	: data(std::make_shared<DictionaryData>()) {}
Dictionary::~Dictionary() = default;

DictionaryData &Dictionary::_data() {
	return *data;
}

int64_t Dictionary::size() const {
	return int64_t(data->entries.size());
}

void Dictionary::clear() {
	ERR_FAIL_COND_MSG(data->read_only, "Dictionary is in read-only state.");
	data->entries.clear();
}

bool Dictionary::has(const Variant &p_key) const {
	return data->find(p_key) >= 0;
}

bool Dictionary::has_all(const Array &p_keys) const {
	for (int64_t i = 0; i < p_keys.size(); i++) {
		if (!has(p_keys[i])) {
			return false;
		}
	}
	return true;
}

bool Dictionary::erase(const Variant &p_key) {
	ERR_FAIL_COND_V_MSG(data->read_only, false, "Dictionary is in read-only state.");
	int64_t at = data->find(p_key);
	if (at < 0) {
		return false;
	}
	// Later entries move down one place, so the insertion order of the rest is kept.
	data->entries.erase(data->entries.begin() + at);
	return true;
}

Array Dictionary::keys() const {
	Array result;
	for (const auto &entry : data->entries) {
		result.push_back(entry.first);
	}
	return result;
}

Array Dictionary::values() const {
	Array result;
	for (const auto &entry : data->entries) {
		result.push_back(entry.second);
	}
	return result;
}

// Never inserts, unlike the non-const operator[]: a missing key yields p_default and leaves the
// dictionary as it was.
Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	int64_t at = data->find(p_key);
	return at < 0 ? p_default : data->entries[size_t(at)].second;
}

bool Dictionary::set(const Variant &p_key, const Variant &p_value) {
	// Checked here and not left to operator[], which hands back a throwaway value for a missing
	// key; set would then return true although nothing was stored.
	ERR_FAIL_COND_V_MSG(data->read_only, false, "Dictionary is in read-only state.");
	operator[](p_key) = p_value;
	return true;
}

// Existing keys keep their values unless p_overwrite is set: merging {a: 2, b: 3} into {a: 1}
// gives {a: 1, b: 3}, or {a: 2, b: 3} with overwriting. The entries are copied first, as both
// handles may share one block that the loop modifies.
void Dictionary::merge(const Dictionary &p_dictionary, bool p_overwrite) {
	const std::vector<std::pair<Variant, Variant>> other = p_dictionary.data->entries;
	for (const auto &entry : other) {
		if (p_overwrite || !has(entry.first)) {
			operator[](entry.first) = entry.second;
		}
	}
}

Dictionary Dictionary::duplicate(bool p_deep) const {
	Dictionary copy;
	for (const auto &entry : data->entries) {
		copy.data->entries.emplace_back(p_deep ? entry.first.duplicate(true) : entry.first, p_deep ? entry.second.duplicate(true) : entry.second);
	}
	return copy;
}

void Dictionary::make_read_only() {
	data->read_only = true;
}
bool Dictionary::is_read_only() const {
	return data->read_only;
}

uint32_t Dictionary::hash() const {
	uint32_t h = 11;
	for (const auto &entry : data->entries) {
		h = h * 31 + entry.first.hash();
		h = h * 31 + entry.second.hash();
	}
	return h;
}

// Looking up a missing key inserts it with a nil value. The returned reference points into the
// entries vector, so a later insertion or erase can invalidate it.
Variant &Dictionary::operator[](const Variant &p_key) {
	int64_t at = data->find(p_key);
	if (at >= 0) {
		return data->entries[size_t(at)].second;
	}
	if (data->read_only) {
		ERR_PRINT("Dictionary is in read-only state.");
		static Variant dummy;
		// The static is shared by all such calls, so it is reset to nil each time to discard
		// whatever an earlier caller wrote to it.
		dummy = Variant();
		return dummy;
	}
	data->entries.emplace_back(p_key, Variant());
	return data->entries.back().second;
}

const Variant &Dictionary::operator[](const Variant &p_key) const {
	// Static because a reference to it is returned. The const version cannot insert, so a missing
	// key reports an error and reads as nil.
	static const Variant nil;
	int64_t at = data->find(p_key);
	ERR_FAIL_COND_V_MSG(at < 0, nil, "Bug: Dictionary::operator[] used when there was no value for the given key, please report.");
	return data->entries[size_t(at)].second;
}

// Insertion order does not matter. With equal sizes and unique keys, finding each key of this
// dictionary in the other with an equal value is enough; no second pass is needed.
bool Dictionary::operator==(const Dictionary &p_other) const {
	if (data == p_other.data) {
		return true;
	}
	if (size() != p_other.size()) {
		return false;
	}
	for (const auto &entry : data->entries) {
		int64_t at = p_other.data->find(entry.first);
		if (at < 0 || !(p_other.data->entries[size_t(at)].second == entry.second)) {
			return false;
		}
	}
	return true;
}

} // namespace godot
