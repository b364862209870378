// Finding the quads of a triangulated quad surface: consecutive pairs as
// exporters mostly write them, pairs across the quads' diagonals in any
// order, pairings that need triangles moved between pairs, the faces that
// the file's own order makes of a surface with lone triangles, and the
// winding of the faces that come out.

#include "core/triangle_pairing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Triangle = std::array<int32_t, 3>;

struct Mesh {
	std::vector<float> positions;
	std::vector<Triangle> triangles;
	// Per triangle, the quad it is half of.
	std::vector<int> quad_of;
};

std::vector<int32_t> flattened(const std::vector<Triangle> &p_triangles) {
	std::vector<int32_t> indices;
	for (const Triangle &triangle : p_triangles) {
		indices.insert(indices.end(), triangle.begin(), triangle.end());
	}
	return indices;
}

bool pair(const Mesh &p_mesh, std::vector<int32_t> &r_partners) {
	const std::vector<int32_t> indices = flattened(p_mesh.triangles);
	return subdiv::pair_triangles(indices.data(), int64_t(p_mesh.triangles.size()), p_mesh.positions.data(), r_partners);
}

// A flat grid of unit quads, each cut along the diagonal that runs through
// the grid point it shares with the cells diagonally next to it: around
// such a point every triangle touches the next across a side, so pairing
// across sides covers every triangle too, as a wrong set of quads.
Mesh diagonal_grid(int p_columns, int p_rows) {
	Mesh mesh;
	for (int row = 0; row <= p_rows; row++) {
		for (int column = 0; column <= p_columns; column++) {
			mesh.positions.insert(mesh.positions.end(), { float(column), float(row), 0 });
		}
	}
	for (int row = 0; row < p_rows; row++) {
		for (int column = 0; column < p_columns; column++) {
			const int32_t a = row * (p_columns + 1) + column;
			const int32_t b = a + 1;
			const int32_t c = a + p_columns + 2;
			const int32_t d = a + p_columns + 1;
			const int quad = int(mesh.quad_of.size() / 2);
			if ((row + column) % 2 == 0) {
				mesh.triangles.insert(mesh.triangles.end(), { { a, b, c }, { a, c, d } });
			} else {
				mesh.triangles.insert(mesh.triangles.end(), { { a, b, d }, { b, c, d } });
			}
			mesh.quad_of.insert(mesh.quad_of.end(), { quad, quad });
		}
	}
	return mesh;
}

// p_mesh's triangles in p_order, each one's corners turned p_turn times.
Mesh reordered(const Mesh &p_mesh, const std::vector<int> &p_order, int p_turn) {
	Mesh mesh = p_mesh;
	mesh.triangles.clear();
	mesh.quad_of.clear();
	for (const int triangle : p_order) {
		Triangle corners = p_mesh.triangles[triangle];
		std::rotate(corners.begin(), corners.begin() + p_turn % 3, corners.end());
		mesh.triangles.push_back(corners);
		mesh.quad_of.push_back(p_mesh.quad_of[triangle]);
	}
	return mesh;
}

// What is wrong with r_partners as a pairing of p_triangles into quads.
std::string pairing_fault(const std::vector<Triangle> &p_triangles, const std::vector<int32_t> &p_partners) {
	if (p_partners.size() != p_triangles.size()) {
		return "one partner per triangle";
	}
	for (size_t triangle = 0; triangle < p_triangles.size(); triangle++) {
		const int32_t partner = p_partners[triangle];
		if (partner < 0 || size_t(partner) >= p_triangles.size() || p_partners[partner] != int32_t(triangle)) {
			return "triangle " + std::to_string(triangle) + " has no partner that it is the partner of";
		}
		if (subdiv::shared_corner_count(p_triangles[triangle].data(), p_triangles[partner].data()) != 2) {
			return "triangle " + std::to_string(triangle) + " shares no edge with its partner";
		}
	}
	return "";
}

// Whether some pairing covers p_left, by trying every partner of its first.
bool pairs_up(const std::vector<Triangle> &p_triangles, std::vector<int> p_left) {
	if (p_left.empty()) {
		return true;
	}
	for (size_t k = 1; k < p_left.size(); k++) {
		if (subdiv::shared_corner_count(p_triangles[p_left[0]].data(), p_triangles[p_left[k]].data()) != 2) {
			continue;
		}
		std::vector<int> rest = p_left;
		rest.erase(rest.begin() + k);
		rest.erase(rest.begin());
		if (pairs_up(p_triangles, rest)) {
			return true;
		}
	}
	return false;
}

