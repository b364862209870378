#pragma once

// Small quad surfaces and access to SubdivisionMesh's refinement steps, shared
// by the subdivision tests.

#include "subdiv_types/catmull_clark_reference.h"
#include "subdiv_types/subdivision_mesh.h"

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace subdiv_fixtures {

using namespace godot;

// Registers the classes of the subdivision core for one test suite as the
// extension's scene-level initialization does, and unregisters them after, so
// that suites which load the whole extension find a class table without them.
class SubdivisionSuite : public testing::Test {
	inline static bool registered_here = false;

protected:
	static void SetUpTestSuite();
	static void TearDownTestSuite();
};

// The refinement steps are protected members; the tests reach them here.
class SubdivisionSteps : public SubdivisionMesh {
public:
	using SubdivisionMesh::_calculate_smooth_normals;
	using SubdivisionMesh::_create_subdivision_faces;
	using SubdivisionMesh::_create_subdivision_vertices;
	using SubdivisionMesh::_create_topology_refiner;
	using SubdivisionMesh::_create_triangle_arrays;
	using SubdivisionMesh::SubdivData;
};

// Quad surface arrays with one normal (0, 0, 1) per vertex; UVs optional.
Array quad_arrays(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices,
				  const PackedVector2Array &p_uvs = PackedVector2Array(), const PackedInt32Array &p_uv_indices = PackedInt32Array());

// The unit square in the xy plane, clockwise seen from +z, UVs at its corners.
Array one_quad();

// A closed cube of 6 quads around the origin, every face with its own UVs.
Array cube();

// An open, curved grid of 3 x 2 quads whose UVs are two islands: the edge
// column at x = 1 is a seam, with different UV indices on either side.
Array seam_grid();

// A flat grid of p_size x p_size quads in the xy plane, clockwise seen from +z.
Array flat_grid(int p_size);

Ref<SubdivDataMesh> mesh_with(const std::vector<Array> &p_surfaces, const std::vector<Ref<Material>> &p_materials = {});

// The same control cage for the independent reference subdivision.
catmull_clark_reference::QuadMesh reference_mesh(const Array &p_quad_arrays);

// One surface refined through the steps the full build takes, with the UV
// channel when the surface has UV indices.
struct RefinedSurface {
	int32_t vertex_count = 0;
	int32_t uv_count = 0;
	Array quads;
};

RefinedSurface refine(const Array &p_quad_arrays, int32_t p_level);

// Refined quads as four corners each, in quad order.
struct CornerQuads {
	std::vector<Vector3> positions;
	std::vector<Vector2> uvs;
};

CornerQuads corner_quads(const RefinedSurface &p_refined);

// Whether every quad is a quad of the reference subdivision, once each,
// corner for corner in the same winding, with the same UVs at its corners.
testing::AssertionResult same_quads_as(const catmull_clark_reference::QuadMesh &p_expected, const CornerQuads &p_quads);

} // namespace subdiv_fixtures
