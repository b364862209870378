/*
 * Supplies quad cages for the subdivision tests and compares refined results with an independent
 * reference. A cage is an Array with separate index lists for positions and UVs; it can be put
 * into a SubdivDataMesh, refined directly by SubdivisionSteps, or converted for the reference
 * implementation. Refined output is flattened to one position and UV per corner, which makes the
 * comparison independent of vertex numbering and quad order.
 */
#include "subdiv_types/subdivision_mesh_fixtures.h"

#include "subdivision_server.h"

#include <godot_cpp/classes/mesh.hpp>

#include <cmath>

namespace subdiv_fixtures {

void SubdivisionSuite::SetUpTestSuite() {
	// Remembers whether this suite did the registration, because teardown may deinitialize the
	// level only in that case.
	registered_here = !ClassDB::class_exists(SubdivisionMesh::get_class_static());
	if (!registered_here) {
		return;
	}
	const ModuleInitializationLevel previous_level = ClassDB::current_level;
	// Classes are filed under the level that is current when they are registered, and teardown
	// removes them by that level.
	ClassDB::current_level = MODULE_INITIALIZATION_LEVEL_SCENE;
	ClassDB::register_class<SubdivisionServer>();
	if (!ClassDB::class_exists(SubdivDataMesh::get_class_static())) {
		ClassDB::register_class<SubdivDataMesh>();
	}
	ClassDB::register_class<SubdivisionMesh>();
	ClassDB::current_level = previous_level;
}

void SubdivisionSuite::TearDownTestSuite() {
	if (registered_here) {
		ClassDB::deinitialize(MODULE_INITIALIZATION_LEVEL_SCENE);
	}
}

// p_indices and p_uv_indices run in parallel, four entries per quad: entry k of each describes the
// same corner. The normals are a constant +Z whatever the shape, just to give each vertex one.
Array quad_arrays(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices, const PackedVector2Array &p_uvs, const PackedInt32Array &p_uv_indices) {
	PackedVector3Array normals;
	for (int64_t i = 0; i < p_vertices.size(); i++) {
		normals.push_back(Vector3(0, 0, 1));
	}
	Array arrays;
	// Sized by SubdivDataMesh so that the UV index slot exists. Slots not assigned below stay
	// null.
	arrays.resize(SubdivDataMesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = p_vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_INDEX] = p_indices;
	arrays[Mesh::ARRAY_TEX_UV] = p_uvs;
	arrays[SubdivDataMesh::ARRAY_UV_INDEX] = p_uv_indices;
	return arrays;
}

Array one_quad() {
	// The corners run clockwise when seen from +Z. seam_grid and flat_grid use the same order.
	return quad_arrays({ Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0) }, { 0, 1, 2, 3 },
					   { Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0) }, { 0, 1, 2, 3 });
}

Array cube() {
	const PackedVector3Array vertices = { Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1),
										  Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(-1, 1, 1) };
	// Six faces share the eight vertices, each wound clockwise as seen from outside. Keep that
	// when editing, since neighbouring faces must agree on the winding.
	const PackedInt32Array indices = { 4, 7, 6, 5, 0, 1, 2, 3, 5, 6, 2, 1, 0, 3, 7, 4, 3, 2, 6, 7, 0, 4, 5, 1 };
	PackedVector2Array uvs;
	PackedInt32Array uv_indices;
	for (int face = 0; face < 6; face++) {
		const float left = float(face) / 6.0f;
		const float right = float(face + 1) / 6.0f;
		// Each face gets a strip of its own, for example u from 2/6 to 3/6 for face 2.
		// Neighbouring strips touch at equal values but never share an index, so every cube edge
		// is a UV seam while the positions stay connected.
		for (const Vector2 &uv : { Vector2(left, 0), Vector2(left, 1), Vector2(right, 1), Vector2(right, 0) }) {
			uv_indices.push_back(int32_t(uvs.size()));
			uvs.push_back(uv);
		}
	}
	return quad_arrays(vertices, indices, uvs, uv_indices);
}

