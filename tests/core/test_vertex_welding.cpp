// Welding an imported surface's vertices where the exporter split them, by
// position as the engine's hash maps compare positions, and the blend-shape
// offsets of the welded vertices.

#include "core/vertex_welding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

float from_bits(uint32_t p_bits) {
	float value;
	std::memcpy(&value, &p_bits, sizeof(value));
	return value;
}

// Vertex 4 is never reached, and the side from 2 to 5 runs where the side
// from 3 to 1 runs, which the index array reaches first; the last index makes
// no triangle, yet names a vertex.
TEST(VertexWelding, WeldedVerticesAreNumberedByTheirFirstCorner) {
	const std::vector<float> positions = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 5, 5, 5, 1, 0, 0 };
	const std::vector<int32_t> indices = { 3, 1, 0, 2, 5, 0, 3 };
	const subdiv::VertexWelding welding = subdiv::weld_vertices(indices.data(), int64_t(indices.size()), positions.data());
	EXPECT_EQ(welding.corner_vertices, (std::vector<int32_t>{ 0, 1, 2, 0, 1, 2, 0 }));
	EXPECT_EQ(welding.source_vertices, (std::vector<int32_t>{ 3, 1, 0 }));

	const subdiv::VertexWelding nothing = subdiv::weld_vertices(nullptr, 0, nullptr);
	EXPECT_TRUE(nothing.corner_vertices.empty());
	EXPECT_TRUE(nothing.source_vertices.empty());
}

// Each case welds two positions, or leaves them apart, as the engine's
// HashMap<Vector3> would: every component equal as a float, or NaN in both.
TEST(VertexWelding, PositionsWeldExactlyWhenTheEngineTakesThemAsEqual) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float tenth = 0.1f;
	const float next_to_a_tenth = std::nextafter(tenth, 1.0f);
	struct Case {
		std::string name;
		float first[3];
		float second[3];
		bool welds;
	};
	const Case cases[] = {
		{ "the same bits", { tenth, 2, 3 }, { tenth, 2, 3 }, true },
		{ "one bit apart", { tenth, 2, 3 }, { next_to_a_tenth, 2, 3 }, false },
		{ "apart in the last component only", { 1, 2, 3 }, { 1, 2, -3 }, false },
		{ "0 and -0 in every component", { 0, -0.0f, 0 }, { -0.0f, 0, -0.0f }, true },
		{ "-0 and the smallest number above it", { -0.0f, 0, 0 }, { std::numeric_limits<float>::denorm_min(), 0, 0 }, false },
		{ "NaN and NaN", { nan, 0, 0 }, { nan, 0, 0 }, true },
		{ "NaNs of other sign and payload", { 0, nan, 1 }, { 0, from_bits(0xffc00123u), 1 }, true },
		{ "NaN and a number", { nan, 0, 0 }, { 0, 0, 0 }, false },
		{ "infinity and infinity", { INFINITY, 0, 0 }, { INFINITY, 0, 0 }, true },
		{ "infinity and its negative", { INFINITY, 0, 0 }, { -INFINITY, 0, 0 }, false },
	};
	for (const Case &c : cases) {
		// Two triangles on one side from vertex 2 to 3, each with one of the two.
		const std::vector<float> positions = { c.first[0], c.first[1], c.first[2], c.second[0], c.second[1], c.second[2], 5, 5, 5, 6, 5, 5 };
		const int32_t indices[] = { 0, 2, 3, 1, 3, 2 };
		const subdiv::VertexWelding welding = subdiv::weld_vertices(indices, 6, positions.data());
		EXPECT_EQ(welding.corner_vertices, (c.welds ? std::vector<int32_t>{ 0, 1, 2, 0, 2, 1 } : std::vector<int32_t>{ 0, 1, 2, 3, 2, 1 })) << c.name;
		EXPECT_EQ(welding.source_vertices.size(), c.welds ? 3u : 4u) << c.name;
	}
}

// What the exporter split welds however it split it, across a seam or around
// a vertex cut into one copy per triangle; vertices of the model that only
// touch at a point stay apart.
TEST(VertexWelding, OnlyWhatTheExporterSplitWelds) {
	// A unit square's corners, its centre and a point beyond its right side.
	const std::vector<float> points = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 0, 2, 0.5f, 0 };
	struct Case {
		std::string name;
		// Per source vertex, the point it stands at.
		std::vector<int> at;
		std::vector<int32_t> triangles;
		size_t welded_count;
	};
	const Case cases[] = {
		{ "a seam along the diagonal", { 0, 1, 2, 0, 2, 3 }, { 0, 1, 2, 3, 4, 5 }, 4 },
		{ "every triangle of a fan on its own", { 4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 5 },
		{ "a fan cut once, the cut's ends split", { 4, 0, 1, 2, 3, 4, 0 }, { 0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 4, 6 }, 5 },
		{ "two triangles touching at a corner", { 0, 1, 4, 4, 2, 3 }, { 0, 1, 2, 3, 4, 5 }, 6 },
		{ "a fan and a triangle touching at its centre", { 4, 0, 1, 2, 4, 3, 5 }, { 0, 1, 2, 0, 2, 3, 4, 5, 6 }, 7 },
	};
	for (const Case &c : cases) {
		std::vector<float> positions;
		for (const int point : c.at) {
			positions.insert(positions.end(), points.begin() + 3 * point, points.begin() + 3 * point + 3);
		}
		const subdiv::VertexWelding welding = subdiv::weld_vertices(c.triangles.data(), int64_t(c.triangles.size()), positions.data());
		EXPECT_EQ(welding.source_vertices.size(), c.welded_count) << c.name;
		for (size_t corner = 0; corner < c.triangles.size(); corner++) {
			const int32_t source = welding.source_vertices[welding.corner_vertices[corner]];
			EXPECT_EQ(c.at[source], c.at[c.triangles[corner]]) << c.name << ", corner " << corner;
		}
	}
}

// A normalized shape holds shaped positions, a relative one offsets; either
// way only the source vertex of each welded vertex is read.
TEST(VertexWelding, ShapeOffsetsAreReadAtTheSourceVertices) {
	const std::vector<float> rest = { 1, 1, 1, 2, 2, 2, 3, 3, 3 };
	const std::vector<float> shape = { 1, 2, 1, 9, 9, 9, 3, 3, 4.5f };
	const int32_t sources[] = { 2, 0 };
	std::vector<float> offsets(6, -1);
	subdiv::welded_shape_offsets(shape.data(), rest.data(), sources, 2, false, offsets.data());
	EXPECT_EQ(offsets, (std::vector<float>{ 0, 0, 1.5f, 0, 1, 0 }));
	subdiv::welded_shape_offsets(shape.data(), rest.data(), sources, 2, true, offsets.data());
	EXPECT_EQ(offsets, (std::vector<float>{ 3, 3, 4.5f, 1, 2, 1 }));
}

} // namespace
