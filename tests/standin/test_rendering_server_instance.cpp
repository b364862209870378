// Skeletons, instances and RID bookkeeping of the stand-in rendering server.

#include <godot_cpp/classes/rendering_server.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace godot;
using RS = RenderingServer;

namespace {

// Gives each test its own skeleton with three bones, so the valid bone indices are 0 to 2.
class RenderingServerSkeletonTest : public ::testing::Test {
protected:
	RS *rs = RS::get_singleton();
	RID skeleton;

	void SetUp() override {
		skeleton = rs->skeleton_create();
		rs->skeleton_allocate_data(skeleton, 3);
	}
	void TearDown() override { rs->free_rid(skeleton); }
};

// The engine zeroes the bone data: an unset bone collapses every vertex it drives.
TEST_F(RenderingServerSkeletonTest, BonesStartZeroAndKeepWhatIsSet) {
	EXPECT_EQ(rs->skeleton_get_bone_count(skeleton), 3);
	// Spelled out because Transform3D() is the identity, not zero.
	Transform3D zero(Basis(0, 0, 0, 0, 0, 0, 0, 0, 0), Vector3());
	EXPECT_EQ(rs->skeleton_bone_get_transform(skeleton, 2), zero);

	// A quarter turn about z scaled by 2, with three different offsets, so transposed rows or
	// swapped components would not compare equal.
	Transform3D pose(Basis(0, -2, 0, 2, 0, 0, 0, 0, 2), Vector3(1, 2, 3));
	rs->skeleton_bone_set_transform(skeleton, 1, pose);
	EXPECT_EQ(rs->skeleton_bone_get_transform(skeleton, 1), pose);
	EXPECT_EQ(rs->skeleton_bone_get_transform(skeleton, 0), zero);

	// Allocating again discards the poses: bone 1 held pose a moment ago and reads as zero
	// afterwards.
	rs->skeleton_allocate_data(skeleton, 5);
	EXPECT_EQ(rs->skeleton_get_bone_count(skeleton), 5);
	EXPECT_EQ(rs->skeleton_bone_get_transform(skeleton, 1), zero);
}

TEST_F(RenderingServerSkeletonTest, BadBonesAndSkeletonsAreReported) {
	// An RID built from a number rather than handed out by a create call, so the server knows no
	// object for it.
	RID unknown = standin::make_rid(0xdead0001ull);
	standin::ErrorCapture capture;
	// The indices just below and just past the range 0 to 2. Each pass expects two errors, one
	// from the setter and one from the getter, and the failed getter returns the identity, unlike
	// an unset bone.
	for (int bone : { -1, 3 }) {
		capture.clear();
		rs->skeleton_bone_set_transform(skeleton, bone, Transform3D());
		EXPECT_EQ(rs->skeleton_bone_get_transform(skeleton, bone), Transform3D());
		EXPECT_EQ(capture.count_of("is out of bounds (skeleton->size = 3)"), 2u) << capture.dump();
	}

	capture.clear();
	EXPECT_EQ(rs->skeleton_get_bone_count(unknown), 0);
	rs->skeleton_allocate_data(unknown, 2);
	rs->skeleton_bone_set_transform(unknown, 0, Transform3D());
	rs->skeleton_bone_get_transform(unknown, 0);
	EXPECT_EQ(capture.count_of("Parameter \"skeleton\" is null."), 4u) << capture.dump();

	capture.clear();
	// The negative count is refused before anything changes, so the three bones remain.
	rs->skeleton_allocate_data(skeleton, -1);
	EXPECT_TRUE(capture.has("p_bones < 0")) << capture.dump();
	EXPECT_EQ(rs->skeleton_get_bone_count(skeleton), 3);
}

// Creates an instance, a mesh and a skeleton that are not yet connected; each test attaches what
// it needs.
class RenderingServerInstanceTest : public ::testing::Test {
protected:
	RS *rs = RS::get_singleton();
	RID instance;
	RID mesh;
	RID skeleton;

