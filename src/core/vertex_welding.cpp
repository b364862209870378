#include "core/vertex_welding.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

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

} // namespace

VertexWelding weld_vertices(const int32_t *p_indices, int64_t p_index_count, const float *p_positions) {
	VertexWelding welding;
	welding.corner_vertices.reserve(size_t(p_index_count));
	std::unordered_map<PositionKey, int32_t, PositionKeyHash> welded_indices;
	for (int64_t corner = 0; corner < p_index_count; corner++) {
		const int32_t source_vertex = p_indices[corner];
		const auto inserted = welded_indices.emplace(position_key(p_positions + 3 * int64_t(source_vertex)), int32_t(welding.source_vertices.size()));
		if (inserted.second) {
			welding.source_vertices.push_back(source_vertex);
		}
		welding.corner_vertices.push_back(inserted.first->second);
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
