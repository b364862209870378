/*
 * Computes a level's vertices, three floats each, as weighted sums of source points. Both forms of
 * apply clip the asked range against each part, so disjoint ranges write disjoint vertices.
 * Vertices that take face points of their own level need those written by an earlier pass.
 */
#include "core/level_table.h"

#include <algorithm>

namespace subdiv {

namespace {

void apply_part(const LevelPart &p_part, const float *p_levels, float *r_finer, int64_t p_begin, int64_t p_end) {
	for (int64_t i = p_begin; i < p_end; i++) {
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		// Vertices with equal weights may share one list, so it is indexed from the vertex's own
		// start, not by j.
		const float *vertex_weights = p_part.weights.data() + p_part.weight_starts[i];
		for (int32_t j = p_part.offsets[i]; j < p_part.offsets[i + 1]; j++) {
			const float *source = p_levels + size_t(p_part.sources[j]) * 3;
			const float weight = vertex_weights[j - p_part.offsets[i]];
			x += source[0] * weight;
			y += source[1] * weight;
			z += source[2] * weight;
		}
		float *finer = r_finer + (p_part.first_vertex + i) * 3;
		finer[0] = x;
		finer[1] = y;
		finer[2] = z;
	}
}

} // namespace

size_t LevelTable::get_memory_size() const {
	size_t size = parts.capacity() * sizeof(LevelPart);
	for (const LevelPart &part : parts) {
		size += part.get_memory_size();
	}
	return size;
}

void LevelTable::apply(float *p_levels, int64_t p_begin, int64_t p_end) const {
	apply(p_levels, p_levels + size_t(coarser_count) * 3, p_begin, p_end);
}

void LevelTable::apply(const float *p_sources, float *r_values, int64_t p_begin, int64_t p_end) const {
	for (const LevelPart &part : parts) {
		const int64_t begin = std::max<int64_t>(p_begin, part.first_vertex);
		const int64_t end = std::min<int64_t>(p_end, int64_t(part.first_vertex) + part.get_vertex_count());
		// A part of 50 vertices from 100 on, asked for [120, 400), writes [120, 150), passed on as
		// its own 20 to 50.
		if (begin < end) {
			apply_part(part, p_sources, r_values, begin - part.first_vertex, end - part.first_vertex);
		}
	}
}

} // namespace subdiv
