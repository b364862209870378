// The refinement steps of SubdivisionMesh: topology, refined positions and UVs
// against an independent Catmull-Clark subdivision, smooth normals and the
// triangle form.

#include "subdiv_types/subdivision_mesh_fixtures.h"

#include <standin/error_capture.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace godot;
using namespace subdiv_fixtures;
namespace reference = catmull_clark_reference;

namespace {

using SubdivisionRefinement = SubdivisionSuite;

// Runs the refinement steps one at a time on small cages and checks the arrays between them,
// without a rendering server. Most tests start from refine(), whose vertex array holds the control
// vertices first and then those of each level, while its indices name the last level's quads.
// Those arrays go to the smooth normals step, and its result goes with them into the triangle
// form. The last two tests call the topology step directly, with input that it must refuse before
// anything is refined.
Array two_quads_with_trailing_indices() {
	// Trailing indices that no quad uses, out of range on purpose: they are
	// ignored, not read.
	return quad_arrays({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(2, 1, 0) },
					   { 0, 3, 4, 1, 1, 4, 5, 2, 99, -5 }, { Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0) },
					   { 0, 1, 2, 3, 3, 2, 1, 0, 0, 0 });
}

struct CountCase {
	std::string name;
	Array arrays;
	int32_t level;
	// Sums all levels from the control cage up. One quad at level 2 has 4 + 9 + 25 = 38 vertices,
	// from grids of 2 x 2, 3 x 3 and 5 x 5.
	int32_t vertex_total;
	int32_t last_level_vertices;
	// The control level counts one UV per UV index, not per UV value: the case with trailing
	// indices has 4 values but 10 indices, and so begins at 10.
	int32_t uv_total;
	// Quads of the last level alone, four times as many for each level: 6 cube faces at level 2
	// give 6 * 16 = 96.
	int64_t refined_quads;
};

TEST_F(SubdivisionRefinement, CountsCoverEveryLevelAndRefinedQuadsUseExactlyTheLastLevel) {
	const std::vector<CountCase> cases = {
		{ "one quad, level 1", one_quad(), 1, 4 + 9, 9, 4 + 9, 4 },
		{ "one quad, level 2", one_quad(), 2, 4 + 9 + 25, 25, 4 + 9 + 25, 16 },
		// 8 + (8 + 12 + 6) + (26 + 48 + 24) vertices; every face is its own UV island.
		{ "closed cube, level 2", cube(), 2, 8 + 26 + 98, 98, 24 + 6 * 9 + 6 * 25, 96 },
		// 10 indices are 2 quads; the last two are ignored. The UVs join across
		// the shared edge, so level 1 has 6 + 7 + 2 of them, like the vertices.
		{ "two quads and 2 trailing indices, level 1", two_quads_with_trailing_indices(), 1, 6 + 15, 15, 10 + 15, 8 },
	};
	for (const CountCase &c : cases) {
		SCOPED_TRACE(c.name);
		standin::ErrorCapture capture;
		const RefinedSurface refined = refine(c.arrays, c.level);
		// The rest of the loop indexes into the refined arrays, so a failed refinement has to end
		// the test here.
		ASSERT_TRUE(capture.empty()) << capture.dump();
		EXPECT_EQ(refined.vertex_count, c.vertex_total);
		EXPECT_EQ(refined.uv_count, c.uv_total);

		const PackedVector3Array vertices = refined.quads[Mesh::ARRAY_VERTEX];
		const PackedInt32Array indices = refined.quads[Mesh::ARRAY_INDEX];
		const PackedInt32Array uv_indices = refined.quads[SubdivDataMesh::ARRAY_UV_INDEX];
		ASSERT_EQ(vertices.size(), c.vertex_total);
		ASSERT_EQ(indices.size(), 4 * c.refined_quads);
		EXPECT_EQ(uv_indices.size(), 4 * c.refined_quads);

		const PackedVector3Array control = c.arrays[Mesh::ARRAY_VERTEX];
		for (int64_t i = 0; i < control.size(); i++) {
			// Refinement appends its levels behind the control vertices and must leave those as
			// they were, in the same order.
			EXPECT_EQ(vertices[i], control[i]) << "control vertex " << i;
		}
		// Sorting and removing duplicates leaves each vertex that a refined quad uses exactly
		// once.
		std::vector<int32_t> used(indices.ptr(), indices.ptr() + indices.size());
		std::sort(used.begin(), used.end());
		used.erase(std::unique(used.begin(), used.end()), used.end());
		ASSERT_EQ(int32_t(used.size()), c.last_level_vertices);
		// The number of distinct values together with the smallest and the largest proves an
		// unbroken range. For one quad at level 2 that is 25 values from 38 - 25 = 13 to 37, so no
		// quad refers to a vertex of an earlier level.
		EXPECT_EQ(used.front(), c.vertex_total - c.last_level_vertices);
		EXPECT_EQ(used.back(), c.vertex_total - 1);
		EXPECT_LT(*std::max_element(uv_indices.ptr(), uv_indices.ptr() + uv_indices.size()), c.uv_total);

		// The normals have one entry per vertex of all levels, so the vertex indices can address
		// them too. The result grows with the last level's corners and not with the vertex total:
		// 4 quads give 16 vertices and 24 indices.
		const Array triangles = SubdivisionSteps::_create_triangle_arrays(indices, uv_indices, vertices, refined.quads[Mesh::ARRAY_TEX_UV],
																		  SubdivisionSteps::_calculate_smooth_normals(vertices, indices));
		EXPECT_EQ(PackedVector3Array(triangles[Mesh::ARRAY_VERTEX]).size(), 4 * c.refined_quads);
		EXPECT_EQ(PackedInt32Array(triangles[Mesh::ARRAY_INDEX]).size(), 6 * c.refined_quads);
	}
}

