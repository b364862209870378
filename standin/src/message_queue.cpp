/*
 * Holds calls in one process-wide queue, first in, first out, until flush runs them. A call pushed
 * while flush is running is run by that same flush.
 */
#include <godot_cpp/classes/object.hpp>
#include <standin/message_queue.hpp>

#include <deque>

namespace standin {

namespace {
struct PendingCall {
	godot::Callable callable;
	godot::Array arguments;
};

std::deque<PendingCall> &_queue() {
	static auto *queue = new std::deque<PendingCall>();
	return *queue;
}
} // namespace

void MessageQueue::push_call(const godot::Callable &p_callable, const godot::Array &p_arguments) {
	_queue().push_back(PendingCall{ p_callable, p_arguments.duplicate() });
}

void MessageQueue::flush() {
	while (!_queue().empty()) {
		// Taken out before it runs, because the call itself may push more entries.
		PendingCall call = _queue().front();
		_queue().pop_front();
		if (call.callable.get_object()) {
			call.callable.callv(call.arguments);
		}
	}
}

int MessageQueue::pending() {
	return int(_queue().size());
}

} // namespace standin
