#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/transform3d.hpp>

namespace godot {

// A node with a place in 3D space and a visibility of its own. A hidden
// node hides the Node3D nodes below it; each is told when that changes.
class Node3D : public Node {
	GDEXTENSION_CLASS(Node3D, Node)

	Transform3D transform;
	bool visible = true;

	void _propagate_visibility_changed();
	void _propagate_transform_changed();

protected:
	static void _bind_methods();
	void _native_notification(int p_what) override;

public:
	static constexpr int NOTIFICATION_TRANSFORM_CHANGED = 2000;
	static constexpr int NOTIFICATION_ENTER_WORLD = 41;
	static constexpr int NOTIFICATION_EXIT_WORLD = 42;
	static constexpr int NOTIFICATION_VISIBILITY_CHANGED = 43;

	void set_transform(const Transform3D &p_local);
	Transform3D get_transform() const { return transform; }
	void set_position(const Vector3 &p_position);
	Vector3 get_position() const { return transform.origin; }
	Transform3D get_global_transform() const;
	Node3D *get_parent_node_3d() const;

	void set_visible(bool p_visible);
	bool is_visible() const { return visible; }
	bool is_visible_in_tree() const;
	void show() { set_visible(true); }
	void hide() { set_visible(false); }

	// Gizmos exist only in the editor; outside it the engine does nothing.
	void update_gizmos() {}
};

} // namespace godot
