/*
 * Describes an axis-aligned box by a corner and an extent, from which the opposite corner is
 * derived.
 */
#pragma once

#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct AABB {
	Vector3 position;
	Vector3 size;

	AABB() = default;
	AABB(const Vector3 &p_position, const Vector3 &p_size)
		: position(p_position), size(p_size) {}

	Vector3 get_end() const { return position + size; }
	// A zero or negative extent on one axis is enough to give false.
	bool has_volume() const { return size.x > 0 && size.y > 0 && size.z > 0; }
	void expand_to(const Vector3 &p_point);
	bool operator==(const AABB &p_aabb) const { return position == p_aabb.position && size == p_aabb.size; }
	bool operator!=(const AABB &p_aabb) const { return !(*this == p_aabb); }
};

} // namespace godot
