/*
 * Provides what the object classes share: a registry from instance id to object, callables and
 * variant slots that check it, access to properties and methods by name through ClassDB, signals,
 * and reference counting. Callables store an id instead of a pointer, so a destroyed target is
 * found missing rather than used. Signal emission ends either in callv, which fills in default
 * arguments, or in the MessageQueue for deferred connections.
 */
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <standin/message_queue.hpp>

#include <algorithm>
#include <unordered_map>

namespace godot {

namespace {

std::unordered_map<uint64_t, Object *> &_object_db() {
	// Allocated and never deleted, so objects destroyed during static teardown can still remove
	// themselves.
	static auto *objects = new std::unordered_map<uint64_t, Object *>();
	return *objects;
}

// Starts at 1, since 0 is the id a Callable stores for a null object.
uint64_t _next_instance_id = 1;

String _method_text(const Object *p_object, const StringName &p_method) {
	return (p_object ? p_object->get_class() : String("null")) + "::" + String(p_method);
}

} // namespace

Object *ObjectDB::get_instance(uint64_t p_object_id) {
	auto found = _object_db().find(p_object_id);
	return found == _object_db().end() ? nullptr : found->second;
}

int ObjectDB::_live_count() {
	return int(_object_db().size());
}

// The notification goes out while the object is still whole. It is sent reversed, so extension
// code hears of it before the engine classes do.
void _standin_predelete(Object *p_object) {
	p_object->predeleted = true;
	p_object->notification(Object::NOTIFICATION_PREDELETE, true);
}

VariantObjectSlot::VariantObjectSlot(const Object *p_object)
	: object(const_cast<Object *>(p_object)), id(p_object->get_instance_id()) {
	if (object->_is_ref_counted()) {
		// The slot takes a reference of its own. If the count has already dropped to zero, this
		// fails and the slot becomes empty instead of holding a dying object.
		counted = static_cast<RefCounted *>(object)->init_ref();
		if (!counted) {
			object = nullptr;
			id = 0;
		}
	}
}

VariantObjectSlot::VariantObjectSlot(const VariantObjectSlot &p_other)
	: object(p_other.object), id(p_other.id), counted(p_other.counted) {
	if (counted && object) {
		// Each copy holds its own reference, matched by one unreference in _release.
		static_cast<RefCounted *>(object)->reference();
	}
}

VariantObjectSlot &VariantObjectSlot::operator=(const VariantObjectSlot &p_other) {
	if (this != &p_other) {
		// The new reference is taken before the old one is released; otherwise releasing could
		// destroy the very object being assigned.
		VariantObjectSlot copy(p_other);
		_release();
		object = copy.object;
		id = copy.id;
		counted = copy.counted;
		// The copy gives up its hold, so its reference passes to this slot.
		copy.object = nullptr;
		copy.counted = false;
	}
	return *this;
}

void VariantObjectSlot::_release() {
	if (counted && object) {
		RefCounted *counted_object = static_cast<RefCounted *>(object);
		// True only for the last reference, and then the slot must delete the object itself.
		// Objects that are not counted are never deleted here.
		if (counted_object->unreference()) {
			memdelete(counted_object);
		}
	}
	object = nullptr;
	counted = false;
}

Object *VariantObjectSlot::get() const {
	if (!object) {
		return nullptr;
	}
	// The pointer alone cannot tell whether the object still exists. Ids are not handed out twice,
	// so a destroyed object is missing from the registry even if its address is in use again.
	return ObjectDB::get_instance(id) == object ? object : nullptr;
}

Callable::Callable(Object *p_object, const StringName &p_method)
	: object_id(p_object ? p_object->get_instance_id() : 0), method(p_method) {}

Object *Callable::get_object() const {
	return ObjectDB::get_instance(object_id);
}

bool Callable::is_valid() const {
	Object *object = get_object();
	// Both the object and the method must exist; a destroyed target makes the callable invalid.
	return object && object->has_method(method);
}

Variant Callable::callv(const Array &p_arguments) const {
	Object *object = get_object();
	ERR_FAIL_NULL_V_MSG(object, Variant(), "Attempt to call function '" + String(method) + "' on a previously freed instance.");
	return object->callv(method, p_arguments);
}

Object::Object() {
	instance_id = _next_instance_id++;
	_object_db()[instance_id] = this;
}

Object::~Object() {
	_object_db().erase(instance_id);
}

void Object::initialize_class() {
	// Allows repeated calls; registration and binding happen once.
	if (ClassDB::_is_class_initialized(get_class_static())) {
		return;
	}
	ClassDB::_register_engine_class<Object>();
	ClassDB::_mark_class_initialized(get_class_static());
	_bind_methods();
}

void Object::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_class"), &Object::get_class);
	ClassDB::bind_method(D_METHOD("is_class", "class"), &Object::is_class);
	ClassDB::bind_method(D_METHOD("get_instance_id"), &Object::get_instance_id);
	ClassDB::bind_method(D_METHOD("notify_property_list_changed"), &Object::notify_property_list_changed);
	ClassDB::bind_method(D_METHOD("set", "property", "value"), &Object::set);
	ClassDB::bind_method(D_METHOD("get", "property"), &Object::get);
	ClassDB::add_signal(get_class_static(), MethodInfo("property_list_changed"));
	ClassDB::add_signal(get_class_static(), MethodInfo("script_changed"));
}

