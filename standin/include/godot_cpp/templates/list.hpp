/*
 * Keeps values in separately allocated nodes linked both ways, and hands out pointers to those
 * nodes as handles. The list owns its nodes: they are created by the two push methods and freed by
 * erase(), which clear() and the destructor also use. A handle stays valid while other elements
 * come and go, and dangles once its own element is erased.
 */
#pragma once

#include <godot_cpp/core/error_macros.hpp>

#include <cstdint>

namespace godot {

// The engine's doubly linked List, with its Element handles.
template <class T>
class List {
public:
	class Element {
		friend class List;
		T value;
		Element *next_ptr = nullptr;
		Element *prev_ptr = nullptr;
		// Lets an element erase itself, and lets the list refuse an element that belongs to
		// another list.
		List *owner = nullptr;

	public:
		explicit Element(const T &p_value)
			: value(p_value) {}
		T &get() { return value; }
		const T &get() const { return value; }
		Element *next() { return next_ptr; }
		const Element *next() const { return next_ptr; }
		Element *prev() { return prev_ptr; }
		const Element *prev() const { return prev_ptr; }
		// Deletes this element, so neither it nor its links may be used afterwards; fetch next()
		// first when erasing during a walk.
		void erase() { owner->erase(this); }
	};

	template <class E, class V>
	class BasicIterator {
		E *element;

	public:
		explicit BasicIterator(E *p_element)
			: element(p_element) {}
		V &operator*() const { return element->get(); }
		V *operator->() const { return &element->get(); }
		BasicIterator &operator++() {
			// Reads the link from the current element, which must therefore still exist. The last
			// element's link is null, which equals end().
			element = element->next();
			return *this;
		}
		bool operator!=(const BasicIterator &p_other) const { return element != p_other.element; }
		bool operator==(const BasicIterator &p_other) const { return element == p_other.element; }
	};
	using Iterator = BasicIterator<Element, T>;
	using ConstIterator = BasicIterator<const Element, const T>;

private:
	Element *first = nullptr;
	Element *last = nullptr;
	int count = 0;

public:
	List() = default;
	// Makes new elements, so handles into the other list do not refer to this one.
	List(const List &p_other) {
		for (const T &value : p_other) {
			push_back(value);
		}
	}
	List &operator=(const List &p_other) {
		if (this != &p_other) {
			clear();
			for (const T &value : p_other) {
				push_back(value);
			}
		}
		return *this;
	}
	~List() { clear(); }

	Element *push_back(const T &p_value) {
		Element *element = new Element(p_value);
		element->owner = this;
		element->prev_ptr = last;
		if (last) {
			last->next_ptr = element;
		} else {
			first = element;
		}
		last = element;
		count++;
		return element;
	}
	Element *push_front(const T &p_value) {
		Element *element = new Element(p_value);
		element->owner = this;
		element->next_ptr = first;
		if (first) {
			first->prev_ptr = element;
		} else {
			last = element;
		}
		first = element;
		count++;
		return element;
	}
	// A neighbour's link, or first or last where there is no neighbour, is pointed past the
	// element. Erasing B from A, B, C joins A and C; erasing A makes B the first. Null or another
	// list's element is refused with an error and false.
	bool erase(Element *p_element) {
		ERR_FAIL_COND_V(p_element == nullptr || p_element->owner != this, false);
		(p_element->prev_ptr ? p_element->prev_ptr->next_ptr : first) = p_element->next_ptr;
		(p_element->next_ptr ? p_element->next_ptr->prev_ptr : last) = p_element->prev_ptr;
		delete p_element;
		count--;
		return true;
	}
	void clear() {
		while (first) {
			erase(first);
		}
	}
	int size() const { return count; }
	bool is_empty() const { return count == 0; }
	Element *front() { return first; }
	const Element *front() const { return first; }
	Element *back() { return last; }
	const Element *back() const { return last; }

	Iterator begin() { return Iterator(first); }
	Iterator end() { return Iterator(nullptr); }
	ConstIterator begin() const { return ConstIterator(first); }
	ConstIterator end() const { return ConstIterator(nullptr); }
};

} // namespace godot
