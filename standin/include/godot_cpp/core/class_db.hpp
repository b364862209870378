/*
 * Declares a static registry that records classes, methods, properties, signals and constants,
 * with templates that fill it from C++ types. A GDREGISTER macro leads to register_class, which
 * initializes the parent, adds a record, sets its flags and creator, and only then initializes the
 * class itself. Binding calls wrap a function pointer in a MethodBind and pass it on with its
 * names and default values. Two conversion templates at the end move values between Variant and
 * C++ types. Because the state is static, current_level must hold the intended level before a
 * class registers.
 */
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <memory>
#include <vector>

namespace godot {

// The levels ascend from 0 to 3, which leaves MODULE_INITIALIZATION_LEVEL_MAX at 4, the number of
// real levels and not a level itself.
enum ModuleInitializationLevel {
	MODULE_INITIALIZATION_LEVEL_CORE = 0,
	MODULE_INITIALIZATION_LEVEL_SERVERS = 1,
	MODULE_INITIALIZATION_LEVEL_SCENE = 2,
	MODULE_INITIALIZATION_LEVEL_EDITOR = 3,
	MODULE_INITIALIZATION_LEVEL_MAX
};

struct MethodDefinition {
	StringName name;
	std::vector<StringName> args;
	MethodDefinition() = default;
	// Implicit on purpose of use: bind_method can take a bare string literal in place of D_METHOD,
	// and the definition then has a name but no argument names.
	MethodDefinition(const char *p_name)
		: name(p_name) {}
	MethodDefinition(const StringName &p_name)
		: name(p_name) {}
};

template <class... Args>
MethodDefinition D_METHOD(const StringName &p_name, const Args &...p_args) {
	// The comma fold below runs left to right, so argument names keep their order:
	// D_METHOD("move", "x", "y") gives args = [x, y]. With no extra arguments the fold is empty
	// and args stays empty.
	MethodDefinition definition(p_name);
	(definition.args.push_back(StringName(p_args)), ...);
	return definition;
}

#define DEFVAL(m_defval) ::godot::Variant(m_defval)

// The engine's class table, as extension classes fill it through their
// _bind_methods. Besides godot-cpp's registration calls it answers the
// engine's queries (class_exists, instantiate, ...) and keeps everything it
// was told in ClassInfo records that tests can read.
class ClassDB {
public:
	struct PropertyRecord {
		PropertyInfo info; // usage PROPERTY_USAGE_GROUP / SUBGROUP for groups
		StringName setter;
		StringName getter;
		// Found from the registering class when the property is added, as the
		// engine does: a derived class that binds a method of the same name
		// does not change what the property calls.
		const MethodBind *setter_bind = nullptr;
		const MethodBind *getter_bind = nullptr;
	};

	struct ClassInfo {
		StringName name;
		StringName parent_name;
		bool is_extension = false;
		bool is_abstract = false;
		bool is_virtual = false;
		ModuleInitializationLevel level = MODULE_INITIALIZATION_LEVEL_CORE;
		// Held through unique_ptr so that a MethodBind keeps its heap address when this vector
		// grows; raw pointers such as PropertyRecord::setter_bind would otherwise dangle after a
		// later binding.
		std::vector<std::unique_ptr<MethodBind>> methods; // in binding order
		std::vector<PropertyRecord> properties;			  // in binding order, groups included
		std::vector<MethodInfo> signals;
		std::vector<StringName> virtual_overrides; // engine virtuals the class overrides
		std::vector<std::pair<StringName, int64_t>> constants;
		// Stays null for a class that is registered as abstract or has no usable default
		// constructor, so test it before calling.
		Object *(*creator)() = nullptr;
		bool initialized = false;

		const MethodBind *find_method(const StringName &p_name) const;
		const PropertyRecord *find_property(const StringName &p_name) const;
	};

	// Read by register_class at the moment of registration and copied into the record; changing it
	// later does not alter classes already registered.
	static ModuleInitializationLevel current_level;

