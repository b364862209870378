#ifndef SUBDIV_CORE_CAGE_DEFORMATION_H
#define SUBDIV_CORE_CAGE_DEFORMATION_H

// How a control cage moves before it is refined: blend shapes, then skinning.
// Positions and offsets are 3 floats per vertex.

#include <cstdint>

namespace subdiv {

// What skinning takes of a bone's transform: its rotation, as a quaternion
// (x, y, z, w), and its origin. A bone's scale is left out.
struct BonePose {
	float rotation[4];
	float origin[3];
};

// From a transform's basis (three rows of three) and origin, scale and all:
// the rotation is that of the basis with its scale taken out.
BonePose make_bone_pose(const float *p_basis_rows, const float *p_origin);

// r_positions += p_weight x p_offsets, for p_count vertices.
void add_blend_shape(const float *p_offsets, float p_weight, float *r_positions, int64_t p_count);

// Vertices [p_begin, p_end) of r_positions, each with four bones and weights:
// turned by the weighted sum of the bones' rotations (normalised as a
// quaternion; weights that cancel turn nothing) and moved by the weighted sum
// of their origins. The bone indices must be in range (indices_in_range).
void skin_positions(const BonePose *p_bones, const int32_t *p_bone_indices, const float *p_weights, float *r_positions,
					int64_t p_begin, int64_t p_end);

} // namespace subdiv

#endif // SUBDIV_CORE_CAGE_DEFORMATION_H
