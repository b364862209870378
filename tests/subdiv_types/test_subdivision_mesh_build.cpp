// The full build of SubdivisionMesh, read back from the rendering server the
// way the engine would draw it.

#include "subdiv_types/subdivision_mesh_fixtures.h"

#include <godot_cpp/classes/rendering_server.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace godot;
using namespace subdiv_fixtures;
namespace reference = catmull_clark_reference;

namespace {

using SubdivisionMeshBuild = SubdivisionSuite;

// Builds small quad meshes through SubdivisionMesh, fetches what the rendering server then holds
// by the mesh's RID, and compares it with hand-counted sizes, an independent refinement or the
// control arrays. Control data enters either as the surfaces stored in a SubdivDataMesh or as
// working arrays passed beside it. The later tests cover builds that are refused or stop halfway,
// then clearing and the mesh's lifetime. Several tests rebuild the same object in a loop, so a
// build must also replace what the one before it left behind.
RenderingServer *rs() {
	return RenderingServer::get_singleton();
}

Ref<SubdivisionMesh> new_subdivision_mesh() {
	Ref<SubdivisionMesh> subdivision_mesh;
	subdivision_mesh.instantiate();
	return subdivision_mesh;
}

// The triangle form's vertex k is corner k of the refined quads.
CornerQuads drawn_quads(const standin::DecodedSurface &p_surface) {
	// Corners can be read straight from the vertex stream because the triangle form shares no
	// vertices between quads: vertices 4 to 7 are the corners of quad 1. The index order is not
	// looked at here, so a test that depends on the triangle split has to check it separately.
	CornerQuads quads;
	quads.positions.assign(p_surface.positions.ptr(), p_surface.positions.ptr() + p_surface.positions.size());
	quads.uvs.assign(p_surface.uvs.ptr(), p_surface.uvs.ptr() + p_surface.uvs.size());
	return quads;
}

// Arrays are shared handles, so each variant is made on a copy.
Array with_slot(const Array &p_arrays, int p_slot, const Variant &p_value) {
	// A shallow duplicate is enough, because the slot is replaced as a whole and the packed arrays
	// in the other slots are not written to.
	Array arrays = p_arrays.duplicate();
	arrays[p_slot] = p_value;
	return arrays;
}

// Empties both index arrays together, so that vertex and UV corner counts still agree at zero and
// the lack of quads is the one thing wrong with the surface. Vertices, normals and UV values stay
// in place.
Array without_quads(const Array &p_arrays) {
	return with_slot(with_slot(p_arrays, Mesh::ARRAY_INDEX, PackedInt32Array()), SubdivDataMesh::ARRAY_UV_INDEX, PackedInt32Array());
}

// For unit normals a distance of 1e-3 is an angle of about 0.06 degrees, well above the storage
// error and far below the difference between two distinct test normals.
bool close(const Vector3 &p_a, const Vector3 &p_b) {
	// Normals are stored in 16-bit octahedral form.
	return p_a.distance_to(p_b) < 1e-3f;
}

// Each level splits a quad into four, and each quad is drawn with 4 vertices and 6 indices. For
// one control quad at level 2 that is 16 quads, so 16 * 4 = 64 vertices and 16 * 6 = 96 indices.
struct LevelCase {
	int32_t level;
	int64_t vertices;
	int64_t indices;
};

TEST_F(SubdivisionMeshBuild, OneQuadSurfaceAtLevelsZeroToTwo) {
	const Ref<SubdivDataMesh> mesh = mesh_with({ one_quad() });
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	for (const LevelCase &c : { LevelCase{ 0, 4, 6 }, LevelCase{ 1, 16, 24 }, LevelCase{ 2, 64, 96 } }) {
		SCOPED_TRACE("level " + std::to_string(c.level));
		standin::ErrorCapture capture;
		// Calling by name goes through the class table, so this also checks that the method is
		// bound with these arguments, as a script would use it.
		subdivision_mesh->call("update_subdivision", mesh, c.level);
		EXPECT_TRUE(capture.empty()) << capture.dump();

		EXPECT_EQ(subdivision_mesh->get_current_level(), c.level);
		EXPECT_EQ(subdivision_mesh->surface_get_vertex_array_size(0), c.vertices);
		EXPECT_EQ(subdivision_mesh->surface_get_index_array_size(0), c.indices);
		// The object is reused for all three levels. A count of 1 shows that each build replaced
		// the earlier surface instead of adding to it.
		ASSERT_EQ(rs()->mesh_get_surface_count(subdivision_mesh->get_rid()), 1);
		const standin::DecodedSurface surface = standin::decode_surface(subdivision_mesh->get_rid(), 0);
		EXPECT_EQ(surface.primitive, RenderingServer::PRIMITIVE_TRIANGLES);
		EXPECT_EQ(surface.vertex_count, c.vertices);
		EXPECT_EQ(surface.index_count, c.indices);
		EXPECT_EQ(surface.uvs.size(), c.vertices);
	}
}

TEST_F(SubdivisionMeshBuild, DrawnSurfaceIsTheCatmullClarkRefinementWithOutwardNormals) {
	// The two surfaces complement each other: the grid has open borders and a UV seam, while the
	// cube is closed and has corners where three faces meet.
	const Ref<SubdivDataMesh> mesh = mesh_with({ seam_grid(), cube() });
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	for (int32_t level = 1; level <= 3; level++) {
		SCOPED_TRACE("level " + std::to_string(level));
		subdivision_mesh->update_subdivision(mesh, level);
		ASSERT_EQ(rs()->mesh_get_surface_count(subdivision_mesh->get_rid()), 2);
		for (int32_t i = 0; i < 2; i++) {
			SCOPED_TRACE("surface " + std::to_string(i));
			const standin::DecodedSurface surface = standin::decode_surface(subdivision_mesh->get_rid(), i);
			// The reference starts from the arrays stored in the mesh, not from a fresh fixture,
			// so it would also notice if an earlier level had changed them. The order of the quads
			// is left free; the corners and winding of each are not.
			EXPECT_TRUE(same_quads_as(reference::refine(reference_mesh(mesh->surface_get_data_arrays(i)), level), drawn_quads(surface)));
			for (int64_t t = 0; t < surface.indices.size() / 6; t++) {
				const int32_t c = int32_t(t * 4);
				const std::vector<int32_t> split(surface.indices.ptr() + t * 6, surface.indices.ptr() + t * 6 + 6);
				// Both triangles share the diagonal between corners 1 and 3. Quad 2 starts at
				// vertex 8 and must give 8, 9, 11 and 9, 10, 11. The assertion stops at the first
				// wrong quad, since one wrong offset would fail all that follow.
				ASSERT_EQ(split, std::vector<int32_t>({ c, c + 1, c + 3, c + 1, c + 2, c + 3 })) << "quad " << t;
			}
		}
		// The cube is centred on the origin, so an outward normal points away from it.
		const standin::DecodedSurface cube_surface = standin::decode_surface(subdivision_mesh->get_rid(), 1);
		for (int64_t k = 0; k < cube_surface.normals.size(); k++) {
			// A dot product above 0.5 allows up to 60 degrees between the normal and the direction
			// from the centre. That leaves room for the cube's shape, yet a flipped normal gives a
			// negative value and fails.
			EXPECT_GT(cube_surface.normals[k].dot(cube_surface.positions[k].normalized()), 0.5f) << "vertex " << k;
		}
	}
}

TEST_F(SubdivisionMeshBuild, LevelZeroDrawsTheQuadsWithTheirControlNormals) {
	PackedVector3Array normals = seam_grid()[Mesh::ARRAY_NORMAL];
	// All fixture normals are equal, so a lookup with the wrong index would go unnoticed. One
	// differing normal makes the mapping from corner to control vertex visible, and also shows
	// that level 0 does not recompute normals from the faces.
	normals.set(5, Vector3(1, 0, 0));
	const Array arrays = with_slot(seam_grid(), Mesh::ARRAY_NORMAL, normals);
	const Ref<SubdivDataMesh> mesh = mesh_with({ arrays });
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	subdivision_mesh->update_subdivision(mesh, 0);

	const standin::DecodedSurface surface = standin::decode_surface(subdivision_mesh->get_rid(), 0);
	const PackedInt32Array indices = arrays[Mesh::ARRAY_INDEX];
	ASSERT_EQ(surface.positions.size(), indices.size());
	for (int64_t k = 0; k < indices.size(); k++) {
		// Positions are compared exactly, since level 0 does no arithmetic on them and they are
		// stored as full floats. Normals need the tolerance.
		EXPECT_EQ(surface.positions[k], PackedVector3Array(arrays[Mesh::ARRAY_VERTEX])[indices[k]]);
		EXPECT_TRUE(close(surface.normals[k], normals[indices[k]])) << "corner " << k;
	}
}

TEST_F(SubdivisionMeshBuild, EverySurfaceGetsItsOwnMaterial) {
	Ref<Material> material;
	material.instantiate();
	// One material for two surfaces: the second has none and must end up with an empty RID rather
	// than inherit the first one's.
	const Ref<SubdivDataMesh> mesh = mesh_with({ one_quad(), one_quad() }, { material });
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	for (int32_t level : { 0, 1 }) {
		SCOPED_TRACE("level " + std::to_string(level));
		subdivision_mesh->update_subdivision(mesh, level);
		EXPECT_EQ(rs()->mesh_surface_get_material(subdivision_mesh->get_rid(), 0), material->get_rid());
		EXPECT_EQ(rs()->mesh_surface_get_material(subdivision_mesh->get_rid(), 1), RID());
	}
}

TEST_F(SubdivisionMeshBuild, WorkingArraysReplaceTheStoredOnesWithoutChangingThem) {
	const Ref<SubdivDataMesh> mesh = mesh_with({ one_quad() });
	// The same square lifted to z = 5. The refinement weights sum to one, so every refined point
	// stays in that plane, and any vertex taken from the stored square would show up with z = 0.
	const Array moved = with_slot(one_quad(), Mesh::ARRAY_VERTEX, PackedVector3Array({ Vector3(0, 0, 5), Vector3(0, 1, 5), Vector3(1, 1, 5), Vector3(1, 0, 5) }));
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	for (int32_t level : { 0, 2 }) {
		SCOPED_TRACE("level " + std::to_string(level));
		subdivision_mesh->_update_subdivision(mesh, level, Vector<Array>({ moved }));
		const standin::DecodedSurface surface = standin::decode_surface(subdivision_mesh->get_rid(), 0);
		// Without this check an empty surface would pass, because the loop below would have
		// nothing to compare.
		ASSERT_FALSE(surface.positions.is_empty());
		for (int64_t k = 0; k < surface.positions.size(); k++) {
			EXPECT_EQ(surface.positions[k].z, 5.0f) << "vertex " << k;
		}
		// Refining into the arrays' own memory must not reach the other holders.
		EXPECT_EQ(PackedVector3Array(moved[Mesh::ARRAY_VERTEX]).size(), 4);
		EXPECT_EQ(PackedVector3Array(mesh->surface_get_data_arrays(0)[Mesh::ARRAY_VERTEX]), PackedVector3Array(one_quad()[Mesh::ARRAY_VERTEX]));
	}
}

TEST_F(SubdivisionMeshBuild, SurfaceWithoutAUVIndexPerCornerIsDrawnWithZeroUVs) {
	const Ref<SubdivDataMesh> mesh = mesh_with({ one_quad() });
	const std::vector<std::pair<std::string, Array>> cases = { { "no UV indices", with_slot(one_quad(), SubdivDataMesh::ARRAY_UV_INDEX, Variant()) },
															   { "fewer UV indices than corners", with_slot(one_quad(), SubdivDataMesh::ARRAY_UV_INDEX, PackedInt32Array({ 0, 1, 2 })) } };
	for (const auto &[name, arrays] : cases) {
		SCOPED_TRACE(name);
		Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
		standin::ErrorCapture capture;
		subdivision_mesh->_update_subdivision(mesh, 2, Vector<Array>({ arrays }));
		// The missing UV indices are not an error for the full build. It drops the UV channel and
		// carries on.
		EXPECT_TRUE(capture.empty()) << capture.dump();
		const standin::DecodedSurface surface = standin::decode_surface(subdivision_mesh->get_rid(), 0);
		ASSERT_EQ(surface.uvs.size(), 64);
		for (int64_t k = 0; k < surface.uvs.size(); k++) {
			// The UV values are still in the arrays, three of them non-zero, so zeros here show
			// that they were not used. The 64 entries are the 16 quads of level 2 with 4 corners
			// each.
			EXPECT_EQ(surface.uvs[k], Vector2()) << "vertex " << k;
		}
	}
}

struct RefusedBuild {
	std::string name;
	Ref<SubdivDataMesh> mesh;
	int32_t level;
	// An empty vector makes the build use the arrays stored in the mesh. A vector that is not
	// empty needs an entry for each surface, so one entry for two surfaces is refused.
	Vector<Array> data_arrays;
	std::string error;
};

TEST_F(SubdivisionMeshBuild, RefusedBuildLeavesAnEmptyMesh) {
	const Ref<SubdivDataMesh> two_surfaces = mesh_with({ one_quad(), one_quad() });
	const std::vector<RefusedBuild> cases = {
		{ "null mesh", Ref<SubdivDataMesh>(), 1, {}, "Condition \"p_mesh.is_null()\" is true." },
		{ "negative level", two_surfaces, -1, {}, "Condition \"p_level < 0\" is true." },
		{ "level above what OpenSubdiv holds", two_surfaces, 16, {}, "Condition \"p_level > MAX_LEVEL\" is true." },
		{ "fewer working arrays than surfaces", two_surfaces, 1, Vector<Array>({ one_quad() }), "p_data_arrays.size() < p_mesh->get_surface_count()" },
	};
	for (const RefusedBuild &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
		// A successful build comes first, so that the refusal has two surfaces to remove. On a new
		// object the final count of 0 would prove nothing.
		subdivision_mesh->update_subdivision(two_surfaces, 1);
		ASSERT_EQ(rs()->mesh_get_surface_count(subdivision_mesh->get_rid()), 2);

		standin::ErrorCapture capture;
		subdivision_mesh->_update_subdivision(c.mesh, c.level, c.data_arrays);
		EXPECT_TRUE(capture.has(c.error)) << capture.dump();
		// The first error must come from the entry check itself, not from a later step that
		// stumbled over the bad argument.
		EXPECT_EQ(capture.errors().front().function, "_update_subdivision");
		EXPECT_EQ(rs()->mesh_get_surface_count(subdivision_mesh->get_rid()), 0);
		// The refusal is already checked. Clearing the capture makes sure that the next expected
		// error comes from the size query.
		capture.clear();
		EXPECT_EQ(subdivision_mesh->surface_get_vertex_array_size(0), 0);
		EXPECT_TRUE(capture.has("Index p_surface = 0 is out of bounds (subdiv_vertex_count.size() = 0).")) << capture.dump();
	}
}

struct PartBuild {
	std::string name;
	int32_t level;
	// Takes the place of the middle one of three surfaces. The mesh's stored arrays remain valid,
	// so a failure can come from this entry alone.
	Array failing_arrays;
	std::string error;
	std::string message;
};

TEST_F(SubdivisionMeshBuild, SurfaceThatCannotBeBuiltKeepsTheEarlierOnesAndStops) {
	const Array control = seam_grid();
	// The grid of 3 x 2 quads has 4 * 3 = 12 vertices, numbered 0 to 11, so 12 is the first index
	// out of range.
	const Array out_of_range = quad_arrays(control[Mesh::ARRAY_VERTEX], { 0, 1, 2, 12 });
	const std::vector<PartBuild> cases = {
		{ "no quads, refined", 2, without_quads(control), "Condition \"!refiner\" is true.", "Refiner couldn't be created, numVertsPerFace array likely lost." },
		{ "vertex index out of range, refined", 2, out_of_range, "Condition \"!refiner\" is true.", "Refiner couldn't be created" },
		{ "working arrays of the wrong size", 2, Array(), "quad_arrays.size() != SubdivDataMesh::ARRAY_MAX", "Surface arrays of quad mesh corrupted" },
		{ "no quads, level 0", 0, without_quads(control), "", "The rendering server refused the surface" },
	};
	const Ref<SubdivDataMesh> mesh = mesh_with({ control, control, control });
	for (const PartBuild &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
		standin::ErrorCapture capture;
		subdivision_mesh->_update_subdivision(mesh, c.level, Vector<Array>({ control, c.failing_arrays, control }));
		EXPECT_TRUE(capture.has(c.error, c.message)) << capture.dump();
		// The third surface has good arrays but is not added either. Skipping just the failed one
		// would leave 2 surfaces and shift the later surface to another index.
		EXPECT_EQ(rs()->mesh_get_surface_count(subdivision_mesh->get_rid()), 1);
		EXPECT_EQ(subdivision_mesh->get_current_level(), c.level);
		// The grid has 6 quads: 6 * 4 = 24 vertices at level 0, and 6 * 16 * 4 = 384 at level 2.
		// The level is kept as well, because the first surface did reach it.
		EXPECT_EQ(subdivision_mesh->surface_get_vertex_array_size(0), c.level == 0 ? 24 : 6 * 16 * 4);
		capture.clear();
		// The recorded sizes cover the built surfaces alone, so the failed one is out of bounds
		// and reports 0 instead of a partial count.
		EXPECT_EQ(subdivision_mesh->surface_get_index_array_size(1), 0);
		EXPECT_TRUE(capture.has("Index p_surface = 1 is out of bounds (subdiv_index_count.size() = 1).")) << capture.dump();
	}
}

TEST_F(SubdivisionMeshBuild, CurrentLevelFollowsTheSurfacesBuilt) {
	const Ref<SubdivDataMesh> empty_mesh = mesh_with({});
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	subdivision_mesh->update_subdivision(mesh_with({ one_quad() }), 2);
	ASSERT_EQ(subdivision_mesh->get_current_level(), 2);

	subdivision_mesh->update_subdivision(empty_mesh, 3);
	EXPECT_EQ(subdivision_mesh->get_current_level(), 2) << "no surface was refined to level 3";
	const Array failing = without_quads(one_quad());
	{
		// The failure is expected and its text is checked elsewhere, so the capture spans this one
		// build.
		standin::ErrorCapture capture;
		subdivision_mesh->_update_subdivision(mesh_with({ one_quad() }), 3, Vector<Array>({ failing }));
	}
	EXPECT_EQ(subdivision_mesh->get_current_level(), 2) << "the first surface failed";
	// Level 0 needs no refinement, so it takes effect even when the mesh has no surface, unlike
	// the request for level 3 above.
	subdivision_mesh->update_subdivision(empty_mesh, 0);
	EXPECT_EQ(subdivision_mesh->get_current_level(), 0);
}

TEST_F(SubdivisionMeshBuild, ClearEmptiesTheMeshAndKeepsTheLevel) {
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	subdivision_mesh->update_subdivision(mesh_with({ one_quad(), one_quad() }), 1);
	const RID mesh_rid = subdivision_mesh->get_rid();
	subdivision_mesh->clear();

	// Clearing must not create a new server mesh, or whoever already holds the RID would be left
	// with a dead one.
	EXPECT_EQ(subdivision_mesh->get_rid(), mesh_rid);
	EXPECT_EQ(rs()->mesh_get_surface_count(mesh_rid), 0);
	EXPECT_EQ(subdivision_mesh->get_current_level(), 1);
	standin::ErrorCapture capture;
	for (int32_t surface : { -1, 0, 1 }) {
		EXPECT_EQ(subdivision_mesh->surface_get_vertex_array_size(surface), 0);
		EXPECT_EQ(subdivision_mesh->surface_get_index_array_size(surface), 0);
	}
	// Three surface indices times two queries. Surfaces 0 and 1 existed before the clear, so they
	// must now be refused just like -1.
	EXPECT_EQ(capture.count(), 6u) << capture.dump();
}

TEST_F(SubdivisionMeshBuild, OwnsItsRenderingServerMeshForItsWholeLife) {
	Ref<SubdivisionMesh> subdivision_mesh = new_subdivision_mesh();
	const RID mesh_rid = subdivision_mesh->call("get_rid");
	// The server mesh exists from construction on, before any build, so the RID can be handed out
	// early.
	EXPECT_EQ(standin::rid_type(mesh_rid), "Mesh");
	EXPECT_EQ(rs()->mesh_get_surface_count(mesh_rid), 0);
	// This drops the last reference and destroys the object. The RID is a plain id copied
	// beforehand, so it can still be asked about afterwards.
	subdivision_mesh.unref();
	EXPECT_FALSE(standin::rid_is_live(mesh_rid));
}

} // namespace
