#include "core/level_table.h"

namespace subdiv {

void LevelTable::apply(float *p_levels, int64_t p_begin, int64_t p_end) const {
	float *finer = p_levels + size_t(coarser_count) * 3;
	for (int64_t i = p_begin; i < p_end; i++) {
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		const float *vertex_weights = weights.data() + weight_starts[i];
		for (int32_t j = offsets[i]; j < offsets[i + 1]; j++) {
			const float *source = p_levels + size_t(sources[j]) * 3;
			const float weight = vertex_weights[j - offsets[i]];
			x += source[0] * weight;
			y += source[1] * weight;
			z += source[2] * weight;
		}
		finer[i * 3] = x;
		finer[i * 3 + 1] = y;
		finer[i * 3 + 2] = z;
	}
}

} // namespace subdiv
