/*
 * Pairs allocation with the engine's object hooks: types derived from Object get a class check and
 * a post-initialize call after construction, and a predelete call before their destructor. Other
 * types get plain new and delete.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <new>
#include <type_traits>

namespace godot {

class Object;

void _standin_predelete(Object *p_object);

template <class T>
T *_post_initialize(T *p_object) {
	if constexpr (std::is_base_of_v<Object, T>) {
		T::_standin_check_class();
		p_object->_standin_postinitialize();
	}
	return p_object;
}

template <class T>
void memdelete(T *p_class) {
	if (!p_class) {
		return;
	}
	if constexpr (std::is_base_of_v<Object, T>) {
		_standin_predelete(p_class);
	}
	delete p_class;
}

template <class T>
T *memnew_arr_template(size_t p_elements) {
	return new T[p_elements]();
}

template <class T>
void memdelete_arr(T *p_class) {
	delete[] p_class;
}

} // namespace godot

// The argument is pasted after new, so memnew(Foo(1)) becomes new Foo(1).
#define memnew(m_class) ::godot::_post_initialize(new m_class)
#define memnew_arr(m_class, m_count) ::godot::memnew_arr_template<m_class>(m_count)
#define memalloc(m_size) ::operator new(m_size)
#define memfree(m_ptr) ::operator delete(m_ptr)
