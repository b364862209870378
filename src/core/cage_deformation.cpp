/*
 * Moves cage positions in place, as flat arrays of three floats per vertex. Blend shape offsets
 * are added first, each call on top of the last, and skinning then transforms the result. Skinning
 * works on a vertex range and touches no position outside it, so separate ranges can be handled
 * independently.
 */
#include "core/cage_deformation.h"

namespace subdiv {

BonePose make_bone_pose(const float *p_basis_rows, const float *p_origin) {
	BonePose pose;
	for (int i = 0; i < 9; i++) {
		pose.rows[i] = p_basis_rows[i];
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
		float r[9] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
		float origin[3] = { 0.0f, 0.0f, 0.0f };
		for (int k = 0; k < 4; k++) {
			const BonePose &bone = p_bones[p_bone_indices[vertex * 4 + k]];
			// Weights are used as given, without normalising: if they sum to 0.5, basis and origin
			// are both halved.
			const float weight = p_weights[vertex * 4 + k];
			for (int i = 0; i < 9; i++) {
				r[i] += bone.rows[i] * weight;
			}
			for (int axis = 0; axis < 3; axis++) {
				origin[axis] += bone.origin[axis] * weight;
			}
		}
		float *position = r_positions + vertex * 3;
		// Copied first, because the writes below overwrite the components that later rows still
		// need.
		const float x = position[0], y = position[1], z = position[2];
		position[0] = (r[0] * x + r[1] * y) + r[2] * z + origin[0];
		position[1] = (r[3] * x + r[4] * y) + r[5] * z + origin[1];
		position[2] = (r[6] * x + r[7] * y) + r[8] * z + origin[2];
	}
}

} // namespace subdiv
