/*
 * Keeps the registry of classes with their methods, properties, signals and constants, and answers
 * lookups by name. A class is added after its parent, then its methods are bound, and then come
 * the properties that name those methods as accessors. Method, property and signal queries start
 * at the given class and climb by parent name until a name is not registered. All of it works on
 * one process-wide table, from which deinitialize removes the extension classes of a level.
 */
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <algorithm>
#include <unordered_map>

namespace godot {

ModuleInitializationLevel ClassDB::current_level = MODULE_INITIALIZATION_LEVEL_CORE;

namespace {

// The order vector owns the classes and keeps registration order; by_name points into it for fast
// lookup. Since each ClassInfo is allocated separately, its address survives growth of the vector.
// An entry has to be added to and removed from both members together.
struct ClassTable {
	std::vector<std::unique_ptr<ClassDB::ClassInfo>> order;
	// Keyed by the identity pointer of the StringName, not its text, which relies on equal names
	// sharing one pointer.
	std::unordered_map<const std::string *, ClassDB::ClassInfo *> by_name;
};

ClassTable &_table() {
	// Created on first use and deliberately not destroyed, so the table is available to static
	// initializers and to code that still runs during process exit.
	static auto *table = new ClassTable();
	return *table;
}

} // namespace

const MethodBind *ClassDB::ClassInfo::find_method(const StringName &p_name) const {
	for (const std::unique_ptr<MethodBind> &method : methods) {
		if (method->name == p_name) {
			return method.get();
		}
	}
	return nullptr;
}

// Searches this class alone. Group, subgroup and category markers live in the same list as real
// properties, so they are skipped by their usage flags; a group may therefore share its name with
// a property.
const ClassDB::PropertyRecord *ClassDB::ClassInfo::find_property(const StringName &p_name) const {
	for (const PropertyRecord &record : properties) {
		if (record.info.name == p_name && !(record.info.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_SUBGROUP | PROPERTY_USAGE_CATEGORY))) {
			return &record;
		}
	}
	return nullptr;
}

ClassDB::ClassInfo *ClassDB::_get_class(const StringName &p_class) {
	auto found = _table().by_name.find(p_class._id());
	return found == _table().by_name.end() ? nullptr : found->second;
}

const ClassDB::ClassInfo *ClassDB::get_class_info(const StringName &p_class) {
	return _get_class(p_class);
}

// Returns the registered class, or null on failure. Registering an existing name again is an error
// for an extension class, while for other classes it just returns the existing entry, whose parent
// is left as it was.
ClassDB::ClassInfo *ClassDB::_add_class(const StringName &p_name, const StringName &p_parent, bool p_extension) {
	if (ClassInfo *existing = _get_class(p_name)) {
		ERR_FAIL_COND_V_MSG(p_extension, nullptr, "Class '" + String(p_name) + "' already registered.");
		return existing;
	}
	// A parent has to be registered before its children, or the climb through parent names would
	// stop early. An empty parent name marks a root class.
	ERR_FAIL_COND_V_MSG(!p_parent.is_empty() && !_get_class(p_parent), nullptr, "Cannot register class '" + String(p_name) + "': its parent class '" + String(p_parent) + "' is not registered.");
	auto info = std::make_unique<ClassInfo>();
	info->name = p_name;
	info->parent_name = p_parent;
	info->is_extension = p_extension;
	// Taken before the move below, which leaves info empty.
	ClassInfo *raw = info.get();
	_table().by_name[p_name._id()] = raw;
	_table().order.push_back(std::move(info));
	return raw;
}

// Takes ownership of p_bind and files it under its class, returning a pointer that stays owned by
// the registry. On failure it returns null and the bind has been deleted, so the caller must not
// touch p_bind again.
MethodBind *ClassDB::_bind(MethodBind *p_bind, const MethodDefinition &p_definition, std::vector<Variant> p_defaults, const StringName &p_static_class) {
	// Wrapped before any check, because the error macros return early and would otherwise leak the
	// bind.
	std::unique_ptr<MethodBind> bind(p_bind);
	bind->name = p_definition.name;
	// A static method has no instance type to take its class from, so the class is passed in
	// explicitly.
	if (!p_static_class.is_empty()) {
		bind->instance_class = p_static_class;
	}
	ClassInfo *info = _get_class(bind->instance_class);
	ERR_FAIL_NULL_V_MSG(info, nullptr, "Class '" + String(bind->instance_class) + "' doesn't exist; cannot bind method '" + String(bind->name) + "'.");
	// Duplicates are looked for in this class alone, so a subclass may bind a name its parent
	// already uses; find_method then finds the subclass's version first.
	ERR_FAIL_COND_V_MSG(info->find_method(bind->name) != nullptr, nullptr, "Binding duplicate method: " + String(bind->instance_class) + "::" + String(bind->name) + ".");
	// Fewer names than arguments are accepted, but not more: a method with two arguments may be
	// given zero, one or two names.
	ERR_FAIL_COND_V_MSG(int(p_definition.args.size()) > bind->argument_count, nullptr, "Method '" + String(bind->instance_class) + "::" + String(bind->name) + "' has more argument names than arguments.");
	ERR_FAIL_COND_V_MSG(int(p_defaults.size()) > bind->argument_count, nullptr, "Method '" + String(bind->instance_class) + "::" + String(bind->name) + "' has more default arguments than arguments.");
	bind->argument_names = p_definition.args;
	bind->default_arguments = std::move(p_defaults);
	MethodBind *raw = bind.get();
	info->methods.push_back(std::move(bind));
	return raw;
}

