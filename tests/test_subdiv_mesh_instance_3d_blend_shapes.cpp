// Blend-shape weights on the instance node, set by name as a script sets
// them: the property list, the arithmetic of the moved cage, weights set
// outside the tree, nodes sharing a mesh, replaced meshes and refusals.

#include "subdiv_mesh_instance_3d_fixtures.h"

#include <godot_cpp/core/property_info.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <vector>

using namespace node_fixtures;

namespace {

// Vertex v moves by (v + 1) times the step, so with a step of (0, 0, 0.1) vertex 2 moves by (0, 0,
// 0.3). With a step other than zero no vertex stays in place and no two move alike, so a skipped
// or swapped vertex shows.
PackedVector3Array ramp(int64_t p_count, const Vector3 &p_step) {
	PackedVector3Array offsets;
	for (int64_t v = 0; v < p_count; v++) {
		offsets.push_back(p_step * float(v + 1));
	}
	return offsets;
}

// These counts must stay above the shapes that use them, because globals of one file are
// initialized from top to bottom.
const int64_t GRID_VERTICES = positions_of(grid_surface()).size();
const int64_t CUBE_VERTICES = positions_of(cube_surface()).size();

// Smile is blend shape 0 and Blink blend shape 1, on both surfaces.
const BlendShape SMILE{ "Smile", { ramp(GRID_VERTICES, Vector3(0, 0, 0.1f)), ramp(CUBE_VERTICES, Vector3(0, 0.2f, 0)) } };
// Blend shapes carry one offset array per surface, so a mesh made of the grid alone needs this
// cut-down copy.
const BlendShape SMILE_ON_GRID{ "Smile", { SMILE.offsets[0] } };
// On both surfaces Blink moves along another axis than Smile (x against z on the grid, z against y
// on the cube), so neither weight can hide an error in the other.
const BlendShape BLINK{ "Blink", { ramp(GRID_VERTICES, Vector3(0.05f, 0, 0)), ramp(CUBE_VERTICES, Vector3(0, 0, -0.1f)) } };

// The cage of surface p_surface moved by the weighted offsets.
Array blended(int32_t p_surface, const std::vector<std::pair<const BlendShape *, float>> &p_weights) {
	// The expected cage is summed afresh from the base positions, independent of the order in
	// which a node received its weights. For example, Smile at 0.5 moves grid vertex 2 by 0.3 *
	// 0.5 = 0.15 along z.
	const Array base = p_surface == 0 ? grid_surface() : cube_surface();
	PackedVector3Array positions = positions_of(base);
	for (const auto &[shape, weight] : p_weights) {
		for (int64_t v = 0; v < positions.size(); v++) {
			positions.set(v, positions[v] + shape->offsets[p_surface][v] * weight);
		}
	}
	return with_positions(base, positions);
}

class BlendShapeTest : public NodeTest {
protected:
	// GoogleTest builds a new fixture for each test, so a test may alter this mesh without
	// affecting the others.
	Ref<SubdivDataMesh> mesh = make_mesh({ grid_surface(), cube_surface() }, { SMILE, BLINK });

	// Compares both surfaces with the expected cage refined at level 1, so it suits only nodes at
	// that level. It stops at the first surface that differs and names it.
	testing::AssertionResult draws(SubdivMeshInstance3D *p_node, float p_smile, float p_blink) {
		for (int32_t s = 0; s < 2; s++) {
			testing::AssertionResult result = positions_near(drawn_positions(p_node, s), refined_positions(blended(s, { { &SMILE, p_smile }, { &BLINK, p_blink } }), 1));
			if (!result) {
				return result << " (surface " << s << ")";
			}
		}
		return testing::AssertionSuccess();
	}
};

// Returns the first property of that name and its position in the list, or an empty Dictionary and
// -1 if there is none.
Dictionary property_named(const TypedArray<Dictionary> &p_list, const char *p_name, int64_t *r_position) {
	for (int64_t i = 0; i < p_list.size(); i++) {
		const Dictionary property = p_list[i];
		if (String(property["name"]) == p_name) {
			*r_position = i;
			return property;
		}
	}
	*r_position = -1;
	return Dictionary();
}

} // namespace