	void SetUp() override {
		instance = rs->instance_create();
		mesh = rs->mesh_create();
		skeleton = rs->skeleton_create();
	}
	void TearDown() override {
		rs->free_rid(instance);
		// Some tests free the mesh or skeleton themselves, and freeing an RID twice reports an
		// error. The instance is freed without a check because no test here frees it.
		if (standin::rid_is_live(mesh)) {
			rs->free_rid(mesh);
		}
		if (standin::rid_is_live(skeleton)) {
			rs->free_rid(skeleton);
		}
	}
};

TEST_F(RenderingServerInstanceTest, InstanceKeepsBaseSkeletonAndVisibility) {
	standin::InstanceState state = standin::inspect_instance(instance);
	EXPECT_TRUE(state.exists);
	EXPECT_EQ(state.base, RID());
	EXPECT_TRUE(state.visible);

	rs->instance_set_base(instance, mesh);
	rs->instance_attach_skeleton(instance, skeleton);
	rs->instance_set_visible(instance, false);
	// The state is returned by value, so it has to be fetched again after each round of changes.
	state = standin::inspect_instance(instance);
	EXPECT_EQ(state.base, mesh);
	EXPECT_EQ(state.skeleton, skeleton);
	EXPECT_FALSE(state.visible);

	// An empty RID detaches, for the skeleton as well as for the base.
	rs->instance_attach_skeleton(instance, RID());
	rs->instance_set_base(instance, RID());
	state = standin::inspect_instance(instance);
	EXPECT_EQ(state.skeleton, RID());
	EXPECT_EQ(state.base, RID());
}

TEST_F(RenderingServerInstanceTest, ScenarioMustBeOne) {
	RID scenario = rs->scenario_create();
	rs->instance_set_scenario(instance, scenario);
	EXPECT_EQ(standin::inspect_instance(instance).scenario, scenario);

	standin::ErrorCapture capture;
	// A mesh RID is not a scenario. The call reports it and also drops the scenario set before, so
	// the instance ends with none rather than the old one.
	rs->instance_set_scenario(instance, mesh);
	EXPECT_TRUE(capture.has("Parameter \"scenario\" is null.")) << capture.dump();
	EXPECT_EQ(standin::inspect_instance(instance).scenario, RID());
	rs->free_rid(scenario);
}

// A base that is not a mesh leaves the instance showing nothing; an RID that is
// not a skeleton is reported but kept, as the engine keeps it.
TEST_F(RenderingServerInstanceTest, WrongKindsOfRIDsAreReported) {
	// Starts from a valid base, so the empty base expected below shows that the wrong RID cleared
	// it.
	rs->instance_set_base(instance, mesh);
	standin::ErrorCapture capture;
	rs->instance_set_base(instance, skeleton);
	EXPECT_TRUE(capture.has("unimplemented base type encountered in renderer scene cull")) << capture.dump();
	EXPECT_EQ(standin::inspect_instance(instance).base, RID());

	capture.clear();
	rs->instance_attach_skeleton(instance, mesh);
	EXPECT_TRUE(capture.has("Parameter \"skeleton\" is null.")) << capture.dump();
	EXPECT_EQ(standin::inspect_instance(instance).skeleton, mesh);

	capture.clear();
	RID unknown = standin::make_rid(0xdead0002ull);
	rs->instance_set_base(unknown, mesh);
	rs->instance_attach_skeleton(unknown, skeleton);
	rs->instance_set_visible(unknown, true);
	// The instance is looked up even when the scenario is empty, so this call adds the fourth
	// error.
	rs->instance_set_scenario(unknown, RID());
	EXPECT_EQ(capture.count_of("Parameter \"instance\" is null."), 4u) << capture.dump();
}

TEST_F(RenderingServerInstanceTest, FreeingABaseOrSkeletonDetachesIt) {
	rs->instance_set_base(instance, mesh);
	rs->instance_attach_skeleton(instance, skeleton);
	// Both are freed while still attached. The instance must not keep their stale RIDs, and
	// TearDown then skips them.
	rs->free_rid(mesh);
	rs->free_rid(skeleton);
	standin::InstanceState state = standin::inspect_instance(instance);
	EXPECT_EQ(state.base, RID());
	EXPECT_EQ(state.skeleton, RID());
}

TEST(RenderingServerRIDs, FreeingIsTrackedPerKindAndTwiceIsReported) {
	RS *rs = RS::get_singleton();
	// Other RIDs may be alive in the process, so the checks compare against these starting counts.
	size_t meshes = standin::live_rid_count("Mesh");
	size_t all = standin::live_rid_count();
	RID mesh = rs->mesh_create();
	RID material = rs->material_create();
	EXPECT_EQ(standin::rid_type(mesh), "Mesh");
	EXPECT_EQ(standin::rid_type(material), "Material");
	EXPECT_EQ(standin::live_rid_count("Mesh"), meshes + 1);
	EXPECT_EQ(standin::live_rid_count(), all + 2);

	rs->free_rid(mesh);
	rs->free_rid(material);
	EXPECT_FALSE(standin::rid_is_live(mesh));
	EXPECT_EQ(standin::live_rid_count(), all);

	standin::ErrorCapture capture;
	// Freeing an empty RID is silent, while freeing the dead mesh reports exactly one error.
	rs->free_rid(RID());
	EXPECT_TRUE(capture.empty()) << capture.dump();
	rs->free_rid(mesh);
	EXPECT_EQ(capture.count(), 1u) << capture.dump();
	RID fresh = rs->mesh_create();
	// A new mesh must not get the RID just freed, or an old handle would point to the wrong
	// object.
	EXPECT_NE(fresh, mesh);
	rs->free_rid(fresh);
}

TEST(RenderingServerRIDsDeathTest, LeaksAreReportedAtExit) {
	// The block runs in a child process, so the leaked mesh never reaches the other tests. It ends
	// with std::exit, which runs exit handlers and static destructors, giving the leak report its
	// chance to print. Exit code 0 shows that a leak is reported but does not make the process
	// fail. The text is matched against the child's stderr.
	EXPECT_EXIT(
		{
			RS::get_singleton()->mesh_create();
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "RID allocations of type 'Mesh' were leaked at exit.");
}

} // namespace