	template <class T, bool is_abstract = false>
	static void register_class(bool p_virtual = false);
	template <class T>
	static void register_abstract_class() { register_class<T, true>(); }
	// Forwards to register_class with the default flags, so the record carries nothing that tells
	// a runtime class from an ordinary one.
	template <class T>
	static void register_runtime_class() { register_class<T>(); }

	template <class M, class... VarArgs>
	static MethodBind *bind_method(MethodDefinition p_definition, M p_method, VarArgs... p_defaults) {
		// The pack expansion turns the C++ defaults into a vector of Variant in the order they
		// were written, and into an empty vector when there are none.
		return _bind(create_method_bind(p_method), p_definition, { Variant(p_defaults)... }, StringName());
	}
	template <class M, class... VarArgs>
	static MethodBind *bind_static_method(const StringName &p_class, MethodDefinition p_definition, M p_function, VarArgs... p_defaults) {
		// Same path as bind_method, but a static function has no member pointer type that names
		// its class, so the caller has to supply p_class.
		return _bind(create_static_method_bind(p_function), p_definition, { Variant(p_defaults)... }, p_class);
	}
	static void add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix);
	static void add_property_subgroup(const StringName &p_class, const String &p_name, const String &p_prefix);
	static void add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter, const StringName &p_getter, int p_index = -1);
	static void add_signal(const StringName &p_class, const MethodInfo &p_signal);
	static void bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name, int64_t p_value, bool p_is_bitfield = false);

	static void initialize(ModuleInitializationLevel p_level);
	static void deinitialize(ModuleInitializationLevel p_level);

	// The engine's side of the class table.
	static bool class_exists(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);
	static bool can_instantiate(const StringName &p_class);
	static Object *instantiate(const StringName &p_class);
	static const ClassInfo *get_class_info(const StringName &p_class);
	static std::vector<StringName> get_class_list();
	static std::vector<StringName> get_extension_class_list();
	static const MethodBind *find_method(const StringName &p_class, const StringName &p_method);
	static const PropertyRecord *find_property(const StringName &p_class, const StringName &p_property);
	static bool has_signal(const StringName &p_class, const StringName &p_signal);
	static void get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance = false);

	// Used by the class macros.
	static bool _is_class_initialized(const StringName &p_class);
	static void _mark_class_initialized(const StringName &p_class);
	static void _check_extension_class(const StringName &p_class);
	static void _append_class_properties(const StringName &p_class, List<PropertyInfo> *p_list);
	static void _add_virtual_override(const StringName &p_class, const StringName &p_virtual);
	template <class T>
	static void _register_engine_class() {
		ClassInfo *info = _add_class(T::get_class_static(), T::get_parent_class_static(), false);
		// Evaluated at compile time, so memnew(T) is not even instantiated for a type that cannot
		// be built without arguments. The lambda captures nothing and therefore converts to the
		// plain function pointer in creator.
		if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
			info->creator = []() -> Object * { return memnew(T); };
		}
	}

private:
	static ClassInfo *_add_class(const StringName &p_name, const StringName &p_parent, bool p_extension);
	static ClassInfo *_get_class(const StringName &p_class);
	static MethodBind *_bind(MethodBind *p_bind, const MethodDefinition &p_definition, std::vector<Variant> p_defaults, const StringName &p_static_class);
};

template <class T, bool is_abstract>
void ClassDB::register_class(bool p_virtual) {
	// Stops the build, rather than failing at run time, when an engine class is passed in.
	static_assert(T::_standin_is_extension, "register_class is for extension classes (declared with GDCLASS).");
	// The parent goes first so that its own setup has been requested before the child's record is
	// added and the child's bindings run.
	T::parent_type::initialize_class();
	ClassInfo *info = _add_class(T::get_class_static(), T::get_parent_class_static(), true);
	// Without a record there is nothing to fill in, and leaving here also skips
	// T::initialize_class.
	if (!info) {
		return;
	}
	// Inside this function is_abstract is the template parameter; the flags, level and creator are
	// all set before T::initialize_class, so code run from there sees a complete record.
	info->is_abstract = is_abstract;
	info->is_virtual = p_virtual;
	info->level = current_level;
	// A class registered as virtual still receives a creator if it is default constructible;
	// p_virtual only sets the flag above.
	if constexpr (!is_abstract && std::is_default_constructible_v<T>) {
		info->creator = []() -> Object * { return memnew(T); };
	}
	T::initialize_class();
}

