// The instance node in the tree: what it draws after entering, after level
// and mesh changes, across leaving and entering again, and its life with and
// without the subdivision server.

#include "subdiv_mesh_instance_3d_fixtures.h"
#include "subdiv_types/subdivision_mesh_fixtures.h"

#include <godot_cpp/classes/array_mesh.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

using namespace node_fixtures;

namespace {

using SubdivMeshInstance3DTest = NodeTest;

// Asks the rendering server which mesh the node's instance is bound to, not which resource the
// node holds. The same RID before and after a change means that the mesh was updated in place.
RID drawn_base(SubdivMeshInstance3D *p_node) {
	return standin::inspect_instance(p_node->get_instance()).base;
}

} // namespace

TEST_F(SubdivMeshInstance3DTest, EnteringTheTreeDrawsTheLevelSetBefore) {
	const Ref<SubdivDataMesh> mesh = make_mesh({ grid_surface(), cube_surface() });
	SubdivMeshInstance3D *node = memnew(SubdivMeshInstance3D);
	node->set_mesh(mesh);
	// Counted after set_mesh, so the check below shows that setting a level outside the tree
	// stores the number and makes no rendering mesh.
	const size_t meshes_before = standin::live_rid_count("Mesh");
	node->set_subdiv_level(2);
	EXPECT_EQ(node->get_subdiv_level(), 2);
	EXPECT_EQ(standin::live_rid_count("Mesh"), meshes_before);

	scene->get_root()->add_child(node);
	// Both surfaces must come out at level 2, the value stored before there was anything to draw.
	EXPECT_TRUE(positions_near(drawn_positions(node, 0), refined_positions(grid_surface(), 2)));
	EXPECT_TRUE(positions_near(drawn_positions(node, 1), refined_positions(cube_surface(), 2)));
}

TEST_F(SubdivMeshInstance3DTest, LevelChangesInsideTheTreeRefineAgain) {
	SubdivMeshInstance3D *node = add_node(make_mesh({ grid_surface() }), 1);
	const RID base = drawn_base(node);
	// Goes through the property name, as a script or the inspector would, while the next change
	// calls the setter directly.
	node->set("subdiv_level", 3);
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(grid_surface(), 3)));
	// Going from 3 down to 0 can only work from the original cage, as a refined result cannot be
	// refined back to it.
	node->set_subdiv_level(0);
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(grid_surface(), 0)));
	EXPECT_EQ(drawn_base(node), base);

	standin::ErrorCapture capture;
	// A negative level is refused before it is stored, so the getter still returns the 0 set
	// above.
	node->set_subdiv_level(-1);
	EXPECT_TRUE(capture.has("Condition \"p_level < 0\" is true."));
	EXPECT_EQ(node->get_subdiv_level(), 0);

	// The range "0,6" binds only the editor.
	node->set_mesh(make_mesh({ subdiv_fixtures::one_quad() }));
	// A single quad keeps this level affordable: with four quads made from one at each level, 7
	// levels give 4^7 = 16384 quads.
	node->set_subdiv_level(7);
	EXPECT_EQ(node->get_subdiv_level(), 7);
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(subdiv_fixtures::one_quad(), 7)));
}

TEST_F(SubdivMeshInstance3DTest, OneSubdivisionMeshAcrossLeavingAndEnteringAgain) {
	SubdivMeshInstance3D *node = add_node(make_mesh({ grid_surface() }), 1);
	const RID base = drawn_base(node);
	const size_t meshes = standin::live_rid_count("Mesh");

	scene->get_root()->remove_child(node);
	// Outside the tree the new level is only remembered. The rendering mesh, read through the RID
	// saved earlier, still holds level 1 until the node enters again.
	node->set_subdiv_level(2);
	EXPECT_TRUE(positions_near(standin::decode_surface(base, 0).positions, refined_positions(grid_surface(), 1)));
	scene->get_root()->add_child(node);

	EXPECT_EQ(drawn_base(node), base);
	// An unchanged count shows that entering again reused the old mesh instead of making a second
	// one beside it.
	EXPECT_EQ(standin::live_rid_count("Mesh"), meshes);
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(grid_surface(), 2)));
}

