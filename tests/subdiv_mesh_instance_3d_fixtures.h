#pragma once

// A running scene with the extension's classes registered and a
// SubdivisionServer, and ways to read what a SubdivMeshInstance3D draws,
// shared by the tests of the instance node.

#include "resources/subdiv_data_mesh.h"
#include "subdiv_mesh_instance_3d.h"
#include "subdivision_server.h"

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <standin/scene.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace node_fixtures {

using namespace godot;

class NodeTest : public testing::Test {
	inline static bool registered_here = false;

protected:
	static void SetUpTestSuite();
	static void TearDownTestSuite();
	void SetUp() override;
	void TearDown() override;

	// Made with the node, never freed by the test: the scene deletes it.
	SubdivMeshInstance3D *add_node(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level, Node *p_parent = nullptr);

	SubdivisionServer *server = nullptr;
	std::unique_ptr<standin::Scene> scene;
};

// One blend-shape entry for each element of p_offsets.
struct BlendShape {
	const char *name;
	std::vector<PackedVector3Array> offsets; // per surface
};

Ref<SubdivDataMesh> make_mesh(const std::vector<Array> &p_surfaces, const std::vector<BlendShape> &p_blend_shapes = {});

// A 14-slot blend-shape entry holding p_offsets.
Array blend_shape_entry(const PackedVector3Array &p_offsets);

// The same arrays with other positions (and the mesh's arrays left alone).
Array with_positions(const Array &p_arrays, const PackedVector3Array &p_positions);

// Bones and weights, four per vertex, the same for every vertex.
Array with_skin(const Array &p_arrays, const std::vector<int32_t> &p_bones, const std::vector<float> &p_weights);

PackedVector3Array positions_of(const Array &p_arrays);

// Surface p_surface of the mesh that the node's rendering instance draws, or
// nothing when the instance has no base or is in no scenario.
PackedVector3Array drawn_positions(SubdivMeshInstance3D *p_node, int32_t p_surface = 0);

// What a full build of this cage at this level draws, from a SubdivisionMesh
// of its own.
PackedVector3Array refined_positions(const Array &p_quad_arrays, int32_t p_level);

testing::AssertionResult positions_near(const PackedVector3Array &p_actual, const PackedVector3Array &p_expected, float p_tolerance = 1e-4f);

// The two surfaces that most tests show: a curved 3 x 2 grid with a UV seam
// and a cube.
Array grid_surface();
Array cube_surface();

} // namespace node_fixtures
