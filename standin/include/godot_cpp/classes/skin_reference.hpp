#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/variant/rid.hpp>

#include <vector>

namespace godot {

class Skeleton3D;

// One skin registered with one skeleton: the rendering-server skeleton that
// the skeleton fills, on its updates, with global pose x bind pose per bind.
class SkinReference : public RefCounted {
	GDEXTENSION_CLASS(SkinReference, RefCounted)

	friend class Skeleton3D;

	Skeleton3D *skeleton_node = nullptr;
	RID skeleton;
	Ref<Skin> skin;
	int32_t bind_count = 0;
	uint64_t skeleton_version = 0;
	std::vector<int32_t> skin_bone_indices;

	void _skin_changed();

protected:
	static void _bind_methods();

public:
	RID get_skeleton() const { return skeleton; }
	Ref<Skin> get_skin() const { return skin; }

	~SkinReference() override;
};

} // namespace godot
