#include "core/vertex_welding.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace subdiv {

namespace {

// A position by the bits of its components, with every zero and every NaN
// brought to one form each: then equal keys are exactly the positions that
// compare equal, and the map needs no comparison of its own.
struct PositionKey {
	uint32_t bits[3];

	bool operator==(const PositionKey &p_other) const {
		return bits[0] == p_other.bits[0] && bits[1] == p_other.bits[1] && bits[2] == p_other.bits[2];
	}
};

struct PositionKeyHash {
	size_t operator()(const PositionKey &p_key) const {
		uint64_t hash = 0xcbf29ce484222325ull;
		for (const uint32_t component : p_key.bits) {
			hash = (hash ^ component) * 0x100000001b3ull;
		}
		return size_t(hash ^ (hash >> 32));
	}
};

uint32_t component_bits(float p_component) {
	if (p_component == 0.0f) {
		return 0;
	}
	if (std::isnan(p_component)) {
		return 0x7fc00000u;
	}
	uint32_t bits;
	std::memcpy(&bits, &p_component, sizeof(bits));
	return bits;
}

PositionKey position_key(const float *p_position) {
	return { { component_bits(p_position[0]), component_bits(p_position[1]), component_bits(p_position[2]) } };
}

// Per corner, the number of its position, counted in the order in which the
// corners first reach each position.
std::vector<int32_t> corner_positions(const int32_t *p_indices, int64_t p_index_count, const float *p_positions) {
	std::vector<int32_t> positions;
	positions.reserve(size_t(p_index_count));
	std::unordered_map<PositionKey, int32_t, PositionKeyHash> position_numbers;
	for (int64_t corner = 0; corner < p_index_count; corner++) {
		const auto inserted = position_numbers.emplace(position_key(p_positions + 3 * int64_t(p_indices[corner])), int32_t(position_numbers.size()));
		positions.push_back(inserted.first->second);
	}
	return positions;
}

// Sets of corners that end up at one welded vertex, joined as sides are found
// to run alike.
class CornerSets {
	std::vector<int32_t> parents;

public:
	explicit CornerSets(size_t p_count) : parents(p_count) {
		for (size_t corner = 0; corner < p_count; corner++) {
			parents[corner] = int32_t(corner);
		}
	}

	int32_t find(int32_t p_corner) {
		while (parents[p_corner] != p_corner) {
			parents[p_corner] = parents[parents[p_corner]];
			p_corner = parents[p_corner];
		}
		return p_corner;
	}

	void join(int32_t p_a, int32_t p_b) {
		const int32_t a = find(p_a);
		const int32_t b = find(p_b);
		// The lower corner stays the set's own, so numbering by first corner holds.
		if (a < b) {
			parents[b] = a;
		} else {
			parents[a] = b;
		}
	}
};

uint64_t pair_key(int32_t p_a, int32_t p_b) {
	return (uint64_t(uint32_t(p_a)) << 32) | uint32_t(p_b);
}

} // namespace

VertexWelding weld_vertices(const int32_t *p_indices, int64_t p_index_count, const float *p_positions) {
	VertexWelding welding;
	if (p_index_count <= 0) {
		return welding;
	}
	const std::vector<int32_t> positions = corner_positions(p_indices, p_index_count, p_positions);
	CornerSets sets{ size_t(p_index_count) };
	// The first corner at each source vertex stands for all corners there.
	std::unordered_map<int32_t, int32_t> source_corners;
	for (int64_t corner = 0; corner < p_index_count; corner++) {
		sets.join(source_corners.emplace(p_indices[corner], int32_t(corner)).first->second, int32_t(corner));
	}
	// Per side by its two positions, the first corners seen at its ends.
	std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> sides;
	for (int64_t first = 0; first + 2 < p_index_count; first += 3) {
		for (int k = 0; k < 3; k++) {
			int32_t a = int32_t(first + k);
			int32_t b = int32_t(first + (k + 1) % 3);
			if (positions[a] > positions[b]) {
				std::swap(a, b);
			}
			const auto inserted = sides.emplace(pair_key(positions[a], positions[b]), std::make_pair(a, b));
			if (!inserted.second) {
				sets.join(inserted.first->second.first, a);
				sets.join(inserted.first->second.second, b);
			}
		}
	}
	welding.corner_vertices.resize(size_t(p_index_count));
	std::vector<int32_t> set_vertices(size_t(p_index_count), -1);
	for (int64_t corner = 0; corner < p_index_count; corner++) {
		const int32_t set = sets.find(int32_t(corner));
		if (set_vertices[set] < 0) {
			set_vertices[set] = int32_t(welding.source_vertices.size());
			welding.source_vertices.push_back(p_indices[corner]);
		}
		welding.corner_vertices[corner] = set_vertices[set];
	}
	return welding;
}

void welded_shape_offsets(const float *p_shape_values, const float *p_rest_positions, const int32_t *p_source_vertices,
						  int64_t p_welded_count, bool p_relative, float *r_offsets) {
	for (int64_t vertex = 0; vertex < p_welded_count; vertex++) {
		const int64_t source = 3 * int64_t(p_source_vertices[vertex]);
		for (int axis = 0; axis < 3; axis++) {
			const float value = p_shape_values[source + axis];
			r_offsets[3 * vertex + axis] = p_relative ? value : value - p_rest_positions[source + axis];
		}
	}
}

} // namespace subdiv
