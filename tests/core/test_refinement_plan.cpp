// The refinement plan of one quad surface, checked against an independent
// Catmull-Clark subdivision: refined positions and UVs, the drawn vertices,
// normals and tangents, and the refusals of bad cages.

#include "core/refinement_plan.h"

#include "catmull_clark_reference.h"
#include "core/vertex_encoding.h"

#include <gtest/gtest.h>
#include <opensubdiv/far/ptexIndices.h>
#include <opensubdiv/far/stencilTableFactory.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace reference = catmull_clark_reference;

// A cage as the engine classes hand it over: the plan reads these arrays.
struct Cage {
	std::vector<float> positions;
	std::vector<int32_t> corners;
	std::vector<float> uvs;
	std::vector<int32_t> corner_uvs;
	// Empty when every face is a quad.
	std::vector<int32_t> face_sizes;
	bool limit_surface = false;

	subdiv::QuadCage view() const {
		subdiv::QuadCage cage;
		cage.vertex_count = int32_t(positions.size() / 3);
		cage.face_count = face_sizes.empty() ? int64_t(corners.size() / 4) : int64_t(face_sizes.size());
		cage.face_sizes = face_sizes.empty() ? nullptr : face_sizes.data();
		cage.corner_vertices = corners.data();
		cage.uv_count = int32_t(uvs.size() / 2);
		cage.corner_uvs = corner_uvs.empty() ? nullptr : corner_uvs.data();
		cage.uvs = uvs.empty() ? nullptr : uvs.data();
		cage.limit_surface = limit_surface;
		return cage;
	}
};

// A closed cube, clockwise seen from outside, each face its own UV island.
Cage cube() {
	Cage cage;
	cage.positions = { -1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1 };
	cage.corners = { 0, 1, 2, 3, 4, 7, 6, 5, 0, 4, 5, 1, 2, 6, 7, 3, 1, 5, 6, 2, 0, 3, 7, 4 };
	for (int face = 0; face < 6; face++) {
		const float u = float(face) / 6.0f;
		for (const std::array<float, 2> &uv : { std::array<float, 2>{ u, 0 }, { u, 1 }, { u + 0.15f, 1 }, { u + 0.15f, 0 } }) {
			cage.uvs.push_back(uv[0]);
			cage.uvs.push_back(uv[1]);
		}
		for (int corner = 0; corner < 4; corner++) {
			cage.corner_uvs.push_back(face * 4 + corner);
		}
	}
	return cage;
}

// A curved 3 x 2 grid of quads whose UVs split at x = 1 into two islands.
Cage seam_grid() {
	Cage cage;
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 4; x++) {
			cage.positions.insert(cage.positions.end(), { float(x), float(y), 0.1f * float(x * x) - 0.2f * float(y) });
		}
	}
	const auto uv_of = [&](int x, int y) {
		const int island = x >= 1 ? 1 : 0;
		const int column = island ? x - 1 : x;
		return island * 6 + y * (island ? 3 : 2) + column - (island ? 0 : 0);
	};
	// Island A: x 0..1 (2 x 3 UVs), island B: x 1..3 (3 x 3 UVs).
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 2; x++) {
			cage.uvs.insert(cage.uvs.end(), { 0.2f * float(x), 0.5f * float(y) });
		}
	}
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 3; x++) {
			cage.uvs.insert(cage.uvs.end(), { 0.65f + 0.1f * float(x), 0.5f * float(y) });
		}
	}
	for (int y = 0; y < 2; y++) {
		for (int x = 0; x < 3; x++) {
			const int v = y * 4 + x;
			cage.corners.insert(cage.corners.end(), { v, v + 4, v + 5, v + 1 });
			const bool left = x == 0;
			const int u00 = left ? y * 2 : 6 + y * 3 + (x - 1);
			const int row = left ? 2 : 3;
			cage.corner_uvs.insert(cage.corner_uvs.end(), { u00, u00 + row, u00 + row + 1, u00 + 1 });
		}
	}
	(void)uv_of;
	return cage;
}

// A curved grid of p_size x p_size quads whose UVs split into two islands
// at its middle column: big enough at level 3 for a build to go in parts.
Cage big_seam_grid(int p_size) {
	Cage cage;
	const int seam = p_size / 2;
	for (int y = 0; y <= p_size; y++) {
		for (int x = 0; x <= p_size; x++) {
			cage.positions.insert(cage.positions.end(), { float(x), float(y), 0.01f * float(x * x) - 0.02f * float(y * x) });
		}
	}
	// Island A takes columns 0 .. seam, island B columns seam .. p_size.
	const auto uv_of = [&](int p_x, int p_y, bool p_right) {
		const int row_length = p_right ? p_size - seam + 1 : seam + 1;
		const int first = p_right ? (p_size + 1) * (seam + 1) : 0;
		return first + p_y * row_length + (p_right ? p_x - seam : p_x);
	};
	for (int island = 0; island < 2; island++) {
		for (int y = 0; y <= p_size; y++) {
			for (int x = island ? seam : 0; x <= (island ? p_size : seam); x++) {
				cage.uvs.insert(cage.uvs.end(), { 0.5f * float(x) / float(p_size) + (island ? 0.05f : 0.0f), float(y) / float(p_size) });
			}
		}
	}
	for (int y = 0; y < p_size; y++) {
		for (int x = 0; x < p_size; x++) {
			const int v = y * (p_size + 1) + x;
			cage.corners.insert(cage.corners.end(), { v, v + p_size + 1, v + p_size + 2, v + 1 });
			const bool right = x >= seam;
			cage.corner_uvs.insert(cage.corner_uvs.end(), { uv_of(x, y, right), uv_of(x, y + 1, right), uv_of(x + 1, y + 1, right), uv_of(x + 1, y, right) });
		}
	}
	return cage;
}