// Consecutive triangles pair when they meet across a diagonal. Around the
// centre of a 2 x 2 grid the triangles, in the order they go round, meet
// across the sides of the cells instead: they pair across the cells'
// diagonals, as the grid's quads.
TEST(TrianglePairing, ConsecutivePairsAreKeptWhenEachMeetsAcrossADiagonal) {
	const Mesh grid = diagonal_grid(2, 2);
	std::vector<int32_t> partners;
	ASSERT_TRUE(pair(grid, partners));
	EXPECT_EQ(partners, (std::vector<int32_t>{ 1, 0, 3, 2, 5, 4, 7, 6 }));

	// The grid's triangles as they touch its centre, going round it.
	const Mesh round_the_centre = reordered(grid, { 0, 2, 3, 6, 7, 5, 4, 1 }, 0);
	ASSERT_TRUE(pair(round_the_centre, partners));
	EXPECT_EQ(pairing_fault(round_the_centre.triangles, partners), "");
	for (size_t triangle = 0; triangle < partners.size(); triangle++) {
		EXPECT_EQ(round_the_centre.quad_of[triangle], round_the_centre.quad_of[size_t(partners[triangle])]) << "triangle " << triangle;
	}
}

TEST(TrianglePairing, TrianglesInAnyOrderPairAsTheirQuads) {
	const Mesh grid = diagonal_grid(4, 3);
	const int count = int(grid.triangles.size());
	std::vector<int> in_place(count);
	for (int triangle = 0; triangle < count; triangle++) {
		in_place[triangle] = triangle;
	}
	std::vector<int> reversed(in_place.rbegin(), in_place.rend());
	std::vector<int> halves_apart;
	for (int half = 0; half < 2; half++) {
		for (int quad = 0; quad < count / 2; quad++) {
			halves_apart.push_back(2 * quad + half);
		}
	}
	std::vector<int> shuffled = in_place;
	std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4321));
	// A vertex that is not a number leaves its triangles without a direction
	// or a longest edge, which must neither break the ranking nor the pairing.
	Mesh not_a_number = grid;
	not_a_number.positions[3 * 6] = NAN;

	struct Case {
		std::string name;
		Mesh mesh;
	};
	const Case cases[] = {
		{ "in place, turned", reordered(grid, in_place, 1) },
		{ "reversed, turned twice", reordered(grid, reversed, 2) },
		{ "halves apart", reordered(grid, halves_apart, 0) },
		{ "shuffled, turned", reordered(grid, shuffled, 1) },
		{ "shuffled, around a vertex that is not a number", reordered(not_a_number, shuffled, 0) },
	};
	for (const Case &c : cases) {
		std::vector<int32_t> partners;
		ASSERT_TRUE(pair(c.mesh, partners)) << c.name;
		ASSERT_EQ(pairing_fault(c.mesh.triangles, partners), "") << c.name;
		if (c.name.find("not a number") != std::string::npos) {
			continue;
		}
		for (int triangle = 0; triangle < count; triangle++) {
			EXPECT_EQ(c.mesh.quad_of[partners[triangle]], c.mesh.quad_of[triangle]) << c.name << ", triangle " << triangle;
		}
	}
}

// T2 and T3 share an edge that is the longest of both, yet as a quad they
// would leave T1 and T4 alone: they give way to the pairing that covers all.
TEST(TrianglePairing, LikelyPairsGiveWayToAPairingThatCoversEveryTriangle) {
	Mesh mesh;
	mesh.positions = { 0, 0, 0, 1, 0, 0, 0.5f, 1.5f, 0, 1, 3, 0, 1.5f, 1.5f, 0, 2, 3, 0 };
	mesh.triangles = { { 1, 3, 2 }, { 3, 1, 4 }, { 0, 1, 2 }, { 3, 4, 5 } };
	std::vector<int32_t> partners;
	ASSERT_TRUE(pair(mesh, partners));
	EXPECT_EQ(partners, (std::vector<int32_t>{ 2, 3, 0, 1 }));
}

TEST(TrianglePairing, MeshesWithoutAPairingAreRefused) {
	struct Case {
		std::string name;
		std::vector<Triangle> triangles;
	};
	const Case cases[] = {
		{ "an odd number", { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 } } },
		{ "two apart", { { 0, 1, 2 }, { 3, 4, 5 } } },
		{ "touching at a corner only", { { 0, 1, 2 }, { 2, 3, 4 } } },
		{ "the same corners twice", { { 0, 1, 2 }, { 2, 1, 0 } } },
		// Each copy pairs with a neighbour of its own, making a quad that is not there.
		{ "a triangle again among quads", { { 0, 1, 2 }, { 0, 2, 3 }, { 1, 2, 0 }, { 2, 1, 4 } } },
		// Only one of the three can pair with the one in the middle.
		{ "three around one", { { 0, 1, 2 }, { 1, 0, 3 }, { 2, 1, 4 }, { 0, 2, 5 } } },
	};
	const std::vector<float> positions = { 0, 0, 0, 2, 0, 0, 1, 2, 0, 1, -2, 0, 3, 2, 0, -1, 2, 0 };
	for (const Case &c : cases) {
		const std::vector<int32_t> indices = flattened(c.triangles);
		std::vector<int32_t> partners;
		EXPECT_FALSE(subdiv::pair_triangles(indices.data(), int64_t(c.triangles.size()), positions.data(), partners)) << c.name;
	}
}