void Object::_standin_postinitialize() {
	notification(NOTIFICATION_POSTINITIALIZE);
}

bool Object::is_class(const String &p_class) const {
	return ClassDB::is_parent_class(_get_class_namev(), StringName(p_class));
}

void Object::set(const StringName &p_property, const Variant &p_value) {
	// The extension's own handler goes first, and a property it accepts does not reach the ClassDB
	// setter.
	if (_extension_setv(p_property, p_value)) {
		return;
	}
	const ClassDB::PropertyRecord *property = ClassDB::find_property(_get_class_namev(), p_property);
	// An unknown property, or one without a setter taking exactly one argument, is ignored without
	// an error.
	if (property && property->setter_bind && property->setter_bind->argument_count == 1) {
		property->setter_bind->call(this, &p_value);
	}
}

Variant Object::get(const StringName &p_property) const {
	Variant value;
	if (_extension_getv(p_property, value)) {
		return value;
	}
	const ClassDB::PropertyRecord *property = ClassDB::find_property(_get_class_namev(), p_property);
	if (property && property->getter_bind && property->getter_bind->argument_count == 0) {
		// No arguments are read, since only getters without parameters get this far; hence the
		// null pointer.
		return property->getter_bind->call(const_cast<Object *>(this), nullptr);
	}
	return Variant();
}

// Extension classes list their properties first (most derived first), then
// the engine classes from the base down, as the engine does.
TypedArray<Dictionary> Object::get_property_list() const {
	List<PropertyInfo> list;
	_extension_get_property_listv(&list);
	std::vector<StringName> engine_chain;
	// Climbs from the object's class to the root, so the reversed pass below starts at the base,
	// for example Object, Node, Node3D.
	for (StringName c = _get_class_namev(); !c.is_empty(); c = ClassDB::get_parent_class(c)) {
		const ClassDB::ClassInfo *info = ClassDB::get_class_info(c);
		if (info && !info->is_extension) {
			engine_chain.push_back(c);
		}
	}
	for (auto it = engine_chain.rbegin(); it != engine_chain.rend(); ++it) {
		ClassDB::_append_class_properties(*it, &list);
	}
	TypedArray<Dictionary> result;
	for (const PropertyInfo &info : list) {
		result.push_back(info.to_dictionary());
	}
	return result;
}

void Object::notify_property_list_changed() {
	emit_signal("property_list_changed");
}

// Forward order runs engine code before extension code, so a handler finds the engine state set
// up. Reversed order suits leaving and destruction: the extension runs while that state is still
// there.
void Object::notification(int p_what, bool p_reversed) {
	if (p_reversed) {
		_extension_notificationv(p_what, true);
		_native_notificationv(p_what, true);
	} else {
		_native_notificationv(p_what, false);
		_extension_notificationv(p_what, false);
	}
}

bool Object::has_method(const StringName &p_method) const {
	return ClassDB::find_method(_get_class_namev(), p_method) != nullptr;
}