// Above the size at which a build records a level, and finds its drawn
// vertices, in several parts side by side.
constexpr int BIG_GRID = 46;

Cage flat_grid(int p_size) {
	Cage cage;
	for (int y = 0; y <= p_size; y++) {
		for (int x = 0; x <= p_size; x++) {
			cage.positions.insert(cage.positions.end(), { float(x), float(y), 0.0f });
			cage.uvs.insert(cage.uvs.end(), { float(x) / float(p_size), 1.0f - float(y) / float(p_size) });
		}
	}
	for (int y = 0; y < p_size; y++) {
		for (int x = 0; x < p_size; x++) {
			const int v = y * (p_size + 1) + x;
			cage.corners.insert(cage.corners.end(), { v, v + p_size + 1, v + p_size + 2, v + 1 });
		}
	}
	cage.corner_uvs = cage.corners;
	return cage;
}

// A closed, slightly twisted octagonal cylinder: eight side quads, an
// 8-sided cap on top and a fan of eight triangles around a centre vertex at
// the bottom, each face its own UV island.
Cage capped_cylinder() {
	Cage cage;
	for (int ring = 0; ring < 2; ring++) {
		for (int k = 0; k < 8; k++) {
			const double angle = (double(k) + 0.3 * ring) * M_PI / 4.0;
			cage.positions.insert(cage.positions.end(), { float(std::cos(angle)), float(ring * 2 - 1), float(std::sin(angle)) });
		}
	}
	cage.positions.insert(cage.positions.end(), { 0.0f, -1.4f, 0.0f });
	const auto add_face = [&](const std::vector<int32_t> &p_corners) {
		const float island = float(cage.face_sizes.size());
		for (const int32_t vertex : p_corners) {
			cage.corners.push_back(vertex);
			cage.corner_uvs.push_back(int32_t(cage.uvs.size() / 2));
			const float *position = cage.positions.data() + size_t(vertex) * 3;
			cage.uvs.insert(cage.uvs.end(), { 0.05f * island + 0.02f * position[0], 0.3f * position[1] + 0.02f * position[2] });
		}
		cage.face_sizes.push_back(int32_t(p_corners.size()));
	};
	for (int k = 0; k < 8; k++) {
		const int next = (k + 1) % 8;
		add_face({ k, k + 8, next + 8, next });
	}
	add_face({ 15, 14, 13, 12, 11, 10, 9, 8 });
	for (int k = 0; k < 8; k++) {
		add_face({ 16, k, (k + 1) % 8 });
	}
	return cage;
}

reference::Mesh reference_of(const Cage &p_cage) {
	reference::Mesh mesh;
	for (size_t i = 0; i < p_cage.positions.size(); i += 3) {
		mesh.points.push_back({ p_cage.positions[i], p_cage.positions[i + 1], p_cage.positions[i + 2] });
	}
	const subdiv::QuadCage view = p_cage.view();
	size_t first = 0;
	for (int64_t f = 0; f < view.face_count; f++) {
		const size_t size = size_t(view.get_face_size(f));
		mesh.faces.emplace_back(p_cage.corners.begin() + ptrdiff_t(first), p_cage.corners.begin() + ptrdiff_t(first + size));
		std::vector<reference::UV> uvs;
		for (size_t c = first; c < first + size; c++) {
			uvs.push_back({ p_cage.uvs[size_t(p_cage.corner_uvs[c]) * 2], p_cage.uvs[size_t(p_cage.corner_uvs[c]) * 2 + 1] });
		}
		mesh.corner_uvs.push_back(uvs);
		first += size;
	}
	return mesh;
}

// A vertex buffer laid out as the engine lays out a refined surface:
// positions, then normal and tangent side by side.
struct Buffer {
	std::vector<uint8_t> bytes;
	subdiv::VertexBufferLayout layout;

	explicit Buffer(int32_t p_vertices) : bytes(size_t(p_vertices) * 20, 0xAB) {
		layout.bytes = bytes.data();
		layout.position_stride = 12;
		layout.normal_offset = int64_t(p_vertices) * 12;
		layout.tangent_offset = layout.normal_offset + 4;
		layout.normal_stride = 8;
	}
};

// The engine's reading of an octahedral vector (Vector3::octahedron_decode).
void octahedron_decode(float p_x, float p_y, float *r_vector) {
	const float x = p_x * 2.0f - 1.0f;
	const float y = p_y * 2.0f - 1.0f;
	const float z = 1.0f - std::fabs(x) - std::fabs(y);
	const float t = std::clamp(-z, 0.0f, 1.0f);
	r_vector[0] = x + (x >= 0.0f ? -t : t);
	r_vector[1] = y + (y >= 0.0f ? -t : t);
	r_vector[2] = z;
	const float length = std::sqrt(r_vector[0] * r_vector[0] + r_vector[1] * r_vector[1] + r_vector[2] * r_vector[2]);
	for (int axis = 0; axis < 3; axis++) {
		r_vector[axis] /= length;
	}
}

void decode_normal(const uint8_t *p_bytes, float *r_normal) {
	uint16_t values[2];
	std::memcpy(values, p_bytes, sizeof(values));
	octahedron_decode(values[0] / 65535.0f, values[1] / 65535.0f, r_normal);
}