Array seam_grid() {
	PackedVector3Array vertices;
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 4; x++) {
			// The uneven height keeps the surface from being flat; vertex (3, 2) lies at z = 2.7 -
			// 0.4 + 0.6 = 2.9.
			vertices.push_back(Vector3(x, y, 0.3f * x * x - 0.2f * y + 0.1f * x * y));
		}
	}
	// Island A covers the column x in [0, 1], island B the columns x in [1, 3].
	PackedVector2Array uvs;
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 2; x++) {
			uvs.push_back(Vector2(0.2f * x, 0.3f * y));
		}
	}
	for (int y = 0; y < 3; y++) {
		for (int x = 1; x < 4; x++) {
			uvs.push_back(Vector2(0.5f + 0.15f * x, 0.3f * y));
		}
	}
	// Island A holds 2 x 3 UVs at indices 0 to 5, and island B holds 3 x 3 from index 6 on.
	// Vertices at x = 1 lie on the seam and have one UV in each: (1, 1) is index 3 in A, at (0.2,
	// 0.3), and index 9 in B, at (0.65, 0.3).
	auto uv_index = [](int x, int y, bool island_a) { return island_a ? y * 2 + x : 6 + y * 3 + (x - 1); };

	PackedInt32Array indices;
	PackedInt32Array uv_indices;
	const int corner_x[4] = { 0, 0, 1, 1 };
	const int corner_y[4] = { 0, 1, 1, 0 };
	for (int y = 0; y < 2; y++) {
		for (int x = 0; x < 3; x++) {
			for (int corner = 0; corner < 4; corner++) {
				const int cx = x + corner_x[corner];
				const int cy = y + corner_y[corner];
				indices.push_back(cy * 4 + cx);
				// The quad's column picks the island, not the corner's. Quads in column 0 use A
				// even for their corners at x = 1, and quads in column 1 use B for the same
				// vertices.
				uv_indices.push_back(uv_index(cx, cy, x == 0));
			}
		}
	}
	return quad_arrays(vertices, indices, uvs, uv_indices);
}

// Makes p_size x p_size unit quads without UVs. For p_size 2 there are 9 vertices and 4 quads, the
// first with indices 0, 3, 4, 1.
Array flat_grid(int p_size) {
	PackedVector3Array vertices;
	for (int y = 0; y <= p_size; y++) {
		for (int x = 0; x <= p_size; x++) {
			vertices.push_back(Vector3(x, y, 0));
		}
	}
	PackedInt32Array indices;
	for (int y = 0; y < p_size; y++) {
		for (int x = 0; x < p_size; x++) {
			const int a = y * (p_size + 1) + x;
			for (int corner : { a, a + p_size + 1, a + p_size + 2, a + 1 }) {
				indices.push_back(corner);
			}
		}
	}
	return quad_arrays(vertices, indices);
}

Ref<SubdivDataMesh> mesh_with(const std::vector<Array> &p_surfaces, const std::vector<Ref<Material>> &p_materials) {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	for (size_t i = 0; i < p_surfaces.size(); i++) {
		// The material list may be shorter than the surface list; surfaces beyond its end get a
		// null material.
		const Ref<Material> material = i < p_materials.size() ? p_materials[i] : Ref<Material>();
		mesh->add_surface(p_surfaces[i], Array(), material, String());
	}
	return mesh;
}

