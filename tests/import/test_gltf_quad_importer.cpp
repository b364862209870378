/*
 * Checks how a triangle surface becomes quad arrays, step by step and as a whole. Welding gives
 * vertices at equal positions one index, merging turns two triangles that share two vertices into
 * one quad, and UV indexing stores each distinct UV once; generate_quad_mesh_arrays is checked for
 * the combined result. Merging goes by shared vertices, so a pair whose common corners fail to
 * weld can't become a quad. Failure shows in two ways: an empty result array, and the reports an
 * ErrorCapture collects while it is in scope.
 */
#include "import/gltf_quad_importer.h"
#include "import/triangle_pairs.h"
#include "resources/subdiv_data_mesh.h"

#include <godot_cpp/classes/mesh.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace godot;
using import_test::engine_surface;
using Importer = GLTFQuadImporter;

namespace {

// Copies a packed array into a std::vector so that it compares with a literal list. The element
// type is what indexing returns, without const and reference; p_array[0] is never evaluated, so an
// empty array is fine.
template <class Packed>
auto values(const Packed &p_array) {
	return std::vector<typename std::decay<decltype(p_array[0])>::type>(p_array.begin(), p_array.end());
}

// UVs that name the index-array position they sit at, so a quad corner's UV
// tells which triangle corner it was taken from.
PackedVector2Array position_tagged_uvs(int p_count) {
	PackedVector2Array uvs;
	for (int position = 0; position < p_count; position++) {
		uvs.push_back(Vector2(position, 0));
	}
	return uvs;
}

using Report = std::pair<std::string, std::string>;

::testing::AssertionResult reports_are(const standin::ErrorCapture &p_capture, const std::vector<Report> &p_expected) {
	// Order and number of reports both count. The size is compared first, which keeps the loop
	// from indexing past the captured errors. The condition text only has to contain the expected
	// one, while the message has to match whole.
	bool same = p_capture.count() == p_expected.size();
	for (size_t k = 0; same && k < p_expected.size(); k++) {
		const standin::ErrorRecord &record = p_capture.errors()[k];
		same = record.error.find(p_expected[k].first) != std::string::npos && record.message == p_expected[k].second;
	}
	if (same) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "reports were:\n"
										 << p_capture.dump();
}

// One quad as the pair (V0, V1, V2), (V3, V4, V2), where V3 stands at
// p_second_corner and ought to weld with V1 at p_first_corner.
Importer::SurfaceVertexArrays pair_around(const Vector3 &p_first_corner, const Vector3 &p_second_corner) {
	// Both triangles name V2 by the same index, so that corner is shared without welding. V1 and
	// V3 have equal normals and UVs and differ at most in position, which leaves the position
	// alone to decide whether the pair shares two vertices or one.
	return Importer::SurfaceVertexArrays(engine_surface(
		{ { 0, 1, 0 }, p_first_corner, { 1, 1, 0 }, p_second_corner, { 1, 0, 0 } },
		{ { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } },
		{ { 0, 1 }, { 0, 0 }, { 1, 1 }, { 0, 0 }, { 1, 0 } },
		{ 0, 1, 2, 3, 4, 2 }));
}

TEST(GLTFQuadImporterMerge, PairOrdersGiveTheirQuadsWithSharedCornerUVsFromTheSecondTriangle) {
	struct Case {
		const char *pair;
		PackedInt32Array triangles;
		std::vector<int32_t> quad;
		std::vector<Vector2> uvs_from_positions;
	};
	// Each quad is expected to start at the first triangle's unshared corner, followed by a shared
	// corner, the second triangle's unshared corner and the other shared one. In the first case 0
	// and 2 are shared, giving 1, 0, 3, 2. Vertex 0 sits at positions 0 and 3 and vertex 2 at 2
	// and 4; the expected UVs 3 and 4 are the later positions, those in the second triangle.
	const Case cases[] = {
		{ "(p0, p1, p2), (p0, p2, p3)", { 0, 1, 2, 0, 2, 3 }, { 1, 0, 3, 2 }, { { 1, 0 }, { 3, 0 }, { 5, 0 }, { 4, 0 } } },
		{ "(p0, p1, p3), (p1, p2, p3)", { 0, 1, 3, 1, 2, 3 }, { 0, 1, 2, 3 }, { { 0, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.pair);
		standin::ErrorCapture capture;
		PackedInt32Array indices = c.triangles;
		PackedVector2Array uvs = position_tagged_uvs(6);
		Importer::_merge_to_quads(indices, uvs);
		EXPECT_TRUE(capture.empty()) << capture.dump();
		EXPECT_EQ(values(indices), c.quad);
		EXPECT_EQ(values(uvs), c.uvs_from_positions);
	}
}

TEST(GLTFQuadImporterMerge, FailedMergeLeavesBothArraysUntouched) {
	// The first list has nine indices, so its third triangle has no partner. In the second, the
	// first pair merges but (4, 5, 6) and (6, 7, 8) share only vertex 6, so a merge that wrote its
	// results as it went would leave the arrays half changed.
	const PackedInt32Array cases[] = {
		{ 0, 1, 2, 0, 2, 3, 3, 2, 4 },
		{ 0, 1, 3, 1, 2, 3, 4, 5, 6, 6, 7, 8 },
	};
	for (const PackedInt32Array &triangles : cases) {
		standin::ErrorCapture capture;
		PackedInt32Array indices = triangles;
		PackedVector2Array uvs = position_tagged_uvs(triangles.size());
		Importer::_merge_to_quads(indices, uvs);
		EXPECT_EQ(capture.count(), 1u) << capture.dump();
		EXPECT_EQ(indices, triangles);
		EXPECT_EQ(uvs, position_tagged_uvs(triangles.size()));
	}
}

TEST(GLTFQuadImporterWeld, FirstReferencedVertexDecidesIndexNormalAndSkin) {
	// Vertices 0, 2 and 3 stand at A; the index array reaches vertex 3 first.
	const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
	Importer::SurfaceVertexArrays surface;
	// Normals, UVs, bones and weights differ from vertex to vertex, even among the three at A, so
	// each expected value tells which source vertex it was read from. It also shows that differing
	// normals or skin don't keep equal positions apart.
	surface.vertex_array = { a, b, a, a, c };
	surface.normal_array = { { 0, 0, 1 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { -1, 0, 0 } };
	surface.uv_array = { { 0, 0 }, { 0.1f, 0 }, { 0.2f, 0 }, { 0.3f, 0 }, { 0.4f, 0 } };
	surface.bones_array = { 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4 };
	surface.weights_array = { 1, 0, 0, 0, 0.9f, 0.1f, 0, 0, 0.8f, 0.2f, 0, 0, 0.7f, 0.3f, 0, 0, 0.6f, 0.4f, 0, 0 };
	// Traced in order: vertex 1 becomes 0, vertex 3 becomes 1 and stands for A, vertex 4 becomes
	// 2. Vertices 0 and 2 then find A and also become 1, and the last index repeats 0. The welded
	// indices are thus 0, 1, 2, 1, 1, 0, and the normals and skin come from vertices 1, 3 and 4.
	surface.index_array = { 1, 3, 4, 0, 2, 1 };

	const Importer::QuadSurfaceData welded = Importer::_remove_duplicate_vertices(surface);

	EXPECT_EQ(values(welded.vertex_array), (std::vector<Vector3>{ b, a, c }));
	EXPECT_EQ(values(welded.normal_array), (std::vector<Vector3>{ { 0, 1, 0 }, { 0, -1, 0 }, { -1, 0, 0 } }));
	EXPECT_EQ(values(welded.bones_array), (std::vector<int32_t>{ 1, 1, 1, 1, 3, 3, 3, 3, 4, 4, 4, 4 }));
	EXPECT_EQ(values(welded.weights_array), (std::vector<float>{ 0.9f, 0.1f, 0, 0, 0.7f, 0.3f, 0, 0, 0.6f, 0.4f, 0, 0 }));
	EXPECT_EQ(values(welded.index_array), (std::vector<int32_t>{ 0, 1, 2, 1, 1, 0 }));
	// UVs stay one per triangle corner: welding must not lose a seam.
	EXPECT_EQ(values(welded.uv_array), (std::vector<Vector2>{ { 0.1f, 0 }, { 0.3f, 0 }, { 0.4f, 0 }, { 0, 0 }, { 0.2f, 0 }, { 0.1f, 0 } }));
}

TEST(GLTFQuadImporterWeld, PositionsWeldOnlyWhenExactlyEqual) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		const char *name;
		Vector3 first_corner;
		Vector3 second_corner;
		bool welds;
	};
	// Neither comparing bits nor a plain float comparison would pass all of these: 0 and -0 are
	// equal with different bits, and NaN is not equal to itself. The neighbouring float rules out
	// welding within a tolerance.
	const Case cases[] = {
		{ "the same bits", { 0.1f, 0, 0 }, { 0.1f, 0, 0 }, true },
		{ "one bit apart", { 0.1f, 0, 0 }, { std::nextafter(0.1f, 1.0f), 0, 0 }, false },
		{ "0 and -0", { 0, 0, 0 }, { -0.0f, 0, 0 }, true },
		{ "NaN and NaN", { nan, 0, 0 }, { nan, 0, 0 }, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		standin::ErrorCapture capture;
		const Array quads = Importer::generate_quad_mesh_arrays(pair_around(c.first_corner, c.second_corner));
		if (c.welds) {
			EXPECT_TRUE(capture.empty()) << capture.dump();
			// Ends the test before the slots are read if the result is the empty array of a failed
			// conversion.
			ASSERT_EQ(quads.size(), SubdivDataMesh::ARRAY_MAX);
			EXPECT_EQ(PackedVector3Array(quads[Mesh::ARRAY_VERTEX]).size(), 4);
			// With V3 welded to V1, V4 becomes vertex 3 and the pair reads (0, 1, 2), (1, 3, 2).
			// Vertices 1 and 2 are shared, so the quad is 0, 1, 3, 2.
			EXPECT_EQ(values(PackedInt32Array(quads[Mesh::ARRAY_INDEX])), (std::vector<int32_t>{ 0, 1, 3, 2 }));
		} else {
			// Unwelded, the triangles have only V2 in common: one shared vertex where merging
			// needs two.
			EXPECT_TRUE(capture.has("shared_verts.size() != 2", "Mesh not convertible to quad mesh")) << capture.dump();
			EXPECT_TRUE(quads.is_empty());
		}
	}
}

TEST(GLTFQuadImporterAssemble, TrianglePairsOfQuadsGiveTheQuadsBackWithSeamsAndSkin) {
	const Array original = import_test::seamed_strip();
	standin::ErrorCapture capture;
	const Array quads = Importer::generate_quad_mesh_arrays(Importer::SurfaceVertexArrays(import_test::quads_to_triangle_pairs(original)));

	EXPECT_TRUE(capture.empty()) << capture.dump();
	// A merged quad starts at a corner picked by how its triangles share vertices, so it may begin
	// at another corner than the original quad did.
	EXPECT_TRUE(import_test::same_quads_up_to_rotation(quads, original));
	EXPECT_EQ(PackedVector3Array(quads[Mesh::ARRAY_VERTEX]).size(), 6);
	// Both UVs on the seam survive; the UV shared by P3 and P5 is kept once.
	EXPECT_EQ(PackedVector2Array(quads[Mesh::ARRAY_TEX_UV]).size(), 7);
	// These are the slots for tangents, colours, the second UV set and the four custom channels,
	// which have to stay unset.
	for (int slot : { 2, 3, 5, 6, 7, 8, 9 }) {
		EXPECT_EQ(quads[slot].get_type(), Variant::NIL) << "slot " << slot;
	}
}

TEST(GLTFQuadImporterAssemble, DistinctUVsAreKeptOnceInOrderOfFirstUse) {
	const Vector2 a(0, 0), b(0.5f, 0), c(0.5f, 1);
	PackedVector2Array uvs = { a, b, a, c, b, c };
	// The call shrinks uvs in place and returns one index per former entry, so looking up each
	// index in the shortened array gives the old list back: entry 3 was c, and index 2 now finds
	// it.
	const PackedInt32Array uv_indices = Importer::_generate_uv_index_array(uvs);
	EXPECT_EQ(values(uvs), (std::vector<Vector2>{ a, b, c }));
	EXPECT_EQ(values(uv_indices), (std::vector<int32_t>{ 0, 1, 0, 2, 1, 2 }));
}

TEST(GLTFQuadImporterAssemble, SkinDataIsKeptOnlyWhenBonesAndWeightsAreBothThere) {
	const PackedInt32Array bones = { 0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 2, 0, 0 };
	const PackedFloat32Array weights = { 0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0 };
	struct Case {
		const char *name;
		PackedInt32Array bones;
		PackedFloat32Array weights;
		int64_t kept;
	};
	// Four vertices with four influences each make 16 entries, and no two positions are equal, so
	// welding drops none. When one array is missing, the other is expected to be dropped too, yet
	// both slots still hold an empty packed array of their type.
	const Case cases[] = {
		{ "bones and weights", bones, weights, 16 },
		{ "bones only", bones, {}, 0 },
		{ "weights only", {}, weights, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const Array quads = Importer::generate_quad_mesh_arrays(Importer::SurfaceVertexArrays(engine_surface(
			{ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, { { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } },
			{ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, { 0, 1, 3, 1, 2, 3 }, c.bones, c.weights)));
		ASSERT_EQ(quads.size(), SubdivDataMesh::ARRAY_MAX);
		ASSERT_EQ(quads[Mesh::ARRAY_BONES].get_type(), Variant::PACKED_INT32_ARRAY);
		ASSERT_EQ(quads[Mesh::ARRAY_WEIGHTS].get_type(), Variant::PACKED_FLOAT32_ARRAY);
		EXPECT_EQ(PackedInt32Array(quads[Mesh::ARRAY_BONES]).size(), c.kept);
		EXPECT_EQ(PackedFloat32Array(quads[Mesh::ARRAY_WEIGHTS]).size(), c.kept);
	}
}

TEST(GLTFQuadImporterAssemble, SurfaceWithoutIndicesGivesEmptyQuadArraysQuietly) {
	standin::ErrorCapture capture;
	// The lone vertex has no normal or UV, but no index refers to it, so nothing is missing.
	// Success without quads still gives a full set of slots, unlike the empty array that a failure
	// returns.
	const Array quads = Importer::generate_quad_mesh_arrays(Importer::SurfaceVertexArrays(engine_surface({ { 0, 0, 0 } }, {}, {}, {})));
	EXPECT_TRUE(capture.empty()) << capture.dump();
	ASSERT_EQ(quads.size(), SubdivDataMesh::ARRAY_MAX);
	for (int slot : { int(Mesh::ARRAY_VERTEX), int(Mesh::ARRAY_NORMAL), int(Mesh::ARRAY_TEX_UV), int(Mesh::ARRAY_INDEX), SubdivDataMesh::ARRAY_UV_INDEX }) {
		// An unset slot also converts to false, so the type check is what tells an empty array
		// from no array.
		EXPECT_NE(quads[slot].get_type(), Variant::NIL) << "slot " << slot;
		EXPECT_FALSE(quads[slot].booleanize()) << "slot " << slot << " is not empty";
	}
}

TEST(GLTFQuadImporterAssemble, SurfacesThatAreNotTrianglePairsFailWithEveryReport) {
	const char *size_check = "quad_surface.index_array.size() / 4 != surface.index_array.size() / 6";
	const Report not_multiple_of_six = { "index_array.size() % 6 != 0", "Mesh does not contain triangle amount to always merge two to one quad" };
	const Report not_convertible = { "shared_verts.size() != 2", "Mesh not convertible to quad mesh" };
	const Report triangles_left = { "quad_surface.index_array.size() % 4 != 0", "Mesh not convertible to quad mesh" };
	struct Case {
		const char *name;
		PackedInt32Array indices;
		std::vector<Report> reports;
	};
	// A failed merge leaves the indices as they were, and a later check then reports as well.
	// Which one depends on integer division: for 9 indices 9 / 4 is 2 but 9 / 6 is 1, and for 12
	// it is 3 against 2, so the size check fires. For 6 indices both give 1 and for 3 both give 0,
	// so these get past it and fail on the remainder by 4, which is 2 and 3.
	const Case cases[] = {
		{ "9 indices", { 0, 1, 3, 1, 2, 3, 4, 5, 6 }, { not_multiple_of_six, { size_check, "" } } },
		{ "12 indices, second pair shares one vertex", { 0, 1, 3, 1, 2, 3, 4, 5, 6, 6, 7, 0 }, { not_convertible, { size_check, "" } } },
		{ "6 indices sharing one vertex", { 0, 1, 2, 2, 3, 4 }, { not_convertible, triangles_left } },
		{ "3 indices", { 0, 1, 2 }, { not_multiple_of_six, triangles_left } },
	};
	PackedVector3Array positions;
	PackedVector3Array normals;
	PackedVector2Array uvs;
	for (int vertex = 0; vertex < 8; vertex++) {
		// The x coordinate makes each position distinct, so nothing welds and triangles share
		// exactly the vertices their indices have in common.
		positions.push_back(Vector3(vertex, vertex % 2, 0));
		normals.push_back(Vector3(0, 0, 1));
		uvs.push_back(Vector2(vertex, 0));
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		standin::ErrorCapture capture;
		const Array quads = Importer::generate_quad_mesh_arrays(Importer::SurfaceVertexArrays(engine_surface(positions, normals, uvs, c.indices)));
		EXPECT_TRUE(quads.is_empty());
		EXPECT_TRUE(reports_are(capture, c.reports));
	}
}

TEST(GLTFQuadImporterAssemble, SurfacesMissingWhatTheIndicesNeedAreRefused) {
	const PackedInt32Array bones = { 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 };
	const PackedFloat32Array weights = { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 };
	struct Case {
		const char *name;
		void (*spoil)(Importer::SurfaceVertexArrays &);
		const char *report;
	};
	// Each case spoils one thing in a valid quad of four vertices. That needs four normals, four
	// UVs and 16 bones and weights, so 3, 15 or 12 entries are too few, and the valid indices are
	// 0 to 3, which puts 4 just past the end.
	const Case cases[] = {
		{ "no normals", [](Importer::SurfaceVertexArrays &s) { s.normal_array.clear(); }, "fewer normals" },
		{ "a normal short", [](Importer::SurfaceVertexArrays &s) { s.normal_array.resize(3); }, "fewer normals" },
		{ "no UVs", [](Importer::SurfaceVertexArrays &s) { s.uv_array.clear(); }, "fewer UVs" },
		{ "a UV short", [](Importer::SurfaceVertexArrays &s) { s.uv_array.resize(3); }, "fewer UVs" },
		{ "a bone short", [](Importer::SurfaceVertexArrays &s) { s.bones_array.resize(15); }, "four bones" },
		{ "a weight short", [](Importer::SurfaceVertexArrays &s) { s.weights_array.resize(12); }, "four weights" },
		{ "an index past the vertices", [](Importer::SurfaceVertexArrays &s) { s.index_array.set(2, 4); }, "does not have" },
		{ "a negative index", [](Importer::SurfaceVertexArrays &s) { s.index_array.set(0, -1); }, "does not have" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Importer::SurfaceVertexArrays surface(engine_surface(
			{ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, { { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } },
			{ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, { 0, 1, 3, 1, 2, 3 }, bones, weights));
		c.spoil(surface);
		standin::ErrorCapture capture;
		EXPECT_TRUE(Importer::generate_quad_mesh_arrays(surface).is_empty());
		// Exactly one report means the surface is refused before merging, with no follow-on errors
		// from later steps.
		ASSERT_EQ(capture.count(), 1u) << capture.dump();
		EXPECT_NE(capture.errors()[0].message.find(c.report), std::string::npos) << capture.dump();
	}
}

} // namespace