// Vector3::octahedron_tangent_decode: the sign is in the second value.
void decode_tangent(const uint8_t *p_bytes, float *r_tangent) {
	uint16_t values[2];
	std::memcpy(values, p_bytes, sizeof(values));
	const float y = values[1] / 65535.0f * 2.0f - 1.0f;
	octahedron_decode(values[0] / 65535.0f, std::fabs(y), r_tangent);
	r_tangent[3] = y >= 0.0f ? 1.0f : -1.0f;
}

// What a plan draws, evaluated for the cage's own positions, as the engine
// reads it from the vertex buffer: per drawn vertex its position (3 floats),
// normal (3) and tangent (4, the last the sign).
struct Drawn {
	std::vector<float> refined;
	std::vector<float> positions;
	std::vector<float> normals;
	std::vector<float> tangents;
	std::vector<uint8_t> bytes;
	subdiv::Box box;
};

Drawn evaluate(const subdiv::RefinementPlan &p_plan, const std::vector<float> &p_control, const subdiv::RangeRunner &p_run = subdiv::run_in_one_pass) {
	const size_t count = size_t(p_plan.get_drawn_vertex_count());
	Buffer buffer(static_cast<int32_t>(count));
	subdiv::Evaluation evaluation;
	Drawn drawn;
	drawn.box = p_plan.evaluate_into(p_control.data(), p_run, evaluation, buffer.layout);
	drawn.refined.assign(evaluation.get_refined(), evaluation.get_refined() + size_t(p_plan.get_refined_vertex_count()) * 3);
	drawn.positions.resize(count * 3);
	drawn.normals.resize(count * 3);
	drawn.tangents.resize(count * 4);
	std::memcpy(drawn.positions.data(), buffer.bytes.data(), count * 12);
	for (size_t d = 0; d < count; d++) {
		decode_normal(buffer.bytes.data() + buffer.layout.normal_offset + d * 8, drawn.normals.data() + d * 3);
		decode_tangent(buffer.bytes.data() + buffer.layout.tangent_offset + d * 8, drawn.tangents.data() + d * 4);
	}
	drawn.bytes = buffer.bytes;
	return drawn;
}

// How near a normal or tangent read back from its 16-bit encoding comes.
constexpr double ENCODED_TOLERANCE = 2e-4;

// The drawn vertex at corner k of refined quad q, read back through the
// triangle split (c0, c1, c3), (c1, c2, c3).
int32_t corner_vertex(const std::vector<int32_t> &p_triangles, size_t p_quad, int p_corner) {
	static constexpr int AT[4] = { 0, 1, 4, 2 };
	return p_triangles[p_quad * 6 + AT[p_corner]];
}

bool near(double p_a, double p_b, double p_tolerance = 1e-5) {
	return std::fabs(p_a - p_b) <= p_tolerance;
}

// Every drawn quad is a quad of the reference, with the same corner UVs, up to
// where its corner list starts.
testing::AssertionResult same_quads_as(const reference::Mesh &p_expected, const subdiv::RefinementPlan &p_plan, const subdiv::DrawnTopology &p_topology,
									   const Drawn &p_drawn) {
	const size_t quads = size_t(p_plan.get_refined_quad_count());
	if (quads != p_expected.faces.size()) {
		return testing::AssertionFailure() << quads << " quads where the reference has " << p_expected.faces.size();
	}
	const std::vector<float> &uvs = p_topology.uvs;
	// The reference's quads by the x of their centres, so that each drawn
	// quad is looked for among the few near it.
	const auto centre_x = [](const std::array<double, 4> &p_x) { return (p_x[0] + p_x[1] + p_x[2] + p_x[3]) / 4.0; };
	std::vector<std::pair<double, size_t>> by_centre;
	for (size_t e = 0; e < quads; e++) {
		std::array<double, 4> x;
		for (int c = 0; c < 4; c++) {
			x[c] = p_expected.points[p_expected.faces[e][c]].x;
		}
		by_centre.emplace_back(centre_x(x), e);
	}
	std::sort(by_centre.begin(), by_centre.end());
	std::vector<bool> matched(quads, false);
	for (size_t q = 0; q < quads; q++) {
		std::array<double, 4> x;
		for (int c = 0; c < 4; c++) {
			x[c] = p_drawn.positions[size_t(corner_vertex(p_topology.triangles, q, c)) * 3];
		}
		const double centre = centre_x(x);
		bool found = false;
		for (auto candidate = std::lower_bound(by_centre.begin(), by_centre.end(), std::make_pair(centre - 1e-4, size_t(0)));
			 candidate != by_centre.end() && candidate->first <= centre + 1e-4 && !found; ++candidate) {
			const size_t e = candidate->second;
			for (int rotation = 0; rotation < 4 && !matched[e] && !found; rotation++) {
				bool same = true;
				for (int c = 0; c < 4 && same; c++) {
					const int32_t drawn = corner_vertex(p_topology.triangles, q, c);
					const float *position = p_drawn.positions.data() + size_t(drawn) * 3;
					const reference::Point &point = p_expected.points[p_expected.faces[e][(c + rotation) % 4]];
					const reference::UV &uv = p_expected.corner_uvs[e][(c + rotation) % 4];
					same = near(position[0], point.x) && near(position[1], point.y) && near(position[2], point.z) &&
						   near(uvs[size_t(drawn) * 2], uv.u) && near(uvs[size_t(drawn) * 2 + 1], uv.v);
				}
				if (same) {
					matched[e] = found = true;
				}
			}
		}
		if (!found) {
			return testing::AssertionFailure() << "refined quad " << q << " is not a quad of the reference subdivision";
		}
	}
	return testing::AssertionSuccess();
}