// Needed next to std::is_enum_v because BitField<T> is a class type, for which that trait is
// false. The partial specialization below answers true for BitField<T>, and other types fall back
// to this one.
template <class T>
struct _StandinIsBitField : std::false_type {};
template <class T>
struct _StandinIsBitField<BitField<T>> : std::true_type {};

// Picks the conversion by the decayed type, so a parameter declared as const String & is read as a
// String value and not as a reference into the Variant.
template <class T>
std::decay_t<T> _standin_from_variant(const Variant &p_value) {
	using D = std::decay_t<T>;
	if constexpr (std::is_same_v<D, Variant>) {
		return p_value;
	} else if constexpr (std::is_pointer_v<D>) {
		// cast_to gives null when the stored object is not of the requested class, so the receiver
		// of a pointer argument has to expect null.
		return Object::cast_to<std::remove_pointer_t<D>>(p_value.operator Object *());
	} else if constexpr (std::is_enum_v<D> || _StandinIsBitField<D>::value) {
		// Enums and bit fields travel as int64_t; no check is made that the number matches a
		// declared enumerator.
		return D(int64_t(p_value));
	} else {
		// Copy-initialization goes through an implicit conversion from Variant, so a type without
		// one fails to compile here.
		D value = p_value;
		return value;
	}
}

template <class T>
Variant _standin_to_variant(const T &p_value) {
	if constexpr (std::is_pointer_v<T>) {
		// The upcast to Object compiles only for pointers to classes derived from it, which keeps
		// unrelated pointers out of a Variant.
		return Variant(static_cast<const Object *>(p_value));
	} else if constexpr (std::is_enum_v<T> || _StandinIsBitField<T>::value) {
		return Variant(int64_t(p_value));
	} else {
		return Variant(p_value);
	}
}

} // namespace godot

// The four registration macros bring their own semicolon, so one written after them adds an empty
// statement.
#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>();
#define GDREGISTER_VIRTUAL_CLASS(m_class) ::godot::ClassDB::register_class<m_class>(true);
#define GDREGISTER_ABSTRACT_CLASS(m_class) ::godot::ClassDB::register_abstract_class<m_class>();
#define GDREGISTER_RUNTIME_CLASS(m_class) ::godot::ClassDB::register_runtime_class<m_class>();

// get_class_static() is unqualified, so this and the macros below must be used inside a member
// function of the class being bound, which then supplies the class name.
#define ADD_PROPERTY(m_property, m_setter, m_getter) ::godot::ClassDB::add_property(get_class_static(), m_property, m_setter, m_getter)
#define ADD_PROPERTYI(m_property, m_setter, m_getter, m_index) ::godot::ClassDB::add_property(get_class_static(), m_property, m_setter, m_getter, m_index)
#define ADD_GROUP(m_name, m_prefix) ::godot::ClassDB::add_property_group(get_class_static(), m_name, m_prefix)
#define ADD_SUBGROUP(m_name, m_prefix) ::godot::ClassDB::add_property_subgroup(get_class_static(), m_name, m_prefix)
#define ADD_SIGNAL(m_signal) ::godot::ClassDB::add_signal(get_class_static(), m_signal)
// The name is the argument's spelling and the value is its evaluation, so BIND_CONSTANT(FLAG_A)
// records the value of FLAG_A under "FLAG_A".
#define BIND_CONSTANT(m_constant) ::godot::ClassDB::bind_integer_constant(get_class_static(), "", #m_constant, m_constant);
// Expands to the same call as BIND_CONSTANT; the enum type of the constant is not passed along.
#define BIND_ENUM_CONSTANT(m_constant) ::godot::ClassDB::bind_integer_constant(get_class_static(), "", #m_constant, m_constant);
// Expands to nothing, as does the bit field form: the templates above recognize these types by
// trait and need no declaration for each enum.
#define VARIANT_ENUM_CAST(m_enum)
#define VARIANT_BITFIELD_CAST(m_enum)
