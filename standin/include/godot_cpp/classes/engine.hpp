#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <vector>

namespace standin {
class Host;
}

namespace godot {

// The engine's singleton registry as scripts and extensions reach it. The
// engine's own singletons are listed too and cannot be removed; the objects
// of singletons registered by extensions stay owned by whoever registered
// them.
class Engine : public Object {
	GDEXTENSION_CLASS(Engine, Object)
	friend class ::standin::Host;

	struct Singleton {
		StringName name;
		Object *object = nullptr;
		uint64_t instance_id = 0;
		bool user_created = false;
	};

	std::vector<Singleton> singletons;
	bool editor_hint = false;

	const Singleton *_find(const StringName &p_name) const;

protected:
	static void _bind_methods();

public:
	static Engine *get_singleton();

	void register_singleton(const StringName &p_name, Object *p_instance);
	void unregister_singleton(const StringName &p_name);
	bool has_singleton(const StringName &p_name) const;
	Object *get_singleton(const StringName &p_name) const;
	PackedStringArray get_singleton_list() const;

	bool is_editor_hint() const { return editor_hint; }
};

} // namespace godot