struct Built {
	subdiv::RefinementPlan plan;
	subdiv::DrawnTopology topology;
};

Built built(const Cage &p_cage, int32_t p_level, const subdiv::RangeRunner &p_run_tasks = subdiv::run_in_one_pass) {
	Built result;
	const std::string error = result.plan.build(p_cage.view(), p_level, result.topology, p_run_tasks);
	EXPECT_EQ(error, "");
	return result;
}

TEST(RefinementPlan, RefinedQuadsMatchCatmullClarkAtLevelsOneToThree) {
	for (const auto &[name, cage] : { std::pair<std::string, Cage>{ "closed cube", cube() }, { "curved grid with a UV seam", seam_grid() }, { "big curved grid with a UV seam", big_seam_grid(BIG_GRID) }, { "cylinder with an 8-sided cap and a cap of triangles", capped_cylinder() } }) {
		for (int32_t level = 1; level <= 3; level++) {
			SCOPED_TRACE(name + ", level " + std::to_string(level));
			const auto [plan, topology] = built(cage, level);
			EXPECT_TRUE(same_quads_as(reference::refine(reference_of(cage), level), plan, topology, evaluate(plan, cage.positions)));
		}
	}
}

// One drawn vertex per distinct pair of refined vertex and UV: a closed cube
// with an island per face splits along every edge, a grid only at its seam.
TEST(RefinementPlan, DrawnVerticesAreSharedExceptAcrossUVSeams) {
	struct CountCase {
		std::string name;
		Cage cage;
		int32_t level;
		int32_t refined_vertices;
		int32_t drawn_vertices;
	};
	const std::vector<CountCase> cases = {
		{ "flat 2 x 2 grid, level 2", flat_grid(2), 2, 81, 81 },
		{ "closed cube, level 2", cube(), 2, 98, 6 * 25 },
		// 13 x 9 refined vertices; the seam column (9 of them) is drawn twice.
		{ "grid with a seam, level 2", seam_grid(), 2, 13 * 9, 13 * 9 + 9 },
		{ "big grid with a seam, level 3", big_seam_grid(BIG_GRID), 3, (8 * BIG_GRID + 1) * (8 * BIG_GRID + 1), (8 * BIG_GRID + 1) * (8 * BIG_GRID + 2) },
	};
	for (const CountCase &c : cases) {
		SCOPED_TRACE(c.name);
		const auto [plan, topology] = built(c.cage, c.level);
		EXPECT_EQ(plan.get_refined_vertex_count(), c.refined_vertices);
		EXPECT_EQ(plan.get_drawn_vertex_count(), c.drawn_vertices);
		const Drawn drawn = evaluate(plan, c.cage.positions);
		std::set<std::array<float, 5>> pairs;
		for (size_t d = 0; d < size_t(plan.get_drawn_vertex_count()); d++) {
			const float *p = drawn.positions.data() + d * 3;
			pairs.insert({ p[0], p[1], p[2], topology.uvs[d * 2], topology.uvs[d * 2 + 1] });
		}
		EXPECT_EQ(int32_t(pairs.size()), plan.get_drawn_vertex_count()) << "no two drawn vertices alike";
	}
}

TEST(RefinementPlan, LevelZeroIsTheCageItself) {
	const Cage cage = seam_grid();
	const auto [plan, topology] = built(cage, 0);
	const Drawn drawn = evaluate(plan, cage.positions);
	EXPECT_EQ(drawn.refined, cage.positions);
	EXPECT_TRUE(same_quads_as(reference_of(cage), plan, topology, drawn));
}

// Level 0 draws a face of n corners as n - 2 triangles over its own corners,
// turning as the face does; the quads it is drawn as add triangles without
// area only.
TEST(RefinementPlan, LevelZeroDrawsEveryFaceAsItsTriangles) {
	const Cage cage = capped_cylinder();
	const auto [plan, topology] = built(cage, 0);
	const Drawn drawn = evaluate(plan, cage.positions);
	EXPECT_EQ(drawn.refined, cage.positions);
	const auto position = [&](int32_t p_drawn) { return drawn.positions.data() + size_t(p_drawn) * 3; };
	// The vector area of a triangle, twice over, and of a face.
	const auto triangle_area = [](const float *p_a, const float *p_b, const float *p_c) {
		const double u[3] = { p_b[0] - p_a[0], p_b[1] - p_a[1], p_b[2] - p_a[2] };
		const double v[3] = { p_c[0] - p_a[0], p_c[1] - p_a[1], p_c[2] - p_a[2] };
		return std::array<double, 3>{ u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0] };
	};
	size_t triangle = 0;
	size_t first = 0;
	for (const int32_t size : cage.face_sizes) {
		std::array<double, 3> expected{}, area{};
		for (int32_t k = 1; k + 1 < size; k++) {
			const float *fan[3] = { cage.positions.data() + size_t(cage.corners[first]) * 3, cage.positions.data() + size_t(cage.corners[first + k]) * 3,
									cage.positions.data() + size_t(cage.corners[first + k + 1]) * 3 };
			const std::array<double, 3> part = triangle_area(fan[0], fan[1], fan[2]);
			for (int axis = 0; axis < 3; axis++) {
				expected[axis] += part[axis];
			}
		}
		int32_t with_area = 0;
		for (int32_t k = 0; k < (size - 1) / 2 * 2; k++, triangle++) {
			const int32_t *corners = topology.triangles.data() + triangle * 3;
			for (int c = 0; c < 3; c++) {
				const float *p = position(corners[c]);
				const bool of_face = std::any_of(cage.corners.begin() + ptrdiff_t(first), cage.corners.begin() + ptrdiff_t(first + size_t(size)), [&](int32_t p_vertex) {
					return std::equal(p, p + 3, cage.positions.data() + size_t(p_vertex) * 3);
				});
				EXPECT_TRUE(of_face) << "triangle " << triangle << " has a corner off its face";
			}
			const std::array<double, 3> part = triangle_area(position(corners[0]), position(corners[1]), position(corners[2]));
			with_area += std::fabs(part[0]) + std::fabs(part[1]) + std::fabs(part[2]) > 1e-9;
			for (int axis = 0; axis < 3; axis++) {
				area[axis] += part[axis];
			}
		}
		EXPECT_EQ(with_area, size - 2);
		for (int axis = 0; axis < 3; axis++) {
			EXPECT_NEAR(area[axis], expected[axis], 1e-5);
		}
		first += size_t(size);
	}
	EXPECT_EQ(triangle * 3, topology.triangles.size());
}

