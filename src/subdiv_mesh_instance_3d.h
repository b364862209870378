#ifndef SUBDIV_MESH_INSTANCE_3D_H
#define SUBDIV_MESH_INSTANCE_3D_H

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/classes/skin_reference.hpp>
#include <godot_cpp/templates/vector.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <vector>

#include "core/cage_deformation.h"
#include "resources/subdiv_data_mesh.h"
#include "subdiv_types/subdivision_mesh.h"

namespace godot {

// Shows a quad mesh subdivided at its level. Blend-shape weights and skinning
// move the control cage, kept per node in cached_data_array, before it is
// refined; the rendering instance draws the node's own SubdivisionMesh.
class SubdivMeshInstance3D : public MeshInstance3D {
	GDCLASS(SubdivMeshInstance3D, MeshInstance3D);

public:
	// Blender's Subdivision Surface modifier's choices, in its order.
	enum UVSmooth : int32_t {
		UV_SMOOTH_NONE,
		UV_SMOOTH_KEEP_CORNERS,
		UV_SMOOTH_KEEP_CORNERS_AND_JUNCTIONS,
		UV_SMOOTH_KEEP_CORNERS_JUNCTIONS_AND_CONCAVE,
		UV_SMOOTH_KEEP_BOUNDARIES,
		UV_SMOOTH_ALL,
	};
	enum BoundarySmooth : int32_t {
		BOUNDARY_SMOOTH_ALL,
		BOUNDARY_SMOOTH_KEEP_CORNERS,
	};
	// The inspector's names for them, which the import options share. The
	// hint's commas part the names, so Blender's "Keep Corners, Junctions"
	// reads "Keep Corners and Junctions".
	static constexpr const char *UV_SMOOTH_HINT = "None,Keep Corners,Keep Corners and Junctions,Keep Corners Junctions and Concave,Keep Boundaries,All";
	static constexpr const char *BOUNDARY_SMOOTH_HINT = "All,Keep Corners";
	static constexpr float DEFAULT_LOD_MARGIN = 1.0f;

private:
	Ref<SubdivisionMesh> subdiv_mesh;
	int32_t subdiv_level = 0;
	UVSmooth subdiv_uv_smooth = UV_SMOOTH_NONE;
	BoundarySmooth subdiv_boundary_smooth = BOUNDARY_SMOOTH_ALL;
	bool subdiv_limit_surface = false;
	// Camera distances beyond which the drawn level drops by one more step;
	// none (the default) draws subdiv_level at any distance.
	PackedFloat32Array subdiv_lod_distances;
	float subdiv_lod_margin = DEFAULT_LOD_MARGIN;
	// How many steps below subdiv_level the camera's distance puts the node.
	int32_t lod_drop = 0;
	Ref<SkinReference> skin_ref;
	Ref<Skin> registered_skin;
	NodePath resolved_skeleton_path;
	Vector<Array> cached_data_array;
	// One weight per blend shape of the mesh that blend_shape_mesh_id names;
	// kept when the mesh is replaced by one with as many blend shapes.
	Vector<float> blend_shape_values;
	uint64_t blend_shape_mesh_id = 0;
	// Weights set by name before the node has a mesh: a scene file and
	// duplicate() list them ahead of the mesh.
	Dictionary pending_weights;

	// The mesh that the last full build came from, by its object identity.
	uint64_t source_mesh_id = 0;
	// The content version of that mesh which the build saw.
	uint64_t built_content_version = 0;
	// The mesh whose "changed" signal the node follows.
	uint64_t followed_mesh_id = 0;
	// The skeleton of skin_ref, whose bones the skinning pass reads.
	uint64_t skeleton_id = 0;
	// The node's skin property when skin_ref was registered; 0 for none.
	uint64_t skin_id = 0;
	// Set while the node brings itself in line with its mesh and skeleton: the
	// property_list_changed it emits meanwhile needs no change check.
	bool applying_changes = false;
	// Reading a bone may make the skeleton emit "pose_updated" inside a pass.
	bool skinning = false;
	// Weights were set since the cage was last blended.
	bool weights_changed = false;
	// Weights or the pose changed since the drawn surface was last evaluated.
	bool cage_moved = false;
	// The evaluation waits for the frame's drawing.
	bool update_queued = false;