void ClassDB::add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix) {
	ClassInfo *info = _get_class(p_class);
	ERR_FAIL_NULL(info);
	// The prefix travels in the hint string. The marker takes its place in the property list in
	// call order, so it must be added before the properties it is meant to head.
	info->properties.push_back(PropertyRecord{ PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_GROUP), StringName(), StringName(), nullptr, nullptr });
}

void ClassDB::add_property_subgroup(const StringName &p_class, const String &p_name, const String &p_prefix) {
	ClassInfo *info = _get_class(p_class);
	ERR_FAIL_NULL(info);
	info->properties.push_back(PropertyRecord{ PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_SUBGROUP), StringName(), StringName(), nullptr, nullptr });
}

// Adds a property whose accessors are already bound. They may be inherited, as find_method climbs
// to the parents, but the check for a duplicate name covers this class alone. An empty setter or
// getter name is allowed and leaves that bind null. The last parameter is ignored.
void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter, const StringName &p_getter, int) {
	ClassInfo *info = _get_class(p_class);
	ERR_FAIL_NULL(info);
	ERR_FAIL_COND_MSG(info->find_property(p_info.name) != nullptr, "Property '" + String(p_info.name) + "' already exists in class '" + String(p_class) + "'.");
	ERR_FAIL_COND_MSG(!p_setter.is_empty() && !find_method(p_class, p_setter), "Setter method '" + String(p_setter) + "' not found for property '" + String(p_info.name) + "' in class '" + String(p_class) + "'.");
	ERR_FAIL_COND_MSG(!p_getter.is_empty() && !find_method(p_class, p_getter), "Getter method '" + String(p_getter) + "' not found for property '" + String(p_info.name) + "' in class '" + String(p_class) + "'.");
	// The binds are resolved once and kept as plain pointers. They stay valid as long as the class
	// that owns the method is registered, which may be a parent of p_class.
	const MethodBind *setter_bind = p_setter.is_empty() ? nullptr : find_method(p_class, p_setter);
	const MethodBind *getter_bind = p_getter.is_empty() ? nullptr : find_method(p_class, p_getter);
	info->properties.push_back(PropertyRecord{ p_info, p_setter, p_getter, setter_bind, getter_bind });
}

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
	ClassInfo *info = _get_class(p_class);
	ERR_FAIL_NULL(info);
	info->signals.push_back(p_signal);
}

// Constants are stored as a flat list of names and values; the enum name and the final flag are
// not recorded.
void ClassDB::bind_integer_constant(const StringName &p_class, const StringName &, const StringName &p_name, int64_t p_value, bool) {
	ClassInfo *info = _get_class(p_class);
	ERR_FAIL_NULL(info);
	info->constants.emplace_back(p_name, p_value);
}

void ClassDB::initialize(ModuleInitializationLevel p_level) {
	current_level = p_level;
}

// Unregisters the extension classes of one level, last registered first, as
// the engine does when an extension is unloaded.
void ClassDB::deinitialize(ModuleInitializationLevel p_level) {
	ClassTable &table = _table();
	for (auto it = table.order.rbegin(); it != table.order.rend();) {
		ClassInfo *info = it->get();
		if (info->is_extension && info->level == p_level) {
			// The name has to go first: erasing from order destroys the ClassInfo that info points
			// to.
			table.by_name.erase(info->name._id());
			// A reverse iterator's base is one past its element, hence the step before the erase.
			// With A, B, C and the iterator at B, next(it).base() is B; the erase returns C, and
			// the reverse iterator built from that stands at A, the next one to visit.
			it = decltype(it)(table.order.erase(std::next(it).base()));
		} else {
			++it;
		}
	}
}

