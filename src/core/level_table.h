#ifndef SUBDIV_CORE_LEVEL_TABLE_H
#define SUBDIV_CORE_LEVEL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace subdiv {

// One level of a uniform refinement: each of its vertices is a weighted sum
// of vertices of the level before, vertex i of
// sources[offsets[i] .. offsets[i + 1]) with the same weights. Kept per level
// rather than composed into weights of the control vertices: the levels
// together hold fewer weights than the composed table of the last level, and
// they are quick to make.
struct LevelTable {
	std::vector<int32_t> offsets;
	std::vector<int32_t> sources;
	std::vector<float> weights;

	int32_t get_vertex_count() const { return offsets.empty() ? 0 : int32_t(offsets.size()) - 1; }
	size_t get_memory_size() const {
		return offsets.capacity() * sizeof(int32_t) + sources.capacity() * sizeof(int32_t) + weights.capacity() * sizeof(float);
	}
	// Three floats per vertex, from p_coarser to r_finer, for the vertices
	// [p_begin, p_end) of this level.
	void apply(const float *p_coarser, float *r_finer, int64_t p_begin, int64_t p_end) const;
};

} // namespace subdiv

#endif // SUBDIV_CORE_LEVEL_TABLE_H
