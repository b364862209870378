/*
 * Generates the per-class code through which ClassDB and the engine reach a chain of C++ classes.
 * GDEXTENSION_CLASS serves engine classes and GDCLASS extension classes; both add class names,
 * one-time initialisation and a notification chain, and GDCLASS adds the property callbacks. The
 * generated overrides combine their own class's handler with a call into m_inherits, so one
 * virtual call can walk the chain. A property set or get starts at the most derived class and
 * stops at the first handler that returns true, while a notification visits every level, in either
 * direction. Both macros end in private:, so a class body restates its access.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/templates/list.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <type_traits>

namespace godot {

// initialize_class runs base first and marks the class before binding, so a nested call during
// _bind_methods returns at once instead of recursing. Only GDCLASS then calls register_virtuals on
// the base, with the new class as T: if an extension class Foo derives from Resource and declares
// _get_rid, Resource::register_virtuals records "_get_rid" under Foo. A subclass of Foo without
// its own _get_rid records nothing, since the member pointer still names Foo. A forward
// declaration is enough here because macros are only text; the full ClassDB has to be visible
// where one is expanded.
class ClassDB;
// Pointers to lists of these pass through _extension_get_property_listv, which appends a class's
// ClassDB properties, then what its own _get_property_list reports, then the base's. No return
// value ends that walk, so the list runs from the most derived class to the base. A handler has to
// match the signature written in the macro exactly: a _set that takes its Variant by value still
// compiles, but the type comparison is false and the handler is skipped. An overloaded handler
// makes the member pointer ambiguous and does not compile.
struct PropertyInfo;

// Whether m_class itself declares the non-static member m_member, rather than
// inheriting it: the type of &m_class::m_member names the declaring class.
// m_type is the member's pointer type written with m_class.
#define STANDIN_DECLARES(m_class, m_member, m_type) (std::is_same_v<decltype(&m_class::m_member), m_type>)

// The name sits in a function-local static, so it is built on first use, and #m_class stores the
// argument as spelled. get_class_static answers for the class it is called on, the virtual
// _get_class_namev for the object's own class. _bind_methods is static, so its pointer type does
// not name the declaring class as STANDIN_DECLARES needs; addresses are compared instead. Window
// declares none, so its pointer equals Viewport's and initialize_class skips the call, which would
// otherwise bind inherited methods again. The leading public: stays in force for what the
// enclosing macro adds, up to its protected: label.
#define STANDIN_CLASS_NAMES(m_class, m_inherits)                                                \
public:                                                                                         \
	typedef m_class self_type;                                                                  \
	typedef m_inherits parent_type;                                                             \
	static const ::godot::StringName &get_class_static() {                                      \
		static const ::godot::StringName class_name(#m_class);                                  \
		return class_name;                                                                      \
	}                                                                                           \
	static const ::godot::StringName &get_parent_class_static() {                               \
		return m_inherits::get_class_static();                                                  \
	}                                                                                           \
	const ::godot::StringName &_get_class_namev() const override {                              \
		return get_class_static();                                                              \
	}                                                                                           \
	static void (*_standin_bind_methods_ptr())() {                                              \
		return &m_class::_bind_methods;                                                         \
	}                                                                                           \
	static bool _standin_declares_bind_methods() {                                              \
		return m_class::_standin_bind_methods_ptr() != m_inherits::_standin_bind_methods_ptr(); \
	}

// A notification reaches every class of the chain that declares a handler,
// base class first (or last, when reversed).
#define STANDIN_NOTIFICATION_CHAIN(m_class, m_inherits, m_chain, m_handler)          \
	void m_chain(int p_what, bool p_reversed) override {                             \
		if (!p_reversed) {                                                           \
			m_inherits::m_chain(p_what, p_reversed);                                 \
		}                                                                            \
		if constexpr (STANDIN_DECLARES(m_class, m_handler, void(m_class::*)(int))) { \
			m_class::m_handler(p_what);                                              \
		}                                                                            \
		if (p_reversed) {                                                            \
			m_inherits::m_chain(p_what, p_reversed);                                 \
		}                                                                            \
	}

// Extension classes: the engine reaches their _set, _get, _get_property_list
// and _notification through the callbacks that this macro generates, for
// every class of the chain that declares them.
#define GDCLASS(m_class, m_inherits)                                                                                                   \
private:                                                                                                                               \
	friend class ::godot::ClassDB;                                                                                                     \
	STANDIN_CLASS_NAMES(m_class, m_inherits)                                                                                           \
	static constexpr bool _standin_is_extension = true;                                                                                \
	static void _standin_check_class() {                                                                                               \
		::godot::ClassDB::_check_extension_class(get_class_static());                                                                  \
	}                                                                                                                                  \
	static void initialize_class() {                                                                                                   \
		if (::godot::ClassDB::_is_class_initialized(get_class_static())) {                                                             \
			return;                                                                                                                    \
		}                                                                                                                              \
		m_inherits::initialize_class();                                                                                                \
		::godot::ClassDB::_mark_class_initialized(get_class_static());                                                                 \
		if (_standin_declares_bind_methods()) {                                                                                        \
			m_class::_bind_methods();                                                                                                  \
		}                                                                                                                              \
		m_inherits::template register_virtuals<m_class, m_inherits>();                                                                 \
	}                                                                                                                                  \
	template <class T, class B>                                                                                                        \
	static void register_virtuals() {                                                                                                  \
		m_inherits::template register_virtuals<T, B>();                                                                                \
	}                                                                                                                                  \
                                                                                                                                       \
protected:                                                                                                                             \
	bool _extension_setv(const ::godot::StringName &p_name, const ::godot::Variant &p_value) override {                                \
		if constexpr (STANDIN_DECLARES(m_class, _set, bool(m_class::*)(const ::godot::StringName &, const ::godot::Variant &))) {      \
			if (m_class::_set(p_name, p_value)) {                                                                                      \
				return true;                                                                                                           \
			}                                                                                                                          \
		}                                                                                                                              \
		return m_inherits::_extension_setv(p_name, p_value);                                                                           \
	}                                                                                                                                  \
	bool _extension_getv(const ::godot::StringName &p_name, ::godot::Variant &r_value) const override {                                \
		if constexpr (STANDIN_DECLARES(m_class, _get, bool(m_class::*)(const ::godot::StringName &, ::godot::Variant &) const)) {      \
			if (m_class::_get(p_name, r_value)) {                                                                                      \
				return true;                                                                                                           \
			}                                                                                                                          \
		}                                                                                                                              \
		return m_inherits::_extension_getv(p_name, r_value);                                                                           \
	}                                                                                                                                  \
	void _extension_get_property_listv(::godot::List<::godot::PropertyInfo> *p_list) const override {                                  \
		::godot::ClassDB::_append_class_properties(get_class_static(), p_list);                                                        \
		if constexpr (STANDIN_DECLARES(m_class, _get_property_list, void(m_class::*)(::godot::List<::godot::PropertyInfo> *) const)) { \
			m_class::_get_property_list(p_list);                                                                                       \
		}                                                                                                                              \
		m_inherits::_extension_get_property_listv(p_list);                                                                             \
	}                                                                                                                                  \
	STANDIN_NOTIFICATION_CHAIN(m_class, m_inherits, _extension_notificationv, _notification)                                           \
                                                                                                                                       \
private:

// Engine classes of the stand-in, as godot-cpp declares the engine's own
// classes. Their notification handling (_native_notification) runs before
// the extension classes' handlers, base class first.
#define GDEXTENSION_CLASS(m_class, m_inherits)                                                   \
private:                                                                                         \
	friend class ::godot::ClassDB;                                                               \
	STANDIN_CLASS_NAMES(m_class, m_inherits)                                                     \
	static constexpr bool _standin_is_extension = false;                                         \
	static void _standin_check_class() {                                                         \
		initialize_class();                                                                      \
	}                                                                                            \
	static void initialize_class() {                                                             \
		if (::godot::ClassDB::_is_class_initialized(get_class_static())) {                       \
			return;                                                                              \
		}                                                                                        \
		m_inherits::initialize_class();                                                          \
		::godot::ClassDB::_register_engine_class<m_class>();                                     \
		::godot::ClassDB::_mark_class_initialized(get_class_static());                           \
		if (_standin_declares_bind_methods()) {                                                  \
			m_class::_bind_methods();                                                            \
		}                                                                                        \
	}                                                                                            \
                                                                                                 \
protected:                                                                                       \
	STANDIN_NOTIFICATION_CHAIN(m_class, m_inherits, _native_notificationv, _native_notification) \
                                                                                                 \
private:

} // namespace godot