TEST_F(SubdivisionRefinement, PositionsAndUVsMatchCatmullClarkAtLevelsOneToThree) {
	// At each cube corner three faces meet, which the regular interior rule does not cover. The
	// grid adds border edges, border corners and a seam.
	const std::vector<std::pair<std::string, Array>> cages = { { "closed cube", cube() }, { "open grid with a UV seam", seam_grid() } };
	for (const auto &[name, cage] : cages) {
		for (int32_t level = 1; level <= 3; level++) {
			SCOPED_TRACE(name + ", level " + std::to_string(level));
			EXPECT_TRUE(same_quads_as(reference::refine(reference_mesh(cage), level), corner_quads(refine(cage, level))));
		}
	}
}

TEST_F(SubdivisionRefinement, UVSeamsStaySeamsAtEveryLevel) {
	for (int32_t level = 1; level <= 3; level++) {
		SCOPED_TRACE("level " + std::to_string(level));
		const RefinedSurface refined = refine(seam_grid(), level);
		const PackedVector3Array vertices = refined.quads[Mesh::ARRAY_VERTEX];
		const PackedVector2Array uvs = refined.quads[Mesh::ARRAY_TEX_UV];
		const PackedInt32Array indices = refined.quads[Mesh::ARRAY_INDEX];
		const PackedInt32Array uv_indices = refined.quads[SubdivDataMesh::ARRAY_UV_INDEX];

		// Corners on the seam column x = 1 take island A's u = 0.2 in the faces
		// to its left and island B's u = 0.65 in the faces to its right.
		int left = 0;
		int right = 0;
		for (int64_t k = 0; k < indices.size(); k++) {
			// Picks the corners on the seam by position, because the refined numbering does not
			// tell which vertices came from the seam.
			if (std::abs(vertices[indices[k]].x - 1.0f) > 1e-6f) {
				continue;
			}
			const float u = uvs[uv_indices[k]].x;
			left += std::abs(u - 0.2f) < 1e-6f;
			right += std::abs(u - 0.65f) < 1e-6f;
			// A corner must carry one island's value exactly. Had the islands been joined,
			// smoothing would have mixed them, for example to the mean of 0.425.
			EXPECT_TRUE(std::abs(u - 0.2f) < 1e-6f || std::abs(u - 0.65f) < 1e-6f) << "u = " << u;
		}
		// Equal counts alone would also hold if no corner had been found on the seam.
		EXPECT_GT(left, 0);
		// Each edge along the seam has one quad on either side, and each of these has two corners
		// on the edge, so both sides must count the same.
		EXPECT_EQ(left, right);
	}
}

