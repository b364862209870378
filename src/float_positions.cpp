/*
 * Hands engine positions to the core as plain floats, without a copy where real_t is float
 * already.
 */
#include "float_positions.h"

namespace godot {

const float *float_positions(const PackedVector3Array &p_positions, std::vector<float> &r_copy) {
	if constexpr (sizeof(real_t) == sizeof(float)) {
		return reinterpret_cast<const float *>(p_positions.ptr());
	}
	// Here the returned pointer leads into r_copy, so the caller must keep that alive while
	// reading.
	r_copy.resize(size_t(p_positions.size()) * 3);
	for (int64_t i = 0; i < p_positions.size(); i++) {
		r_copy[i * 3] = float(p_positions[i].x);
		r_copy[i * 3 + 1] = float(p_positions[i].y);
		r_copy[i * 3 + 2] = float(p_positions[i].z);
	}
	return r_copy.data();
}

void move_float_positions(PackedVector3Array &r_positions, const std::function<void(float *)> &p_step) {
	if constexpr (sizeof(real_t) == sizeof(float)) {
		p_step(reinterpret_cast<float *>(r_positions.ptrw()));
		return;
	}
	std::vector<float> copy;
	// Only copy is needed here: p_step changes it, and the loop below takes it back.
	float_positions(r_positions, copy);
	p_step(copy.data());
	Vector3 *positions = r_positions.ptrw();
	for (int64_t i = 0; i < r_positions.size(); i++) {
		positions[i] = Vector3(copy[i * 3], copy[i * 3 + 1], copy[i * 3 + 2]);
	}
}

} // namespace godot
