#include "core/triangle_pairing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/vector_math.h"

namespace subdiv {

namespace {

constexpr int32_t UNPAIRED = -1;
// Edges within this share of a triangle's longest (in squared length) count
// as longest too, so that rounding does not choose between equal edges.
constexpr float LONGEST_EDGE_TOLERANCE = 1e-5f;

// One side of a triangle, by the welded vertices it joins.
struct EdgeUse {
	uint64_t key;
	int32_t triangle;

	bool operator<(const EdgeUse &p_other) const {
		return key < p_other.key || (key == p_other.key && triangle < p_other.triangle);
	}
};

// Two triangles across a shared edge, ranked by how much they look like the
// two halves of one quad: the quad's diagonal is the longest edge of both
// halves, and the halves face the same way. Between equals, exporters write
// a quad's halves close together, and flatter pairs come first.
struct Neighbours {
	int32_t first;
	int32_t second;
	int tier;
	float alignment;

	bool operator<(const Neighbours &p_other) const {
		if (tier != p_other.tier) {
			return tier < p_other.tier;
		}
		if (second - first != p_other.second - p_other.first) {
			return second - first < p_other.second - p_other.first;
		}
		if (alignment != p_other.alignment) {
			return alignment > p_other.alignment;
		}
		return first < p_other.first;
	}
};

uint64_t edge_key(int32_t p_a, int32_t p_b) {
	return (uint64_t(uint32_t(std::max(p_a, p_b))) << 32) | uint32_t(std::min(p_a, p_b));
}

// The larger of two lengths as the engine picks it, so that a length that
// is not a number loses to the other rather than winning.
float larger(float p_a, float p_b) {
	return p_a > p_b ? p_a : p_b;
}

float distance_squared(const float *p_a, const float *p_b) {
	float difference[3];
	subtract(p_a, p_b, difference);
	return dot(difference, difference);
}

// The unit normal of a triangle's front, divided through by its length as
// the engine's Vector3::normalized does, so that pairs rank the same as
// they did on engine vectors.
void front_normal(const float *p_a, const float *p_b, const float *p_c, float *r_normal) {
	float to_c[3];
	float to_b[3];
	subtract(p_c, p_a, to_c);
	subtract(p_b, p_a, to_b);
	cross(to_c, to_b, r_normal);
	const float length_squared = dot(r_normal, r_normal);
	if (length_squared == 0.0f) {
		r_normal[0] = r_normal[1] = r_normal[2] = 0.0f;
		return;
	}
	const float length = std::sqrt(length_squared);
	r_normal[0] /= length;
	r_normal[1] /= length;
	r_normal[2] /= length;
}

// The corner of p_triangle that p_other does not have.
int own_corner(const int32_t *p_triangle, const int32_t *p_other) {
	for (int corner = 0; corner < 3; corner++) {
		if (p_triangle[corner] != p_other[0] && p_triangle[corner] != p_other[1] && p_triangle[corner] != p_other[2]) {
			return corner;
		}
	}
	return 0;
}

int corner_of(const int32_t *p_triangle, int32_t p_vertex) {
	return p_triangle[0] == p_vertex ? 0 : (p_triangle[1] == p_vertex ? 1 : 2);
}

// Whether the edge two triangles share is the longest edge of one of them,
// as a quad's diagonal is; a side of a grid's cell, shared by triangles of
// two cells, is the shorter edge of both.
bool shares_a_diagonal(const int32_t *p_first, const int32_t *p_second, const float *p_positions) {
	const int own = own_corner(p_first, p_second);
	const int32_t shared[2] = { p_first[(own + 1) % 3], p_first[(own + 2) % 3] };
	const float edge_length = distance_squared(p_positions + 3 * int64_t(shared[0]), p_positions + 3 * int64_t(shared[1]));
	for (const int32_t *corners : { p_first, p_second }) {
		const float *a = p_positions + 3 * int64_t(corners[0]);
		const float *b = p_positions + 3 * int64_t(corners[1]);
		const float *c = p_positions + 3 * int64_t(corners[2]);
		const float longest = larger(distance_squared(b, a), larger(distance_squared(c, b), distance_squared(a, c)));
		if (edge_length >= longest * (1 - LONGEST_EDGE_TOLERANCE)) {
			return true;
		}
	}
	return false;
}

bool pair_consecutively(const int32_t *p_triangles, int64_t p_triangle_count, const float *p_positions, std::vector<int32_t> &r_partners) {
	for (int64_t first = 0; first < p_triangle_count; first += 2) {
		const int32_t *first_corners = p_triangles + 3 * first;
		const int32_t *second_corners = p_triangles + 3 * (first + 1);
		if (shared_corner_count(first_corners, second_corners) != 2 || !shares_a_diagonal(first_corners, second_corners, p_positions)) {
			return false;
		}
	}
	for (int64_t first = 0; first < p_triangle_count; first += 2) {
		r_partners[first] = int32_t(first + 1);
		r_partners[first + 1] = int32_t(first);
	}
	return true;
}

// Whether two consecutive triangles are the halves of one of Blender's quads,
// in the engine's winding: (0, 2, 1) and (0, 3, 2), or (0, 3, 1) and (1, 3, 2).
bool written_as_one_quad(const int32_t *p_first, const int32_t *p_second) {
	if (shared_corner_count(p_first, p_second) != 2) {
		return false;
	}
	const bool cut_from_first = p_first[0] == p_second[0] && p_first[1] == p_second[2];
	const bool cut_from_last = p_first[2] == p_second[0] && p_first[1] == p_second[1];
	return cut_from_first || cut_from_last;
}

// The pairs that the order of the triangles makes, and how many triangles
// they take.
int64_t pair_in_written_order(const int32_t *p_triangles, int64_t p_triangle_count, std::vector<int32_t> &r_partners) {
	int64_t paired = 0;
	for (int64_t first = 0; first + 1 < p_triangle_count; first++) {
		if (written_as_one_quad(p_triangles + 3 * first, p_triangles + 3 * (first + 1))) {
			r_partners[first] = int32_t(first + 1);
			r_partners[first + 1] = int32_t(first);
			paired += 2;
			first++;
		}
	}
	return paired;
}

// Edmonds' search for augmenting paths in a general graph, here the
// triangles and their shared edges. Each search only resets what it reached,
// since a nearly complete pairing leaves it short paths to look for.
class AugmentingPathSearch {
	const std::vector<int32_t> &offsets;
	const std::vector<int32_t> &adjacent;
	std::vector<int32_t> &match;
	std::vector<int32_t> parent;
	std::vector<int32_t> base;
	std::vector<uint8_t> outer;
	std::vector<uint8_t> in_blossom;
	std::vector<uint8_t> on_path;
	std::vector<uint8_t> reached;
	std::vector<int32_t> touched;
	std::vector<int32_t> path_marks;
	std::vector<int32_t> queue;

