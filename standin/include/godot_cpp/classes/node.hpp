/*
 * Holds the structure of a scene: each node's parent and ordered children, its owner, its groups
 * and its state within a SceneTree. Links between nodes are raw pointers, so both ends of a link
 * must be updated together when a node moves or is deleted. Public methods change the structure,
 * while the private propagate functions and SceneTree, a friend, deal with entering, readiness and
 * leaving.
 */
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <vector>

namespace godot {

// Pointers to these two are all this header needs. Calling a method on the result of get_tree() or
// get_viewport() takes the full class definition.
class SceneTree;
class Viewport;

// A scene node as the engine has it: a named child of at most one parent,
// told by notifications when it enters and leaves the tree. ENTER_TREE goes
// parent first on every entry; READY comes once, after the node's children.
class Node : public Object {
	GDEXTENSION_CLASS(Node, Object)

	friend class SceneTree;

public:
	// As in the engine, internal children sit before (FRONT) or after (BACK) the ordinary ones,
	// and child queries skip them unless p_include_internal is true. With one FRONT child, the
	// first ordinary child has index 0 without that flag and 1 with it.
	enum InternalMode {
		INTERNAL_MODE_DISABLED = 0,
		INTERNAL_MODE_FRONT = 1,
		INTERNAL_MODE_BACK = 2,
	};

	// Notification numbers share one int range along the class chain: Object uses 0 to 2, Node3D
	// 41 to 43 and 2000. A new number must not collide with those.
	static constexpr int NOTIFICATION_ENTER_TREE = 10;
	static constexpr int NOTIFICATION_EXIT_TREE = 11;
	static constexpr int NOTIFICATION_MOVED_IN_PARENT = 12;
	static constexpr int NOTIFICATION_READY = 13;
	static constexpr int NOTIFICATION_PARENTED = 18;
	static constexpr int NOTIFICATION_UNPARENTED = 19;
	static constexpr int NOTIFICATION_CHILD_ORDER_CHANGED = 24;
	static constexpr int NOTIFICATION_POST_ENTER_TREE = 27;

private:
	struct Child {
		Node *node = nullptr;
		InternalMode internal = INTERNAL_MODE_DISABLED;
	};
	struct Group {
		StringName name;
		bool persistent = false;
	};

	StringName name;
	Node *parent = nullptr;
	Node *owner = nullptr;
	std::vector<Child> children;
	std::vector<Node *> owned;
	std::vector<Group> groups;
	SceneTree *tree = nullptr;
	Viewport *viewport = nullptr;
	// is_inside_tree() reads this flag and not the tree pointer, so the two have to be kept in
	// step.
	bool inside_tree = false;
	bool ready_first = true;
	bool ready_notified = false;
	int blocked = 0;

	void _set_tree(SceneTree *p_tree);
	void _propagate_enter_tree();
	void _propagate_ready();
	void _propagate_exit_tree();
	void _propagate_after_exit_tree();
	void _add_child_nocheck(Node *p_child, InternalMode p_internal);
	void _validate_child_name(Node *p_child, bool p_force_human_readable);
	bool _has_child_named(const StringName &p_name, const Node *p_except) const;
	int _find_child(const Node *p_child) const;
	int _child_range_begin(bool p_include_internal) const;
	int _child_range_end(bool p_include_internal) const;
	Node *_get_child_by_name(const StringName &p_name) const;
	void _release_owned_nodes();
	static void _collect_owned_by(const Node *p_owner, Node *p_node, std::vector<Node *> &r_nodes);
	static void _restore_owner(Node *p_node, Node *p_owner);
	void _delete_children();
	String _get_description() const;

protected:
	static void _bind_methods();
	void _native_notification(int p_what) override;

public:
	void set_name(const StringName &p_name);
	StringName get_name() const { return name; }

	void add_child(Node *p_node, bool p_force_readable_name = false, InternalMode p_internal = INTERNAL_MODE_DISABLED);
	void remove_child(Node *p_node);
	void move_child(Node *p_child_node, int32_t p_to_index);
	int32_t get_child_count(bool p_include_internal = false) const;
	Node *get_child(int32_t p_idx, bool p_include_internal = false) const;
	TypedArray<Node> get_children(bool p_include_internal = false) const;
	int32_t get_index(bool p_include_internal = false) const;
	Node *get_parent() const { return parent; }
	bool is_ancestor_of(const Node *p_node) const;

	bool has_node(const NodePath &p_path) const;
	// As in the binding layer: the engine's get_node, reached through the
	// typed template.
	Node *get_node_internal(const NodePath &p_path) const;
	// A node of another class comes back as nullptr, just as a null from get_node_internal does,
	// so the result alone does not tell the two cases apart.
	template <class T>
	T *get_node(const NodePath &p_path) const { return Object::cast_to<T>(get_node_internal(p_path)); }
	Node *get_node_or_null(const NodePath &p_path) const;
	NodePath get_path() const;

	bool is_inside_tree() const { return inside_tree; }
	SceneTree *get_tree() const;
	Viewport *get_viewport() const { return viewport; }
	bool is_node_ready() const { return !ready_first; }
	// Sets the flag again and sends nothing by itself. Until the flag is next cleared,
	// is_node_ready() answers false, even for a node that was ready before.
	void request_ready() { ready_first = true; }

	void add_to_group(const StringName &p_group, bool p_persistent = false);
	void remove_from_group(const StringName &p_group);
	bool is_in_group(const StringName &p_group) const;
	TypedArray<StringName> get_groups() const;

	void set_owner(Node *p_owner);
	Node *get_owner() const { return owner; }

	void replace_by(Node *p_node, bool p_keep_groups = false);
	void queue_free();
	bool is_queued_for_deletion() const;
	void notify_deferred_thread_group(int32_t p_what);

	Node();
	~Node() override;
};

} // namespace godot
