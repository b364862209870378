#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class Resource : public RefCounted {
	GDEXTENSION_CLASS(Resource, RefCounted)

	String name;
	String path;
	bool local_to_scene = false;

public:
	void set_name(const String &p_name) { name = p_name; }
	String get_name() const { return name; }
	void set_path(const String &p_path) { path = p_path; }
	String get_path() const { return path; }
	void set_local_to_scene(bool p_enable) { local_to_scene = p_enable; }
	bool is_local_to_scene() const { return local_to_scene; }
	void emit_changed() { emit_signal("changed"); }

	// The engine asks the class for its RID: engine classes that own a
	// server resource answer through _native_get_rid, extension classes
	// through the _get_rid virtual. Neither gives an empty RID.
	RID get_rid() const { return _native_get_rid(); }
	virtual RID _get_rid() const { return RID(); }

	template <class T, class B>
	static void register_virtuals() {
		RefCounted::register_virtuals<T, B>();
		if constexpr (STANDIN_DECLARES(T, _get_rid, RID(T::*)() const)) {
			ClassDB::_add_virtual_override(T::get_class_static(), "_get_rid");
		}
	}

protected:
	virtual RID _native_get_rid() const { return _get_rid(); }
	static void _bind_methods();
};

} // namespace godot