// Calls a bound method by name. An unknown method or a wrong number of arguments prints an error
// and returns an empty Variant without calling anything.
Variant Object::callv(const StringName &p_method, const Array &p_arguments) {
	const MethodBind *method = ClassDB::find_method(_get_class_namev(), p_method);
	ERR_FAIL_NULL_V_MSG(method, Variant(), "Error calling method from 'call': '" + _method_text(this, p_method) + "': Method not found.");
	const int given = int(p_arguments.size());
	// Defaults belong to the last parameters, so the ones before them must be given.
	const int required = method->argument_count - int(method->default_arguments.size());
	ERR_FAIL_COND_V_MSG(given > method->argument_count, Variant(), "Error calling method from 'call': '" + _method_text(this, p_method) + "': Method expected " + itos(method->argument_count) + " argument(s), but called with " + itos(given) + ".");
	ERR_FAIL_COND_V_MSG(given < required, Variant(), "Error calling method from 'call': '" + _method_text(this, p_method) + "': Method expected " + itos(method->argument_count) + " argument(s), but called with " + itos(given) + ".");
	std::vector<Variant> arguments(size_t(method->argument_count));
	for (int i = 0; i < method->argument_count; i++) {
		// Node's add_child has three parameters and two defaults, so one is required. Called with
		// one argument, parameter 1 takes default 1 - (3 - 2) = 0 and parameter 2 takes default 1.
		arguments[size_t(i)] = i < given ? p_arguments[i] : method->default_arguments[size_t(i - (method->argument_count - int(method->default_arguments.size())))];
	}
	return method->call(this, arguments.data());
}

Object::SignalConnections *Object::_find_signal(const StringName &p_signal) {
	for (SignalConnections &entry : signals) {
		if (entry.signal == p_signal) {
			return &entry;
		}
	}
	// Null means that nothing has been connected yet, not that the signal is unknown; connect
	// creates the entry.
	return nullptr;
}

const Object::SignalConnections *Object::_find_signal(const StringName &p_signal) const {
	return const_cast<Object *>(this)->_find_signal(p_signal);
}

bool Object::_has_signal(const StringName &p_signal) const {
	// A signal may come from the class or have been added to this one object by add_user_signal.
	return ClassDB::has_signal(_get_class_namev(), p_signal) || std::find(user_signals.begin(), user_signals.end(), p_signal) != user_signals.end();
}

void Object::add_user_signal(const String &p_signal, const Array &) {
	ERR_FAIL_COND_MSG(_has_signal(p_signal), "User signal '" + p_signal + "' already exists.");
	user_signals.push_back(StringName(p_signal));
}

Error Object::connect(const StringName &p_signal, const Callable &p_callable, uint32_t p_flags) {
	ERR_FAIL_COND_V_MSG(p_callable.is_null(), ERR_INVALID_PARAMETER, "Cannot connect to '" + String(p_signal) + "': the provided callable is null.");
	ERR_FAIL_COND_V_MSG(!_has_signal(p_signal), ERR_INVALID_PARAMETER, "In Object of type '" + get_class() + "': Attempt to connect nonexistent signal '" + String(p_signal) + "' to callable '" + _method_text(p_callable.get_object(), p_callable.get_method()) + "'.");
	SignalConnections *entry = _find_signal(p_signal);
	if (!entry) {
		signals.push_back(SignalConnections{ p_signal, {} });
		entry = &signals.back();
	}
	for (const Connection &connection : entry->connections) {
		// The flags are not compared, so the same callable cannot be connected twice even with
		// different ones.
		ERR_FAIL_COND_V_MSG(connection.callable == p_callable, ERR_INVALID_PARAMETER, "Signal '" + String(p_signal) + "' is already connected to given callable '" + _method_text(p_callable.get_object(), p_callable.get_method()) + "' in that object.");
	}
	entry->connections.push_back(Connection{ p_callable, p_flags });
	return OK;
}

void Object::disconnect(const StringName &p_signal, const Callable &p_callable) {
	SignalConnections *entry = _find_signal(p_signal);
	auto matches = [&](const Connection &p_connection) { return p_connection.callable == p_callable; };
	// With no entry, the first test stops the evaluation before entry is dereferenced.
	ERR_FAIL_COND_MSG(!entry || std::none_of(entry->connections.begin(), entry->connections.end(), matches), "Attempt to disconnect a nonexistent connection from '" + get_class() + "'. Signal: '" + String(p_signal) + "', callable: '" + _method_text(p_callable.get_object(), p_callable.get_method()) + "'.");
	entry->connections.erase(std::remove_if(entry->connections.begin(), entry->connections.end(), matches), entry->connections.end());
}