bool ClassDB::class_exists(const StringName &p_class) {
	return _get_class(p_class) != nullptr;
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
	const ClassInfo *info = _get_class(p_class);
	return info ? info->parent_name : StringName();
}

// The climb starts at p_class itself, so a registered class counts as its own parent. An
// unregistered p_class gives false without an error.
bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	for (const ClassInfo *info = _get_class(p_class); info; info = _get_class(info->parent_name)) {
		if (info->name == p_inherits) {
			return true;
		}
	}
	return false;
}

bool ClassDB::can_instantiate(const StringName &p_class) {
	const ClassInfo *info = _get_class(p_class);
	return info && info->creator && !info->is_abstract && !info->is_virtual;
}

// Tells an unknown class and one that cannot be created apart by their error reports; both return
// null.
Object *ClassDB::instantiate(const StringName &p_class) {
	const ClassInfo *info = _get_class(p_class);
	ERR_FAIL_NULL_V_MSG(info, nullptr, "Cannot get class '" + String(p_class) + "'.");
	ERR_FAIL_COND_V_MSG(!can_instantiate(p_class), nullptr, "Class '" + String(p_class) + "' or its base class cannot be instantiated.");
	return info->creator();
}

std::vector<StringName> ClassDB::get_class_list() {
	std::vector<StringName> names;
	for (const std::unique_ptr<ClassInfo> &info : _table().order) {
		names.push_back(info->name);
	}
	return names;
}

std::vector<StringName> ClassDB::get_extension_class_list() {
	std::vector<StringName> names;
	for (const std::unique_ptr<ClassInfo> &info : _table().order) {
		if (info->is_extension) {
			names.push_back(info->name);
		}
	}
	return names;
}

// The nearest class wins, so a method bound in a subclass hides one of the same name further up.
const MethodBind *ClassDB::find_method(const StringName &p_class, const StringName &p_method) {
	for (const ClassInfo *info = _get_class(p_class); info; info = _get_class(info->parent_name)) {
		if (const MethodBind *method = info->find_method(p_method)) {
			return method;
		}
	}
	return nullptr;
}

const ClassDB::PropertyRecord *ClassDB::find_property(const StringName &p_class, const StringName &p_property) {
	for (const ClassInfo *info = _get_class(p_class); info; info = _get_class(info->parent_name)) {
		if (const PropertyRecord *record = info->find_property(p_property)) {
			return record;
		}
	}
	return nullptr;
}

bool ClassDB::has_signal(const StringName &p_class, const StringName &p_signal) {
	for (const ClassInfo *info = _get_class(p_class); info; info = _get_class(info->parent_name)) {
		for (const MethodInfo &signal : info->signals) {
			if (signal.name == p_signal) {
				return true;
			}
		}
	}
	return false;
}

// Lists the class's own records first and then those of each ancestor, markers included, in
// registration order within a class. With p_no_inheritance the climb ends after the first class.
void ClassDB::get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance) {
	for (const ClassInfo *info = _get_class(p_class); info; info = _get_class(info->parent_name)) {
		for (const PropertyRecord &record : info->properties) {
			p_list->push_back(record.info);
		}
		if (p_no_inheritance) {
			break;
		}
	}
}

bool ClassDB::_is_class_initialized(const StringName &p_class) {
	const ClassInfo *info = _get_class(p_class);
	return info && info->initialized;
}

void ClassDB::_mark_class_initialized(const StringName &p_class) {
	if (ClassInfo *info = _get_class(p_class)) {
		info->initialized = true;
	}
}

void ClassDB::_check_extension_class(const StringName &p_class) {
	// The macro returns from this function alone. It reports the problem but does not stop the
	// caller's construction.
	ERR_FAIL_COND_MSG(!class_exists(p_class), "Cannot construct unknown extension class '" + String(p_class) + "': it is not registered.");
}

void ClassDB::_append_class_properties(const StringName &p_class, List<PropertyInfo> *p_list) {
	// The category marker precedes the class's own properties, which are added without inherited
	// ones so that each class can be listed under its own heading.
	p_list->push_back(PropertyInfo(Variant::NIL, p_class, PROPERTY_HINT_NONE, String(p_class), PROPERTY_USAGE_CATEGORY));
	get_property_list(p_class, p_list, true);
}

void ClassDB::_add_virtual_override(const StringName &p_class, const StringName &p_virtual) {
	ClassInfo *info = _get_class(p_class);
	ERR_FAIL_NULL(info);
	info->virtual_overrides.push_back(p_virtual);
}

} // namespace godot