// Normals: the normalised sum of the unit normals of the quads around, so a
// flat grid faces one way everywhere and a cube points outward.
TEST(RefinementPlan, NormalsAreTheUnitQuadNormalsSummed) {
	const Cage grid = flat_grid(3);
	const auto [grid_plan, grid_topology] = built(grid, 2);
	const Drawn flat = evaluate(grid_plan, grid.positions);
	for (size_t i = 0; i < flat.normals.size(); i += 3) {
		EXPECT_TRUE(near(flat.normals[i], 0, ENCODED_TOLERANCE) && near(flat.normals[i + 1], 0, ENCODED_TOLERANCE) && near(std::fabs(flat.normals[i + 2]), 1, ENCODED_TOLERANCE))
			<< "normal " << i / 3;
	}
	const Cage box = cube();
	const auto [box_plan, box_topology] = built(box, 2);
	const Drawn round = evaluate(box_plan, box.positions);
	for (int32_t d = 0; d < box_plan.get_drawn_vertex_count(); d++) {
		const float *p = round.positions.data() + size_t(d) * 3;
		const float *n = round.normals.data() + size_t(d) * 3;
		EXPECT_GT(p[0] * n[0] + p[1] * n[1] + p[2] * n[2], 0.0f) << "normal " << d << " points outward";
		EXPECT_TRUE(near(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-5));
	}

	// On a curved surface with a UV seam, from the drawn quads: the drawn
	// vertices on both sides of the seam take all the quads around.
	const Cage curved = seam_grid();
	const auto [plan, topology] = built(curved, 2);
	const Drawn drawn = evaluate(plan, curved.positions);
	std::map<std::array<float, 3>, std::array<double, 3>> sums;
	const auto position_at = [&](size_t p_drawn) {
		const float *p = drawn.positions.data() + p_drawn * 3;
		return std::array<float, 3>{ p[0], p[1], p[2] };
	};
	for (size_t q = 0; q < size_t(plan.get_refined_quad_count()); q++) {
		std::array<float, 3> p[4];
		for (int c = 0; c < 4; c++) {
			p[c] = position_at(size_t(corner_vertex(topology.triangles, q, c)));
		}
		// The engine's front faces wind clockwise.
		const double a[3] = { p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2] };
		const double b[3] = { p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2] };
		const double n[3] = { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
		const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
		for (int c = 0; c < 4; c++) {
			for (int axis = 0; axis < 3; axis++) {
				sums[p[c]][axis] += n[axis] / length;
			}
		}
	}
	for (size_t d = 0; d < size_t(plan.get_drawn_vertex_count()); d++) {
		const std::array<double, 3> &sum = sums[position_at(d)];
		const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
		const float *n = drawn.normals.data() + d * 3;
		EXPECT_TRUE(near(n[0], sum[0] / length, ENCODED_TOLERANCE) && near(n[1], sum[1] / length, ENCODED_TOLERANCE) && near(n[2], sum[2] / length, ENCODED_TOLERANCE))
			<< "drawn vertex " << d;
	}
}

// Tangents follow +U across a flat grid (exactly away from its boundary,
// where the edge rule bends the refined lattice against the linear UVs) and
// stay unit and orthogonal to the normal on a curved surface; the sign is the
// binormal's against N x T.
TEST(RefinementPlan, TangentsFollowTheUVsOrthogonalToTheNormal) {
	const Cage grid = flat_grid(6);
	const auto [grid_plan, grid_topology] = built(grid, 1);
	const Drawn flat = evaluate(grid_plan, grid.positions);
	const float first_sign = flat.tangents[3];
	for (int32_t d = 0; d < grid_plan.get_drawn_vertex_count(); d++) {
		const float *t = flat.tangents.data() + size_t(d) * 4;
		const float *p = flat.positions.data() + size_t(d) * 3;
		const bool inner = p[0] >= 2 && p[0] <= 4 && p[1] >= 2 && p[1] <= 4;
		EXPECT_TRUE(inner ? near(t[0], 1, ENCODED_TOLERANCE) && near(t[1], 0, ENCODED_TOLERANCE) && near(t[2], 0, ENCODED_TOLERANCE) : t[0] > 0.9f) << "tangent " << d << ": " << t[0] << " " << t[1] << " " << t[2];
		EXPECT_EQ(t[3], first_sign);
	}
	EXPECT_TRUE(first_sign == 1.0f || first_sign == -1.0f);

	const Cage curved = seam_grid();
	const auto [plan, topology] = built(curved, 2);
	const Drawn drawn = evaluate(plan, curved.positions);
	for (int32_t d = 0; d < plan.get_drawn_vertex_count(); d++) {
		const float *t = drawn.tangents.data() + size_t(d) * 4;
		const float *n = drawn.normals.data() + size_t(d) * 3;
		EXPECT_TRUE(near(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0, 1e-5)) << "tangent " << d;
		EXPECT_TRUE(near(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0, ENCODED_TOLERANCE)) << "tangent " << d;
	}
}

