#ifndef SUBDIV_CORE_REFINEMENT_PLAN_H
#define SUBDIV_CORE_REFINEMENT_PLAN_H

#include <cmath>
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

// The runner that runs everything on the calling thread, in one range.
void run_in_one_pass(int64_t p_count, const std::function<void(int64_t p_begin, int64_t p_end)> &p_job);

// The working buffers of an evaluation, kept from pose to pose so that a
// pose allocates nothing.
struct Evaluation {
	// Every level, the control cage first, three floats per vertex; the
	// refined vertices are the last level, from refined_offset on.
	std::vector<float> levels;
	size_t refined_offset = 0;
	// Six floats per refined quad, side by side since the vertices around
	// read them together: its unit normal, and its unit UV tangent dP/du,
	// zero where its UVs give no direction.
	static constexpr int QUAD_FRAME_FLOATS = 6;
	std::vector<float> quad_frames;

	// On the limit surface, three floats per refined vertex each: its limit
	// position and the two derivatives there; empty otherwise.
	std::vector<float> limit_positions;
	std::vector<float> limit_derivatives[2];

	const float *get_refined() const { return limit_positions.empty() ? levels.data() + refined_offset : limit_positions.data(); }
	size_t get_memory_size() const;
};

// Where a surface's vertex buffer keeps each drawn vertex: float positions,
// and 16-bit octahedral normals and tangents as the engine encodes them.
struct VertexBufferLayout {
	uint8_t *bytes = nullptr;
	int64_t position_offset = 0;
	int64_t position_stride = 0;
	int64_t normal_offset = 0;
	int64_t tangent_offset = 0;
	int64_t normal_stride = 0;
};

// What a full build hands to the rendering server besides the evaluated
// vertices; no update reads it again.
struct DrawnTopology {
	// Two floats per drawn vertex; (0, 0) without a UV channel.
	std::vector<float> uvs;
	// Six drawn-vertex indices per refined quad: (c0, c1, c3) and (c1, c2, c3).
	std::vector<int32_t> triangles;
};

struct Box {
	float min[3] = { INFINITY, INFINITY, INFINITY };
	float max[3] = { -INFINITY, -INFINITY, -INFINITY };

	void expand_to(const float *p_point);
	void merge(const Box &p_box);
};

// Everything about one cage surface refined to one level that stays the same
// while only its control positions move: how each level's vertices are made
// from the level before, the refined quads (after one Catmull-Clark step
// every face is a quad; level 0 draws each face of the cage as a fan of
// quads, a triangle as a quad with its last corner twice), and the drawn
// vertices, one per distinct pair of refined vertex and refined UV, so that
// UV seams split and nothing else does.
class RefinementPlan {
public:
	// Returns an empty string on success, else what is wrong with the cage;
	// a failed build leaves the plan and r_topology empty. p_run_tasks runs
	// the build's tasks (one per level, and a few more), at the same time if
	// it hands each its own range; a task may wait for tasks before it, so
	// the ranges must be started in order, each by a thread that runs it
	// through.
	std::string build(const QuadCage &p_cage, int32_t p_level, DrawnTopology &r_topology, const RangeRunner &p_run_tasks = run_in_one_pass);

	int32_t get_level() const { return level; }
	bool is_on_limit_surface() const { return !limit_tables.is_empty(); }
	int32_t get_control_vertex_count() const { return control_vertex_count; }
	int32_t get_refined_vertex_count() const { return refined_vertex_count; }
	int64_t get_refined_quad_count() const { return int64_t(refined_corners.size() / 4); }
	int32_t get_drawn_vertex_count() const { return refined_first_drawn.empty() ? 0 : refined_first_drawn.back(); }

	// Refined positions from control positions (3 floats each), and per
	// drawn vertex the smooth normal (the unit normals of the quads around
	// its refined vertex, summed and normalised, whatever the quads' areas)
	// and the tangent, written into a vertex buffer; returns the box of the
	// drawn positions. Each output depends only on the stage before, so any
	// split of the ranges gives the same bytes as one pass.
	Box evaluate_into(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation, const VertexBufferLayout &p_layout) const;