TEST_F(SubdivisionRefinement, FlatGridHasOneUnitNormalAtEveryRefinedVertex) {
	const RefinedSurface refined = refine(flat_grid(3), 2);
	const PackedVector3Array vertices = refined.quads[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = refined.quads[Mesh::ARRAY_INDEX];
	const PackedVector3Array normals = SubdivisionSteps::_calculate_smooth_normals(vertices, indices);
	// There is one normal for each vertex of every level, not just for those in use.
	ASSERT_EQ(normals.size(), vertices.size());

	// With 3 x 3 quads the levels have 16, 49 and 169 vertices. The refined quads use the last 169
	// of these 234, and the first 65 belong to no quad and keep a zero normal.
	std::vector<bool> used(vertices.size(), false);
	for (int64_t k = 0; k < indices.size(); k++) {
		used[indices[k]] = true;
	}
	for (int64_t i = 0; i < normals.size(); i++) {
		// The corners run clockwise seen from +z, the engine's front face.
		const Vector3 expected = used[i] ? Vector3(0, 0, 1) : Vector3();
		EXPECT_TRUE(normals[i].is_equal_approx(expected)) << "vertex " << i << ": " << normals[i].x << ", " << normals[i].y << ", " << normals[i].z;
	}
}

TEST_F(SubdivisionRefinement, EveryQuadAddsAUnitNormalAndACollinearQuadAddsNone) {
	const PackedVector3Array vertices = {
		// A large quad in the xy plane facing +z.
		Vector3(0, 0, 0), Vector3(0, 10, 0), Vector3(10, 10, 0), Vector3(10, 0, 0),
		// A small quad facing -y that shares vertex 0.
		Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, 0),
		// A quad whose first three corners lie on one line.
		Vector3(20, 0, 0), Vector3(21, 0, 0), Vector3(22, 0, 0), Vector3(21, 1, 0),
		// A vertex no quad uses.
		Vector3(5, 5, 5)
	};
	// Three quads: 0 to 3 is the large one, 0, 4, 5, 6 the small one, and 7 to 10 the one with
	// three corners in a line.
	const PackedInt32Array indices = { 0, 1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10 };
	const PackedVector3Array normals = SubdivisionSteps::_calculate_smooth_normals(vertices, indices);

	// Both quads at vertex 0 count the same, although one covers 100 times the area: (0, 0, 1) +
	// (0, -1, 0) normalized. Weighting by area would leave the normal close to +z.
	EXPECT_TRUE(normals[0].is_equal_approx(Vector3(0, -1, 1).normalized())) << normals[0].y << ", " << normals[0].z;
	EXPECT_TRUE(normals[2].is_equal_approx(Vector3(0, 0, 1)));
	EXPECT_TRUE(normals[5].is_equal_approx(Vector3(0, -1, 0)));
	for (int i : { 7, 8, 9, 10, 11 }) {
		// Vertex 10 lies off the line, yet its quad still adds nothing, so the face normal comes
		// from the first three corners. Exact zeros also show that normalizing a zero sum produced
		// no NaN.
		EXPECT_EQ(normals[i], Vector3()) << "vertex " << i;
	}
}

