/*
 * Checks how blend shapes of a triangle surface become offsets for the welded vertices of a quad
 * mesh. Each test hands shapes, an index array and base positions to
 * `_generate_packed_blend_shapes`, which walks the indices and keeps one offset, shape position
 * minus base position, for each welded vertex in the order the indices first reach it. One test
 * runs `generate_quad_mesh_arrays` on the same surface, because both results must number the
 * vertices alike. The last two tests cover an empty index array and shapes that are refused.
 */
#include "import/gltf_quad_importer.h"
#include "import/triangle_pairs.h"
#include "resources/subdiv_data_mesh.h"

#include <godot_cpp/classes/mesh.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace godot;
using Importer = GLTFQuadImporter;

namespace {

// Copies into a standard vector so that EXPECT_EQ compares element by element and can print both
// sides when they differ.
std::vector<Vector3> values(const PackedVector3Array &p_array) {
	return std::vector<Vector3>(p_array.begin(), p_array.end());
}

Array shape_with_positions(const PackedVector3Array &p_positions) {
	Array shape;
	// Resizing fills the slots with nil, so slots other than the positions read as absent.
	shape.resize(Mesh::ARRAY_MAX);
	shape[Mesh::ARRAY_VERTEX] = p_positions;
	return shape;
}

PackedVector3Array offsets_of(const Array &p_blend_shape_data, int p_shape) {
	const Array entry = p_blend_shape_data[p_shape];
	// A nil slot would convert to an empty array here instead of failing, which is why callers
	// also check sizes or exact values.
	return entry[Mesh::ARRAY_VERTEX];
}

TEST(GLTFQuadImporterBlendShapes, OffsetsComePerWeldedVertexInWeldedOrder) {
	// The engine's vertices are p3, p2, p1, p0; the triangles reach them as p0, p1, p2, p3.
	const Vector3 p0(0, 0, 0), p1(1, 0, 0), p2(1, 1, 0), p3(0, 1, 0);
	const PackedVector3Array positions = { p3, p2, p1, p0 };
	const PackedInt32Array indices = { 3, 2, 1, 3, 1, 0 };
	// Only p3, the engine's vertex 0, moves. The indices reach it last, so its offset (0, 1, 0)
	// must come out in place 3 and not in place 0.
	const Array shapes = Array::make(shape_with_positions({ p3 + Vector3(0, 1, 0), p2, p1, p0 }));

	const Array data = Importer::_generate_packed_blend_shapes(shapes, indices, positions);

	ASSERT_EQ(data.size(), 1);
	const Array entry = data[0];
	ASSERT_EQ(entry.size(), SubdivDataMesh::ARRAY_MAX);
	EXPECT_EQ(values(offsets_of(data, 0)), (std::vector<Vector3>{ { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 } }));
	// Slot 0 holds the offsets and was checked above; the remaining slots must stay nil.
	for (int slot = 1; slot < SubdivDataMesh::ARRAY_MAX; slot++) {
		EXPECT_EQ(entry[slot].get_type(), Variant::NIL) << "slot " << slot;
	}
}

TEST(GLTFQuadImporterBlendShapes, SplitVertexTakesTheOffsetOfTheOneReachedFirst) {
	// Vertices 0 and 3 both stand at a; the index array reaches vertex 3 first.
	const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
	const PackedVector3Array positions = { a, b, c, a };
	const PackedInt32Array indices = { 3, 1, 2, 0, 2, 1 };
	// The first shape moves the two copies of a differently: vertex 0 by (1, 0, 0) and vertex 3 by
	// (0, 0, 2). Index 3 comes first, so (0, 0, 2) is kept and the other is dropped. The second
	// and third shapes move only b or c, which shows that each shape gets its own entry, with
	// three offsets for four engine vertices.
	const Array shapes = Array::make(
		shape_with_positions({ a + Vector3(1, 0, 0), b, c, a + Vector3(0, 0, 2) }),
		shape_with_positions({ a, b + Vector3(0, 3, 0), c, a }),
		shape_with_positions({ a, b, c + Vector3(4, 0, 0), a }));

	const Array data = Importer::_generate_packed_blend_shapes(shapes, indices, positions);

	ASSERT_EQ(data.size(), 3);
	EXPECT_EQ(values(offsets_of(data, 0)), (std::vector<Vector3>{ { 0, 0, 2 }, { 0, 0, 0 }, { 0, 0, 0 } }));
	EXPECT_EQ(values(offsets_of(data, 1)), (std::vector<Vector3>{ { 0, 0, 0 }, { 0, 3, 0 }, { 0, 0, 0 } }));
	EXPECT_EQ(values(offsets_of(data, 2)), (std::vector<Vector3>{ { 0, 0, 0 }, { 0, 0, 0 }, { 4, 0, 0 } }));
}

TEST(GLTFQuadImporterBlendShapes, OffsetsLineUpWithTheConvertedQuadVertices) {
	const Array original = import_test::seamed_strip();
	const PackedVector3Array original_positions = original[Mesh::ARRAY_VERTEX];
	PackedVector3Array original_offsets;
	for (int64_t vertex = 0; vertex < original_positions.size(); vertex++) {
		// Each vertex gets a different offset, such as 0.5 for vertex 2, so an offset that lands
		// on the wrong welded vertex shows up as a wrong value.
		original_offsets.push_back(Vector3(0, 0, 0.25f * vertex));
	}
	const Array triangles = import_test::quads_to_triangle_pairs(original);
	// The position slot carries offsets here, not absolute positions.
	const Array shapes = import_test::blend_shapes_to_triangle_pairs(original, Array::make(shape_with_positions(original_offsets)));

	const Importer::SurfaceVertexArrays surface(triangles);
	// The quad arrays and the blend shapes are generated from the same `surface`, so both weld the
	// same indices and positions.
	const Array quads = Importer::generate_quad_mesh_arrays(surface);
	const Array data = Importer::_generate_packed_blend_shapes(shapes, surface.index_array, surface.vertex_array);

	const PackedVector3Array welded = quads[Mesh::ARRAY_VERTEX];
	const PackedVector3Array offsets = offsets_of(data, 0);
	ASSERT_EQ(offsets.size(), welded.size());
	for (int64_t vertex = 0; vertex < welded.size(); vertex++) {
		// The welded order differs from the original one, so the original vertex is looked up by
		// position. `find` gives -1 for a position that is not there, which the next check catches
		// before it is used as an index.
		const int64_t original_vertex = original_positions.find(welded[vertex]);
		ASSERT_GE(original_vertex, 0);
		EXPECT_EQ(offsets[vertex], original_offsets[original_vertex]) << "vertex " << vertex;
	}
}

TEST(GLTFQuadImporterBlendShapes, EmptyIndexArrayGivesAnEmptyEntryPerShape) {
	const Array shapes = Array::make(shape_with_positions({ { 0, 0, 0 } }), shape_with_positions({ { 1, 0, 0 } }));
	// The base has one vertex, but no index reaches it. Each shape still gets a full-sized entry,
	// so the number of entries matches the number of shapes even without offsets.
	const Array data = Importer::_generate_packed_blend_shapes(shapes, {}, { { 0, 0, 0 } });
	ASSERT_EQ(data.size(), 2);
	EXPECT_EQ(Array(data[0]).size(), SubdivDataMesh::ARRAY_MAX);
	EXPECT_EQ(offsets_of(data, 0).size(), 0);
	EXPECT_EQ(offsets_of(data, 1).size(), 0);
}

TEST(GLTFQuadImporterBlendShapes, ShapesWithoutAPositionForEveryVertexAreRefused) {
	const PackedVector3Array positions = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
	const PackedInt32Array indices = { 0, 1, 3, 1, 2, 3 };
	Array nil_slots;
	nil_slots.resize(Mesh::ARRAY_MAX);
	// In each case the shape holds fewer than the four positions the base has: three in the first,
	// none in the others.
	struct Case {
		const char *name;
		Variant shape;
	};
	const Case cases[] = {
		{ "a position short", shape_with_positions({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }) },
		{ "slot 0 nil", nil_slots },
		{ "no slots", Array() },
		{ "not an array", Variant(7) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The first shape is complete, yet the whole result must be empty: one bad shape refuses
		// all of them, so a caller can detect the failure by the count.
		const Array shapes = Array::make(shape_with_positions(positions), c.shape);
		standin::ErrorCapture capture;
		EXPECT_TRUE(Importer::_generate_packed_blend_shapes(shapes, indices, positions).is_empty());
		EXPECT_TRUE(capture.has("", "fewer positions")) << capture.dump();
	}
}

} // namespace
