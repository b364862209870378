#ifndef SUBDIV_CORE_CAGE_DEFORMATION_H
#define SUBDIV_CORE_CAGE_DEFORMATION_H

// How a control cage moves before it is refined: blend shapes, then skinning.
// Positions and offsets are 3 floats per vertex.

#include <cstdint>

namespace subdiv {

// A bone's skinning transform: its basis, three rows of three, and its origin.
struct BonePose {
	float rows[9];
	float origin[3];
};

BonePose make_bone_pose(const float *p_basis_rows, const float *p_origin);

// r_positions += p_weight x p_offsets, for p_count vertices.
void add_blend_shape(const float *p_offsets, float p_weight, float *r_positions, int64_t p_count);

// Vertices [p_begin, p_end) of r_positions, each with four bones and weights,
// moved as the engine's skinning moves them: by the weighted sum of the
// bones' transforms, basis and origin, scale and all. The bone indices must
// be in range (indices_in_range).
void skin_positions(const BonePose *p_bones, const int32_t *p_bone_indices, const float *p_weights, float *r_positions,
					int64_t p_begin, int64_t p_end);

} // namespace subdiv

#endif // SUBDIV_CORE_CAGE_DEFORMATION_H
