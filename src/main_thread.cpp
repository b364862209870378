/*
 * Compares the calling thread's ID with the main thread's, and words the errors that the guard
 * macros report.
 */
#include "main_thread.h"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/variant/node_path.hpp>

namespace godot {

bool is_main_thread() {
	const OS *os = OS::get_singleton();
	return os->get_thread_caller_id() == os->get_main_thread_id();
}

// get_path() needs a node inside the tree, which the node guards check before they build this
// text.
String node_main_thread_message(const Node *p_node) {
	return vformat("This function in this node (%s) can only be accessed from the main thread. Use call_deferred() instead.", String(p_node->get_path()));
}

String main_thread_message(const char *p_method) {
	return vformat("%s can only be called from the main thread. Use call_deferred() instead.", p_method);
}

} // namespace godot
