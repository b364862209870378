#ifndef SUBDIV_CORE_REFINEMENT_PLAN_H
#define SUBDIV_CORE_REFINEMENT_PLAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/quad_cage.h"

namespace subdiv {

// Everything about one quad surface refined to one level that stays the same
// while only its control positions move: how each refined vertex is made from
// the control vertices (a stencil table, evaluated without OpenSubdiv), the
// refined quads, and the drawn vertices, one per distinct pair of refined
// vertex and refined UV, so that UV seams split and nothing else does.
//
// Positions are 3 floats per vertex, normals 3, tangents 4 (direction and the
// handedness sign of the binormal), UVs 2. Every evaluation takes a range of
// its outputs, so that callers may split the work; each output depends only on
// its inputs, so a split gives the same bits as one pass.
class RefinementPlan {
public:
	// Returns an empty string on success, else what is wrong with the cage;
	// a failed build leaves the plan empty.
	std::string build(const QuadCage &p_cage, int32_t p_level);

	int32_t get_level() const { return level; }
	int32_t get_control_vertex_count() const { return control_vertex_count; }
	int32_t get_refined_vertex_count() const { return int32_t(stencil_offsets.size()) - 1; }
	int64_t get_refined_quad_count() const { return int64_t(refined_corners.size() / 4); }
	int32_t get_drawn_vertex_count() const { return int32_t(drawn_refined_vertex.size()); }
	bool has_uvs() const { return with_uvs; }

	// Six drawn-vertex indices per refined quad: (c0, c1, c3) and (c1, c2, c3).
	std::vector<int32_t> make_triangle_indices() const;
	// The refined vertex each drawn vertex shows.
	const std::vector<int32_t> &get_drawn_refined_vertices() const { return drawn_refined_vertex; }
	// Two floats per drawn vertex; (0, 0) without a UV channel.
	const std::vector<float> &get_drawn_uvs() const { return drawn_uvs; }

	void refine_positions(const float *p_control, float *r_refined, int32_t p_begin, int32_t p_end) const;
	// The unit normal of each refined quad, from its corner positions.
	void quad_normals(const float *p_refined, float *r_quad_normals, int64_t p_begin, int64_t p_end) const;
	// Per refined vertex: the unit normals of the quads around it, summed and
	// normalised, whatever the quads' areas.
	void vertex_normals(const float *p_quad_normals, float *r_normals, int32_t p_begin, int32_t p_end) const;
	// Per drawn vertex: the UV direction of the quads around it that share its
	// UV, made orthogonal to the vertex normal, with the binormal's sign.
	void drawn_tangents(const float *p_refined, const float *p_normals, float *r_tangents, int32_t p_begin, int32_t p_end) const;

	// What the plan keeps, in bytes.
	size_t get_memory_size() const;

private:
	int32_t level = 0;
	int32_t control_vertex_count = 0;
	bool with_uvs = false;
	// Stencil i makes refined vertex i from the control vertices
	// stencil_sources[stencil_offsets[i] .. stencil_offsets[i + 1]).
	std::vector<int32_t> stencil_offsets;
	std::vector<int32_t> stencil_sources;
	std::vector<float> stencil_weights;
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

	std::string _build_stencils(const QuadCage &p_cage, int32_t p_level, std::vector<float> &r_refined_uvs,
								std::vector<int32_t> &r_corner_uvs);
	void _build_drawn_vertices(const std::vector<float> &p_refined_uvs, const std::vector<int32_t> &p_corner_uvs);
	static void _group_corners(const std::vector<int32_t> &p_corner_keys, int32_t p_key_count,
							   std::vector<int32_t> &r_offsets, std::vector<int32_t> &r_corners);
	void _clear();
};

} // namespace subdiv

#endif // SUBDIV_CORE_REFINEMENT_PLAN_H
