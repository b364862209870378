// The stand-in skeleton as the engine (4.3 and later) runs it: skins made
// from rests, registered skins written to the rendering server by the
// deferred update at the end of a frame, and "pose_updated" emitted by that
// update before the skins are written.

#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>
#include <standin/scene.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace godot;

namespace {

// Records, at each "pose_updated", what the rendering server then holds for
// bind 1 of the skin it watches.
class PoseListener : public Node {
	GDCLASS(PoseListener, Node)

protected:
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("on_pose_updated"), &PoseListener::on_pose_updated);
	}

public:
	RID watched;
	std::vector<Transform3D> seen;
	// Adds one entry per signal, so the size of seen is also the number of emissions. With fewer
	// than two bones written there is no bone 1 to read, and the identity is stored in its place.
	void on_pose_updated() {
		RenderingServer *rs = RenderingServer::get_singleton();
		seen.push_back(rs->skeleton_get_bone_count(watched) > 1 ? rs->skeleton_bone_get_transform(watched, 1) : Transform3D());
	}
};

// The two rests chain: the global rest of bone 1 is rest0 * rest1, with its origin at (0, 3, 0).
// The quarter turn about Z in rest1 makes the order of the factors matter, so a swapped product
// would not pass unnoticed.
const Transform3D rest0(Basis(), Vector3(0, 1, 0));
const Transform3D rest1(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 2, 0));

class SkeletonTest : public testing::Test {
protected:
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("PoseListener")) {
			ClassDB::register_class<PoseListener>();
		}
	}

	standin::Scene scene;
	Skeleton3D *skeleton = nullptr;

	void SetUp() override {
		skeleton = memnew(Skeleton3D);
		skeleton->add_bone("root");
		skeleton->add_bone("tip");
		skeleton->set_bone_parent(1, 0);
		skeleton->set_bone_rest(0, rest0);
		skeleton->set_bone_rest(1, rest1);
		// Bone poses are kept apart from the rests. Copying the rests into them makes the skeleton
		// start at rest, where each skinning transform is the identity.
		skeleton->reset_bone_poses();
		scene.get_root()->add_child(skeleton);
	}
};

// The comparison covers basis and origin, but the message prints only the origin. If the printed
// origin looks right, the difference lies in the basis.
void expect_near(const Transform3D &p_actual, const Transform3D &p_expected) {
	EXPECT_TRUE(p_actual.is_equal_approx(p_expected)) << "origin " << p_actual.origin.x << ", " << p_actual.origin.y << ", " << p_actual.origin.z;
}

} // namespace

TEST_F(SkeletonTest, SkinFromRestsBindsEveryBoneToItsInverseGlobalRest) {
	Ref<Skin> skin = skeleton->create_skin_from_rest_transforms();
	ASSERT_EQ(skin->get_bind_count(), 2);
	EXPECT_EQ(skin->get_bind_bone(0), 0);
	EXPECT_EQ(skin->get_bind_bone(1), 1);
	expect_near(skin->get_bind_pose(0), rest0.affine_inverse());
	expect_near(skin->get_bind_pose(1), (rest0 * rest1).affine_inverse());
}