// Every SubdivDataMesh reports the same empty RID, and the base class points
// the instance at it on every set_mesh.
TEST_F(SubdivMeshInstance3DTest, ReplacingTheMeshInsideTheTreeRebuildsAndStaysDrawn) {
	SubdivMeshInstance3D *node = add_node(make_mesh({ grid_surface() }), 1);
	const RID base = drawn_base(node);

	node->set_mesh(make_mesh({ cube_surface() }));
	// The instance must be bound to the same rendering mesh as before, now filled with the cube;
	// the level of 1 carries over.
	EXPECT_EQ(drawn_base(node), base);
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(cube_surface(), 1)));

	standin::ErrorCapture capture;
	Ref<ArrayMesh> triangles;
	triangles.instantiate();
	// The node's own setter refuses a mesh of another class and keeps the one it has, so the cube
	// stays both set and drawn.
	node->set_mesh(triangles);
	EXPECT_TRUE(capture.has("!p_mesh->is_class(\"SubdivDataMesh\")", "This class only supports meshes of the type SubdivDataMesh."));
	EXPECT_TRUE(node->get_mesh().is_valid());
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(cube_surface(), 1)));

	// A null mesh is no error: it empties what is drawn, and the next quad mesh is drawn again at
	// the level still stored.
	node->set_mesh(Ref<Mesh>());
	EXPECT_TRUE(drawn_positions(node).is_empty());
	node->set_mesh(make_mesh({ grid_surface() }));
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(grid_surface(), 1)));
}

TEST_F(SubdivMeshInstance3DTest, FirstQuadMeshGivenInsideTheTreeIsDrawnAtOnce) {
	SubdivMeshInstance3D *node = add_node(Ref<SubdivDataMesh>(), 2);
	// With no mesh there is nothing to refine, so entering the tree leaves the instance without a
	// base. Level 2 waits for the mesh given below.
	EXPECT_FALSE(drawn_base(node).is_valid());
	node->set_mesh(make_mesh({ grid_surface() }));
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(grid_surface(), 2)));
}

TEST_F(SubdivMeshInstance3DTest, NodesSharingAMeshEachHaveTheirOwn) {
	const Ref<SubdivDataMesh> mesh = make_mesh({ grid_surface() });
	SubdivMeshInstance3D *first = add_node(mesh, 1);
	SubdivMeshInstance3D *second = add_node(mesh, 2);
	EXPECT_NE(drawn_base(first), drawn_base(second));
	// The first node is read after the second has refined the same data at another level, so a
	// shared result would show level 2 here.
	EXPECT_TRUE(positions_near(drawn_positions(first), refined_positions(grid_surface(), 1)));
	EXPECT_TRUE(positions_near(drawn_positions(second), refined_positions(grid_surface(), 2)));
}

TEST_F(SubdivMeshInstance3DTest, WithoutAServerNothingIsMadeAndTheNextUpdateTriesAgain) {
	// The server must be gone before the node enters the tree. The pointer is cleared because it
	// belongs to the fixture and would otherwise dangle.
	memdelete(server);
	server = nullptr;
	standin::ErrorCapture capture;
	SubdivMeshInstance3D *node = add_node(make_mesh({ grid_surface() }), 1);
	EXPECT_TRUE(capture.has("Condition \"!subdivision_server\" is true."));
	EXPECT_TRUE(drawn_positions(node).is_empty());

	server = memnew(SubdivisionServer);
	// The level change is the update that finds the new server. It has to build the mesh from the
	// start, since the attempt at level 1 made nothing.
	node->set_subdiv_level(2);
	EXPECT_TRUE(positions_near(drawn_positions(node), refined_positions(grid_surface(), 2)));
}

TEST_F(SubdivMeshInstance3DTest, NodeDestroyedAfterTheServerStillFreesItsMesh) {
	SubdivMeshInstance3D *node = add_node(make_mesh({ grid_surface() }), 1);
	const RID base = drawn_base(node);
	// The order matters: the node leaves the tree, the server dies, and then the node is deleted
	// with no server to ask. The RID is noted beforehand because the node can no longer be asked
	// for it.
	scene->get_root()->remove_child(node);
	memdelete(server);
	server = nullptr;
	memdelete(node);
	EXPECT_FALSE(standin::rid_is_live(base));
}

// The engine's property path reaches the base class's setter, which takes
// any mesh; the node then shows nothing rather than the foreign mesh.
TEST_F(SubdivMeshInstance3DTest, MeshOfAnotherClassThroughTheBaseClassShowsNothing) {
	SubdivMeshInstance3D *node = add_node(make_mesh({ grid_surface() }), 1);
	Ref<ArrayMesh> triangles;
	triangles.instantiate();
	// The qualified call skips the node's own setter and its class check, so the refusal has to
	// come later, when the node updates what it shows.
	node->MeshInstance3D::set_mesh(triangles);
	EXPECT_TRUE(node->get_mesh().is_null());
	EXPECT_TRUE(drawn_positions(node).is_empty());
	EXPECT_NE(drawn_base(node), triangles->get_rid());
}
