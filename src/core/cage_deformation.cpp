#include "core/cage_deformation.h"

#include <cmath>

#include "core/vector_math.h"

namespace subdiv {

namespace {

// Row-major 3 x 3 rotation of a quaternion of any length; false for one of
// length 0, which turns nothing.
bool rotation_of(const float *p_quaternion, float *r_rows) {
	const float x = p_quaternion[0], y = p_quaternion[1], z = p_quaternion[2], w = p_quaternion[3];
	const float length_squared = x * x + y * y + z * z + w * w;
	if (length_squared == 0.0f) {
		return false;
	}
	const float s = 2.0f / length_squared;
	const float xs = x * s, ys = y * s, zs = z * s;
	const float wx = w * xs, wy = w * ys, wz = w * zs;
	const float xx = x * xs, xy = x * ys, xz = x * zs;
	const float yy = y * ys, yz = y * zs, zz = z * zs;
	const float rows[9] = { 1.0f - (yy + zz), xy - wz, xz + wy, xy + wz, 1.0f - (xx + zz), yz - wx, xz - wy, yz + wx, 1.0f - (xx + yy) };
	for (int i = 0; i < 9; i++) {
		r_rows[i] = rows[i];
	}
	return true;
}

// The rotation of a basis that is a rotation times a scale (each column its
// axis scaled): the columns made orthonormal, in order, and turned over
// together if the basis mirrors. A basis with an axis of length 0 keeps it.
void rotation_part(const float *p_rows, float *r_rows) {
	float axes[3][3];
	for (int column = 0; column < 3; column++) {
		for (int row = 0; row < 3; row++) {
			axes[column][row] = p_rows[row * 3 + column];
		}
	}
	for (int column = 0; column < 3; column++) {
		for (int before = 0; before < column; before++) {
			add_scaled(axes[column], axes[before], -dot(axes[before], axes[column]));
		}
		normalize(axes[column]);
	}
	float axis_cross[3];
	cross(axes[0], axes[1], axis_cross);
	const float sign = dot(axis_cross, axes[2]) < 0.0f ? -1.0f : 1.0f;
	for (int column = 0; column < 3; column++) {
		for (int row = 0; row < 3; row++) {
			r_rows[row * 3 + column] = axes[column][row] * sign;
		}
	}
}

} // namespace

BonePose make_bone_pose(const float *p_basis_rows, const float *p_origin) {
	float rotation_rows[9];
	rotation_part(p_basis_rows, rotation_rows);
	const auto m = [&](int p_row, int p_column) { return rotation_rows[p_row * 3 + p_column]; };
	BonePose pose;
	float *q = pose.rotation;
	const float trace = m(0, 0) + m(1, 1) + m(2, 2);
	if (trace > 0.0f) {
		float s = std::sqrt(trace + 1.0f);
		q[3] = s * 0.5f;
		s = 0.5f / s;
		q[0] = (m(2, 1) - m(1, 2)) * s;
		q[1] = (m(0, 2) - m(2, 0)) * s;
		q[2] = (m(1, 0) - m(0, 1)) * s;
	} else {
		const int i = m(0, 0) < m(1, 1) ? (m(1, 1) < m(2, 2) ? 2 : 1) : (m(0, 0) < m(2, 2) ? 2 : 0);
		const int j = (i + 1) % 3;
		const int k = (i + 2) % 3;
		float s = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
		q[i] = s * 0.5f;
		s = 0.5f / s;
		q[3] = (m(k, j) - m(j, k)) * s;
		q[j] = (m(j, i) + m(i, j)) * s;
		q[k] = (m(k, i) + m(i, k)) * s;
	}
	for (int axis = 0; axis < 3; axis++) {
		pose.origin[axis] = p_origin[axis];
	}
	return pose;
}

void add_blend_shape(const float *p_offsets, float p_weight, float *r_positions, int64_t p_count) {
	for (int64_t i = 0; i < p_count * 3; i++) {
		r_positions[i] += p_offsets[i] * p_weight;
	}
}

void skin_positions(const BonePose *p_bones, const int32_t *p_bone_indices, const float *p_weights, float *r_positions,
					int64_t p_begin, int64_t p_end) {
	for (int64_t vertex = p_begin; vertex < p_end; vertex++) {
		float rotation[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
		float origin[3] = { 0.0f, 0.0f, 0.0f };
		for (int k = 0; k < 4; k++) {
			const BonePose &bone = p_bones[p_bone_indices[vertex * 4 + k]];
			const float weight = p_weights[vertex * 4 + k];
			for (int axis = 0; axis < 3; axis++) {
				origin[axis] += bone.origin[axis] * weight;
			}
			for (int c = 0; c < 4; c++) {
				rotation[c] += bone.rotation[c] * weight;
			}
		}
		float *position = r_positions + vertex * 3;
		const float x = position[0], y = position[1], z = position[2];
		float r[9] = { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f };
		rotation_of(rotation, r);
		position[0] = (r[0] * x + r[1] * y) + r[2] * z + origin[0];
		position[1] = (r[3] * x + r[4] * y) + r[5] * z + origin[1];
		position[2] = (r[6] * x + r[7] * y) + r[8] * z + origin[2];
	}
}

} // namespace subdiv
