// Skinning of the instance node's cage by a Skeleton3D, driven as the engine
// drives it: poses set on the skeleton are applied at the end of the frame,
// and the skeleton's "pose_updated" runs the node's skinning pass.

#include "subdiv_mesh_instance_3d_fixtures.h"

#include <godot_cpp/classes/skeleton3d.hpp>
#include <standin/error_capture.hpp>

#include <vector>

using namespace node_fixtures;

namespace {

// With no rotation in the rest, a translated pose of this bone moves the cage by just that
// translation.
const Transform3D REST_B(Basis(), Vector3(0, 1, 0));

// The skinning transform of a bone: its pose times the inverse of its rest,
// the bind pose of a skin made from the rests.
Transform3D skinning_transform(const Transform3D &p_pose, const Transform3D &p_rest) {
	// A pose equal to the rest gives the identity. For bone "b" posed at (0, 1, 2), the rest at
	// (0, 1, 0) is taken off and a shift of (0, 0, 2) remains.
	return p_pose * p_rest.affine_inverse();
}

// Bone "a" rests at the origin, bone "b" one unit up; both are roots.
Skeleton3D *make_skeleton(const char *p_name) {
	Skeleton3D *skeleton = memnew(Skeleton3D);
	skeleton->set_name(p_name);
	skeleton->add_bone("a");
	skeleton->add_bone("b");
	skeleton->set_bone_rest(1, REST_B);
	// Setting a rest does not move the pose. Without this call bone "b" would still be posed at
	// the origin and would pull its vertices down by one unit.
	skeleton->reset_bone_poses();
	return skeleton;
}

// Computes the expected cage by linear blending with the same weights for every vertex. p_weights
// must hold one weight per transform, and they should add up to 1, or the positions are scaled
// towards or away from the origin.
Array moved(const Array &p_arrays, const std::vector<Transform3D> &p_transforms, const float *p_weights) {
	PackedVector3Array positions = positions_of(p_arrays);
	for (int64_t v = 0; v < positions.size(); v++) {
		Vector3 position;
		for (size_t k = 0; k < p_transforms.size(); k++) {
			position += p_transforms[k].xform(positions[v]) * p_weights[k];
		}
		positions.set(v, position);
	}
	return with_positions(p_arrays, positions);
}

class SkinningTest : public NodeTest {
protected:
	// The scene tree holds the skeleton once SetUp has added it, so the fixture does not delete
	// it.
	Skeleton3D *skeleton = nullptr;

	void SetUp() override {
		NodeTest::SetUp();
		skeleton = make_skeleton("Skeleton");
		scene->get_root()->add_child(skeleton);
	}

	// A node below the skeleton, found through the base class's default path "..".
	SubdivMeshInstance3D *skinned_node(const std::vector<Array> &p_surfaces, const std::vector<BlendShape> &p_blend_shapes = {}) {
		SubdivMeshInstance3D *node = add_node(make_mesh(p_surfaces, p_blend_shapes), 1, skeleton);
		// Ending a frame lets the skeleton emit its first "pose_updated", so the node has been
		// through one skinning pass when it is returned.
		scene->end_frame();
		return node;
	}
};

// Each vertex has four bone and weight slots. Here the first slot gives bone 1 the full weight,
// and the others name bone 0 with weight 0, which adds nothing.
const Array GRID_ON_B = with_skin(grid_surface(), { 1, 0, 0, 0 }, { 1, 0, 0, 0 });
const Array GRID_HALVES = with_skin(grid_surface(), { 0, 1, 0, 0 }, { 0.5f, 0.5f, 0, 0 });

} // namespace

// Only the rotation and the translation of a bone reach the cage.
TEST_F(SkinningTest, PosesMoveTheCageBeforeItIsRefined) {
	struct Case {
		const char *what;
		Array surface;
		Transform3D pose_a;
		Transform3D pose_b;
		Array expected;
	};
	const Basis quarter_turn(Vector3(0, 0, 1), Math_PI / 2);
	// The origin is chosen so that taking off the rest leaves a quarter turn about the origin
	// followed by a shift of (2, 0, 1). The pose itself lies at (-1, 0, 0) + (2, 0, 1) = (1, 0,
	// 1).
	const Transform3D turned_b(quarter_turn, quarter_turn.xform(REST_B.origin) + Vector3(2, 0, 1));
	const float one = 1.0f;
	// In the second case the bones shift by (1, 0, 0) and (0, 0, 3), and half of each gives (0.5,
	// 0, 1.5). In the third, the pose at (0, 2, 0) cancels the scaled rest, which leaves a pure
	// scale by 2, and the cage must stay as it was.
	const Case cases[] = {
		{ "weight 1 on a turned and moved bone", GRID_ON_B, Transform3D(), turned_b,
		  moved(GRID_ON_B, { skinning_transform(turned_b, REST_B) }, &one) },
		{ "halves on two moved bones", GRID_HALVES, Transform3D(Basis(), Vector3(1, 0, 0)), REST_B.translated(Vector3(0, 0, 3)),
		  moved(GRID_HALVES, { Transform3D(Basis(), Vector3(0.5f, 0, 1.5f)) }, &one) },
		{ "weight 1 on a bone scaled by 2", GRID_ON_B, Transform3D(), Transform3D(Basis::from_scale(Vector3(2, 2, 2)), Vector3(0, 2, 0)),
		  GRID_ON_B },
	};
	standin::ErrorCapture capture;
	for (const Case &c : cases) {
		SubdivMeshInstance3D *node = skinned_node({ c.surface });
		// Both poses are set in every case, so nothing carries over from the one before.
		skeleton->set_bone_pose(0, c.pose_a);
		skeleton->set_bone_pose(1, c.pose_b);
		scene->end_frame();
		EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(c.expected, 1))) << c.what;
		// The node is taken off the skeleton before the next case, whose poses would otherwise
		// drive it as well.
		skeleton->remove_child(node);
		memdelete(node);
	}
	EXPECT_TRUE(capture.empty()) << capture.dump();
}

