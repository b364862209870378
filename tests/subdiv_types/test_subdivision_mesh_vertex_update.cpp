// The vertex-only update of SubdivisionMesh, checked on the bytes the rendering
// server holds: new positions where the engine keeps positions, every other
// byte as the full build left it.

#include "subdiv_types/subdivision_mesh_fixtures.h"

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace godot;
using namespace subdiv_fixtures;

namespace {

using SubdivisionMeshVertexUpdate = SubdivisionSuite;

// Builds a mesh in full, keeps a copy of the server's buffers, calls update_subdivision_vertices
// with moved control positions, and compares the buffers again. The expected positions come from a
// second full build whose working arrays hold the same moved cage. The update depends on the full
// build before it: it reuses that build's level, vertex counts and kept buffer, so the tests also
// rebuild, clear or empty the mesh in between. Refused updates are checked both for their report
// and for unchanged bytes.
RenderingServer *rs() {
	return RenderingServer::get_singleton();
}

// A snapshot of one surface, split the way the server stores it, so that a change can be traced to
// positions, normals, UVs or indices.
struct SurfaceBytes {
	PackedByteArray vertex_data;
	PackedByteArray attribute_data;
	PackedByteArray index_data;
	int64_t vertex_count = 0;

	// The engine keeps all positions first, 12 bytes each; the normal and
	// tangent stream follows them.
	PackedByteArray after_positions() const { return vertex_data.slice(12 * vertex_count); }
};

SurfaceBytes surface_bytes(const Ref<SubdivisionMesh> &p_subdivision_mesh, int32_t p_surface) {
	const Dictionary surface = rs()->mesh_get_surface(p_subdivision_mesh->get_rid(), p_surface);
	// The values fill the members in the order of their declaration, so a new member has to be
	// added in the same place here.
	return { surface["vertex_data"], surface["attribute_data"], surface["index_data"], surface["vertex_count"] };
}

// Returns a new array with the same length and order. The cage's indices therefore stay valid for
// the result, and the positions passed in are left alone.
PackedVector3Array moved(const PackedVector3Array &p_positions, const std::function<Vector3(const Vector3 &)> &p_move) {
	PackedVector3Array result;
	for (int64_t i = 0; i < p_positions.size(); i++) {
		result.push_back(p_move(p_positions[i]));
	}
	return result;
}

// The sine and the square make the bend non-linear, so bending already refined points is not the
// same as refining a bent cage. An update that took that shortcut would fail. As an example, (1,
// 0, 0) becomes (1, 0.2, 0.3).
Vector3 bend(const Vector3 &p_position) {
	return p_position + Vector3(0.1f * std::sin(3.0f * p_position.y), 0.2f * p_position.x * p_position.x, 0.3f);
}

// Different on each axis and zero on none, so swapped or skipped components show up.
const Vector3 SHIFT(0.5f, -1.0f, 2.0f);

// Each call makes a new object, so no kept buffer carries over from one level to the next. Without
// p_data_arrays the build uses the arrays stored in the mesh.
Ref<SubdivisionMesh> built(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level, const Vector<Array> &p_data_arrays = {}) {
	Ref<SubdivisionMesh> subdivision_mesh;
	subdivision_mesh.instantiate();
	subdivision_mesh->_update_subdivision(p_mesh, p_level, p_data_arrays);
	return subdivision_mesh;
}

// Surface 1 of a two-surface mesh moves; surface 0 must not change at all.
TEST_F(SubdivisionMeshVertexUpdate, WritesTheNewlyRefinedPositionsAndNothingElse) {
	const Array grid = seam_grid();
	const PackedVector3Array control = grid[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = grid[Mesh::ARRAY_INDEX];
	const Ref<SubdivDataMesh> mesh = mesh_with({ cube(), grid });

	for (int32_t level = 0; level <= 3; level++) {
		SCOPED_TRACE("level " + std::to_string(level));
		Ref<SubdivisionMesh> subdivision_mesh = built(mesh, level);
		// Both snapshots must be taken before the first update, as they are the reference for
		// everything that may not change.
		const SurfaceBytes untouched = surface_bytes(subdivision_mesh, 0);
		const SurfaceBytes before = surface_bytes(subdivision_mesh, 1);
		const standin::DecodedSurface before_decoded = standin::decode_surface(subdivision_mesh->get_rid(), 1);

		// A shift moves every refined position by the same vector.
		standin::ErrorCapture capture;
		// Refined positions are weighted means of control positions with weights that sum to one,
		// so a shift of the cage passes through unchanged. This gives an expected result that does
		// not rely on a second build.
		subdivision_mesh->update_subdivision_vertices(1, moved(control, [](const Vector3 &p) { return p + SHIFT; }), indices);
		const standin::DecodedSurface shifted = standin::decode_surface(subdivision_mesh->get_rid(), 1);
		ASSERT_EQ(shifted.positions.size(), before_decoded.positions.size());
		for (int64_t k = 0; k < shifted.positions.size(); k++) {
			// Adding the shift before or after refining rounds differently, hence the tolerance.
			ASSERT_LT(shifted.positions[k].distance_to(before_decoded.positions[k] + SHIFT), 1e-5f) << "vertex " << k;
		}

		// A bend gives what a full build from the bent cage draws.
		const PackedVector3Array bent = moved(control, bend);
		// The cage is bent from its rest positions, not from the shifted ones. Each update takes
		// absolute positions, so the earlier shift must leave no trace.
		subdivision_mesh->update_subdivision_vertices(1, bent, indices);
		EXPECT_TRUE(capture.empty()) << capture.dump();
		Array bent_grid = grid.duplicate();
		bent_grid[Mesh::ARRAY_VERTEX] = bent;
		const Ref<SubdivisionMesh> expected = built(mesh, level, Vector<Array>({ cube(), bent_grid }));
		// Compared exactly: update and full build refine the same cage at the same level and have
		// to reach the same floats.
		EXPECT_EQ(standin::decode_surface(subdivision_mesh->get_rid(), 1).positions, standin::decode_surface(expected->get_rid(), 1).positions);

		const SurfaceBytes after = surface_bytes(subdivision_mesh, 1);
		ASSERT_EQ(after.vertex_data.size(), before.vertex_data.size());
		// The normals remain those of the full build even though the bend tilts the surface.
		// Refreshing them takes another full build.
		EXPECT_EQ(after.after_positions(), before.after_positions()) << "normals and tangents changed";
		EXPECT_EQ(after.attribute_data, before.attribute_data) << "UVs changed";
		EXPECT_EQ(after.index_data, before.index_data);
		const SurfaceBytes other = surface_bytes(subdivision_mesh, 0);
		// A write that went to the wrong surface would change these bytes, while the checks on
		// surface 1 might not show it.
		EXPECT_EQ(other.vertex_data, untouched.vertex_data);
		EXPECT_EQ(other.attribute_data, untouched.attribute_data);
	}
}

// On a real GPU reading a surface back stalls the frame, and the update runs on
// every pose change: it must read nothing and upload only the position stream.
TEST_F(SubdivisionMeshVertexUpdate, ReadsNothingBackAndUploadsOnlyThePositions) {
	const Array grid = seam_grid();
	const PackedVector3Array bent = moved(grid[Mesh::ARRAY_VERTEX], bend);
	const Ref<SubdivDataMesh> mesh = mesh_with({ cube(), grid });

	for (int32_t level = 0; level <= 3; level++) {
		SCOPED_TRACE("level " + std::to_string(level));
		Ref<SubdivisionMesh> subdivision_mesh = built(mesh, level);
		// The counters are running totals and the build itself may add to them, so they are read
		// after it and compared as differences.
		const uint64_t reads = standin::rendering_server_surface_reads();
		const uint64_t bytes = standin::rendering_server_vertex_region_bytes();

		standin::ErrorCapture capture;
		subdivision_mesh->update_subdivision_vertices(1, bent, grid[Mesh::ARRAY_INDEX]);
		// The second call repeats the first to show that neither the first update after a build
		// nor a later one needs to read the surface.
		subdivision_mesh->update_subdivision_vertices(1, bent, grid[Mesh::ARRAY_INDEX]);
		EXPECT_TRUE(capture.empty()) << capture.dump();
		EXPECT_EQ(standin::rendering_server_surface_reads(), reads);
		// Two updates of 12 bytes per vertex. At level 1 the grid has 6 * 4 * 4 = 96 vertices,
		// which makes 2 * 12 * 96 = 2304 bytes. Uploading the normals as well, or the other
		// surface, would exceed this.
		EXPECT_EQ(standin::rendering_server_vertex_region_bytes() - bytes, uint64_t(2 * 12 * subdivision_mesh->surface_get_vertex_array_size(1)));
	}
}

// The kept buffer belongs to one full build: after a rebuild of the same mesh
// object at another level, an update must start from the new build's bytes.
TEST_F(SubdivisionMeshVertexUpdate, RebuildReplacesWhatTheUpdateKeeps) {
	const Array grid = seam_grid();
	const PackedVector3Array bent = moved(grid[Mesh::ARRAY_VERTEX], bend);
	const Ref<SubdivDataMesh> mesh = mesh_with({ grid });
	Array bent_grid = grid.duplicate();
	bent_grid[Mesh::ARRAY_VERTEX] = bent;

	Ref<SubdivisionMesh> subdivision_mesh = built(mesh, 2);
	// An update before the rebuild makes sure that the object has already worked with the level 2
	// data, 384 vertices, when the level 1 build with 96 replaces it.
	subdivision_mesh->update_subdivision_vertices(0, bent, grid[Mesh::ARRAY_INDEX]);
	subdivision_mesh->_update_subdivision(mesh, 1, {});
	// Taken after the rebuild, since the normals that must survive the next update are those of
	// level 1.
	const SurfaceBytes rebuilt = surface_bytes(subdivision_mesh, 0);

	standin::ErrorCapture capture;
	subdivision_mesh->update_subdivision_vertices(0, bent, grid[Mesh::ARRAY_INDEX]);
	EXPECT_TRUE(capture.empty()) << capture.dump();
	const Ref<SubdivisionMesh> expected = built(mesh, 1, Vector<Array>({ bent_grid }));
	// Positions left from level 2, or refined to that level, would differ from this new build in
	// number or in value.
	EXPECT_EQ(standin::decode_surface(subdivision_mesh->get_rid(), 0).positions, standin::decode_surface(expected->get_rid(), 0).positions);
	const SurfaceBytes after = surface_bytes(subdivision_mesh, 0);
	ASSERT_EQ(after.vertex_data.size(), rebuilt.vertex_data.size());
	EXPECT_EQ(after.after_positions(), rebuilt.after_positions());

	subdivision_mesh->clear();
	// Clearing must drop the recorded sizes along with the surfaces. The update is then refused by
	// its bounds check and, as the count below shows, does not bring a surface back.
	subdivision_mesh->update_subdivision_vertices(0, bent, grid[Mesh::ARRAY_INDEX]);
	EXPECT_TRUE(capture.has("Index p_surface = 0 is out of bounds", "")) << capture.dump();
	EXPECT_EQ(rs()->mesh_get_surface_count(subdivision_mesh->get_rid()), 0);
}

// A box keeps its position and size, so its far end is a sum rounded to the
// floats of the box's magnitude (about 50 here): it may miss a position by far
// less than this.
constexpr float BOX_ROUNDING = 1e-4f;

// Widens the box by the rounding margin on all six sides, with points on the border counted as
// inside. It stops at the first position outside and names it together with the box.
testing::AssertionResult contains_all(const AABB &p_box, const PackedVector3Array &p_positions) {
	const Vector3 begin = p_box.position - Vector3(BOX_ROUNDING, BOX_ROUNDING, BOX_ROUNDING);
	const Vector3 end = p_box.get_end() + Vector3(BOX_ROUNDING, BOX_ROUNDING, BOX_ROUNDING);
	for (int64_t k = 0; k < p_positions.size(); k++) {
		const Vector3 &p = p_positions[k];
		if (p.x < begin.x || p.y < begin.y || p.z < begin.z || p.x > end.x || p.y > end.y || p.z > end.z) {
			return testing::AssertionFailure() << "vertex " << k << " (" << p.x << ", " << p.y << ", " << p.z << ") lies outside the box from (" << begin.x << ", " << begin.y << ", " << begin.z << ") to (" << end.x << ", " << end.y << ", " << end.z << ")";
		}
	}
	return testing::AssertionSuccess();
}

float max_x(const PackedVector3Array &p_positions) {
	// Starts below every float, so the first position replaces it even when all of them are
	// negative.
	float result = -INFINITY;
	for (int64_t k = 0; k < p_positions.size(); k++) {
		result = MAX(result, float(p_positions[k].x));
	}
	return result;
}

// The engine culls with the mesh's box: after a pose that leaves the rest
// bounds, the box must hold every drawn position, follow the pose back, and
// give way to the surfaces' own boxes after a full build.
TEST_F(SubdivisionMeshVertexUpdate, CustomAabbHoldsThePoseUntilTheNextFullBuild) {
	const Array grid = seam_grid();
	const PackedVector3Array control = grid[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = grid[Mesh::ARRAY_INDEX];
	// The offset is much larger than the bend, so the posed surface lies well away from the rest
	// bounds and a box left at rest cannot contain it.
	const PackedVector3Array far = moved(control, [](const Vector3 &p) { return bend(p) + Vector3(40, -30, 20); });
	const Ref<SubdivDataMesh> mesh = mesh_with({ cube(), grid });

	for (int32_t level = 0; level <= 3; level++) {
		SCOPED_TRACE("level " + std::to_string(level));
		Ref<SubdivisionMesh> subdivision_mesh = built(mesh, level);
		const RID rid = subdivision_mesh->get_rid();
		// After a full build the custom box is empty, which lets the engine use the surfaces' own
		// boxes.
		EXPECT_EQ(rs()->mesh_get_custom_aabb(rid), AABB());

		standin::ErrorCapture capture;
		subdivision_mesh->update_subdivision_vertices(1, far, indices);
		const AABB posed = rs()->mesh_get_custom_aabb(rid);
		EXPECT_EQ(standin::mesh_culling_aabb(rid), posed);
		const PackedVector3Array moved_surface = standin::decode_surface(rid, 1).positions;
		EXPECT_TRUE(contains_all(posed, moved_surface));
		// The custom box stands for the whole mesh, so it must also include surface 0, which did
		// not move. A box around the updated surface alone would let the cube be culled while it
		// is in view.
		EXPECT_TRUE(contains_all(posed, standin::decode_surface(rid, 0).positions));
		// Containment alone would accept a box of any size. This ties its far end to the outermost
		// drawn position.
		EXPECT_NEAR(posed.get_end().x, max_x(moved_surface), BOX_ROUNDING);

		subdivision_mesh->update_subdivision_vertices(1, control, indices);
		const AABB rest = rs()->mesh_get_custom_aabb(rid);
		EXPECT_TRUE(contains_all(rest, standin::decode_surface(rid, 1).positions));
		// The pose had moved the surface by about 40 along x, so a box that follows it back ends
		// more than 30 short of the old extent. A box that merely grew with each update would
		// still reach it.
		EXPECT_LT(rest.get_end().x, max_x(moved_surface) - 30) << "the box kept the earlier pose";
		EXPECT_TRUE(capture.empty()) << capture.dump();

		subdivision_mesh->_update_subdivision(mesh, level, {});
		// A rebuild on the same object must remove the custom box, or the old pose would go on
		// deciding what is culled.
		EXPECT_EQ(rs()->mesh_get_custom_aabb(rid), AABB());
	}
}

struct RefusedUpdate {
	std::string name;
	int32_t level;
	int32_t surface;
	PackedInt32Array indices;
	std::string error;
	std::string message;
};

TEST_F(SubdivisionMeshVertexUpdate, RefusedUpdateIsReportedAndWritesNothing) {
	const Array grid = seam_grid();
	const PackedVector3Array control = grid[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = grid[Mesh::ARRAY_INDEX];
	// Dropping four indices removes one whole quad, so what remains is a valid cage. It refines
	// without error and is caught by its size alone: at level 2 it gives 5 * 16 * 4 = 320 vertices
	// where the surface has 384.
	const PackedInt32Array one_quad_fewer = indices.slice(0, indices.size() - 4);
	PackedInt32Array out_of_range = indices;
	// The vertex count itself is the first index out of range. Refined levels meet it when the
	// refiner is created; level 0 has no refiner and needs its own check, hence the different
	// messages in the cases.
	out_of_range.set(5, int32_t(control.size()));

	const std::string refiner_failed = "Refiner couldn't be created, numVertsPerFace array likely lost.";
	const std::string vertex_missing = "names a vertex that the surface does not have";
	const std::string mismatch = "no longer match its quads";
	const std::vector<RefusedUpdate> cases = {
		{ "negative surface", 1, -1, indices, "Index p_surface = -1 is out of bounds (subdiv_vertex_count.size() = 2).", "" },
		{ "surface past the last", 1, 2, indices, "Index p_surface = 2 is out of bounds (subdiv_vertex_count.size() = 2).", "" },
		{ "one quad fewer, refined", 2, 1, one_quad_fewer, "", mismatch },
		{ "one quad fewer, level 0", 0, 1, one_quad_fewer, "", mismatch },
		{ "vertex index out of range, refined", 1, 1, out_of_range, "Condition \"!refiner\" is true.", refiner_failed },
		{ "vertex index out of range, level 0", 0, 1, out_of_range, "", vertex_missing },
		{ "no quads, refined", 1, 1, PackedInt32Array(), "Condition \"!refiner\" is true.", refiner_failed },
	};
	// Both surfaces are the same grid, so one snapshot of surface 1 serves below as the reference
	// for both.
	const Ref<SubdivDataMesh> mesh = mesh_with({ grid, grid });
	for (const RefusedUpdate &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<SubdivisionMesh> subdivision_mesh = built(mesh, c.level);
		const SurfaceBytes before = surface_bytes(subdivision_mesh, 1);

		standin::ErrorCapture capture;
		// The positions are bent, so a write that went through in spite of the refusal would
		// change the bytes. With the rest positions it would stay hidden.
		subdivision_mesh->update_subdivision_vertices(c.surface, moved(control, bend), c.indices);
		EXPECT_TRUE(capture.has(c.error, c.message)) << capture.dump();
		EXPECT_EQ(surface_bytes(subdivision_mesh, 1).vertex_data, before.vertex_data);
		EXPECT_EQ(surface_bytes(subdivision_mesh, 0).vertex_data, before.vertex_data);
	}
}

TEST_F(SubdivisionMeshVertexUpdate, SurfaceTheRenderingServerNoLongerHasIsReported) {
	const Array grid = seam_grid();
	const Ref<SubdivDataMesh> mesh = mesh_with({ grid });
	Ref<SubdivisionMesh> subdivision_mesh = built(mesh, 1);
	// Empties the server mesh without telling the object, which still records one surface of 96
	// vertices. Its own bounds check therefore passes, and the missing surface has to be noticed
	// later in the update.
	rs()->mesh_clear(subdivision_mesh->get_rid());

	standin::ErrorCapture capture;
	// Positions and indices are those of the build, so the missing surface is the one possible
	// reason for the report.
	subdivision_mesh->update_subdivision_vertices(0, grid[Mesh::ARRAY_VERTEX], grid[Mesh::ARRAY_INDEX]);
	EXPECT_TRUE(capture.has("", "no longer match its quads")) << capture.dump();
	EXPECT_EQ(rs()->mesh_get_surface_count(subdivision_mesh->get_rid()), 0);
}

} // namespace
