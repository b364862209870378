#pragma once

#include <godot_cpp/classes/main_loop.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <vector>

namespace standin {
class Scene;
}

namespace godot {

class Window;

// The engine's main loop for scenes. Its root window is inside the tree from
// the start. At the end of a frame the deferred calls and notifications are
// delivered, then the objects queued for deletion are deleted, in that order,
// as in the engine's frame.
class SceneTree : public MainLoop {
	GDEXTENSION_CLASS(SceneTree, MainLoop)

	friend class Node;
	friend class standin::Scene;

	static SceneTree *singleton;

	Window *root = nullptr;
	int64_t frame = 0;
	std::vector<uint64_t> delete_queue;

	bool _is_queued_for_deletion(const Object *p_object) const;
	void _flush_delete_queue();
	void _end_frame();
	static void _collect_group(Node *p_node, const StringName &p_group, TypedArray<Node> &r_nodes);
	static int32_t _count_nodes(const Node *p_node);

protected:
	static void _bind_methods();

public:
	Window *get_root() const { return root; }
	int64_t get_frame() const { return frame; }
	int32_t get_node_count() const;
	void queue_delete(Object *p_object);
	bool has_group(const StringName &p_name) const;
	TypedArray<Node> get_nodes_in_group(const StringName &p_group);

	SceneTree();
	~SceneTree() override;
};

} // namespace godot
