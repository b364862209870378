/*
 * Wraps C++ functions of differing signatures behind one virtual call that takes an array of
 * Variants. The create functions deduce the signature from a function pointer and build a matching
 * subclass, whose constructor records argument count, constness and return kind. A call then
 * converts each Variant to its parameter type, runs the function and converts the result back.
 */
#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <type_traits>
#include <utility>
#include <vector>

namespace godot {

class Object;
template <class T>
class Ref;

template <class T>
struct _StandinIsRef : std::false_type {};
template <class T>
struct _StandinIsRef<Ref<T>> : std::true_type {};

template <class T>
std::decay_t<T> _standin_from_variant(const Variant &p_value);
template <class T>
Variant _standin_to_variant(const T &p_value);

// A script-visible method as the engine's method table holds it.
class MethodBind {
public:
	StringName name;
	StringName instance_class;
	std::vector<StringName> argument_names;
	// The call path here does not read these, so the caller must place any defaults in p_args
	// before calling.
	std::vector<Variant> default_arguments;
	int argument_count = 0;
	bool is_static = false;
	bool is_const = false;
	bool has_return = false;

	virtual ~MethodBind() = default;
	// p_args holds exactly argument_count values.
	virtual Variant call(Object *p_object, const Variant *p_args) const = 0;
};

template <class T, class R, bool C, class... P>
class MethodBindMember : public MethodBind {
	using Method = std::conditional_t<C, R (T::*)(P...) const, R (T::*)(P...)>;
	Method method;

	// The index pack walks in step with P: for parameters (int, String) it is 0, 1, giving
	// p_args[0] as int and p_args[1] as String.
	template <size_t... I>
	Variant _call(T *p_instance, const Variant *p_args, std::index_sequence<I...>) const {
		// A void result cannot be passed to a conversion, so it becomes an empty Variant.
		if constexpr (std::is_void_v<R>) {
			(p_instance->*method)(_standin_from_variant<P>(p_args[I])...);
			return Variant();
		} else {
			return _standin_to_variant<std::decay_t<R>>((p_instance->*method)(_standin_from_variant<P>(p_args[I])...));
		}
	}

public:
	explicit MethodBindMember(Method p_method)
		: method(p_method) {
		argument_count = int(sizeof...(P));
		is_const = C;
		has_return = !std::is_void_v<R>;
	}
	Variant call(Object *p_object, const Variant *p_args) const override {
		// The cast is unchecked: p_object must really point to a T.
		return _call(static_cast<T *>(p_object), p_args, std::index_sequence_for<P...>{});
	}
};

template <class R, class... P>
class MethodBindStatic : public MethodBind {
	using Function = R (*)(P...);
	Function function;

	template <size_t... I>
	Variant _call(const Variant *p_args, std::index_sequence<I...>) const {
		if constexpr (std::is_void_v<R>) {
			function(_standin_from_variant<P>(p_args[I])...);
			return Variant();
		} else {
			return _standin_to_variant<std::decay_t<R>>(function(_standin_from_variant<P>(p_args[I])...));
		}
	}

public:
	explicit MethodBindStatic(R (*p_function)(P...))
		: function(p_function) {
		argument_count = int(sizeof...(P));
		is_static = true;
		has_return = !std::is_void_v<R>;
	}
	Variant call(Object *, const Variant *p_args) const override {
		return _call(p_args, std::index_sequence_for<P...>{});
	}
};

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	MethodBind *bind = new MethodBindMember<T, R, false, P...>(p_method);
	// T comes from the pointer's type, so &Derived::f yields the name of Base when f is declared
	// in Base.
	bind->instance_class = T::get_class_static();
	return bind;
}

template <class T, class R, class... P>
MethodBind *create_method_bind(R (T::*p_method)(P...) const) {
	MethodBind *bind = new MethodBindMember<T, R, true, P...>(p_method);
	bind->instance_class = T::get_class_static();
	return bind;
}

// instance_class stays empty, and the caller owns the returned object.
template <class R, class... P>
MethodBind *create_static_method_bind(R (*p_function)(P...)) {
	return new MethodBindStatic<R, P...>(p_function);
}

} // namespace godot
