/*
 * Checks how SubdivDataMesh turns stored quad surfaces into triangle arrays and how it answers the
 * calls of Mesh. Helpers build a surface as an Array with one packed array per slot and mesh_of
 * stores it; the tests then read triangles back through surface_get_arrays or call the static
 * conversion directly. Bad input has to give an empty or neutral result together with an error. An
 * ErrorCapture is created just before the calls whose errors matter, so setup adds nothing to it.
 */
#include "resources/subdiv_data_mesh_fixtures.h"

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace godot;
using namespace subdiv_test;

namespace {

using SubdivDataMeshTriangles = SubdivDataMeshSuite;

PackedVector3Array positions_of(const Array &p_triangles) {
	return p_triangles[Mesh::ARRAY_VERTEX];
}

PackedVector2Array uvs_of(const Array &p_triangles) {
	return p_triangles[Mesh::ARRAY_TEX_UV];
}

PackedInt32Array indices_of(const Array &p_triangles) {
	return p_triangles[Mesh::ARRAY_INDEX];
}

// Eight control vertices, one quad over vertices 5, 2, 7 and 1, with skin data.
Array one_scattered_quad() {
	Array arrays;
	// Sized by SubdivDataMesh::ARRAY_MAX, not Mesh::ARRAY_MAX, because the quad layout also holds
	// the ARRAY_UV_INDEX slot; the conversion refuses other sizes.
	arrays.resize(SubdivDataMesh::ARRAY_MAX);
	PackedVector3Array vertices;
	PackedVector3Array normals;
	// Positions and normals carry their vertex number, so an output value shows its source: vertex
	// 5 has position (5, 0, 0) and normal (0, 5, 0).
	for (int v = 0; v < 8; v++) {
		vertices.push_back(Vector3(v, 0, 0));
		normals.push_back(Vector3(0, v, 0));
	}
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_TEX_UV] = PackedVector2Array({ Vector2(0.1, 0), Vector2(0.2, 0), Vector2(0.3, 0), Vector2(0.4, 0) });
	arrays[Mesh::ARRAY_INDEX] = PackedInt32Array({ 5, 2, 7, 1 });
	// UVs have their own index, running backwards here so that a mix-up with the vertex index
	// shows: corner 0 takes position 5 but UV 3, which is (0.4, 0).
	arrays[SubdivDataMesh::ARRAY_UV_INDEX] = PackedInt32Array({ 3, 2, 1, 0 });
	return with_skin(arrays, 8);
}

Ref<SubdivDataMesh> mesh_of(const Array &p_arrays) {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	mesh->add_surface(p_arrays, Array(), Ref<Material>(), String());
	return mesh;
}

// The conversion makes one output vertex per quad corner instead of keeping the control vertices.
// Index { 5, 2, 7, 1 } gives four vertices in that order, and the four unused control vertices
// drop out.
TEST_F(SubdivDataMeshTriangles, QuadCornersBecomeVerticesInStoredOrder) {
	Ref<SubdivDataMesh> mesh = mesh_of(one_scattered_quad());
	ASSERT_EQ(mesh->get_surface_count(), 1);
	const Array triangles = mesh->surface_get_arrays(0);

	ASSERT_EQ(triangles.size(), Mesh::ARRAY_MAX);
	EXPECT_EQ(positions_of(triangles), PackedVector3Array({ Vector3(5, 0, 0), Vector3(2, 0, 0), Vector3(7, 0, 0), Vector3(1, 0, 0) }));
	EXPECT_EQ(PackedVector3Array(triangles[Mesh::ARRAY_NORMAL]), PackedVector3Array({ Vector3(0, 5, 0), Vector3(0, 2, 0), Vector3(0, 7, 0), Vector3(0, 1, 0) }));
	EXPECT_EQ(uvs_of(triangles), PackedVector2Array({ Vector2(0.4, 0), Vector2(0.3, 0), Vector2(0.2, 0), Vector2(0.1, 0) }));
	// The quad is cut along the diagonal between corners 1 and 3, giving triangles 0, 1, 3 and 1,
	// 2, 3.
	EXPECT_EQ(indices_of(triangles), PackedInt32Array({ 0, 1, 3, 1, 2, 3 }));
	// Slots other than position, normal, UV and index stay unset, bones and weights among them,
	// although the source has skin data.
	for (int slot : { 2, 3, 5, 6, 7, 8, 9, 10, 11 }) {
		EXPECT_EQ(triangles[slot].get_type(), Variant::NIL) << "slot " << slot;
	}
}

