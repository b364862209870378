#pragma once

#include <godot_cpp/variant/variant.hpp>

namespace standin {

// The engine's queue of deferred calls, flushed once per frame.
class MessageQueue {
public:
	static void push_call(const godot::Callable &p_callable, const godot::Array &p_arguments);
	// Runs every queued call, including calls queued while flushing.
	static void flush();
	static int pending();
};

} // namespace standin
