/*
 * Runs the scene tree's lifetime, its frame end and its group queries. Deletions are queued by
 * object id and carried out when a frame ends or the tree is destroyed. Group and count queries
 * keep no index; they walk all nodes from the root each time.
 */
#include <godot_cpp/classes/scene_tree.hpp>

#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <standin/message_queue.hpp>

#include <algorithm>

namespace godot {

SceneTree *SceneTree::singleton = nullptr;

void SceneTree::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_root"), &SceneTree::get_root);
	ClassDB::bind_method(D_METHOD("get_frame"), &SceneTree::get_frame);
	ClassDB::bind_method(D_METHOD("get_node_count"), &SceneTree::get_node_count);
	ClassDB::bind_method(D_METHOD("queue_delete", "obj"), &SceneTree::queue_delete);
	ClassDB::bind_method(D_METHOD("has_group", "name"), &SceneTree::has_group);
	ClassDB::bind_method(D_METHOD("get_nodes_in_group", "group"), &SceneTree::get_nodes_in_group);
}

SceneTree::SceneTree() {
	// The first tree becomes the singleton; a second one made while it lives does not replace it.
	if (!singleton) {
		singleton = this;
	}
	root = memnew(Window);
	root->set_name("root");
	root->_set_tree(this);
}

SceneTree::~SceneTree() {
	_flush_delete_queue();
	root->_set_tree(nullptr);
	root->_propagate_after_exit_tree();
	memdelete(root);
	root = nullptr;
	// Leaving the tree and deleting the root may queue more objects, so the queue is emptied a
	// second time.
	_flush_delete_queue();
	if (singleton == this) {
		singleton = nullptr;
	}
}

void SceneTree::queue_delete(Object *p_object) {
	ERR_FAIL_NULL(p_object);
	delete_queue.push_back(p_object->get_instance_id());
}

bool SceneTree::_is_queued_for_deletion(const Object *p_object) const {
	return std::find(delete_queue.begin(), delete_queue.end(), p_object->get_instance_id()) != delete_queue.end();
}

void SceneTree::_flush_delete_queue() {
	while (!delete_queue.empty()) {
		const uint64_t id = delete_queue.front();
		// The id is removed before the object is deleted, since a destructor may add to the queue;
		// the loop then handles those entries too.
		delete_queue.erase(delete_queue.begin());
		memdelete(ObjectDB::get_instance(id));
	}
}

void SceneTree::_end_frame() {
	// Messages run first, so an object they queue for deletion is freed in this same frame.
	standin::MessageQueue::flush();
	_flush_delete_queue();
	frame++;
}

void SceneTree::_collect_group(Node *p_node, const StringName &p_group, TypedArray<Node> &r_nodes) {
	if (p_node->is_in_group(p_group)) {
		r_nodes.push_back(p_node);
	}
	// Passing true includes internal children. A parent is added before its children, so results
	// come in tree order.
	for (int32_t i = 0; i < p_node->get_child_count(true); i++) {
		_collect_group(p_node->get_child(i, true), p_group, r_nodes);
	}
}

int32_t SceneTree::_count_nodes(const Node *p_node) {
	// Counts the node itself, so a root with two childless children gives 3.
	int32_t count = 1;
	for (int32_t i = 0; i < p_node->get_child_count(true); i++) {
		count += _count_nodes(p_node->get_child(i, true));
	}
	return count;
}

int32_t SceneTree::get_node_count() const {
	return _count_nodes(root);
}

bool SceneTree::has_group(const StringName &p_name) const {
	TypedArray<Node> nodes;
	_collect_group(root, p_name, nodes);
	return !nodes.is_empty();
}

TypedArray<Node> SceneTree::get_nodes_in_group(const StringName &p_group) {
	TypedArray<Node> nodes;
	_collect_group(root, p_group, nodes);
	return nodes;
}

} // namespace godot
