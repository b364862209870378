// How the control cage moves before it is refined: blend-shape offsets and
// skinning with four weighted bones per vertex.

#include "core/cage_deformation.h"
#include "core/index_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;

// A basis of rows turning by p_angle about +z, times p_scale.
std::vector<float> turn_about_z(float p_angle, float p_scale = 1.0f) {
	const float c = std::cos(p_angle) * p_scale;
	const float s = std::sin(p_angle) * p_scale;
	return { c, -s, 0, s, c, 0, 0, 0, p_scale };
}

subdiv::BonePose pose(const std::vector<float> &p_rows, float p_x = 0, float p_y = 0, float p_z = 0) {
	const float origin[3] = { p_x, p_y, p_z };
	return subdiv::make_bone_pose(p_rows.data(), origin);
}

TEST(CageDeformation, BlendShapesAddTheirOffsetsTimesTheWeight) {
	std::vector<float> positions = { 1, 2, 3, -1, 0, 4 };
	const std::vector<float> smile = { 0.5f, 0, 0, 0, 1, 0 };
	const std::vector<float> frown = { 0, 0, 2, 1, 1, 1 };
	subdiv::add_blend_shape(smile.data(), 0.5f, positions.data(), 2);
	subdiv::add_blend_shape(frown.data(), -1.0f, positions.data(), 2);
	EXPECT_EQ(positions, (std::vector<float>{ 1.25f, 2, 1, -2, -0.5f, 3 }));
}

// Each case skins the point (1, 0, 0) with two bones, as the engine does: by
// the weighted sum of their transforms.
TEST(CageDeformation, SkinningBlendsTheBonesTransforms) {
	struct Case {
		std::string name;
		subdiv::BonePose first;
		subdiv::BonePose second;
		float weights[2];
		float expected[3];
	};
	const std::vector<float> identity = turn_about_z(0);
	const Case cases[] = {
		{ "one bone at rest", pose(identity), pose(identity), { 1, 0 }, { 1, 0, 0 } },
		{ "a quarter turn and a move", pose(turn_about_z(PI / 2), 0, 0, 5), pose(identity), { 1, 0 }, { 0, 1, 5 } },
		{ "a half turn", pose(turn_about_z(PI)), pose(identity), { 1, 0 }, { -1, 0, 0 } },
		{ "scaled", pose(turn_about_z(PI / 2, 3.0f), 1, 0, 0), pose(identity), { 1, 0 }, { 1, 3, 0 } },
		// Halfway between the two ends of a quarter turn, not on the arc.
		{ "half and half", pose(turn_about_z(PI / 2)), pose(identity), { 0.5f, 0.5f }, { 0.5f, 0.5f, 0 } },
		{ "origins blended", pose(identity, 2, 0, 0), pose(identity, 0, 4, 0), { 0.25f, 0.75f }, { 1.5f, 3, 0 } },
		// Weights that cancel leave the bases' difference and the origins' one.
		{ "weights that cancel", pose(turn_about_z(PI / 2), 1, 1, 1), pose(identity, 1, 2, 3), { 1, -1 }, { -1, 0, -2 } },
	};
	for (const Case &c : cases) {
		const subdiv::BonePose bones[2] = { c.first, c.second };
		const int32_t bone_indices[4] = { 0, 1, 0, 0 };
		const float weights[4] = { c.weights[0], c.weights[1], 0, 0 };
		float position[3] = { 1, 0, 0 };
		subdiv::skin_positions(bones, bone_indices, weights, position, 0, 1);
		for (int axis = 0; axis < 3; axis++) {
			EXPECT_NEAR(position[axis], c.expected[axis], 1e-5) << c.name << ", axis " << axis;
		}
	}
}

TEST(CageDeformation, BoneIndicesOutOfRangeAreFound) {
	const int32_t in_range[] = { 0, 1, 2, 2 };
	const int32_t too_big[] = { 0, 3, 0, 0 };
	const int32_t negative[] = { 0, -1, 0, 0 };
	EXPECT_TRUE(subdiv::indices_in_range(in_range, 4, 3));
	EXPECT_FALSE(subdiv::indices_in_range(too_big, 4, 3));
	EXPECT_FALSE(subdiv::indices_in_range(negative, 4, 3));
	EXPECT_TRUE(subdiv::indices_in_range(nullptr, 0, 0));
}

} // namespace
