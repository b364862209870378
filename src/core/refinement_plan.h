#ifndef SUBDIV_CORE_REFINEMENT_PLAN_H
#define SUBDIV_CORE_REFINEMENT_PLAN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/level_table.h"
#include "core/quad_cage.h"

namespace subdiv {

// Runs p_job over ranges that cover [0, p_count) once each, in any order and
// on any threads, and returns when all have run.
using RangeRunner = std::function<void(int64_t p_count, const std::function<void(int64_t p_begin, int64_t p_end)> &p_job)>;

// What an evaluation of a plan gives, and the working buffers it needs; kept
// from pose to pose so that a pose allocates nothing. Positions and normals
// are 3 floats per refined vertex, tangents 4 per drawn vertex (direction and
// the handedness sign of the binormal).
struct Evaluation {
	std::vector<float> refined;
	std::vector<float> normals;
	std::vector<float> tangents;
	// The levels between the control cage and the last one.
	std::vector<float> level_a;
	std::vector<float> level_b;
	// Per refined quad: its unit normal, then its unit UV tangent and
	// bitangent (dP/du and dP/dv), zero where its UVs give no direction.
	std::vector<float> quad_frames;

	size_t get_memory_size() const;
};

// Everything about one quad surface refined to one level that stays the same
// while only its control positions move: how each level's vertices are made
// from the level before, the refined quads, and the drawn vertices, one per
// distinct pair of refined vertex and refined UV, so that UV seams split and
// nothing else does. UVs are 2 floats per drawn vertex.
class RefinementPlan {
public:
	// Returns an empty string on success, else what is wrong with the cage;
	// a failed build leaves the plan empty.
	std::string build(const QuadCage &p_cage, int32_t p_level);

	int32_t get_level() const { return level; }
	int32_t get_control_vertex_count() const { return control_vertex_count; }
	int32_t get_refined_vertex_count() const;
	int64_t get_refined_quad_count() const { return int64_t(refined_corners.size() / 4); }
	int32_t get_drawn_vertex_count() const { return int32_t(drawn_refined_vertex.size()); }
	bool has_uvs() const { return with_uvs; }

	// Six drawn-vertex indices per refined quad: (c0, c1, c3) and (c1, c2, c3).
	std::vector<int32_t> make_triangle_indices() const;
	// The refined vertex each drawn vertex shows.
	const std::vector<int32_t> &get_drawn_refined_vertices() const { return drawn_refined_vertex; }
	// Two floats per drawn vertex; (0, 0) without a UV channel.
	const std::vector<float> &get_drawn_uvs() const { return drawn_uvs; }

	// Refined positions, smooth normals (the unit normals of the quads around
	// a vertex, summed and normalised, whatever the quads' areas) and the
	// drawn vertices' tangents, from control positions (3 floats each). Each
	// output depends only on the stage before, so any split of the ranges
	// gives the same bits as one pass.
	void evaluate(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const;

	// What the plan keeps, in bytes.
	size_t get_memory_size() const;

private:
	int32_t level = 0;
	int32_t control_vertex_count = 0;
	bool with_uvs = false;
	// From level 1 to the last; none at level 0, which is the cage itself.
	std::vector<LevelTable> level_tables;
	// Four refined vertices per refined quad, and each corner's drawn vertex.
	std::vector<int32_t> refined_corners;
	std::vector<int32_t> corner_drawn_vertex;
	std::vector<int32_t> drawn_refined_vertex;
	std::vector<float> drawn_uvs;
	// The corners at each refined vertex and at each drawn vertex, in corner
	// order (offsets into corner lists, one more entry than vertices).
	std::vector<int32_t> vertex_corner_offsets;
	std::vector<int32_t> vertex_corners;
	std::vector<int32_t> drawn_corner_offsets;
	std::vector<int32_t> drawn_corners;

	std::string _build_refinement(const QuadCage &p_cage, int32_t p_level, std::vector<float> &r_refined_uvs,
								  std::vector<int32_t> &r_corner_uvs);
	void _build_drawn_vertices(const std::vector<float> &p_refined_uvs, const std::vector<int32_t> &p_corner_uvs);
	static void _group_corners(const std::vector<int32_t> &p_corner_keys, int32_t p_key_count,
							   std::vector<int32_t> &r_offsets, std::vector<int32_t> &r_corners);
	void _clear();

	void _refine_positions(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const;
	void _quad_frames(const float *p_refined, float *r_frames, int64_t p_begin, int64_t p_end) const;
	void _vertex_normals(const float *p_frames, float *r_normals, int64_t p_begin, int64_t p_end) const;
	void _drawn_tangents(const float *p_frames, const float *p_normals, float *r_tangents, int64_t p_begin, int64_t p_end) const;
};

} // namespace subdiv

#endif // SUBDIV_CORE_REFINEMENT_PLAN_H