	void _update_on_tree_entry();
	void _apply_changes();
	void _set_smoothing(UVSmooth p_uv_smooth, BoundarySmooth p_boundary_smooth, bool p_limit_surface);
	void _update_subdiv();
	void _build_subdivision(const Ref<SubdivDataMesh> &p_mesh, const Vector<Array> &p_data_arrays);
	Vector<Array> _posed_data_arrays(const Ref<SubdivDataMesh> &p_mesh);
	void _point_instance_at_subdivision();
	bool _is_built_from(const Ref<SubdivDataMesh> &p_mesh) const;
	void _set_mesh_property(const Variant &p_value);
	void _follow_mesh_changes(const Ref<SubdivDataMesh> &p_mesh);
	void _on_mesh_changed();

	void _init_cached_data_array();
	void _sync_blend_shape_values();
	int32_t _blend_shape_index(const StringName &p_name) const;
	static StringName _weight_name(const StringName &p_property, bool &r_legacy);
	void _apply_blend_shapes(const Ref<SubdivDataMesh> &p_mesh);
	void _apply_pending_weights();
	void _queue_surface_update();
	void _on_frame_pre_draw();
	void _update_moved_cage();
	Array _get_cached_data_array(int32_t p_surface) const;
	void _update_subdiv_mesh_vertices(const Vector<PackedVector3Array> &p_control_positions);

	void _resolve_skeleton_path();
	void _check_skeleton();
	Ref<SkinReference> _register_skin(Skeleton3D *p_skeleton);
	void _on_pose_updated();
	void _skin_cage();
	bool _read_bone_poses(std::vector<subdiv::BonePose> &r_bones) const;
	bool _skeleton_is_current();
	Vector<PackedVector3Array> _skinned_positions(const std::vector<subdiv::BonePose> &p_bones);
	bool _skin_surface(int32_t p_surface, const std::vector<subdiv::BonePose> &p_bones, PackedVector3Array &r_positions);
	void _check_mesh_instance_changes();

	void _update_internal_processing();
	void _update_level_by_distance();
	void _set_lod_drop(int32_t p_drop);
	Camera3D *_lod_camera() const;
	int32_t _lod_drop_now() const;

protected:
	static void _bind_methods();
	void _notification(int p_what);
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _validate_property(PropertyInfo &p_property) const;

public:
	// Weights are the properties "blend_shapes/<name>", as on MeshInstance3D.
	static constexpr const char *BLEND_SHAPE_PREFIX = "blend_shapes/";

	void set_mesh(const Ref<Mesh> &p_mesh);
	Ref<SubdivDataMesh> get_mesh() const;
	void set_subdiv_level(int32_t p_level);
	int32_t get_subdiv_level() const;
	void set_subdiv_uv_smooth(UVSmooth p_uv_smooth);
	UVSmooth get_subdiv_uv_smooth() const;
	void set_subdiv_boundary_smooth(BoundarySmooth p_boundary_smooth);
	BoundarySmooth get_subdiv_boundary_smooth() const;
	void set_subdiv_limit_surface(bool p_limit_surface);
	bool is_subdiv_limit_surface() const;
	void set_subdiv_lod_distances(const PackedFloat32Array &p_distances);
	PackedFloat32Array get_subdiv_lod_distances() const;
	void set_subdiv_lod_margin(float p_margin);
	float get_subdiv_lod_margin() const;
	// subdiv_level lowered by the camera's distance.
	int32_t get_subdiv_drawn_level() const;
	float get_blend_shape_value(int32_t p_blend_shape) const;
	void set_blend_shape_value(int32_t p_blend_shape, float p_value);
	// Evaluates the weights and the pose set since the last evaluation now,
	// instead of just before the frame is drawn.
	void force_update_surface();

	SubdivMeshInstance3D();
};

} // namespace godot

VARIANT_ENUM_CAST(SubdivMeshInstance3D::UVSmooth);
VARIANT_ENUM_CAST(SubdivMeshInstance3D::BoundarySmooth);

#endif // SUBDIV_MESH_INSTANCE_3D_H
