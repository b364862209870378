/*
 * Wraps shared copy-on-write storage in an indexed array with signed sizes. Each method reaches
 * the elements through one of two doors: _readable() for looking and _writable() for changing, the
 * latter being where shared storage is separated. Reading through _writable() would cost a
 * needless copy, and changing elements by any other route would alter other vectors that share
 * them.
 */
#pragma once

#include <godot_cpp/core/error_macros.hpp>
#include <standin/cow_vector.hpp>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace godot {

// The engine's Vector: copy-on-write storage, shared between copies until
// one of them writes.
template <class T>
class Vector {
	standin::CowVector<T> data;

	std::vector<T> &_writable() { return data.write(); }
	const std::vector<T> &_readable() const { return data.read(); }

public:
	typedef int64_t Size;

	class WriteProxy {
		Vector &owner;

	public:
		explicit WriteProxy(Vector &p_owner)
			: owner(p_owner) {}
		T &operator[](Size p_index) {
			CRASH_BAD_INDEX(p_index, owner.size());
			return owner._writable()[size_t(p_index)];
		}
	};
	// Bound to this vector, which is why copy construction and assignment name only data: the
	// proxy must keep referring to its own vector, not to the source.
	WriteProxy write{ *this };

	Vector() = default;
	Vector(std::initializer_list<T> p_init)
		: data(p_init) {}
	Vector(const Vector &p_other)
		: data(p_other.data) {}
	Vector &operator=(const Vector &p_other) {
		data = p_other.data;
		return *this;
	}

	Size size() const { return Size(_readable().size()); }
	bool is_empty() const { return _readable().empty(); }
	const T *ptr() const { return _readable().empty() ? nullptr : _readable().data(); }
	// Later calls that change the size can move the elements and leave this pointer dangling.
	T *ptrw() {
		std::vector<T> &v = _writable();
		return v.empty() ? nullptr : v.data();
	}
	const T &operator[](Size p_index) const {
		CRASH_BAD_INDEX(p_index, size());
		return _readable()[size_t(p_index)];
	}
	const T &get(Size p_index) const { return operator[](p_index); }
	void set(Size p_index, const T &p_value) {
		// A bad index here reports an error and changes nothing, whereas operator[] and write[]
		// crash.
		ERR_FAIL_INDEX(p_index, size());
		_writable()[size_t(p_index)] = p_value;
	}
	bool push_back(const T &p_value) {
		_writable().push_back(p_value);
		return false;
	}
	bool append(const T &p_value) { return push_back(p_value); }
	void append_array(const Vector &p_other) {
		// The private copy lets a vector be appended to itself: {1, 2} becomes {1, 2, 1, 2}, where
		// iterators into its own storage would be invalidated by the growth.
		const std::vector<T> other = p_other._readable();
		_writable().insert(_writable().end(), other.begin(), other.end());
	}
	int resize(Size p_size) {
		ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);
		_writable().resize(size_t(p_size));
		return OK;
	}
	void clear() { data.reset(); }
	void remove_at(Size p_index) {
		ERR_FAIL_INDEX(p_index, size());
		_writable().erase(_writable().begin() + p_index);
	}
	int insert(Size p_index, const T &p_value) {
		// An index equal to the size is allowed and appends: with three elements, 0 to 3 are
		// valid.
		ERR_FAIL_INDEX_V(p_index, size() + 1, ERR_INVALID_PARAMETER);
		_writable().insert(_writable().begin() + p_index, p_value);
		return OK;
	}
	Size find(const T &p_value, Size p_from = 0) const {
		// A negative start is raised to 0.
		for (Size i = MAX(p_from, Size(0)); i < size(); i++) {
			if (_readable()[size_t(i)] == p_value) {
				return i;
			}
		}
		return -1;
	}
	bool has(const T &p_value) const { return find(p_value) != -1; }
	// Removes the first match only: erasing 1 from {1, 2, 1} leaves {2, 1}. No match changes
	// nothing.
	void erase(const T &p_value) {
		Size at = find(p_value);
		if (at >= 0) {
			remove_at(at);
		}
	}
	void fill(const T &p_value) { std::fill(_writable().begin(), _writable().end(), p_value); }
	void sort() { std::sort(_writable().begin(), _writable().end()); }
	void reverse() { std::reverse(_writable().begin(), _writable().end()); }
	bool operator==(const Vector &p_other) const { return _readable() == p_other._readable(); }
	bool operator!=(const Vector &p_other) const { return !(*this == p_other); }

	typename std::vector<T>::const_iterator begin() const { return _readable().begin(); }
	typename std::vector<T>::const_iterator end() const { return _readable().end(); }
};

} // namespace godot