TEST_F(SkeletonTest, RegisteredSkinIsWrittenAtTheEndOfTheFrame) {
	Ref<Skin> skin = skeleton->create_skin_from_rest_transforms();
	Ref<SkinReference> skin_ref = skeleton->register_skin(skin);
	// Registering a skin again returns the existing reference, not a second one.
	EXPECT_EQ(skeleton->register_skin(skin), skin_ref);
	EXPECT_EQ(skin_ref->get_skin(), skin);
	RenderingServer *rs = RenderingServer::get_singleton();
	// Registration alone writes no bones; the deferred update does that at the end of the frame.
	EXPECT_EQ(rs->skeleton_get_bone_count(skin_ref->get_skeleton()), 0);

	scene.end_frame();
	ASSERT_EQ(rs->skeleton_get_bone_count(skin_ref->get_skeleton()), 2);
	// At rest the global pose cancels the bind pose, the inverse global rest, and leaves the
	// identity.
	expect_near(rs->skeleton_bone_get_transform(skin_ref->get_skeleton(), 1), Transform3D());

	const Transform3D pose(Basis(Vector3(1, 0, 0), 0.5f).scaled(Vector3(2, 2, 2)), Vector3(3, 0, 0));
	skeleton->set_bone_pose(1, pose);
	scene.end_frame();
	// Bone 0 is still at rest, so the global pose of bone 1 is rest0 * pose. The server receives
	// that, multiplied by the bind pose. The scale in pose checks that it survives the product.
	const Transform3D expected = rest0 * pose * (rest0 * rest1).affine_inverse();
	expect_near(skeleton->get_bone_global_pose(1), rest0 * pose);
	expect_near(rs->skeleton_bone_get_transform(skin_ref->get_skeleton(), 1), expected);

	// Saved first, since skin_ref is null after unref. Dropping this last reference frees the
	// server's skeleton although the Skeleton3D itself lives on.
	const RID skeleton_rid = skin_ref->get_skeleton();
	skin_ref.unref();
	EXPECT_FALSE(standin::rid_is_live(skeleton_rid));
}

TEST_F(SkeletonTest, PoseUpdatedComesBeforeTheSkinsAreWritten) {
	Ref<SkinReference> skin_ref = skeleton->register_skin(skeleton->create_skin_from_rest_transforms());
	PoseListener *listener = memnew(PoseListener);
	listener->watched = skin_ref->get_skeleton();
	scene.get_root()->add_child(listener);
	skeleton->connect("pose_updated", Callable(listener, "on_pose_updated"));
	scene.end_frame();
	ASSERT_EQ(listener->seen.size(), 1u);

	skeleton->set_bone_pose_position(1, Vector3(0, 5, 0));
	scene.end_frame();
	ASSERT_EQ(listener->seen.size(), 2u);
	// The pose has already moved to y = 5, yet the listener still reads the identity written by
	// the previous frame. Had the skins been written before the signal, this would be the new
	// transform.
	expect_near(listener->seen[1], Transform3D());

	// A frame without a pose change emits nothing.
	scene.end_frame();
	EXPECT_EQ(listener->seen.size(), 2u);

	skeleton->set_bone_pose_position(1, Vector3(0, 6, 0));
	// Asking for a global pose while poses are dirty runs the update at once. The signal arrives
	// here, and the end of the frame has nothing left to announce.
	skeleton->get_bone_global_pose(1);
	EXPECT_EQ(listener->seen.size(), 3u);
	scene.end_frame();
	EXPECT_EQ(listener->seen.size(), 3u);
}

// The engine's mesh node registers a skin of its own with the skeleton at its
// path, which is ".." unless set.
TEST_F(SkeletonTest, MeshNodeUnderSkeletonAttachesItsOwnSkin) {
	MeshInstance3D *mesh_node = memnew(MeshInstance3D);
	skeleton->add_child(mesh_node);
	Ref<SkinReference> skin_ref = mesh_node->get_skin_reference();
	ASSERT_TRUE(skin_ref.is_valid());
	// The skin the node registered for itself is not shown as its skin property, which stays null.
	EXPECT_TRUE(mesh_node->get_skin().is_null());
	EXPECT_EQ(standin::inspect_instance(mesh_node->get_instance()).skeleton, skin_ref->get_skeleton());

	standin::ErrorCapture capture;
	// A path that leads nowhere reports an error and also detaches the node: both its skin
	// reference and the instance's skeleton are cleared.
	mesh_node->set_skeleton_path(NodePath("Missing"));
	EXPECT_TRUE(capture.has("", "Node not found: \"Missing\""));
	EXPECT_FALSE(mesh_node->get_skin_reference().is_valid());
	EXPECT_FALSE(standin::inspect_instance(mesh_node->get_instance()).skeleton.is_valid());
}
