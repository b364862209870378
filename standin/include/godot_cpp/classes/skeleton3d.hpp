#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/classes/skin_reference.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/quaternion.hpp>

#include <vector>

namespace godot {

// Bones with rests and poses, and the skins registered with them. As in the
// engine (4.3 and later): a pose change marks the skeleton dirty and asks for
// a deferred update, delivered at the end of the frame. The update first
// brings the global poses up to date, which emits "pose_updated", then emits
// "skeleton_updated" and only then writes every registered skin's
// rendering-server skeleton. Reading a global pose, or
// force_update_all_bone_transforms, brings the global poses up to date at
// once (emitting "pose_updated") but writes no skin.
class Skeleton3D : public Node3D {
	GDEXTENSION_CLASS(Skeleton3D, Node3D)

	friend class SkinReference;

	struct Bone {
		String name;
		int32_t parent = -1;
		bool enabled = true;
		Transform3D rest;
		Vector3 pose_position;
		Quaternion pose_rotation;
		Vector3 pose_scale = Vector3(1, 1, 1);
		Transform3D global_rest;
		Transform3D global_pose;
	};

	std::vector<Bone> bones;
	std::vector<int32_t> parentless_bones;
	std::vector<std::vector<int32_t>> child_bones;
	std::vector<SkinReference *> skin_bindings;
	uint64_t version = 1;
	bool process_order_dirty = true;
	bool dirty = false;
	bool rest_dirty = false;
	bool updating = false;
	bool update_pending = false;

	void _make_dirty();
	void _update_process_order();
	void _force_update_all_dirty_bones();
	void _update_bone_tree(int32_t p_root);
	void _update_skin(SkinReference *p_skin_ref);
	void _map_skin_bones(SkinReference *p_skin_ref);
	void _unregister_skin_reference(SkinReference *p_skin_ref);
	void _update_skeleton();
	Transform3D _pose_of(const Bone &p_bone) const;

protected:
	static void _bind_methods();
	void _native_notification(int p_what) override;

public:
	static constexpr int NOTIFICATION_UPDATE_SKELETON = 50;

	int32_t add_bone(const String &p_name);
	int32_t find_bone(const String &p_name) const;
	String get_bone_name(int32_t p_bone_idx) const;
	int32_t get_bone_parent(int32_t p_bone_idx) const;
	void set_bone_parent(int32_t p_bone_idx, int32_t p_parent_idx);
	int32_t get_bone_count() const { return int32_t(bones.size()); }
	uint64_t get_version() const { return version; }
	void clear_bones();

	Transform3D get_bone_rest(int32_t p_bone_idx) const;
	void set_bone_rest(int32_t p_bone_idx, const Transform3D &p_rest);
	Transform3D get_bone_global_rest(int32_t p_bone_idx) const;

	Transform3D get_bone_pose(int32_t p_bone_idx) const;
	void set_bone_pose(int32_t p_bone_idx, const Transform3D &p_pose);
	void set_bone_pose_position(int32_t p_bone_idx, const Vector3 &p_position);
	void set_bone_pose_rotation(int32_t p_bone_idx, const Quaternion &p_rotation);
	void set_bone_pose_scale(int32_t p_bone_idx, const Vector3 &p_scale);
	Vector3 get_bone_pose_position(int32_t p_bone_idx) const;
	Quaternion get_bone_pose_rotation(int32_t p_bone_idx) const;
	Vector3 get_bone_pose_scale(int32_t p_bone_idx) const;
	void reset_bone_pose(int32_t p_bone_idx);
	void reset_bone_poses();
	bool is_bone_enabled(int32_t p_bone_idx) const;
	void set_bone_enabled(int32_t p_bone_idx, bool p_enabled = true);

	Transform3D get_bone_global_pose(int32_t p_bone_idx) const;
	void set_bone_global_pose(int32_t p_bone_idx, const Transform3D &p_pose);
	void force_update_all_bone_transforms();

	Ref<Skin> create_skin_from_rest_transforms();
	Ref<SkinReference> register_skin(const Ref<Skin> &p_skin);

	~Skeleton3D() override;
};

} // namespace godot
