#ifndef MAIN_THREAD_H
#define MAIN_THREAD_H

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Node;

// The rule for calls from other threads, as the engine's nodes have it:
// what reaches a node in the scene tree or waits for the rendering server
// runs on the main thread only, and is refused elsewhere with an error. A
// synchronous rendering-server call from a worker thread would wait for the
// main thread, which may itself be waiting for that worker.
bool is_main_thread();

// The engine's own wording for a node inside the tree.
String node_main_thread_message(const Node *p_node);
String main_thread_message(const char *p_method);

} // namespace godot

#define SUBDIV_NODE_MAIN_THREAD_GUARD \
	ERR_FAIL_COND_MSG(is_inside_tree() && !::godot::is_main_thread(), ::godot::node_main_thread_message(this))
#define SUBDIV_NODE_MAIN_THREAD_GUARD_V(m_retval) \
	ERR_FAIL_COND_V_MSG(is_inside_tree() && !::godot::is_main_thread(), m_retval, ::godot::node_main_thread_message(this))
#define SUBDIV_MAIN_THREAD_GUARD(m_method) \
	ERR_FAIL_COND_MSG(!::godot::is_main_thread(), ::godot::main_thread_message(m_method))
#define SUBDIV_MAIN_THREAD_GUARD_V(m_method, m_retval) \
	ERR_FAIL_COND_V_MSG(!::godot::is_main_thread(), m_retval, ::godot::main_thread_message(m_method))

#endif // MAIN_THREAD_H
