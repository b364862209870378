/*
 * Owns one rendering server instance from constructor to destructor and keeps it in step with the
 * node's notifications. Entering a world puts the instance in the viewport's scenario, then pushes
 * the transform and visibility; later changes are pushed one by one. Leaving only detaches it, so
 * the same instance serves the next world.
 */
#include <godot_cpp/classes/visual_instance3d.hpp>

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

VisualInstance3D::VisualInstance3D() {
	instance = RenderingServer::get_singleton()->instance_create();
}

VisualInstance3D::~VisualInstance3D() {
	RenderingServer::get_singleton()->free_rid(instance);
}

void VisualInstance3D::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_base", "base"), &VisualInstance3D::set_base);
	ClassDB::bind_method(D_METHOD("get_base"), &VisualInstance3D::get_base);
	ClassDB::bind_method(D_METHOD("get_instance"), &VisualInstance3D::get_instance);
}

void VisualInstance3D::_native_notification(int p_what) {
	RenderingServer *rs = RenderingServer::get_singleton();
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD:
			rs->instance_set_scenario(instance, get_viewport() ? get_viewport()->scenario : RID());
			rs->instance_set_transform(instance, get_global_transform());
			_update_visibility();
			break;
		case NOTIFICATION_EXIT_WORLD:
			// An empty RID takes the instance out of its scenario without freeing it.
			rs->instance_set_scenario(instance, RID());
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			rs->instance_set_transform(instance, get_global_transform());
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			_update_visibility();
			break;
		default:
			break;
	}
}

void VisualInstance3D::_update_visibility() {
	RenderingServer::get_singleton()->instance_set_visible(instance, is_visible_in_tree());
}

void VisualInstance3D::set_base(const RID &p_base) {
	// The base is handed on and remembered but not freed here or in the destructor.
	RenderingServer::get_singleton()->instance_set_base(instance, p_base);
	base = p_base;
}

} // namespace godot