TEST_F(SkinningTest, LevelAndWeightChangesKeepTheSkin) {
	PackedVector3Array lift_offsets;
	lift_offsets.resize(positions_of(GRID_ON_B).size());
	lift_offsets.fill(Vector3(0, 0, 0.5f));
	SubdivMeshInstance3D *node = skinned_node({ GRID_ON_B }, { BlendShape{ "Lift", { lift_offsets } } });
	const Transform3D pose_b = REST_B.translated(Vector3(1, 2, 3));
	skeleton->set_bone_pose(1, pose_b);
	scene->end_frame();

	// No frame ends after these two changes, so each of them has to bring the skin along itself
	// instead of waiting for the next "pose_updated".
	node->set("Lift", 1.0);
	node->set_subdiv_level(2);
	PackedVector3Array lifted = positions_of(GRID_ON_B);
	for (int64_t v = 0; v < lifted.size(); v++) {
		lifted.set(v, lifted[v] + Vector3(0, 0, 0.5f));
	}
	const float one = 1.0f;
	// The expected cage is lifted first and skinned second. Together a vertex moves by (0, 0, 0.5)
	// + (1, 2, 3) = (1, 2, 3.5).
	const Array expected = moved(with_positions(GRID_ON_B, lifted), { skinning_transform(pose_b, REST_B) }, &one);
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(expected, 2)));
}

TEST_F(SkinningTest, HiddenNodeKeepsItsLastSkinnedCage) {
	SubdivMeshInstance3D *node = skinned_node({ GRID_ON_B });
	const PackedVector3Array before = drawn_positions(node);
	node->hide();
	standin::ErrorCapture capture;
	skeleton->set_bone_pose_position(1, Vector3(5, 5, 5));
	scene->end_frame();
	EXPECT_TRUE(capture.has("Condition \"!is_visible()\" is true."));
	node->show();
	// Showing the node does not catch up on the pose it missed. The positions are compared
	// exactly, since nothing may have been computed again.
	EXPECT_EQ(drawn_positions(node), before);
}

TEST_F(SkinningTest, SurfaceWithoutSkinDataStopsThePassThere) {
	// The capture starts before the node is made, because skinned_node already ends a frame and so
	// runs a pass.
	standin::ErrorCapture capture;
	SubdivMeshInstance3D *node = skinned_node({ GRID_ON_B, cube_surface() });
	const Transform3D pose_b = REST_B.translated(Vector3(0, 0, 2));
	skeleton->set_bone_pose(1, pose_b);
	scene->end_frame();
	EXPECT_TRUE(capture.has("Condition \"bones_array.size() != weights_array.size() || bones_array.size() != vertex_array.size() * 4\" is true."));
	const float one = 1.0f;
	// Surfaces are skinned in order, so the grid before the failing one has already moved, while
	// the cube keeps its plain cage.
	EXPECT_TRUE(positions_near(drawn_positions(node, 0), refined_positions(moved(GRID_ON_B, { skinning_transform(pose_b, REST_B) }, &one), 1)));
	EXPECT_TRUE(positions_near(drawn_positions(node, 1), refined_positions(cube_surface(), 1)));
}

TEST_F(SkinningTest, BoneOutsideTheSkinIsReportedAndNotRead) {
	standin::ErrorCapture capture;
	// The skeleton has bones 0 and 1, so index 2 is the first one outside the skin. The frame
	// ended by skinned_node is enough to raise the error.
	SubdivMeshInstance3D *node = skinned_node({ with_skin(grid_surface(), { 2, 0, 0, 0 }, { 1, 0, 0, 0 }) });
	EXPECT_TRUE(capture.has("", "A vertex names a bone that the skin does not have."));
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(grid_surface(), 1)));
}

// The engine emits no property_list_changed when a skeleton path changes
// after the base class has made its own skin; a script announces it here.
TEST_F(SkinningTest, SecondSkeletonKeepsTheFirstConnected) {
	SubdivMeshInstance3D *node = skinned_node({ GRID_ON_B });
	Skeleton3D *second = make_skeleton("Second");
	scene->get_root()->add_child(second);
	const Transform3D pose_b = REST_B.translated(Vector3(-1, 0, 0));
	second->set_bone_pose(1, pose_b);
	scene->end_frame();

	// The path starts at the node: the first ".." is the first skeleton, the second is the root,
	// and "Second" is found there.
	node->set_skeleton_path(NodePath("../../Second"));
	node->notify_property_list_changed();
	const float one = 1.0f;
	// The announcement alone applies the second skeleton's pose, with no frame ended in between.
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(moved(GRID_ON_B, { skinning_transform(pose_b, REST_B) }, &one), 1)));

	node->hide();
	standin::ErrorCapture capture;
	// Only the first skeleton moves in this frame. A hidden node reports an error for each pass,
	// so a count of one shows that this skeleton still runs the pass, and runs it once.
	skeleton->set_bone_pose_position(0, Vector3(0, 1, 0));
	scene->end_frame();
	EXPECT_EQ(capture.count_of("Condition \"!is_visible()\" is true."), 1u);

	node->show();
	// With an empty path there is no skeleton, and the announcement must bring the cage back to
	// its unskinned positions.
	node->set_skeleton_path(NodePath());
	node->notify_property_list_changed();
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(GRID_ON_B, 1)));
}
