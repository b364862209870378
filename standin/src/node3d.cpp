/*
 * Gives nodes a local transform and a visible flag, and passes changes of either down to their 3D
 * children. The global transform and the visibility in the tree are not stored but worked out by
 * walking up the parents at each request. A parent that is not a Node3D ends that walk, and the
 * downward notifications stop at such a node too.
 */
#include <godot_cpp/classes/node3d.hpp>

#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Node3D::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_transform", "local"), &Node3D::set_transform);
	ClassDB::bind_method(D_METHOD("get_transform"), &Node3D::get_transform);
	ClassDB::bind_method(D_METHOD("set_position", "position"), &Node3D::set_position);
	ClassDB::bind_method(D_METHOD("get_position"), &Node3D::get_position);
	ClassDB::bind_method(D_METHOD("get_global_transform"), &Node3D::get_global_transform);
	ClassDB::bind_method(D_METHOD("set_visible", "visible"), &Node3D::set_visible);
	ClassDB::bind_method(D_METHOD("is_visible"), &Node3D::is_visible);
	ClassDB::bind_method(D_METHOD("is_visible_in_tree"), &Node3D::is_visible_in_tree);
	ClassDB::bind_method(D_METHOD("show"), &Node3D::show);
	ClassDB::bind_method(D_METHOD("hide"), &Node3D::hide);
	ClassDB::bind_method(D_METHOD("update_gizmos"), &Node3D::update_gizmos);

	ADD_PROPERTY(PropertyInfo(Variant::TRANSFORM3D, "transform", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NO_EDITOR), "set_transform", "get_transform");
	ADD_PROPERTY(PropertyInfo(Variant::VECTOR3, "position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_position", "get_position");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");

	ADD_SIGNAL(MethodInfo("visibility_changed"));
}

void Node3D::_native_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// The world notifications are tied to the tree: entering follows the tree's order, and
			// leaving is sent reversed like the exit notification itself.
			notification(NOTIFICATION_ENTER_WORLD);
			break;
		case NOTIFICATION_EXIT_TREE:
			notification(NOTIFICATION_EXIT_WORLD, true);
			break;
		default:
			break;
	}
}

Node3D *Node3D::get_parent_node_3d() const {
	// Null both for a node without a parent and for one whose parent is of another kind.
	return Object::cast_to<Node3D>(get_parent());
}

void Node3D::set_transform(const Transform3D &p_local) {
	transform = p_local;
	// Outside the tree the value is stored without a notification.
	if (is_inside_tree()) {
		_propagate_transform_changed();
	}
}

void Node3D::set_position(const Vector3 &p_position) {
	Transform3D moved = transform;
	// Only the origin changes; rotation and scale stay.
	moved.origin = p_position;
	set_transform(moved);
}

Transform3D Node3D::get_global_transform() const {
	const Node3D *parent_3d = get_parent_node_3d();
	// The parent's transform stands on the left, so the local one applies first. Without rotation
	// or scale, a parent at (1, 0, 0) and a child at (0, 2, 0) give (1, 2, 0).
	return parent_3d ? parent_3d->get_global_transform() * transform : transform;
}

void Node3D::_propagate_transform_changed() {
	notification(NOTIFICATION_TRANSFORM_CHANGED);
	// The count is read anew each round because handlers may change the children; internal ones
	// are included.
	for (int32_t i = 0; i < get_child_count(true); i++) {
		Node3D *child = Object::cast_to<Node3D>(get_child(i, true));
		if (child) {
			child->_propagate_transform_changed();
		}
	}
}

void Node3D::set_visible(bool p_visible) {
	if (visible == p_visible) {
		return;
	}
	visible = p_visible;
	if (is_inside_tree()) {
		_propagate_visibility_changed();
	}
}

bool Node3D::is_visible_in_tree() const {
	for (const Node3D *n = this; n; n = n->get_parent_node_3d()) {
		if (!n->visible) {
			return false;
		}
	}
	return true;
}

void Node3D::_propagate_visibility_changed() {
	notification(NOTIFICATION_VISIBILITY_CHANGED);
	emit_signal("visibility_changed");
	for (int32_t i = 0; i < get_child_count(true); i++) {
		Node3D *child = Object::cast_to<Node3D>(get_child(i, true));
		// A hidden child stays hidden whatever its parent does, so nothing changes for it or the
		// nodes below it.
		if (child && child->visible) {
			child->_propagate_visibility_changed();
		}
	}
}

} // namespace godot