	// What the plan keeps, in bytes.
	size_t get_memory_size() const;

private:
	int32_t level = 0;
	int32_t control_vertex_count = 0;
	int32_t refined_vertex_count = 0;
	// From level 1 to the last; none at level 0, which is the cage itself.
	std::vector<LevelTable> level_tables;
	// Empty unless the vertices are moved onto the limit surface.
	LimitTables limit_tables;
	// Four refined vertices per refined quad.
	std::vector<int32_t> refined_corners;
	// Per refined quad, what its UVs make of its diagonals d1 = P2 - P0 and
	// d2 = P3 - P1: dP/du = a d1 + b d2, as (a, b).
	std::vector<float> quad_uv_terms;
	// Per drawn vertex, the handedness of its tangent frame: +1 or -1.
	std::vector<int8_t> drawn_tangent_signs;
	// The drawn vertices of a refined vertex are numbered one after the
	// other: those of vertex v start at refined_first_drawn[v] (one more entry
	// than refined vertices).
	std::vector<int32_t> refined_first_drawn;
	// The corners at each drawn vertex, in corner order (offsets into the
	// corner list, one more entry than drawn vertices); so the corners at a
	// refined vertex are those of its drawn vertices.
	std::vector<int32_t> drawn_corner_offsets;
	std::vector<int32_t> drawn_corners;

	// What the steps of a build hand one another.
	struct BuildSteps;
	// A task of a build: of which step of the last level (-1 for none), the
	// steps it waits for (bits of their indices), and the work, which tells
	// whether it succeeded.
	struct Task {
		int step;
		uint32_t waits_for;
		std::function<bool()> run;
	};
	std::string _build_refinement(const QuadCage &p_cage, int32_t p_level, DrawnTopology &r_topology, const RangeRunner &p_run_tasks);
	std::vector<Task> _last_level_tasks(const QuadCage &p_cage, bool p_with_uvs, BuildSteps &r_steps, DrawnTopology &r_topology);
	std::vector<Task> _level_tasks(const BuildSteps &p_steps);
	std::vector<Task> _limit_tasks(const BuildSteps &p_steps);
	std::vector<Task> _drawn_tasks(BuildSteps &r_steps, DrawnTopology &r_topology);
	static void _run_tasks(const std::vector<Task> &p_tasks, const RangeRunner &p_run_tasks);
	void _build_level_zero(const QuadCage &p_cage, bool p_with_uvs, DrawnTopology &r_topology);
	void _prepare_parts(BuildSteps &r_steps, int64_t p_quad_count);
	void _group_corners(BuildSteps &r_steps) const;
	void _count_drawn(BuildSteps &r_steps, size_t p_part);
	void _place_drawn(BuildSteps &r_steps, DrawnTopology &r_topology, size_t p_part);
	void _build_triangles(const BuildSteps &p_steps, DrawnTopology &r_topology, size_t p_part) const;
	void _build_uv_terms(BuildSteps &r_steps, const DrawnTopology &p_topology, size_t p_part);
	void _build_tangent_signs(const BuildSteps &p_steps, size_t p_part);
	void _clear();

	void _refine_with_quad_frames(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const;
	void _refine_positions(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const;
	void _limit_positions(const RangeRunner &p_run, Evaluation &r_evaluation) const;
	// The unit normal of the limit surface at a refined vertex, on the side
	// of p_side (the averaged normal), or p_side where the derivatives are
	// parallel.
	void _limit_normal(const Evaluation &p_evaluation, int64_t p_vertex, const float *p_side, float *r_normal) const;
	void _quad_frames(Evaluation &r_evaluation, int64_t p_begin, int64_t p_end) const;
	// The unit normal and tangent of one refined quad.
	void _quad_frame(const float *p_refined, int64_t p_quad, float *r_frame) const;
	void _sum_quad_tangents(const float *p_quad_frames, int32_t p_drawn, float *r_sum) const;
	// The drawn vertices of the refined vertices [p_begin, p_end), written
	// into the buffer; returns their box.
	Box _drawn_vertices(const Evaluation &p_evaluation, const VertexBufferLayout &p_layout, int64_t p_begin, int64_t p_end) const;
};

} // namespace subdiv

#endif // SUBDIV_CORE_REFINEMENT_PLAN_H
