#ifndef SUBDIV_CORE_LEVEL_TABLE_H
#define SUBDIV_CORE_LEVEL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace subdiv {

// A range of one level's vertices, from first_vertex on: each is a weighted
// sum, vertex first_vertex + i of sources[offsets[i] .. offsets[i + 1]) with
// as many weights from weights[weight_starts[i]] on. Most vertices of a level
// share their weights with many others (every face point of a quad has four
// quarters), so a list of weights is kept once for all the vertices of the
// part that have it.
struct LevelPart {
	int32_t first_vertex = 0;
	std::vector<int32_t> offsets;
	std::vector<int32_t> sources;
	std::vector<int32_t> weight_starts;
	std::vector<float> weights;

	int32_t get_vertex_count() const { return offsets.empty() ? 0 : int32_t(offsets.size()) - 1; }
	size_t get_memory_size() const {
		return (offsets.capacity() + sources.capacity() + weight_starts.capacity()) * sizeof(int32_t) + weights.capacity() * sizeof(float);
	}
};

// One level of a uniform refinement, in parts that cover its vertices in
// order, so that big levels are recorded side by side.
// The sources are the vertices of the level before, then those of this level:
// a source s below coarser_count is vertex s of the level before, any other
// is vertex s - coarser_count of this level, one of the first
// face_point_count, which are made from the level before alone. So the face
// points are made first, then the others, in two passes. Kept per level
// rather than composed into weights of the control vertices: the levels
// together hold fewer weights than the composed table of the last level, and
// they are quick to make.
struct LevelTable {
	int32_t coarser_count = 0;
	int32_t face_point_count = 0;
	int32_t vertex_count = 0;
	std::vector<LevelPart> parts;

	int32_t get_vertex_count() const { return vertex_count; }
	size_t get_memory_size() const;
	// Three floats per vertex: p_levels holds the level before, then this
	// level, whose vertices [p_begin, p_end) are written.
	void apply(float *p_levels, int64_t p_begin, int64_t p_end) const;
	// The same, reading the sources from p_sources and writing the
	// vertices [p_begin, p_end) into r_values.
	void apply(const float *p_sources, float *r_values, int64_t p_begin, int64_t p_end) const;
};

// Where the last level's vertices converge, and the two derivatives of the
// limit surface there, each a table over the last level's vertices (the
// sources are those vertices, coarser_count of them, none made in the table).
struct LimitTables {
	LevelTable positions;
	LevelTable first_derivatives;
	LevelTable second_derivatives;

	bool is_empty() const { return positions.vertex_count == 0; }
	size_t get_memory_size() const { return positions.get_memory_size() + first_derivatives.get_memory_size() + second_derivatives.get_memory_size(); }
};

} // namespace subdiv

#endif // SUBDIV_CORE_LEVEL_TABLE_H