// Small ranges, last first, as threads may finish them.
void in_small_ranges(int64_t p_count, const std::function<void(int64_t, int64_t)> &p_job) {
	const int64_t step = 7;
	for (int64_t begin = (p_count - 1) / step * step; begin >= 0; begin -= step) {
		p_job(begin, std::min(begin + step, p_count));
	}
}

// Work split into ranges gives the same bits as one pass, so callers may
// spread it over threads.
TEST(RefinementPlan, RangesGiveTheSameBitsAsOnePass) {
	// The build's tasks, each on a thread of its own, or shared by fewer
	// threads than there are tasks (some of which wait for others), make the
	// same plan, also where it records levels and finds drawn vertices in
	// parts.
	const std::vector<std::pair<std::string, subdiv::RangeRunner>> task_runners = {
		{ "a thread per task", [](int64_t p_count, const std::function<void(int64_t, int64_t)> &p_job) {
			 std::vector<std::thread> threads;
			 for (int64_t task = 0; task < p_count; task++) {
				 threads.emplace_back([&p_job, task] { p_job(task, task + 1); });
			 }
			 for (std::thread &thread : threads) {
				 thread.join();
			 }
		 } },
		// As the engine's group tasks run them: each thread takes the next task.
		{ "two threads", [](int64_t p_count, const std::function<void(int64_t, int64_t)> &p_job) {
			 std::atomic<int64_t> next{ 0 };
			 const auto take_tasks = [&] {
				 for (int64_t task = next.fetch_add(1); task < p_count; task = next.fetch_add(1)) {
					 p_job(task, task + 1);
				 }
			 };
			 std::thread other(take_tasks);
			 take_tasks();
			 other.join();
		 } },
	};
	for (const auto &[cage_name, cage] : { std::pair<std::string, Cage>{ "grid with a seam", seam_grid() }, { "big grid with a seam", big_seam_grid(BIG_GRID) } }) {
		SCOPED_TRACE(cage_name);
		const auto [plan, topology] = built(cage, 3);
		const Drawn whole = evaluate(plan, cage.positions);
		const Drawn split = evaluate(plan, cage.positions, in_small_ranges);
		EXPECT_EQ(split.refined, whole.refined);
		EXPECT_EQ(split.bytes, whole.bytes);
		for (const auto &[name, runner] : task_runners) {
			SCOPED_TRACE(name);
			const auto [threaded, threaded_topology] = built(cage, 3, runner);
			const Drawn from_threads = evaluate(threaded, cage.positions);
			EXPECT_EQ(from_threads.refined, whole.refined);
			EXPECT_EQ(from_threads.bytes, whole.bytes);
			EXPECT_EQ(threaded_topology.uvs, topology.uvs);
			EXPECT_EQ(threaded_topology.triangles, topology.triangles);
		}
	}
}

// The buffer holds each drawn vertex's position, and the box is theirs.
TEST(RefinementPlan, TheBoxIsThatOfTheDrawnPositions) {
	const Cage cage = cube();
	const auto [plan, topology] = built(cage, 2);
	const Drawn drawn = evaluate(plan, cage.positions);
	subdiv::Box expected_box;
	std::set<std::array<float, 3>> refined;
	for (size_t d = 0; d < size_t(plan.get_drawn_vertex_count()); d++) {
		expected_box.expand_to(drawn.positions.data() + d * 3);
	}
	for (size_t v = 0; v < size_t(plan.get_refined_vertex_count()); v++) {
		refined.insert({ drawn.refined[v * 3], drawn.refined[v * 3 + 1], drawn.refined[v * 3 + 2] });
	}
	for (size_t d = 0; d < size_t(plan.get_drawn_vertex_count()); d++) {
		const float *p = drawn.positions.data() + d * 3;
		EXPECT_EQ(refined.count({ p[0], p[1], p[2] }), 1u) << "drawn vertex " << d << " is a refined vertex";
	}
	for (int axis = 0; axis < 3; axis++) {
		EXPECT_EQ(drawn.box.min[axis], expected_box.min[axis]);
		EXPECT_EQ(drawn.box.max[axis], expected_box.max[axis]);
	}
	EXPECT_EQ(drawn.box.min[0], -drawn.box.max[0]);
}