// Regions of a jittered grid whose cells are cut either way, grown from one
// triangle by random neighbours: some pair up only when triangles move from
// pair to pair along paths through odd rings of triangles, others not at all.
TEST(TrianglePairing, PairsExactlyWhenSomePairingCoversEveryTriangle) {
	std::mt19937 random(99);
	std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
	int paired_cases = 0;
	const int case_count = 300;
	for (int case_number = 0; case_number < case_count; case_number++) {
		std::vector<float> positions;
		for (int row = 0; row < 4; row++) {
			for (int column = 0; column < 5; column++) {
				positions.insert(positions.end(), { column + jitter(random), row + jitter(random), 0 });
			}
		}
		std::vector<Triangle> cells;
		for (int row = 0; row < 3; row++) {
			for (int column = 0; column < 4; column++) {
				const int32_t a = row * 5 + column;
				if (random() % 2) {
					cells.insert(cells.end(), { { a, a + 1, a + 6 }, { a, a + 6, a + 5 } });
				} else {
					cells.insert(cells.end(), { { a, a + 1, a + 5 }, { a + 1, a + 6, a + 5 } });
				}
			}
		}
		const size_t region_size = 2 * (4 + random() % 7);
		std::vector<Triangle> region = { cells[random() % cells.size()] };
		while (region.size() < region_size) {
			std::vector<Triangle> border;
			for (const Triangle &cell : cells) {
				const bool inside = std::find(region.begin(), region.end(), cell) != region.end();
				const bool touches = std::any_of(region.begin(), region.end(), [&](const Triangle &p_taken) {
					return subdiv::shared_corner_count(p_taken.data(), cell.data()) == 2;
				});
				if (!inside && touches) {
					border.push_back(cell);
				}
			}
			region.push_back(border[random() % border.size()]);
		}
		for (Triangle &taken : region) {
			std::rotate(taken.begin(), taken.begin() + random() % 3, taken.end());
		}

		std::vector<int> all(region.size());
		for (size_t triangle = 0; triangle < region.size(); triangle++) {
			all[triangle] = int(triangle);
		}
		const bool pairable = pairs_up(region, all);
		const std::vector<int32_t> indices = flattened(region);
		std::vector<int32_t> partners;
		ASSERT_EQ(subdiv::pair_triangles(indices.data(), int64_t(region.size()), positions.data(), partners), pairable) << "case " << case_number;
		if (pairable) {
			paired_cases++;
			EXPECT_EQ(pairing_fault(region, partners), "") << "case " << case_number;
		}
	}
	EXPECT_GT(paired_cases, case_count / 4);
	EXPECT_LT(paired_cases, case_count * 3 / 4);
}

// Three quads (1, 2, 7, 6), (2, 3, 8, 7) and (3, 4, 9, 8) between two lone
// triangles, on a row of points: 0 to 5 at the bottom, 6 to 9 above 1 to 4;
// each triangle in the engine's winding. Pairing across sides covers every
// triangle, each lone one with a half of a quad.
const std::vector<float> STRIP_POSITIONS = { 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 1, 0 };
const Triangle LEFT = { 0, 6, 1 };
const Triangle RIGHT = { 4, 9, 5 };
// The quads as Blender cuts them from their first corner, and from their last.
const std::vector<Triangle> FROM_FIRST = { { 1, 7, 2 }, { 1, 6, 7 }, { 2, 8, 3 }, { 2, 7, 8 }, { 3, 9, 4 }, { 3, 8, 9 } };
const std::vector<Triangle> FROM_LAST = { { 1, 6, 2 }, { 2, 6, 7 }, { 2, 7, 3 }, { 3, 7, 8 }, { 3, 8, 4 }, { 4, 8, 9 } };

std::vector<Triangle> joined(std::vector<Triangle> p_first, const std::vector<Triangle> &p_second, const std::vector<Triangle> &p_third = {}) {
	p_first.insert(p_first.end(), p_second.begin(), p_second.end());
	p_first.insert(p_first.end(), p_third.begin(), p_third.end());
	return p_first;
}

std::vector<int32_t> paired_faces(const std::vector<Triangle> &p_triangles, const std::vector<float> &p_positions) {
	const std::vector<int32_t> indices = flattened(p_triangles);
	std::vector<int32_t> partners;
	subdiv::pair_faces(indices.data(), int64_t(p_triangles.size()), p_positions.data(), partners);
	return partners;
}