TEST_F(BlendShapeTest, OnePropertyPerNameInNameOrderAfterTheLevel) {
	SubdivMeshInstance3D *node = memnew(SubdivMeshInstance3D);
	node->set_mesh(mesh);
	node->set_subdiv_level(1);
	// Before the node has been in the tree it does not know the shape names, so this weight is
	// dropped: reading it gives nil, and entering the tree draws weight 0.
	node->set("Smile", 1.0);
	EXPECT_EQ(node->get("Smile"), Variant());
	scene->get_root()->add_child(node);
	EXPECT_TRUE(draws(node, 0, 0));

	const TypedArray<Dictionary> list = node->get_property_list();
	int64_t level_at, group_at, blink_at, smile_at;
	const Dictionary level = property_named(list, "subdiv_level", &level_at);
	const Dictionary group = property_named(list, "Blend Shapes", &group_at);
	const Dictionary blink = property_named(list, "Blink", &blink_at);
	const Dictionary smile = property_named(list, "Smile", &smile_at);
	// Checking this one position against -1 is enough. Each comparison below asks for a position
	// after an earlier one, so a property that is missing, at -1, fails there.
	ASSERT_GE(level_at, 0);
	EXPECT_LT(level_at, group_at);
	EXPECT_LT(group_at, blink_at);
	// Smile is shape 0 and Blink shape 1, yet Blink is listed first: the list goes by name, not by
	// index.
	EXPECT_EQ(blink_at + 1, smile_at);
	EXPECT_EQ(int64_t(level["type"]), int64_t(Variant::INT));
	EXPECT_EQ(int64_t(level["hint"]), int64_t(PROPERTY_HINT_RANGE));
	EXPECT_EQ(String(level["hint_string"]), "0,6");
	EXPECT_EQ(int64_t(level["usage"]), int64_t(PROPERTY_USAGE_DEFAULT));
	EXPECT_EQ(int64_t(group["usage"]), int64_t(PROPERTY_USAGE_GROUP));
	for (const Dictionary &weight : { blink, smile }) {
		EXPECT_EQ(int64_t(weight["type"]), int64_t(Variant::FLOAT));
		EXPECT_EQ(int64_t(weight["hint"]), int64_t(PROPERTY_HINT_RANGE));
		EXPECT_EQ(String(weight["hint_string"]), "-1,1,0.00001");
		EXPECT_EQ(int64_t(weight["usage"]), int64_t(PROPERTY_USAGE_DEFAULT));
	}
}

// Each weight change moves the cage by the change of the weight only.
TEST_F(BlendShapeTest, WeightsMoveTheCageByTheirChange) {
	struct Case {
		std::vector<std::pair<const char *, float>> steps;
		float smile;
		float blink;
	};
	// Setting 0.5 twice must not add up to 1.0, and going back to 0 must restore the cage. In the
	// last case Blink goes from -1 to 0.5, a change of 1.5, so the offsets added are -1 + 1.5 =
	// 0.5.
	const Case cases[] = {
		{ { { "Smile", 0.5f }, { "Smile", 0.5f } }, 0.5f, 0.0f },
		{ { { "Smile", 1.0f }, { "Smile", 0.0f } }, 0.0f, 0.0f },
		{ { { "Blink", -1.0f }, { "Smile", 0.25f }, { "Blink", 0.5f } }, 0.25f, 0.5f },
	};
	for (const Case &c : cases) {
		// Nodes of earlier cases stay in the tree with their weights, and a new node on the same
		// mesh must still start from 0.
		SubdivMeshInstance3D *node = add_node(mesh, 1);
		for (const auto &[name, weight] : c.steps) {
			node->set(name, weight);
		}
		EXPECT_FLOAT_EQ(float(node->get("Smile")), c.smile);
		EXPECT_FLOAT_EQ(node->get_blend_shape_value(1), c.blink);
		EXPECT_TRUE(draws(node, c.smile, c.blink)) << "after " << c.steps.size() << " steps";
	}
}

TEST_F(BlendShapeTest, WeightSetOutsideTheTreeIsAppliedOnEntry) {
	SubdivMeshInstance3D *node = add_node(mesh, 1);
	const RID base = standin::inspect_instance(node->get_instance()).base;
	scene->get_root()->remove_child(node);
	// This node has been in the tree and knows the name, so the weight is kept, but the rendering
	// mesh stays unmoved until the node enters again.
	node->set("Smile", 0.5);
	EXPECT_FLOAT_EQ(node->get_blend_shape_value(0), 0.5f);
	EXPECT_TRUE(positions_near(standin::decode_surface(base, 0).positions, refined_positions(grid_surface(), 1)));

	scene->get_root()->add_child(node);
	EXPECT_TRUE(draws(node, 0.5f, 0));
	// The step from 0.5 to 1.0 shows that entering recorded what it applied: only 0.5 more may be
	// added, or the cage would end up at 1.5.
	node->set("Smile", 1.0);
	EXPECT_TRUE(draws(node, 1.0f, 0));
}

TEST_F(BlendShapeTest, WeightsAreTheNodesOwn) {
	SubdivMeshInstance3D *first = add_node(mesh, 1);
	SubdivMeshInstance3D *second = add_node(mesh, 1);
	first->set("Smile", 1.0);
	EXPECT_TRUE(draws(first, 1.0f, 0));
	EXPECT_TRUE(draws(second, 0, 0));
	// The shared resource must still hold the unmoved positions, which means that the node moves a
	// copy of its own.
	EXPECT_EQ(positions_of(mesh->surface_get_data_arrays(0)), positions_of(grid_surface()));
	EXPECT_EQ(positions_of(mesh->surface_get_data_arrays(1)), positions_of(cube_surface()));
}

