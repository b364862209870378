/*
 * Keeps a table from names to singleton objects, held by one Engine object that is also the
 * table's first entry. Registration, removal and lookup by name all go through the linear search
 * in _find(), and registration refuses a name that is already there. Each entry stores the
 * object's instance id beside its pointer, so that a lookup can tell whether the object still
 * exists. Unregistering drops only the entry and does not free the object; freeing an object, in
 * turn, leaves its name taken until it is unregistered.
 */
#include <godot_cpp/classes/engine.hpp>

#include <godot_cpp/core/error_macros.hpp>

namespace godot {

namespace {

bool _is_valid_ascii_identifier(const String &p_name) {
	const std::string &text = p_name._std();
	// The digit test applies to the first character only: "Player_2" passes, while "2Player" and
	// an empty name fail.
	if (text.empty() || (text[0] >= '0' && text[0] <= '9')) {
		return false;
	}
	for (char c : text) {
		const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
		if (!letter && !(c >= '0' && c <= '9') && c != '_') {
			return false;
		}
	}
	return true;
}

} // namespace

// Made on first use and never destroyed, so that objects freed during static
// destruction can still reach it.
Engine *Engine::get_singleton() {
	static Engine *engine = [] {
		Engine *created = memnew(Engine);
		// Pushed directly with user_created false, which makes unregister_singleton() refuse to
		// remove this entry; register_singleton() would have set it to true.
		created->singletons.push_back({ StringName("Engine"), created, created->get_instance_id(), false });
		return created;
	}();
	return engine;
}

void Engine::_bind_methods() {
	ClassDB::bind_method(D_METHOD("register_singleton", "name", "instance"), &Engine::register_singleton);
	ClassDB::bind_method(D_METHOD("unregister_singleton", "name"), &Engine::unregister_singleton);
	ClassDB::bind_method(D_METHOD("has_singleton", "name"), &Engine::has_singleton);
	// The cast picks the const lookup by name over the static accessor of the same name; without
	// it the overload would be ambiguous.
	ClassDB::bind_method(D_METHOD("get_singleton", "name"), static_cast<Object *(Engine::*)(const StringName &) const>(&Engine::get_singleton));
	ClassDB::bind_method(D_METHOD("get_singleton_list"), &Engine::get_singleton_list);
	ClassDB::bind_method(D_METHOD("is_editor_hint"), &Engine::is_editor_hint);
}

const Engine::Singleton *Engine::_find(const StringName &p_name) const {
	for (const Singleton &singleton : singletons) {
		if (singleton.name == p_name) {
			return &singleton;
		}
	}
	return nullptr;
}

void Engine::register_singleton(const StringName &p_name, Object *p_instance) {
	ERR_FAIL_COND_MSG(has_singleton(p_name), "Singleton already registered: " + String(p_name));
	ERR_FAIL_COND_MSG(!_is_valid_ascii_identifier(String(p_name)), "Singleton name is not a valid identifier: " + String(p_name));
	ERR_FAIL_NULL_MSG(p_instance, "Can't register singleton '" + String(p_name) + "' without an object.");
	singletons.push_back({ p_name, p_instance, p_instance->get_instance_id(), true });
}

void Engine::unregister_singleton(const StringName &p_name) {
	const Singleton *singleton = _find(p_name);
	ERR_FAIL_NULL_MSG(singleton, "Attempt to remove unregistered singleton: " + String(p_name));
	ERR_FAIL_COND_MSG(!singleton->user_created, "Attempt to remove non-user created singleton: " + String(p_name));
	// _find() returned a pointer into the vector's own storage, so subtracting data() gives the
	// index: the third entry yields 2. The erase invalidates that pointer, so it must not be used
	// afterwards.
	singletons.erase(singletons.begin() + (singleton - singletons.data()));
}

bool Engine::has_singleton(const StringName &p_name) const {
	return _find(p_name) != nullptr;
}

// The engine would hand out a dangling pointer for a singleton whose object
// was freed while registered; the stand-in reports it instead.
Object *Engine::get_singleton(const StringName &p_name) const {
	const Singleton *singleton = _find(p_name);
	ERR_FAIL_NULL_V_MSG(singleton, nullptr, "Failed to retrieve non-existent singleton '" + String(p_name) + "'.");
	// The lookup goes by the stored id, so a stale object pointer is never dereferenced to find
	// out whether it is stale.
	ERR_FAIL_NULL_V_MSG(ObjectDB::get_instance(singleton->instance_id), nullptr, "Singleton '" + String(p_name) + "' refers to an object that was freed while registered.");
	return singleton->object;
}

PackedStringArray Engine::get_singleton_list() const {
	PackedStringArray names;
	for (const Singleton &singleton : singletons) {
		names.push_back(String(singleton.name));
	}
	return names;
}

} // namespace godot