// Unit vectors read back, through the engine's decoding, as they went in,
// with the tangent's sign.
TEST(VertexEncoding, EncodedVectorsReadBackAsTheEngineReadsThem) {
	const float s = 1.0f / std::sqrt(3.0f);
	const std::vector<std::array<float, 3>> vectors = {
		{ 1, 0, 0 },
		{ -1, 0, 0 },
		{ 0, 1, 0 },
		{ 0, -1, 0 },
		{ 0, 0, 1 },
		{ 0, 0, -1 },
		{ s, s, s },
		{ -s, s, -s },
		{ s, -s, -s },
		{ 0.6f, 0.0f, -0.8f },
	};
	for (const std::array<float, 3> &v : vectors) {
		for (const float sign : { 1.0f, -1.0f }) {
			uint8_t bytes[4];
			float read[4];
			subdiv::encode_normal(v.data(), bytes);
			decode_normal(bytes, read);
			for (int axis = 0; axis < 3; axis++) {
				EXPECT_NEAR(read[axis], v[axis], ENCODED_TOLERANCE) << "normal " << v[0] << " " << v[1] << " " << v[2];
			}
			const float tangent[4] = { v[0], v[1], v[2], sign };
			subdiv::encode_tangent(tangent, bytes);
			decode_tangent(bytes, read);
			for (int axis = 0; axis < 3; axis++) {
				EXPECT_NEAR(read[axis], v[axis], ENCODED_TOLERANCE) << "tangent " << v[0] << " " << v[1] << " " << v[2];
			}
			EXPECT_EQ(read[3], sign);
		}
	}
}

// A degenerate quad has a normal of length 0, which the octahedral encoding
// divides by: the bytes must still be defined, not a float-to-integer
// conversion of NaN (which the sanitized build of these tests reports).
TEST(VertexEncoding, ZeroVectorsGiveDefinedValues) {
	const float zero[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
	uint16_t normal[2] = { 1, 1 };
	uint16_t tangent[2] = { 1, 1 };
	subdiv::encode_normal(zero, reinterpret_cast<uint8_t *>(normal));
	subdiv::encode_tangent(zero, reinterpret_cast<uint8_t *>(tangent));
	EXPECT_EQ(normal[0], 65535);
	EXPECT_EQ(normal[1], 65535);
	EXPECT_EQ(tangent[0], 65535);
	EXPECT_EQ(tangent[1], 32768);
}

TEST(RefinementPlan, BadCagesAreRefusedAndLeaveThePlanEmpty) {
	struct BadCase {
		std::string name;
		Cage cage;
		std::string error;
	};
	Cage vertex_past_the_end = cube();
	vertex_past_the_end.corners[5] = 8;
	Cage negative_vertex = cube();
	negative_vertex.corners[0] = -1;
	Cage uv_past_the_end = cube();
	uv_past_the_end.corner_uvs[3] = 24;
	Cage two_corners = capped_cylinder();
	two_corners.face_sizes.back() = 2;
	two_corners.face_sizes.push_back(1);
	const std::vector<BadCase> cases = {
		{ "a vertex index equal to the vertex count", vertex_past_the_end, "A face corner names a vertex that the surface does not have." },
		{ "a negative vertex index", negative_vertex, "A face corner names a vertex that the surface does not have." },
		{ "a UV index past the UV values", uv_past_the_end, "A face corner names a UV that the surface does not have." },
		{ "a face of two corners", two_corners, "A face needs at least three corners." },
	};
	for (const BadCase &c : cases) {
		SCOPED_TRACE(c.name);
		subdiv::RefinementPlan plan;
		subdiv::DrawnTopology topology;
		EXPECT_EQ(plan.build(c.cage.view(), 2, topology), c.error);
		EXPECT_EQ(plan.get_drawn_vertex_count(), 0);
		EXPECT_EQ(plan.get_refined_quad_count(), 0);
		EXPECT_TRUE(topology.triangles.empty());
	}
}

// A UV channel may hold more values than the quads use.
TEST(RefinementPlan, MoreUVValuesThanCornersAreFine) {
	Cage cage = flat_grid(1);
	cage.uvs.insert(cage.uvs.begin(), { 9, 9, 9, 9 });
	for (int32_t &uv : cage.corner_uvs) {
		uv += 2;
	}
	const auto [plan, topology] = built(cage, 2);
	EXPECT_EQ(plan.get_drawn_vertex_count(), 25);
	for (const float uv : topology.uvs) {
		EXPECT_LE(uv, 1.0f);
	}
}

} // namespace

namespace {

struct LimitPoint {
	float p[3];

