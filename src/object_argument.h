#ifndef OBJECT_ARGUMENT_H
#define OBJECT_ARGUMENT_H

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Methods that take an object from scripts take it as a Variant: the binding
// layer's conversion to an object pointer reads a freed object's memory,
// while a Variant can be checked first. Returns the object the argument
// holds, or null, after a report naming p_method when it is a freed instance
// or no object at all; a null argument returns null quietly.
Object *object_argument(const Variant &p_argument, const char *p_method);

} // namespace godot

#endif // OBJECT_ARGUMENT_H