TEST_F(SubdivisionRefinement, TriangleFormHasOneVertexPerCornerSplitAlongTheSecondDiagonal) {
	const RefinedSurface refined = refine(cube(), 1);
	const PackedVector3Array vertices = refined.quads[Mesh::ARRAY_VERTEX];
	const PackedVector2Array uvs = refined.quads[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array indices = refined.quads[Mesh::ARRAY_INDEX];
	const PackedInt32Array uv_indices = refined.quads[SubdivDataMesh::ARRAY_UV_INDEX];
	const PackedVector3Array normals = SubdivisionSteps::_calculate_smooth_normals(vertices, indices);

	const Array triangles = SubdivisionSteps::_create_triangle_arrays(indices, uv_indices, vertices, uvs, normals);
	// The engine expects a slot for every array type, including those left empty.
	ASSERT_EQ(triangles.size(), Mesh::ARRAY_MAX);
	const PackedVector3Array out_vertices = triangles[Mesh::ARRAY_VERTEX];
	const PackedVector3Array out_normals = triangles[Mesh::ARRAY_NORMAL];
	const PackedVector2Array out_uvs = triangles[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array out_indices = triangles[Mesh::ARRAY_INDEX];
	ASSERT_EQ(out_vertices.size(), indices.size());
	for (int64_t k = 0; k < indices.size(); k++) {
		// Vertices are written once per corner because position and UV have separate indices here,
		// while a drawn vertex has a single index for both.
		EXPECT_EQ(out_vertices[k], vertices[indices[k]]);
		EXPECT_EQ(out_normals[k], normals[indices[k]]);
		EXPECT_EQ(out_uvs[k], uvs[uv_indices[k]]);
	}
	// A cube at level 1 has 24 quads, which makes 96 corners and 144 triangle indices.
	ASSERT_EQ(out_indices.size(), indices.size() / 4 * 6);
	for (int64_t q = 0; q < indices.size() / 4; q++) {
		const int32_t c = int32_t(q * 4);
		const std::vector<int32_t> quad(out_indices.ptr() + q * 6, out_indices.ptr() + q * 6 + 6);
		EXPECT_THAT(quad, testing::ElementsAre(c, c + 1, c + 3, c + 1, c + 2, c + 3)) << "quad " << q;
	}
	for (int slot : { Mesh::ARRAY_TANGENT, Mesh::ARRAY_COLOR, Mesh::ARRAY_TEX_UV2, Mesh::ARRAY_BONES, Mesh::ARRAY_WEIGHTS }) {
		// Unused slots must stay null. An array of the wrong length in one of them would not fit
		// the vertex count.
		EXPECT_EQ(triangles[slot].get_type(), Variant::NIL) << "slot " << slot;
	}
}

struct RefusalCase {
	std::string name;
	Array arrays;
	// The number of UV channels to set up. With 0 the UV indices play no part, so the vertex cases
	// fail on their vertex indices alone; the UV cases have valid vertex indices and ask for 1.
	int32_t channel_count;
	std::string message;
};

TEST_F(SubdivisionRefinement, IndicesOutOfRangeNeverReachOpenSubdiv) {
	const PackedVector3Array square = one_quad()[Mesh::ARRAY_VERTEX];
	const PackedVector2Array four_uvs = one_quad()[Mesh::ARRAY_TEX_UV];
	// Index 3 is below the corner count of 4 but has no value among these three, so a UV index has
	// to respect both limits.
	const PackedVector2Array three_uvs = { Vector2(0, 0), Vector2(0, 1), Vector2(1, 1) };
	const std::string vertex_message = "names a vertex that the surface does not have";
	const std::string uv_message = "names a UV that the surface does not have";
	const std::vector<RefusalCase> cases = {
		{ "vertex index equal to the vertex count", quad_arrays(square, { 0, 1, 2, 4 }), 0, vertex_message },
		{ "negative vertex index", quad_arrays(square, { 0, -1, 2, 3 }), 0, vertex_message },
		{ "UV index equal to the corner count", quad_arrays(square, { 0, 1, 2, 3 }, four_uvs, { 0, 1, 2, 4 }), 1, uv_message },
		{ "UV index past the UV values", quad_arrays(square, { 0, 1, 2, 3 }, three_uvs, { 0, 1, 2, 3 }), 1, uv_message },
		{ "fewer UV indices than corners", quad_arrays(square, { 0, 1, 2, 3 }, four_uvs, { 0, 1, 2 }), 1, uv_message },
	};
	for (const RefusalCase &c : cases) {
		SCOPED_TRACE(c.name);
		SubdivisionSteps::SubdivData data(c.arrays);
		standin::ErrorCapture capture;
		OpenSubdiv::Far::TopologyRefiner *refiner = SubdivisionSteps::_create_topology_refiner(&data, 1, c.channel_count);
		EXPECT_EQ(refiner, nullptr);
		// The caller owns a returned refiner. Deleting null does nothing, so this line matters
		// when the expectation above fails and a refiner did come back.
		delete refiner;
		EXPECT_TRUE(capture.has("", c.message)) << capture.dump();
		// Still the 4 control vertices: a refused surface must not have refined vertices added to
		// its count.
		EXPECT_EQ(data.vertex_count, 4);
	}
}

TEST_F(SubdivisionRefinement, TopologyOpenSubdivRejectsIsReported) {
	// Vertices but no quads at all.
	SubdivisionSteps::SubdivData data(quad_arrays(one_quad()[Mesh::ARRAY_VERTEX], PackedInt32Array()));
	// With no indices there is none to find out of range, so this input gets past the index checks
	// and fails when the refiner is created.
	standin::ErrorCapture capture;
	EXPECT_EQ(SubdivisionSteps::_create_topology_refiner(&data, 1, 0), nullptr);
	EXPECT_TRUE(capture.has("Condition \"!refiner\" is true. Returning: nullptr")) << capture.dump();
	// Other errors may come before it, but the last one must be reported by the step itself.
	EXPECT_EQ(capture.errors().back().function, "_create_topology_refiner");
}

} // namespace