	void Clear(void * = nullptr) { p[0] = p[1] = p[2] = 0.0f; }
	void AddWithWeight(const LimitPoint &p_source, float p_weight) {
		for (int axis = 0; axis < 3; axis++) {
			p[axis] += p_weight * p_source.p[axis];
		}
	}
};

// Where the limit surface passes at the parameter grid of level p_level, and
// its unit normal there (either side), from OpenSubdiv's limit stencils of
// the cage adaptively refined (deep enough that the patches that only
// approximate the limit, at irregular vertices and boundary corners, have
// shrunk well inside the tolerance): each face (each corner's quarter of a face of
// another size) evaluated at 2^level (2^(level - 1)) steps along both sides.
std::vector<std::array<float, 6>> limit_grid(const Cage &p_cage, int32_t p_level) {
	using namespace OpenSubdiv;
	const subdiv::QuadCage view = p_cage.view();
	std::vector<int> sizes;
	for (int64_t f = 0; f < view.face_count; f++) {
		sizes.push_back(view.get_face_size(f));
	}
	Far::TopologyDescriptor descriptor;
	descriptor.numVertices = view.vertex_count;
	descriptor.numFaces = int(view.face_count);
	descriptor.numVertsPerFace = sizes.data();
	descriptor.vertIndicesPerFace = p_cage.corners.data();
	Sdc::Options options;
	options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
	options.SetTriangleSubdivision(Sdc::Options::TRI_SUB_CATMARK);
	std::unique_ptr<Far::TopologyRefiner> refiner(Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
		descriptor, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(Sdc::SCHEME_CATMARK, options)));
	refiner->RefineAdaptive(Far::TopologyRefiner::AdaptiveOptions(10));
	const Far::PtexIndices ptex(*refiner);
	std::vector<float> s;
	std::vector<float> t;
	std::vector<int> ptex_faces;
	for (int f = 0; f < descriptor.numFaces; f++) {
		const int steps = sizes[size_t(f)] == 4 ? 1 << p_level : 1 << (p_level - 1);
		for (int sub = 0; sub < (sizes[size_t(f)] == 4 ? 1 : sizes[size_t(f)]); sub++) {
			for (int i = 0; i <= steps; i++) {
				for (int j = 0; j <= steps; j++) {
					ptex_faces.push_back(ptex.GetFaceId(f) + sub);
					s.push_back(float(i) / float(steps));
					t.push_back(float(j) / float(steps));
				}
			}
		}
	}
	// The factory of the float tables themselves: the one named for floats
	// casts them to a derived class they are not.
	using Factory = Far::LimitStencilTableFactoryReal<float>;
	std::vector<Factory::LocationArray> locations;
	for (size_t k = 0; k < s.size(); k++) {
		Factory::LocationArray location;
		location.ptexIdx = ptex_faces[k];
		location.numLocations = 1;
		location.s = &s[k];
		location.t = &t[k];
		locations.push_back(location);
	}
	std::unique_ptr<const Far::LimitStencilTableReal<float>> stencils(Factory::Create(*refiner, locations));
	const LimitPoint *control = reinterpret_cast<const LimitPoint *>(p_cage.positions.data());
	std::vector<LimitPoint> positions(s.size()), du(s.size()), dv(s.size());
	stencils->UpdateValues(control, positions.data());
	stencils->UpdateDerivs(control, du.data(), dv.data());
	std::vector<std::array<float, 6>> grid;
	for (size_t k = 0; k < s.size(); k++) {
		const float *a = du[k].p;
		const float *b = dv[k].p;
		double n[3] = { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
		const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
		grid.push_back({ positions[k].p[0], positions[k].p[1], positions[k].p[2], float(n[0] / length), float(n[1] / length), float(n[2] / length) });
	}
	return grid;
}

} // namespace

// Every grid point of the limit surface is a drawn vertex, with the limit
// normal, and every drawn vertex is one: on regular quads, around
// extraordinary vertices, across an open boundary, on an n-gon and a fan of
// triangles.
TEST(RefinementPlan, LimitSurfaceIsThatOfOpenSubdivsLimitStencils) {
	struct Case {
		const char *name;
		Cage cage;
		int32_t level;
		// Which way the normals point from the centre of a closed cage, as
		// its faces wind: the cube's clockwise seen from outside, the
		// cylinder's the other way; 0 for an open one.
		float outward;
	};
	const std::vector<Case> cases = {
		{ "cube", cube(), 1, 1.0f },
		{ "cube", cube(), 2, 1.0f },
		{ "open grid", seam_grid(), 2, 0.0f },
		{ "capped cylinder", capped_cylinder(), 1, -1.0f },
		{ "capped cylinder", capped_cylinder(), 2, -1.0f },
	};
	for (Case test : cases) {
		SCOPED_TRACE(std::string(test.name) + " at level " + std::to_string(test.level));
		test.cage.limit_surface = true;
		const auto [plan, topology] = built(test.cage, test.level);
		ASSERT_TRUE(plan.is_on_limit_surface());
		const Drawn drawn = evaluate(plan, test.cage.positions);
		std::vector<bool> hit(size_t(plan.get_drawn_vertex_count()), false);
		for (const std::array<float, 6> &point : limit_grid(test.cage, test.level)) {
			bool found = false;
			for (size_t d = 0; d < hit.size(); d++) {
				const float *p = drawn.positions.data() + d * 3;
				if (!(near(p[0], point[0]) && near(p[1], point[1]) && near(p[2], point[2]))) {
					continue;
				}
				found = hit[d] = true;
				const float *n = drawn.normals.data() + d * 3;
				EXPECT_NEAR(std::fabs(n[0] * point[3] + n[1] * point[4] + n[2] * point[5]), 1.0, 1e-4) << "drawn vertex " << d;
				if (test.outward != 0.0f) {
					EXPECT_GT(test.outward * (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]), 0.0f) << "drawn vertex " << d << " points to the side its faces wind";
				}
			}
			EXPECT_TRUE(found) << "no drawn vertex at the limit point (" << point[0] << ", " << point[1] << ", " << point[2] << ")";
		}
		EXPECT_EQ(std::count(hit.begin(), hit.end(), false), 0) << "drawn vertices off the limit grid";
	}
}

// The limit surface moves the vertices alone: the drawn topology is that of
// the refined mode, and level 0 draws the cage either way.
TEST(RefinementPlan, LimitSurfaceKeepsTheDrawnTopology) {
	Cage cage = capped_cylinder();
	const auto [refined_plan, refined_topology] = built(cage, 2);
	cage.limit_surface = true;
	const auto [limit_plan, limit_topology] = built(cage, 2);
	EXPECT_EQ(limit_topology.triangles, refined_topology.triangles);
	EXPECT_EQ(limit_topology.uvs, refined_topology.uvs);
	const auto [cage_plan, cage_topology] = built(cage, 0);
	EXPECT_FALSE(cage_plan.is_on_limit_surface());
}