// Corners 1 and 4 are both control vertex 1, and corners 2 and 7 are both vertex 4. Corners are
// not merged, so each pair shares a position but can differ in UV.
TEST_F(SubdivDataMeshTriangles, SharedVertexKeepsTheUvOfEachCorner) {
	Array arrays = two_quad_arrays();
	// The second quad takes other UVs at the shared vertices 1 and 4: a seam.
	arrays[Mesh::ARRAY_TEX_UV] = PackedVector2Array({ Vector2(0, 0), Vector2(0.5, 0), Vector2(1, 0), Vector2(0, 1), Vector2(0.5, 1), Vector2(1, 1), Vector2(0.6, 0), Vector2(0.6, 1) });
	// Corner 1 reads UV 1, (0.5, 0), but corner 4 reads UV 6, (0.6, 0); corner 2 reads UV 4, (0.5,
	// 1), but corner 7 reads UV 7, (0.6, 1).
	arrays[SubdivDataMesh::ARRAY_UV_INDEX] = PackedInt32Array({ 0, 1, 4, 3, 6, 2, 5, 7 });
	const Array triangles = mesh_of(arrays)->surface_get_arrays(0);

	const PackedVector3Array positions = positions_of(triangles);
	const PackedVector2Array uvs = uvs_of(triangles);
	ASSERT_EQ(positions.size(), 8);
	ASSERT_EQ(uvs.size(), 8);
	EXPECT_EQ(positions[1], positions[4]);
	EXPECT_EQ(uvs[1], Vector2(0.5, 0));
	EXPECT_EQ(uvs[4], Vector2(0.6, 0));
	EXPECT_EQ(positions[2], positions[7]);
	EXPECT_EQ(uvs[2], Vector2(0.5, 1));
	EXPECT_EQ(uvs[7], Vector2(0.6, 1));
	// The second quad repeats the pattern of the first with 4 added, since its corners start at
	// output vertex 4.
	EXPECT_EQ(indices_of(triangles), PackedInt32Array({ 0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7 }));
}

// With both the UVs and their index unset, the conversion still succeeds and fills in one zero UV
// per corner: 8 for two quads.
TEST_F(SubdivDataMeshTriangles, SurfaceWithoutUvsGetsZeroUvs) {
	Array arrays = with_slot(with_slot(two_quad_arrays(), SubdivDataMesh::ARRAY_UV_INDEX, Variant()), Mesh::ARRAY_TEX_UV, Variant());
	const Array triangles = SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(arrays);
	EXPECT_EQ(uvs_of(triangles), PackedVector2Array({ Vector2(), Vector2(), Vector2(), Vector2(), Vector2(), Vector2(), Vector2(), Vector2() }));
	EXPECT_EQ(positions_of(triangles).size(), 8);
}

// An input the conversion must refuse. The what text labels the case in failure output; error is a
// fragment expected in the captured report.
struct Unconvertible {
	const char *what;
	Array arrays;
	const char *error;
};

// Apart from the empty array, the cases spoil the good two-quad surface. Five indices, for
// example, leave a remainder of 1 when divided by 4.
TEST_F(SubdivDataMeshTriangles, ConversionOfBrokenArraysReportsAndGivesNothing) {
	const Unconvertible cases[] = {
		{ "13 slots", with_slot(two_quad_arrays(), 0, Variant()).slice(0, 13), "quad_arrays.size() != SubdivDataMesh::ARRAY_MAX" },
		{ "empty", Array(), "quad_arrays.size() != SubdivDataMesh::ARRAY_MAX" },
		{ "vertex index past the positions", with_slot(two_quad_arrays(), Mesh::ARRAY_INDEX, PackedInt32Array({ 0, 1, 4, 3, 1, 2, 5, 40 })), "= 40 is out of bounds" },
		{ "index count not a multiple of 4", with_slot(two_quad_arrays(), Mesh::ARRAY_INDEX, PackedInt32Array({ 0, 1, 4, 3, 1 })), "% 4 != 0" },
		{ "missing normals", with_slot(two_quad_arrays(), Mesh::ARRAY_NORMAL, PackedVector3Array()), "normals.size() < vertices.size()" },
		{ "UV index past the UVs", with_slot(two_quad_arrays(), SubdivDataMesh::ARRAY_UV_INDEX, PackedInt32Array({ 0, 1, 4, 3, 1, 2, 5, 9 })), "= 9 is out of bounds" },
		{ "UV index shorter than the index", with_slot(two_quad_arrays(), SubdivDataMesh::ARRAY_UV_INDEX, PackedInt32Array({ 0 })), "uv_indices.size() != indices.size()" },
	};
	for (const Unconvertible &broken : cases) {
		SCOPED_TRACE(broken.what);
		standin::ErrorCapture capture;
		EXPECT_TRUE(SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(broken.arrays).is_empty());
		EXPECT_TRUE(capture.has(broken.error)) << capture.dump();
	}
	standin::ErrorCapture capture;
	SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(Array());
	EXPECT_TRUE(capture.has("", "Surface arrays of quad mesh corrupted, try reimporting.")) << capture.dump();
}