	void _reach(int32_t p_vertex) {
		if (!reached[p_vertex]) {
			reached[p_vertex] = 1;
			touched.push_back(p_vertex);
		}
	}

	// The base of the blossom that closing the edge (p_a, p_b) makes.
	int32_t _common_base(int32_t p_a, int32_t p_b) {
		path_marks.clear();
		int32_t a = p_a;
		while (true) {
			a = base[a];
			on_path[a] = 1;
			path_marks.push_back(a);
			if (match[a] == UNPAIRED) {
				break;
			}
			a = parent[match[a]];
		}
		int32_t b = p_b;
		while (true) {
			b = base[b];
			if (on_path[b]) {
				break;
			}
			b = parent[match[b]];
		}
		for (const int32_t marked : path_marks) {
			on_path[marked] = 0;
		}
		return b;
	}

	void _mark_blossom_path(int32_t p_vertex, int32_t p_base, int32_t p_child) {
		int32_t vertex = p_vertex;
		int32_t child = p_child;
		while (base[vertex] != p_base) {
			in_blossom[base[vertex]] = 1;
			in_blossom[base[match[vertex]]] = 1;
			parent[vertex] = child;
			child = match[vertex];
			vertex = parent[match[vertex]];
		}
	}

	void _contract_blossom(int32_t p_vertex, int32_t p_other) {
		const int32_t new_base = _common_base(p_vertex, p_other);
		for (const int32_t vertex : touched) {
			in_blossom[vertex] = 0;
		}
		_mark_blossom_path(p_vertex, new_base, p_other);
		_mark_blossom_path(p_other, new_base, p_vertex);
		for (const int32_t vertex : touched) {
			if (!in_blossom[base[vertex]]) {
				continue;
			}
			base[vertex] = new_base;
			if (!outer[vertex]) {
				outer[vertex] = 1;
				queue.push_back(vertex);
			}
		}
	}

	// The unpaired end of an augmenting path from p_root, or UNPAIRED.
	int32_t _find_path(int32_t p_root) {
		queue.clear();
		_reach(p_root);
		outer[p_root] = 1;
		queue.push_back(p_root);
		for (size_t head = 0; head < queue.size(); head++) {
			const int32_t vertex = queue[head];
			for (int32_t k = offsets[vertex]; k < offsets[vertex + 1]; k++) {
				const int32_t other = adjacent[k];
				if (base[vertex] == base[other] || match[vertex] == other) {
					continue;
				}
				if (other == p_root || (match[other] != UNPAIRED && parent[match[other]] != UNPAIRED)) {
					_contract_blossom(vertex, other);
				} else if (parent[other] == UNPAIRED) {
					_reach(other);
					parent[other] = vertex;
					if (match[other] == UNPAIRED) {
						return other;
					}
					const int32_t mate = match[other];
					_reach(mate);
					outer[mate] = 1;
					queue.push_back(mate);
				}
			}
		}
		return UNPAIRED;
	}