bool Object::is_connected(const StringName &p_signal, const Callable &p_callable) const {
	const SignalConnections *entry = _find_signal(p_signal);
	if (!entry) {
		// An existing signal without connections gives a quiet false; only an unknown one is an
		// error.
		ERR_FAIL_COND_V_MSG(!_has_signal(p_signal), false, "Nonexistent signal: '" + String(p_signal) + "'.");
		return false;
	}
	for (const Connection &connection : entry->connections) {
		// A connection stays in the list after its target is destroyed, until an emission drops
		// it, so the target is checked as well.
		if (connection.callable == p_callable && connection.callable.get_object()) {
			return true;
		}
	}
	return false;
}

bool Object::has_connections(const StringName &p_signal) const {
	const SignalConnections *entry = _find_signal(p_signal);
	return entry && !entry->connections.empty();
}

// Handlers run at once, in connection order, on a copy of the connection
// list: connections made or removed by a handler take effect from the next
// emission. Connections to freed objects are dropped, as the engine drops
// them when their target is freed.
Error Object::emit_signalv(const StringName &p_signal, const Array &p_arguments) {
	ERR_FAIL_COND_V_MSG(!_has_signal(p_signal), ERR_UNAVAILABLE, "Can't emit non-existing signal \"" + String(p_signal) + "\".");
	SignalConnections *entry = _find_signal(p_signal);
	if (!entry) {
		// Nothing has ever been connected here, so there is no error message. Entries stay after a
		// disconnect, so a signal whose list has become empty goes on and returns OK.
		return ERR_UNAVAILABLE;
	}
	entry->connections.erase(std::remove_if(entry->connections.begin(), entry->connections.end(), [](const Connection &p_connection) { return p_connection.callable.get_object() == nullptr; }), entry->connections.end());
	const std::vector<Connection> connections = entry->connections;
	// Kept in a local because a handler may destroy this object, after which its members can no
	// longer be read.
	const uint64_t self_id = instance_id;
	for (const Connection &connection : connections) {
		Object *target = connection.callable.get_object();
		// An earlier handler in this same emission may have destroyed the target.
		if (!target) {
			continue;
		}
		// Disconnected before the call, so a handler that emits the signal again does not run a
		// second time.
		if (connection.flags & CONNECT_ONE_SHOT) {
			disconnect(p_signal, connection.callable);
		}
		if (connection.flags & CONNECT_DEFERRED) {
			// The method is looked up when the queue is flushed, so a missing one is reported
			// then.
			standin::MessageQueue::push_call(connection.callable, p_arguments);
			continue;
		}
		if (!target->has_method(connection.callable.get_method())) {
			ERR_PRINT("Error calling from signal '" + String(p_signal) + "' to callable: '" + _method_text(target, connection.callable.get_method()) + "': Method not found.");
			continue;
		}
		target->callv(connection.callable.get_method(), p_arguments);
		// This object was destroyed by the handler; the remaining connections are skipped and no
		// member is touched on the way out.
		if (!ObjectDB::get_instance(self_id)) {
			break;
		}
	}
	return OK;
}

void RefCounted::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_reference_count"), &RefCounted::get_reference_count);
}

// Lets the first holder take over the reference the object starts with. With refcount and
// refcount_init both at 1, the count goes to 2 and back to 1, and refcount_init to 0. Later calls
// simply add one. False means the object is already on its way out.
bool RefCounted::init_ref() {
	if (reference()) {
		if (refcount_init != 1 ? false : (--refcount_init == 0)) {
			unreference();
		}
		return true;
	}
	return false;
}

bool RefCounted::reference() {
	// A count of zero is final: an object being destroyed cannot be taken up again.
	if (refcount == 0) {
		return false;
	}
	refcount++;
	return true;
}

bool RefCounted::unreference() {
	if (refcount == 0) {
		return false;
	}
	// True tells the caller to delete the object. A further call at zero returns false above, so
	// that answer is given once.
	return --refcount == 0;
}

} // namespace godot