// Copies of an Array share their contents, so writing through the returned handle changes the
// surface inside the mesh after add_surface has accepted it. The conversion must therefore check
// indices against the positions present when it runs, here a single one.
TEST_F(SubdivDataMeshTriangles, SurfaceBrokenThroughItsSharedHandleIsNotReadPastItsEnd) {
	Ref<SubdivDataMesh> mesh = mesh_of(two_quad_arrays());
	Array stored = mesh->surface_get_data_arrays(0);
	stored[Mesh::ARRAY_VERTEX] = PackedVector3Array({ Vector3() });

	standin::ErrorCapture capture;
	EXPECT_TRUE(mesh->surface_get_arrays(0).is_empty());
	EXPECT_TRUE(mesh->generate_trimesh_arrays(0).is_empty());
	EXPECT_TRUE(capture.has("is out of bounds (vertices.size() = 1)")) << capture.dump();
}

// Three quads in a row; their vertices and UVs are indexed alike.
Array three_quad_arrays() {
	// Vertices 6 and 7 extend the row, and the third quad 2, 6, 7, 5 shares the edge from 2 to 5
	// with the second. Normals and UVs must grow with the positions, because the same indices
	// address them.
	Array arrays = two_quad_arrays();
	PackedVector3Array vertices = arrays[Mesh::ARRAY_VERTEX];
	PackedVector3Array normals = arrays[Mesh::ARRAY_NORMAL];
	PackedVector2Array uvs = arrays[Mesh::ARRAY_TEX_UV];
	for (int v = 6; v < 8; v++) {
		vertices.push_back(Vector3(v, 0, 0));
		normals.push_back(Vector3(0, 0, 1));
		uvs.push_back(Vector2());
	}
	const PackedInt32Array indices({ 0, 1, 4, 3, 1, 2, 5, 4, 2, 6, 7, 5 });
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_TEX_UV] = uvs;
	arrays[Mesh::ARRAY_INDEX] = indices;
	arrays[SubdivDataMesh::ARRAY_UV_INDEX] = indices;
	return arrays;
}

// Two surfaces: three quads, then two quads.
Ref<SubdivDataMesh> mesh_with_two_surfaces() {
	Ref<SubdivDataMesh> mesh = mesh_of(three_quad_arrays());
	mesh->add_surface(two_quad_arrays(), Array(), Ref<Material>(), String());
	mesh->_add_blend_shape_name("open");
	mesh->_add_blend_shape_name("close");
	return mesh;
}

// Lengths describe the triangles, not the stored quads. With 4 vertices and 6 indices per quad,
// three quads give 12 and 18, and two give 8 and 12.
TEST_F(SubdivDataMeshTriangles, MeshQueriesOfGoodSurfaces) {
	Ref<SubdivDataMesh> data_mesh = mesh_with_two_surfaces();
	Ref<Mesh> mesh = data_mesh;
	standin::ErrorCapture capture;

	EXPECT_EQ(mesh->get_surface_count(), 2);
	EXPECT_EQ(mesh->_surface_get_array_len(0), 12);
	EXPECT_EQ(mesh->_surface_get_array_index_len(0), 18);
	EXPECT_EQ(mesh->_surface_get_array_len(1), 8);
	EXPECT_EQ(mesh->_surface_get_array_index_len(1), 12);
	EXPECT_EQ(positions_of(mesh->surface_get_arrays(0)).size(), 12);
	EXPECT_EQ(indices_of(mesh->surface_get_arrays(1)).size(), 12);
	// The count is 0 although two names were added; the names can still be read by index.
	EXPECT_EQ(mesh->_get_blend_shape_count(), 0);
	EXPECT_EQ(mesh->_get_blend_shape_name(1), StringName("close"));
	EXPECT_EQ(mesh->get_aabb(), AABB());
	EXPECT_TRUE(capture.empty()) << capture.dump();
}

// Surfaces 0 and 1 exist while 2, -1 and 1000 do not, yet the answers are the same and no error is
// reported.
TEST_F(SubdivDataMeshTriangles, ConstantAnswersNeedNoSurface) {
	Ref<Mesh> mesh = mesh_with_two_surfaces();
	standin::ErrorCapture capture;
	for (int32_t index : { 0, 1, 2, -1, 1000 }) {
		SCOPED_TRACE(index);
		EXPECT_EQ(mesh->_surface_get_format(index), uint32_t(Mesh::ARRAY_FORMAT_VERTEX));
		EXPECT_EQ(mesh->_surface_get_primitive_type(index), uint32_t(Mesh::PRIMITIVE_TRIANGLES));
		EXPECT_TRUE(mesh->surface_get_blend_shape_arrays(index).is_empty());
		EXPECT_TRUE(mesh->_surface_get_lods(index).is_empty());
	}
	EXPECT_TRUE(capture.empty()) << capture.dump();
}