	void _reset() {
		for (const int32_t vertex : touched) {
			parent[vertex] = UNPAIRED;
			base[vertex] = vertex;
			outer[vertex] = 0;
			in_blossom[vertex] = 0;
			reached[vertex] = 0;
		}
		touched.clear();
	}

public:
	AugmentingPathSearch(const std::vector<int32_t> &p_offsets, const std::vector<int32_t> &p_adjacent, std::vector<int32_t> &r_match) : offsets(p_offsets), adjacent(p_adjacent), match(r_match) {
		const size_t count = r_match.size();
		parent.assign(count, UNPAIRED);
		base.resize(count);
		for (size_t vertex = 0; vertex < count; vertex++) {
			base[vertex] = int32_t(vertex);
		}
		outer.assign(count, 0);
		in_blossom.assign(count, 0);
		on_path.assign(count, 0);
		reached.assign(count, 0);
	}

	// Pairs p_root by moving pairs along an augmenting path. A triangle
	// that finds no path now finds none after later augmentations either.
	bool augment(int32_t p_root) {
		int32_t vertex = _find_path(p_root);
		const bool found = vertex != UNPAIRED;
		while (vertex != UNPAIRED) {
			const int32_t previous = parent[vertex];
			const int32_t next = match[previous];
			match[vertex] = previous;
			match[previous] = vertex;
			vertex = next;
		}
		_reset();
		return found;
	}
};

// Every two triangles across a shared edge, ranked.
std::vector<Neighbours> ranked_neighbours(const int32_t *p_triangles, size_t p_count, const float *p_positions) {
	std::vector<float> normals(p_count * 3);
	std::vector<float> longest(p_count);
	std::vector<EdgeUse> edge_uses;
	edge_uses.reserve(p_count * 3);
	for (size_t triangle = 0; triangle < p_count; triangle++) {
		const int32_t *corners = p_triangles + 3 * triangle;
		const float *a = p_positions + 3 * int64_t(corners[0]);
		const float *b = p_positions + 3 * int64_t(corners[1]);
		const float *c = p_positions + 3 * int64_t(corners[2]);
		front_normal(a, b, c, &normals[3 * triangle]);
		longest[triangle] = larger(distance_squared(b, a), larger(distance_squared(c, b), distance_squared(a, c)));
		for (int corner = 0; corner < 3; corner++) {
			edge_uses.push_back({ edge_key(corners[corner], corners[(corner + 1) % 3]), int32_t(triangle) });
		}
	}
	std::sort(edge_uses.begin(), edge_uses.end());

	std::vector<Neighbours> neighbours;
	for (size_t run_start = 0; run_start < edge_uses.size();) {
		size_t run_end = run_start + 1;
		while (run_end < edge_uses.size() && edge_uses[run_end].key == edge_uses[run_start].key) {
			run_end++;
		}
		const uint64_t key = edge_uses[run_start].key;
		const float edge_length = distance_squared(p_positions + 3 * int64_t(key >> 32), p_positions + 3 * int64_t(key & 0xffffffff));
		for (size_t i = run_start; i < run_end; i++) {
			for (size_t j = i + 1; j < run_end; j++) {
				// A run is sorted by triangle, so first comes before second.
				const int32_t first = edge_uses[i].triangle;
				const int32_t second = edge_uses[j].triangle;
				// The same three corners twice make no quad.
				if (shared_corner_count(p_triangles + 3 * first, p_triangles + 3 * second) != 2) {
					continue;
				}
				const int longest_count = int(edge_length >= longest[first] * (1 - LONGEST_EDGE_TOLERANCE)) +
										  int(edge_length >= longest[second] * (1 - LONGEST_EDGE_TOLERANCE));
				// A position that is not a number gives no direction, and must
				// not break the ordering.
				const float alignment_dot = dot(&normals[3 * size_t(first)], &normals[3 * size_t(second)]);
				const float alignment = std::isnan(alignment_dot) ? -1.0f : alignment_dot;
				const int tier = alignment > 0 ? 2 - longest_count : 3;
				neighbours.push_back({ first, second, tier, alignment });
			}
		}
		run_start = run_end;
	}
	std::sort(neighbours.begin(), neighbours.end());
	return neighbours;
}

// The pairs that look most like quads are taken first; the search for
// augmenting paths then completes the pairing wherever that is possible.
bool pair_across_edges(const int32_t *p_triangles, int64_t p_triangle_count, const float *p_positions, std::vector<int32_t> &r_partners) {
	const size_t count = size_t(p_triangle_count);
	const std::vector<Neighbours> neighbours = ranked_neighbours(p_triangles, count, p_positions);
	for (const Neighbours &pair : neighbours) {
		if (r_partners[pair.first] == UNPAIRED && r_partners[pair.second] == UNPAIRED) {
			r_partners[pair.first] = pair.second;
			r_partners[pair.second] = pair.first;
		}
	}
	if (std::find(r_partners.begin(), r_partners.end(), UNPAIRED) == r_partners.end()) {
		return true;
	}

	std::vector<int32_t> offsets(count + 1, 0);
	for (const Neighbours &pair : neighbours) {
		offsets[pair.first + 1]++;
		offsets[pair.second + 1]++;
	}
	for (size_t triangle = 0; triangle < count; triangle++) {
		offsets[triangle + 1] += offsets[triangle];
	}
	std::vector<int32_t> adjacent(offsets[count]);
	std::vector<int32_t> filled(offsets.begin(), offsets.end() - 1);
	for (const Neighbours &pair : neighbours) {
		adjacent[filled[pair.first]++] = pair.second;
		adjacent[filled[pair.second]++] = pair.first;
	}
	AugmentingPathSearch search(offsets, adjacent, r_partners);
	for (size_t triangle = 0; triangle < count; triangle++) {
		if (r_partners[triangle] == UNPAIRED && !search.augment(int32_t(triangle))) {
			return false;
		}
	}
	return true;
}

} // namespace

bool has_repeated_triangle(const int32_t *p_triangles, int64_t p_triangle_count) {
	std::vector<std::array<int32_t, 3>> corner_sets(static_cast<size_t>(p_triangle_count));
	for (int64_t triangle = 0; triangle < p_triangle_count; triangle++) {
		std::array<int32_t, 3> &corners = corner_sets[size_t(triangle)];
		std::copy(p_triangles + 3 * triangle, p_triangles + 3 * triangle + 3, corners.begin());
		std::sort(corners.begin(), corners.end());
	}
	std::sort(corner_sets.begin(), corner_sets.end());
	return std::adjacent_find(corner_sets.begin(), corner_sets.end()) != corner_sets.end();
}

int shared_corner_count(const int32_t *p_first, const int32_t *p_second) {
	int shared = 0;
	for (int corner = 0; corner < 3; corner++) {
		if (p_second[0] == p_first[corner] || p_second[1] == p_first[corner] || p_second[2] == p_first[corner]) {
			shared++;
		}
	}
	return shared;
}

bool pair_triangles(const int32_t *p_triangles, int64_t p_triangle_count, const float *p_positions, std::vector<int32_t> &r_partners) {
	r_partners.assign(size_t(p_triangle_count), UNPAIRED);
	if (p_triangle_count % 2 != 0 || has_repeated_triangle(p_triangles, p_triangle_count)) {
		return false;
	}
	if (pair_consecutively(p_triangles, p_triangle_count, p_positions, r_partners)) {
		return true;
	}
	return pair_across_edges(p_triangles, p_triangle_count, p_positions, r_partners);
}

void pair_faces(const int32_t *p_triangles, int64_t p_triangle_count, const float *p_positions, std::vector<int32_t> &r_partners) {
	r_partners.assign(size_t(p_triangle_count), UNPAIRED);
	if (4 * pair_in_written_order(p_triangles, p_triangle_count, r_partners) >= 3 * p_triangle_count) {
		return;
	}
	std::vector<int32_t> any_order;
	if (pair_triangles(p_triangles, p_triangle_count, p_positions, any_order)) {
		r_partners.swap(any_order);
	}
}

std::vector<int64_t> face_corner_entries(const int32_t *p_triangles, const std::vector<int32_t> &p_partners, std::vector<int32_t> *r_face_sizes) {
	std::vector<int64_t> entries;
	entries.reserve(p_partners.size() * 3);
	for (int64_t first = 0; first < int64_t(p_partners.size()); first++) {
		const int64_t second = p_partners[first];
		if (second == UNPAIRED) {
			for (int corner = 0; corner < 3; corner++) {
				entries.push_back(3 * first + corner);
			}
			if (r_face_sizes) {
				r_face_sizes->push_back(3);
			}
			continue;
		}
		if (second < first) {
			continue;
		}
		if (r_face_sizes) {
			r_face_sizes->push_back(4);
		}
		const int32_t *first_corners = p_triangles + 3 * first;
		const int32_t *second_corners = p_triangles + 3 * second;
		const int own = own_corner(first_corners, second_corners);
		const int32_t next = first_corners[(own + 1) % 3];
		const int32_t previous = first_corners[(own + 2) % 3];
		entries.push_back(3 * first + own);
		entries.push_back(3 * second + corner_of(second_corners, next));
		entries.push_back(3 * second + own_corner(second_corners, first_corners));
		entries.push_back(3 * second + corner_of(second_corners, previous));
	}
	return entries;
}

} // namespace subdiv
