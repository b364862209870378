#pragma once

#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/classes/skin_reference.hpp>
#include <godot_cpp/variant/node_path.hpp>

namespace godot {

// The engine's mesh node. set_mesh points the rendering instance at the new
// mesh's own RID (empty for a mesh that made no rendering-server mesh) and
// then emits property_list_changed. On entering the tree, and when its
// skeleton path or skin changes inside the tree, it registers its own skin
// with the skeleton at its path (".." unless set) and attaches that skeleton
// to its rendering instance.
class MeshInstance3D : public GeometryInstance3D {
	GDEXTENSION_CLASS(MeshInstance3D, GeometryInstance3D)

	Ref<Mesh> mesh;
	Ref<Skin> skin;
	Ref<Skin> skin_internal;
	Ref<SkinReference> skin_ref;
	NodePath skeleton_path = NodePath("..");

	void _resolve_skeleton_path();

protected:
	static void _bind_methods();
	void _native_notification(int p_what) override;

public:
	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_mesh() const { return mesh; }
	// Not const, as the binding layer declares it.
	void set_skeleton_path(const NodePath &p_skeleton_path);
	NodePath get_skeleton_path() { return skeleton_path; }
	void set_skin(const Ref<Skin> &p_skin);
	Ref<Skin> get_skin() const { return skin; }
	Ref<SkinReference> get_skin_reference() const { return skin_ref; }
};

} // namespace godot