TEST_F(BlendShapeTest, ReplacedMeshKeepsWeightsOnlyWithTheSameNumberOfShapes) {
	SubdivMeshInstance3D *node = add_node(mesh, 1);
	node->set("Smile", 0.5);
	const BlendShape frown{ "Frown", SMILE.offsets };
	const BlendShape wink{ "Wink", BLINK.offsets };
	// Two shapes replace two shapes, so the weights stay, and so do the old names: "Smile" still
	// answers and "Frown" is unknown.
	node->set_mesh(make_mesh({ grid_surface(), cube_surface() }, { frown, wink }));
	EXPECT_FLOAT_EQ(float(node->get("Smile")), 0.5f);
	EXPECT_EQ(node->get("Frown"), Variant());
	EXPECT_TRUE(draws(node, 0.5f, 0));

	// Going from two shapes to one resets the weights to 0 and takes over the names of the new
	// mesh.
	node->set_mesh(make_mesh({ grid_surface(), cube_surface() }, { SMILE }));
	EXPECT_FLOAT_EQ(float(node->get("Smile")), 0.0f);
	EXPECT_EQ(node->get("Blink"), Variant());
	EXPECT_TRUE(draws(node, 0, 0));
}

// A weight that some surface cannot take moves no surface and is not kept.
TEST_F(BlendShapeTest, RefusedWeightsChangeNothing) {
	SubdivMeshInstance3D *node = add_node(mesh, 1);
	node->set("Blink", 0.5);
	{
		standin::ErrorCapture capture;
		// An Array is a reference, so writing to this entry changes the data inside the mesh. That
		// is why the right offsets are put back at the end of the block.
		Array entry = mesh->surface_get_single_blend_shape_data_array(1, 0);
		// One offset too few for the cube. The grid comes first and would fit, so this also checks
		// that it is not moved before the cube is refused.
		entry[Mesh::ARRAY_VERTEX] = ramp(CUBE_VERTICES - 1, Vector3(1, 0, 0));
		node->set("Smile", 1.0);
		EXPECT_TRUE(capture.has("Condition \"surface_vertex_array.size() != blend_shape_vertex_offsets.size()\" is true."));
		entry[Mesh::ARRAY_VERTEX] = SMILE.offsets[1];
	}
	{
		standin::ErrorCapture capture;
		// The node copied two surfaces when it took the mesh. A third one added afterwards has
		// index 2, outside that copy, and the weight is refused as a whole.
		mesh->add_surface(grid_surface(), Array::make(blend_shape_entry(SMILE.offsets[0]), blend_shape_entry(BLINK.offsets[0])), Ref<Material>(), "late");
		node->set("Smile", 1.0);
		EXPECT_TRUE(capture.has("Index p_surface = 2 is out of bounds (cached_data_array.size() = 2)."));
	}
	EXPECT_FLOAT_EQ(node->get_blend_shape_value(0), 0.0f);
	// Blink keeps the 0.5 set before the refusals, and no part of Smile has reached either
	// surface.
	EXPECT_TRUE(draws(node, 0, 0.5f));

	standin::ErrorCapture capture;
	SubdivMeshInstance3D *plain = add_node(make_mesh({ grid_surface() }), 1);
	// A mesh without blend shapes leaves the node with no weights, so even index 0 is out of
	// range.
	plain->set_blend_shape_value(0, 1.0f);
	EXPECT_TRUE(capture.has("Index p_blend_shape = 0 is out of bounds ((int)blend_shape_values.size() = 0)."));
	EXPECT_TRUE(positions_near(drawn_positions(plain), refined_positions(grid_surface(), 1)));
}

TEST_F(BlendShapeTest, SurfaceWithoutBlendShapesStaysInPlace) {
	Ref<SubdivDataMesh> partial = make_mesh({ grid_surface() }, { SMILE_ON_GRID });
	// An empty blend shape array is accepted and leaves the surface unmoved without an error,
	// unlike an array of the wrong length.
	partial->add_surface(cube_surface(), Array(), Ref<Material>(), "plain");
	SubdivMeshInstance3D *node = add_node(partial, 1);
	standin::ErrorCapture capture;
	node->set("Smile", 1.0);
	EXPECT_TRUE(capture.empty()) << capture.dump();
	EXPECT_TRUE(positions_near(drawn_positions(node, 0), refined_positions(blended(0, { { &SMILE, 1.0f } }), 1)));
	EXPECT_TRUE(positions_near(drawn_positions(node, 1), refined_positions(cube_surface(), 1)));
}