catmull_clark_reference::QuadMesh reference_mesh(const Array &p_quad_arrays) {
	const PackedVector3Array vertices = p_quad_arrays[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = p_quad_arrays[Mesh::ARRAY_INDEX];
	const PackedVector2Array uvs = p_quad_arrays[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array uv_indices = p_quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX];

	catmull_clark_reference::QuadMesh mesh;
	for (int64_t i = 0; i < vertices.size(); i++) {
		mesh.points.push_back({ vertices[i].x, vertices[i].y, vertices[i].z });
	}
	// Only complete groups of four become quads, so 10 indices would give two.
	for (int64_t f = 0; f + 4 <= indices.size(); f += 4) {
		mesh.quads.push_back({ indices[f], indices[f + 1], indices[f + 2], indices[f + 3] });
		std::array<catmull_clark_reference::UV, 4> corner_uvs;
		for (int corner = 0; corner < 4; corner++) {
			// UVs are stored per corner, which carries a seam over without splitting vertices.
			// Every quad corner therefore needs a UV index into the UV array.
			const Vector2 &uv = uvs[uv_indices[f + corner]];
			corner_uvs[corner] = { uv.x, uv.y };
		}
		mesh.corner_uvs.push_back(corner_uvs);
	}
	return mesh;
}

// Calls the subdivision steps one by one, with no SubdivisionMesh or server involved.
RefinedSurface refine(const Array &p_quad_arrays, int32_t p_level) {
	SubdivisionSteps::SubdivData data(p_quad_arrays);
	const bool with_uvs = !data.uv_index_array.is_empty();
	// UVs need a channel of their own in the refiner, because their topology differs from that of
	// the positions at seams. A cage without UV indices asks for none.
	OpenSubdiv::Far::TopologyRefiner *refiner = SubdivisionSteps::_create_topology_refiner(&data, p_level, with_uvs ? 1 : 0);
	// No refiner means nothing to refine, and the caller gets a default RefinedSurface.
	if (!refiner) {
		return RefinedSurface();
	}
	SubdivisionSteps::_create_subdivision_vertices(&data, refiner, p_level, with_uvs);
	Array quads;
	quads.resize(SubdivDataMesh::ARRAY_MAX);
	SubdivisionSteps::_create_subdivision_faces(data, refiner, p_level, with_uvs, quads);
	// The refiner belongs to this function and is used by both steps above, so it can go only
	// after the faces are made.
	delete refiner;
	return { data.vertex_count, data.uv_count, quads };
}

CornerQuads corner_quads(const RefinedSurface &p_refined) {
	const PackedVector3Array vertices = p_refined.quads[Mesh::ARRAY_VERTEX];
	const PackedVector2Array uvs = p_refined.quads[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array indices = p_refined.quads[Mesh::ARRAY_INDEX];
	const PackedInt32Array uv_indices = p_refined.quads[SubdivDataMesh::ARRAY_UV_INDEX];
	CornerQuads quads;
	for (int64_t k = 0; k < indices.size(); k++) {
		quads.positions.push_back(vertices[indices[k]]);
		// A zero UV stands in when the surface has none, so uvs keeps the same length as positions
		// and both can be indexed by corner.
		quads.uvs.push_back(uv_indices.is_empty() ? Vector2() : uvs[uv_indices[k]]);
	}
	return quads;
}

namespace {

// Each axis is checked by itself against 1e-5, which leaves room for float rounding.
bool near(const catmull_clark_reference::Point &p_a, const Vector3 &p_b) {
	return std::abs(p_a.x - p_b.x) < 1e-5 && std::abs(p_a.y - p_b.y) < 1e-5 && std::abs(p_a.z - p_b.z) < 1e-5;
}

bool near(const catmull_clark_reference::UV &p_a, const Vector2 &p_b) {
	return std::abs(p_a.u - p_b.x) < 1e-5 && std::abs(p_a.v - p_b.y) < 1e-5;
}

// The rotation by which reference quad p_quad shows corners p_first .. p_first
// + 3 in the same winding, or -1.
int matching_rotation(const catmull_clark_reference::QuadMesh &p_expected, size_t p_quad, const CornerQuads &p_quads, size_t p_first) {
	// Quads may start at different corners. If the reference has a, b, c, d and the result shows
	// c, d, a, b, then rotation 2 matches, because corner 0 is compared with reference corner 2.
	// Reversed corners are not tried, so flipped winding finds no match.
	for (int rotation = 0; rotation < 4; rotation++) {
		bool all = true;
		for (int c = 0; c < 4 && all; c++) {
			all = near(p_expected.points[p_expected.quads[p_quad][(c + rotation) % 4]], p_quads.positions[p_first + c]);
		}
		if (all) {
			return rotation;
		}
	}
	return -1;
}

} // namespace

testing::AssertionResult same_quads_as(const catmull_clark_reference::QuadMesh &p_expected, const CornerQuads &p_quads) {
	// With equal counts and each reference quad used at most once, matching every quad of the
	// result also proves that no reference quad is left over.
	if (p_quads.positions.size() != 4 * p_expected.quads.size()) {
		return testing::AssertionFailure() << p_quads.positions.size() / 4 << " quads where the reference has " << p_expected.quads.size();
	}
	std::vector<bool> matched(p_expected.quads.size(), false);
	for (size_t first = 0; first < p_quads.positions.size(); first += 4) {
		int rotation = -1;
		size_t found = 0;
		for (; found < p_expected.quads.size(); found++) {
			// Skipping quads already taken keeps a doubled quad in the result from matching the
			// same reference quad twice.
			rotation = matched[found] ? -1 : matching_rotation(p_expected, found, p_quads, first);
			if (rotation >= 0) {
				break;
			}
		}
		if (rotation < 0) {
			return testing::AssertionFailure() << "quad " << first / 4 << " is not a quad of the reference subdivision";
		}
		matched[found] = true;
		for (int c = 0; c < 4; c++) {
			// UVs use the rotation found from the positions, so each is compared at the same
			// corner. A UV mismatch fails at once and does not look for another quad. A reference
			// without UVs skips the check.
			if (!p_expected.corner_uvs.empty() && !near(p_expected.corner_uvs[found][(c + rotation) % 4], p_quads.uvs[first + c])) {
				return testing::AssertionFailure() << "quad " << first / 4 << " has another UV at corner " << c;
			}
		}
	}
	return testing::AssertionSuccess();
}

} // namespace subdiv_fixtures
