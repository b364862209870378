/*
 * Forms the root of the class hierarchy, giving objects an identity, a class name and access to
 * properties, methods, signals and notifications by name. The variadic call and emit_signal pack
 * their arguments into an Array and hand over to callv and emit_signalv, so typed and untyped
 * callers share one path. Derived classes add behaviour through hooks and virtual chains, whose
 * versions here are neutral ends. ObjectDB leads from an instance id back to the object.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <vector>

namespace godot {

// Enough for the friend declaration. The full class_db.hpp is included at the end, once Object is
// complete, so inline code in Object cannot use ClassDB's members.
class ClassDB;

class Object {
	friend class ClassDB;
	friend void _standin_predelete(Object *p_object);

	struct Connection {
		Callable callable;
		uint32_t flags = 0;
	};
	// These entries live in a vector, so a pointer to one goes stale when adding another makes the
	// vector grow. Do not hold it while running a callable that may connect something.
	struct SignalConnections {
		StringName signal;
		std::vector<Connection> connections;
	};

	uint64_t instance_id = 0;
	std::vector<SignalConnections> signals;
	std::vector<StringName> user_signals;
	bool predeleted = false;

	SignalConnections *_find_signal(const StringName &p_signal);
	const SignalConnections *_find_signal(const StringName &p_signal) const;
	bool _has_signal(const StringName &p_signal) const;

public:
	// Bits to combine in the p_flags of connect: a deferred one-shot connection passes 1 | 4 = 5.
	enum ConnectFlags {
		CONNECT_DEFERRED = 1,
		CONNECT_PERSIST = 2,
		CONNECT_ONE_SHOT = 4,
		CONNECT_REFERENCE_COUNTED = 8,
	};
	static constexpr int NOTIFICATION_POSTINITIALIZE = 0;
	static constexpr int NOTIFICATION_PREDELETE = 1;
	static constexpr int NOTIFICATION_EXTENSION_RELOADED = 2;

	typedef Object self_type;
	static constexpr bool _standin_is_extension = false;
	static const StringName &get_class_static() {
		static const StringName class_name("Object");
		return class_name;
	}
	static const StringName &get_parent_class_static() {
		static const StringName none;
		return none;
	}
	// Virtual, so get_class() names the real class even through an Object pointer, whereas
	// get_class_static() goes by the type it is written with.
	virtual const StringName &_get_class_namev() const { return get_class_static(); }
	static void initialize_class();
	static void _standin_check_class() { initialize_class(); }
	static void (*_standin_bind_methods_ptr())() { return &Object::_bind_methods; }
	// Ends the chain in which a class such as Mesh first calls its base's version.
	template <class T, class B>
	static void register_virtuals() {}

	Object();
	virtual ~Object();
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;

	String get_class() const { return String(_get_class_namev()); }
	bool is_class(const String &p_class) const;
	uint64_t get_instance_id() const { return instance_id; }
	virtual bool _is_ref_counted() const { return false; }

	void set(const StringName &p_property, const Variant &p_value);
	Variant get(const StringName &p_property) const;
	TypedArray<Dictionary> get_property_list() const;
	void notify_property_list_changed();
	void notification(int p_what, bool p_reversed = false);
	bool has_method(const StringName &p_method) const;
	Variant callv(const StringName &p_method, const Array &p_arguments);
	template <class... Args>
	Variant call(const StringName &p_method, const Args &...p_args) {
		return callv(p_method, Array::make(p_args...));
	}

	Error connect(const StringName &p_signal, const Callable &p_callable, uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, const Callable &p_callable);
	bool is_connected(const StringName &p_signal, const Callable &p_callable) const;
	bool has_signal(const StringName &p_signal) const { return _has_signal(p_signal); }
	bool has_connections(const StringName &p_signal) const;
	void add_user_signal(const String &p_signal, const Array &p_arguments = Array());
	Error emit_signalv(const StringName &p_signal, const Array &p_arguments);
	template <class... Args>
	Error emit_signal(const StringName &p_signal, const Args &...p_args) {
		return emit_signalv(p_signal, Array::make(p_args...));
	}

	// Null stays null, and an object of an unrelated class gives nullptr, so the result needs a
	// check before use.
	template <class T>
	static T *cast_to(Object *p_object) { return dynamic_cast<T *>(p_object); }
	template <class T>
	static const T *cast_to(const Object *p_object) { return dynamic_cast<const T *>(p_object); }

	// Belongs after the whole constructor chain: while Object() runs, virtual calls still reach
	// Object's own versions, and derived handlers would miss the notification.
	void _standin_postinitialize();

protected:
	// Hooks that classes declare (non-virtual; the class macros find them).
	static void _bind_methods();
	// False means that the property was not handled. A derived class hides these hooks instead of
	// overriding them, so a call through an Object pointer would end here; reaching the derived
	// ones takes the virtual chains below.
	bool _set(const StringName &, const Variant &) { return false; }
	bool _get(const StringName &, Variant &) const { return false; }
	void _get_property_list(List<PropertyInfo> *) const {}
	void _notification(int) {}
	virtual void _native_notification(int) {}

	// Chains that the class macros generate.
	virtual bool _extension_setv(const StringName &, const Variant &) { return false; }
	virtual bool _extension_getv(const StringName &, Variant &) const { return false; }
	virtual void _extension_get_property_listv(List<PropertyInfo> *) const {}
	virtual void _extension_notificationv(int, bool) {}
	virtual void _native_notificationv(int, bool) {}
};

class ObjectDB {
public:
	// Keeping an id instead of a pointer lets a holder find out later whether the object still
	// exists: as in the engine, the id of a freed object gives nullptr.
	static Object *get_instance(uint64_t p_object_id);
	template <class T>
	static T *get_instance(uint64_t p_object_id) { return Object::cast_to<T>(get_instance(p_object_id)); }
	// The number of live objects, for tests of leaks.
	static int _live_count();
};

} // namespace godot

#include <godot_cpp/core/class_db.hpp>
