// SubdivisionServer: its singleton pointer, and subdivision meshes created and
// destroyed through it as scripts and the instance node use it.

#include "subdiv_types/subdivision_mesh_fixtures.h"
#include "subdivision_server.h"

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <gtest/gtest.h>

using namespace godot;
using namespace subdiv_fixtures;

namespace {

// Each test runs against its own server: SetUp makes it once no earlier one is registered, and
// TearDown deletes it. The tests call the server both directly, as C++ code does, and through
// call(), as a script does, because ownership of a mesh differs between the two: a raw pointer
// holds no reference, while a Variant or Ref does.
class SubdivisionServerTest : public SubdivisionSuite {
protected:
	SubdivisionServer *server = nullptr;

	void SetUp() override {
		// A fatal failure here leaves SetUp before the server is made, and the test body is then
		// skipped.
		ASSERT_EQ(SubdivisionServer::get_singleton(), nullptr) << "a server outlived its test";
		server = memnew(SubdivisionServer);
	}
	void TearDown() override { memdelete(server); }
};

TEST_F(SubdivisionServerTest, SingletonIsTheFirstLiveServerUntilItIsDestroyed) {
	EXPECT_EQ(SubdivisionServer::get_singleton(), server);
	EXPECT_EQ(Object::cast_to<SubdivisionServer>(server->call("get_singleton").operator Object *()), server);

	// A script may make a second one; it must neither take over nor end the first one's place.
	SubdivisionServer *second = memnew(SubdivisionServer);
	EXPECT_EQ(SubdivisionServer::get_singleton(), server);
	memdelete(second);
	EXPECT_EQ(SubdivisionServer::get_singleton(), server);

	memdelete(server);
	// TearDown deletes whatever this member points to, so it must not keep the dead address, and a
	// new server has to take its place before the test ends.
	server = nullptr;
	EXPECT_EQ(SubdivisionServer::get_singleton(), nullptr);
	server = memnew(SubdivisionServer);
	EXPECT_EQ(SubdivisionServer::get_singleton(), server);
}

TEST_F(SubdivisionServerTest, CreateBuildsAtTheLevelAndAlwaysReturnsAMesh) {
	SubdivisionMesh *built = server->create_subdivision_mesh(mesh_with({ one_quad() }), 2);
	ASSERT_NE(built, nullptr);
	EXPECT_EQ(RenderingServer::get_singleton()->mesh_get_surface_count(built->get_rid()), 1);
	// Level 2 splits the quad into 4 x 4 = 16 quads, and 16 x 4 corners gives 64. A grid with
	// shared vertices would have 5 x 5 = 25.
	EXPECT_EQ(built->surface_get_vertex_array_size(0), 64);
	server->destroy_subdivision_mesh(built);

	standin::ErrorCapture capture;
	// The Variant holds a reference to the returned mesh, so it must outlive the raw pointer taken
	// from it below; no destroy call is needed.
	const Variant from_script = server->call("create_subdivision_mesh", Variant(), 1);
	EXPECT_TRUE(capture.has("Condition \"p_mesh.is_null()\" is true.")) << capture.dump();
	SubdivisionMesh *unbuilt = Object::cast_to<SubdivisionMesh>(from_script.operator Object *());
	ASSERT_NE(unbuilt, nullptr);
	EXPECT_EQ(RenderingServer::get_singleton()->mesh_get_surface_count(unbuilt->get_rid()), 0);
}

TEST_F(SubdivisionServerTest, DestroyFreesAMeshThatNothingElseHolds) {
	SubdivisionMesh *owned = server->create_subdivision_mesh(mesh_with({ one_quad() }), 1);
	// The id and RID are read now because the pointer dangles once the mesh is destroyed.
	const uint64_t id = owned->get_instance_id();
	const RID mesh_rid = owned->get_rid();

	standin::ErrorCapture capture;
	// A null mesh is accepted silently: the empty capture below covers this call as well as the
	// real one.
	server->call("destroy_subdivision_mesh", Variant());
	server->destroy_subdivision_mesh(owned);
	EXPECT_TRUE(capture.empty()) << capture.dump();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	EXPECT_FALSE(standin::rid_is_live(mesh_rid));
}

TEST_F(SubdivisionServerTest, DestroyLeavesAMeshAScriptStillHoldsToItsReferences) {
	Ref<SubdivisionMesh> held = server->call("create_subdivision_mesh", mesh_with({ one_quad() }), 1);
	ASSERT_TRUE(held.is_valid());
	const uint64_t id = held->get_instance_id();

	server->call("destroy_subdivision_mesh", held);
	ASSERT_EQ(ObjectDB::get_instance(id), held.ptr());
	// A count of 1 shows that destroying took no reference away from the script and left no extra
	// one behind.
	EXPECT_EQ(held->get_reference_count(), 1);
	EXPECT_EQ(RenderingServer::get_singleton()->mesh_get_surface_count(held->get_rid()), 1);

	held.unref();
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

TEST_F(SubdivisionServerTest, DestroyRefusesAnObjectOfAnotherClass) {
	Ref<SubdivDataMesh> not_a_subdivision_mesh = mesh_with({ one_quad() });
	const uint64_t id = not_a_subdivision_mesh->get_instance_id();

	standin::ErrorCapture capture;
	server->destroy_subdivision_mesh(not_a_subdivision_mesh.ptr());
	// The server itself is also an object of the wrong class, so each of the two calls must report
	// an error and leave its argument alive.
	server->destroy_subdivision_mesh(server);
	EXPECT_EQ(capture.count_of("Parameter \"subdivision_mesh\" is null."), 2u) << capture.dump();
	EXPECT_TRUE(capture.has("", "Only a SubdivisionMesh can be destroyed")) << capture.dump();
	EXPECT_EQ(ObjectDB::get_instance(id), not_a_subdivision_mesh.ptr());
	EXPECT_EQ(not_a_subdivision_mesh->get_reference_count(), 1);
	EXPECT_EQ(SubdivisionServer::get_singleton(), server);
}

} // namespace
