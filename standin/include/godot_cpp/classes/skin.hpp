#pragma once

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <vector>

namespace godot {

// The binds of a skin: per bind a bone (by index, or by name when the name is
// set) and the bind pose, the inverse of the bone's global rest when the
// skin is made from a skeleton's rests.
class Skin : public Resource {
	GDEXTENSION_CLASS(Skin, Resource)

	struct Bind {
		int32_t bone = -1;
		StringName name;
		Transform3D pose;
	};

	std::vector<Bind> binds;

protected:
	static void _bind_methods();

public:
	void set_bind_count(int32_t p_bind_count);
	int32_t get_bind_count() const { return int32_t(binds.size()); }
	void add_bind(int32_t p_bone, const Transform3D &p_pose);
	void add_named_bind(const String &p_name, const Transform3D &p_pose);
	void set_bind_pose(int32_t p_bind_index, const Transform3D &p_pose);
	Transform3D get_bind_pose(int32_t p_bind_index) const;
	void set_bind_name(int32_t p_bind_index, const StringName &p_name);
	StringName get_bind_name(int32_t p_bind_index) const;
	void set_bind_bone(int32_t p_bind_index, int32_t p_bone);
	int32_t get_bind_bone(int32_t p_bind_index) const;
	void clear_binds();
};

} // namespace godot