// Blender writes a quad's halves one after the other, cut from its first or
// its last corner; two consecutive triangles that meet otherwise are two
// faces of their own, even when they share a side.
TEST(TrianglePairing, TheFileOrderMakesQuadsAndKeepsLoneTriangles) {
	struct Case {
		std::string name;
		std::vector<Triangle> triangles;
		std::vector<int32_t> partners;
	};
	const Case cases[] = {
		{ "cut from the first corner", joined({ LEFT }, FROM_FIRST, { RIGHT }), { -1, 2, 1, 4, 3, 6, 5, -1 } },
		{ "cut from the last corner", joined({ RIGHT }, FROM_LAST, { LEFT }), { -1, 2, 1, 4, 3, 6, 5, -1 } },
		{ "lone triangles last", joined(FROM_FIRST, { LEFT, RIGHT }), { 1, 0, 3, 2, 5, 4, -1, -1 } },
		// After the quads, the first one's halves again as two faces would be written.
		{ "sharing a side otherwise", joined(FROM_FIRST, { { 1, 7, 2 }, { 7, 1, 6 } }), { 1, 0, 3, 2, 5, 4, -1, -1 } },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(paired_faces(c.triangles, STRIP_POSITIONS), c.partners) << c.name;
	}
}

// An order that pairs fewer than three quarters of the triangles says nothing: they
// pair across shared sides instead where that covers them all, and stay as
// the order left them where it does not.
TEST(TrianglePairing, FilesWhoseOrderSaysNothingPairAcrossSides) {
	const Mesh grid = diagonal_grid(3, 2);
	std::vector<int> shuffled(grid.triangles.size());
	for (size_t triangle = 0; triangle < shuffled.size(); triangle++) {
		shuffled[triangle] = int(triangle);
	}
	std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(97));
	const Mesh mixed = reordered(grid, shuffled, 1);
	const std::vector<int32_t> partners = paired_faces(mixed.triangles, mixed.positions);
	EXPECT_EQ(pairing_fault(mixed.triangles, partners), "");
	for (size_t triangle = 0; triangle < partners.size(); triangle++) {
		EXPECT_EQ(mixed.quad_of[triangle], mixed.quad_of[partners[triangle]]) << "triangle " << triangle;
	}

	// Five triangles cannot all pair; the two the order makes a quad stay one.
	const std::vector<int32_t> odd = paired_faces({ FROM_FIRST[0], FROM_FIRST[1], LEFT, RIGHT, { 0, 2, 3 } }, STRIP_POSITIONS);
	EXPECT_EQ(odd, (std::vector<int32_t>{ 1, 0, -1, -1, -1 }));
}

// Each quad goes round as its first triangle does, from that triangle's own
// corner; the shared corners come from the second triangle's entries.
TEST(TrianglePairing, QuadsAreWoundLikeTheirFirstTriangle) {
	struct Case {
		std::string name;
		std::vector<Triangle> triangles;
		std::vector<int32_t> partners;
		std::vector<int64_t> entries;
	};
	const Case cases[] = {
		// Vertices 1, 2, 3, 0.
		{ "sharing the first triangle's first and last corner", { { 0, 1, 2 }, { 0, 2, 3 } }, { 1, 0 }, { 1, 4, 5, 3 } },
		// Vertices 0, 1, 2, 3.
		{ "sharing its last two corners", { { 0, 1, 3 }, { 1, 2, 3 } }, { 1, 0 }, { 0, 3, 4, 5 } },
		// Quads in the order of their first triangles: 0 with 2, then 1 with 3.
		{ "partners apart",
		  { { 0, 1, 3 }, { 4, 5, 7 }, { 2, 3, 1 }, { 6, 7, 5 } },
		  { 2, 3, 0, 1 },
		  { 0, 8, 6, 7, 3, 11, 9, 10 } },
	};
	for (const Case &c : cases) {
		const std::vector<int32_t> indices = flattened(c.triangles);
		EXPECT_EQ(subdiv::face_corner_entries(indices.data(), c.partners), c.entries) << c.name;
	}

	// Lone triangles keep their corners as they are, in their place.
	const std::vector<int32_t> indices = flattened({ LEFT, FROM_FIRST[0], FROM_FIRST[1], RIGHT });
	std::vector<int32_t> sizes;
	EXPECT_EQ(subdiv::face_corner_entries(indices.data(), { -1, 2, 1, -1 }, &sizes), (std::vector<int64_t>{ 0, 1, 2, 5, 6, 7, 8, 9, 10, 11 }));
	EXPECT_EQ(sizes, (std::vector<int32_t>{ 3, 4, 3 }));
}

} // namespace
