/*
 * Gives the packed array types their common operations on top of one copy-on-write vector. Reads
 * go through _readable() and leave the buffer shared; changes go through _writable(), which first
 * makes it unique. The checked methods test their arguments before they ask for write access, so a
 * rejected call does not separate shared copies. Derived is the concrete array class itself, which
 * lets slice() and duplicate() return that class, and STANDIN_PACKED_ARRAY writes out such
 * classes.
 */
#pragma once

#include <godot_cpp/core/error_macros.hpp>
#include <standin/cow_vector.hpp>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace godot {

class Array;

// Storage shared by the engine's packed arrays: copies share one buffer until
// one of them writes, and any write access (ptrw(), the non-const
// operator[], set, resize, ...) first makes the array's buffer its own.
template <class T, class Derived>
class PackedArrayBase {
protected:
	standin::CowVector<T> data;

	// Fetch this reference anew for each change: once the array has been copied, a reference kept
	// from before would write into the buffer that both arrays share.
	std::vector<T> &_writable() { return data.write(); }
	const std::vector<T> &_readable() const { return data.read(); }

public:
	PackedArrayBase() = default;
	PackedArrayBase(std::initializer_list<T> p_init)
		: data(p_init) {}

	int64_t size() const { return int64_t(_readable().size()); }
	bool is_empty() const { return _readable().empty(); }
	// The binding layer reaches the buffer through the engine's element
	// access at index 0, so asking an empty array for its buffer prints the
	// engine's index error and gives null.
	const T *ptr() const {
		ERR_FAIL_INDEX_V_MSG(0, size(), nullptr, "The buffer of an empty packed array was requested.");
		return _readable().data();
	}
	T *ptrw() {
		ERR_FAIL_INDEX_V_MSG(0, size(), nullptr, "The buffer of an empty packed array was requested.");
		return _writable().data();
	}
	// The engine's own access to the buffer, which has no such report.
	const T *_engine_ptr() const { return _readable().empty() ? nullptr : _readable().data(); }
	T *_engine_ptrw() {
		// Even an empty array takes the write path here. Empty is then mapped to null, because
		// vector::data() may return a non-null pointer with no element behind it.
		std::vector<T> &v = _writable();
		return v.empty() ? nullptr : v.data();
	}

	const T &operator[](int64_t p_index) const {
		CRASH_BAD_INDEX(p_index, size());
		return _readable()[size_t(p_index)];
	}
	// A plain read on a non-const array also picks this overload and so takes the write path; read
	// through a const reference to keep the buffer shared.
	T &operator[](int64_t p_index) {
		CRASH_BAD_INDEX(p_index, size());
		return _writable()[size_t(p_index)];
	}
	T get(int64_t p_index) const {
		ERR_FAIL_INDEX_V(p_index, size(), T());
		return _readable()[size_t(p_index)];
	}
	void set(int64_t p_index, const T &p_value) {
		ERR_FAIL_INDEX(p_index, size());
		_writable()[size_t(p_index)] = p_value;
	}

	bool push_back(const T &p_value) {
		_writable().push_back(p_value);
		return true;
	}
	bool append(const T &p_value) { return push_back(p_value); }
	void append_array(const Derived &p_array) {
		// The copy is needed because p_array may be this same array, and a vector must not insert
		// a range of its own elements into itself.
		const std::vector<T> other = p_array._readable();
		std::vector<T> &v = _writable();
		v.insert(v.end(), other.begin(), other.end());
	}
	void remove_at(int64_t p_index) {
		ERR_FAIL_INDEX(p_index, size());
		std::vector<T> &v = _writable();
		v.erase(v.begin() + p_index);
	}
	int64_t insert(int64_t p_at, const T &p_value) {
		// The limit is size() + 1 because p_at may equal the size: an array of 3 accepts 0 to 3,
		// and 3 appends.
		ERR_FAIL_INDEX_V(p_at, size() + 1, ERR_INVALID_PARAMETER);
		std::vector<T> &v = _writable();
		v.insert(v.begin() + p_at, p_value);
		return OK;
	}
	void fill(const T &p_value) {
		std::vector<T> &v = _writable();
		std::fill(v.begin(), v.end(), p_value);
	}
	int64_t resize(int64_t p_size) {
		ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		// An unchanged size returns before the write access, so the buffer stays shared; clear()
		// on an empty array ends here too.
		if (p_size == size()) {
			return OK;
		}
		// Added elements are T(), so numbers start at 0 and not at leftover memory.
		_writable().resize(size_t(p_size), T());
		return OK;
	}
	void clear() { resize(0); }
	bool has(const T &p_value) const { return find(p_value) != -1; }
	int64_t find(const T &p_value, int64_t p_from = 0) const {
		const std::vector<T> &v = _readable();
		// A negative p_from starts the search at element 0.
		for (int64_t i = MAX(p_from, int64_t(0)); i < int64_t(v.size()); i++) {
			if (v[size_t(i)] == p_value) {
				return i;
			}
		}
		return -1;
	}
	int64_t count(const T &p_value) const { return int64_t(std::count(_readable().begin(), _readable().end(), p_value)); }
	void reverse() {
		std::vector<T> &v = _writable();
		std::reverse(v.begin(), v.end());
	}
	// Needs operator< on T, but only if called: members of a class template are compiled on use,
	// so other element types still work.
	void sort() {
		std::vector<T> &v = _writable();
		std::sort(v.begin(), v.end());
	}
	Derived slice(int64_t p_begin, int64_t p_end = 0x7FFFFFFF) const {
		Derived result;
		const std::vector<T> &v = _readable();
		// The end is exclusive and capped at the size: on 5 elements slice(3) stops at 5 and gives
		// elements 3 and 4.
		int64_t end = MIN(p_end, int64_t(v.size()));
		for (int64_t i = MAX(p_begin, int64_t(0)); i < end; i++) {
			result.push_back(v[size_t(i)]);
		}
		return result;
	}
	Derived duplicate() const {
		Derived result;
		// Built from the elements and not from data, so the result gets a buffer of its own
		// instead of sharing this one.
		result.data = standin::CowVector<T>(_readable());
		return result;
	}
	bool operator==(const Derived &p_other) const { return _readable() == p_other._readable(); }
	bool operator!=(const Derived &p_other) const { return !(*this == p_other); }

	typename std::vector<T>::const_iterator begin() const { return _readable().begin(); }
	typename std::vector<T>::const_iterator end() const { return _readable().end(); }

	// Identity of the shared buffer, for tests of sharing.
	const void *_buffer_id() const { return data.id(); }
	template <class, class>
	friend class PackedArrayBase;
};

// Defines m_name as an array of m_type that passes itself as Derived. The constructors are
// repeated because a derived class does not inherit them by default.
#define STANDIN_PACKED_ARRAY(m_name, m_type)                                                      \
	class m_name : public PackedArrayBase<m_type, m_name> {                                       \
		friend class PackedArrayBase<m_type, m_name>;                                             \
                                                                                                  \
	public:                                                                                       \
		m_name() = default;                                                                       \
		m_name(std::initializer_list<m_type> p_init) : PackedArrayBase<m_type, m_name>(p_init) {} \
		m_name(const Array &p_from);                                                              \
	};

} // namespace godot