// One call with a bad index. The function returns true if the call gave its neutral value, such as
// 0 or an empty array; bound is the size expression the error must name.
struct BadQuery {
	const char *call;
	bool (*gives_neutral_value)(Mesh &);
	const char *bound;
};

// The mesh has two surfaces and two blend shape names, so 2 is the first index past either list
// and -1 lies below both.
TEST_F(SubdivDataMeshTriangles, MeshQueriesOfBadIndicesReportAndGiveNeutralValues) {
	const BadQuery cases[] = {
		{ "_surface_get_array_len(-1)", [](Mesh &m) { return m._surface_get_array_len(-1) == 0; }, "surfaces.size()" },
		{ "_surface_get_array_len(2)", [](Mesh &m) { return m._surface_get_array_len(2) == 0; }, "surfaces.size()" },
		{ "_surface_get_array_index_len(-1)", [](Mesh &m) { return m._surface_get_array_index_len(-1) == 0; }, "surfaces.size()" },
		{ "_surface_get_array_index_len(2)", [](Mesh &m) { return m._surface_get_array_index_len(2) == 0; }, "surfaces.size()" },
		{ "surface_get_arrays(2)", [](Mesh &m) { return m.surface_get_arrays(2).is_empty(); }, "get_surface_count()" },
		{ "surface_get_arrays(-1)", [](Mesh &m) { return m.surface_get_arrays(-1).is_empty(); }, "get_surface_count()" },
		{ "surface_get_material(2)", [](Mesh &m) { return m.surface_get_material(2).is_null(); }, "surfaces.size()" },
		{ "_get_blend_shape_name(2)", [](Mesh &m) { return m._get_blend_shape_name(2) == StringName(); }, "blend_shapes.size()" },
		{ "_get_blend_shape_name(-1)", [](Mesh &m) { return m._get_blend_shape_name(-1) == StringName(); }, "blend_shapes.size()" },
	};
	for (const BadQuery &bad : cases) {
		SCOPED_TRACE(bad.call);
		Ref<Mesh> mesh = mesh_with_two_surfaces();
		standin::ErrorCapture capture;
		EXPECT_TRUE(bad.gives_neutral_value(*mesh));
		// Exactly one error is allowed: a query has to stop at its failed index check and not run
		// into a second failure.
		EXPECT_EQ(capture.count(), 1u) << capture.dump();
		EXPECT_TRUE(capture.has("Index index = ")) << capture.dump();
		EXPECT_TRUE(capture.has(std::string("(") + bad.bound + " = ")) << capture.dump();
	}
}

TEST_F(SubdivDataMeshTriangles, MaterialsThroughTheMeshCalls) {
	Ref<Mesh> mesh = mesh_with_two_surfaces();
	Ref<Material> material;
	material.instantiate();
	mesh->surface_set_material(1, material);
	EXPECT_EQ(mesh->surface_get_material(1), material);
	EXPECT_TRUE(mesh->surface_get_material(0).is_null());

	standin::ErrorCapture capture;
	// A bad index is reported and leaves the material of surface 1 in place, whereas a null
	// material at a good index clears it.
	mesh->surface_set_material(2, Ref<Material>());
	EXPECT_TRUE(capture.has("Index index = 2", "")) << capture.dump();
	EXPECT_EQ(mesh->surface_get_material(1), material);

	mesh->surface_set_material(1, Ref<Material>());
	EXPECT_TRUE(mesh->surface_get_material(1).is_null());
}

// A name in use is refused even for the shape that holds it: shape 1 is already "close", so both
// calls fail and the count is 2.
TEST_F(SubdivDataMeshTriangles, RenamingABlendShapeRefusesNamesInUse) {
	Ref<Mesh> mesh = mesh_with_two_surfaces();
	standin::ErrorCapture capture;
	mesh->_set_blend_shape_name(0, "close");
	mesh->_set_blend_shape_name(1, "close");
	EXPECT_EQ(capture.count_of("Condition \"blend_shapes.has(p_name)\" is true."), 2u) << capture.dump();
	mesh->_set_blend_shape_name(2, "new");
	EXPECT_TRUE(capture.has("Index index = 2", "")) << capture.dump();
	EXPECT_EQ(mesh->_get_blend_shape_name(0), StringName("open"));
	EXPECT_EQ(mesh->_get_blend_shape_name(1), StringName("close"));

	// Drops the errors provoked above, so that the next check sees only what the accepted rename
	// reports.
	capture.clear();
	mesh->_set_blend_shape_name(0, "wide");
	EXPECT_TRUE(capture.empty()) << capture.dump();
	EXPECT_EQ(mesh->_get_blend_shape_name(0), StringName("wide"));
}

} // namespace
