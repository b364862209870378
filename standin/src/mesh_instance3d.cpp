/*
 * Keeps a mesh instance's mesh, skin and skeleton in step with the rendering server. A new mesh is
 * passed on at once through set_base, while the skeleton path and the skin both feed
 * _resolve_skeleton_path, which needs the tree to look up the node. Outside the tree those two
 * setters only store their value, and entering the tree resolves it.
 */
#include <godot_cpp/classes/mesh_instance3d.hpp>

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void MeshInstance3D::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_mesh", "mesh"), &MeshInstance3D::set_mesh);
	ClassDB::bind_method(D_METHOD("get_mesh"), &MeshInstance3D::get_mesh);
	ClassDB::bind_method(D_METHOD("set_skeleton_path", "skeleton_path"), &MeshInstance3D::set_skeleton_path);
	ClassDB::bind_method(D_METHOD("get_skeleton_path"), &MeshInstance3D::get_skeleton_path);
	ClassDB::bind_method(D_METHOD("set_skin", "skin"), &MeshInstance3D::set_skin);
	ClassDB::bind_method(D_METHOD("get_skin"), &MeshInstance3D::get_skin);
	ClassDB::bind_method(D_METHOD("get_skin_reference"), &MeshInstance3D::get_skin_reference);

	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh", "get_mesh");
	ADD_PROPERTY(PropertyInfo(Variant::OBJECT, "skin", PROPERTY_HINT_RESOURCE_TYPE, "Skin"), "set_skin", "get_skin");
	ADD_PROPERTY(PropertyInfo(Variant::NODE_PATH, "skeleton", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Skeleton3D"), "set_skeleton_path", "get_skeleton_path");
}

void MeshInstance3D::_native_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		_resolve_skeleton_path();
	}
}

void MeshInstance3D::set_mesh(const Ref<Mesh> &p_mesh) {
	if (mesh == p_mesh) {
		return;
	}
	mesh = p_mesh;
	if (mesh.is_valid()) {
		set_base(mesh->get_rid());
	} else {
		// An empty RID takes the previous mesh off the instance.
		set_base(RID());
		update_gizmos();
	}
	notify_property_list_changed();
}

void MeshInstance3D::set_skeleton_path(const NodePath &p_skeleton_path) {
	skeleton_path = p_skeleton_path;
	if (is_inside_tree()) {
		_resolve_skeleton_path();
	}
}

void MeshInstance3D::set_skin(const Ref<Skin> &p_skin) {
	// skin_internal is what gets registered and may later hold a generated skin, while skin keeps
	// what the caller set.
	skin_internal = p_skin;
	skin = p_skin;
	if (is_inside_tree()) {
		_resolve_skeleton_path();
	}
}

void MeshInstance3D::_resolve_skeleton_path() {
	Ref<SkinReference> new_skin_reference;
	if (!skeleton_path.is_empty()) {
		Skeleton3D *skeleton = get_node<Skeleton3D>(skeleton_path);
		if (skeleton) {
			if (skin_internal.is_null()) {
				new_skin_reference = skeleton->register_skin(skeleton->create_skin_from_rest_transforms());
				// Keeping the generated skin lets later resolves register the same one instead of
				// building another.
				skin_internal = new_skin_reference->get_skin();
				notify_property_list_changed();
			} else {
				new_skin_reference = skeleton->register_skin(skin_internal);
			}
		}
	}
	// Assigned even when nothing was found, so an empty path or a missing skeleton drops the old
	// reference and attaches an empty RID below.
	skin_ref = new_skin_reference;
	const RID skeleton_rid = skin_ref.is_valid() ? skin_ref->get_skeleton() : RID();
	RenderingServer::get_singleton()->instance_attach_skeleton(get_instance(), skeleton_rid);
}

} // namespace godot
