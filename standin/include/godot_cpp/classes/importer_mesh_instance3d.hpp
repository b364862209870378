#pragma once

#include <godot_cpp/classes/importer_mesh.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/variant/node_path.hpp>

namespace godot {

// The node that the engine's scene import makes for a mesh before the scene
// is saved. It only holds what the import found; it draws nothing and
// resolves no skeleton.
class ImporterMeshInstance3D : public Node3D {
	GDEXTENSION_CLASS(ImporterMeshInstance3D, Node3D)

	Ref<ImporterMesh> mesh;
	Ref<Skin> skin;
	NodePath skeleton_path;
	uint32_t layer_mask = 1;

protected:
	static void _bind_methods();

public:
	void set_mesh(const Ref<ImporterMesh> &p_mesh) { mesh = p_mesh; }
	Ref<ImporterMesh> get_mesh() const { return mesh; }
	void set_skin(const Ref<Skin> &p_skin) { skin = p_skin; }
	Ref<Skin> get_skin() const { return skin; }
	void set_skeleton_path(const NodePath &p_skeleton_path) { skeleton_path = p_skeleton_path; }
	NodePath get_skeleton_path() const { return skeleton_path; }
	void set_layer_mask(uint32_t p_layer_mask) { layer_mask = p_layer_mask; }
	uint32_t get_layer_mask() const { return layer_mask; }
};

} // namespace godot
