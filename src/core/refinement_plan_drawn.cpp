// The drawn vertices of a refinement plan's build, and what the triangles and
// tangents take from them.

#include "core/refinement_plan.h"

#include "core/refinement_plan_build.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <numeric>

namespace subdiv {

namespace {

// The indices of p_keys grouped by key, in index order: those of key k are
// r_items[r_offsets[k] .. r_offsets[k + 1]).
void group_by_key(const std::vector<int32_t> &p_keys, int32_t p_key_count, std::vector<int32_t> &r_offsets, std::vector<int32_t> &r_items) {
	r_offsets.assign(size_t(p_key_count) + 1, 0);
	for (const int32_t key : p_keys) {
		r_offsets[size_t(key) + 1]++;
	}
	for (int32_t key = 0; key < p_key_count; key++) {
		r_offsets[size_t(key) + 1] += r_offsets[key];
	}
	std::vector<int32_t> filled(r_offsets.begin(), r_offsets.end() - 1);
	r_items.resize(p_keys.size());
	for (size_t item = 0; item < p_keys.size(); item++) {
		r_items[filled[p_keys[item]]++] = int32_t(item);
	}
}

// Drawn vertices and the quads' triangles and UV terms are made in parts of
// this many refined vertices or quads, side by side.
constexpr int32_t PART_SIZE = 65536;
constexpr int32_t MAX_PARTS = 16;

// The first refined vertex of each part of p_count, and p_count last.
std::vector<int32_t> part_bounds(int32_t p_count, int32_t p_part_size, int32_t p_max_parts) {
	const int32_t parts = std::clamp((p_count + p_part_size - 1) / p_part_size, 1, p_max_parts);
	std::vector<int32_t> bounds(size_t(parts) + 1);
	for (int32_t part = 0; part <= parts; part++) {
		bounds[size_t(part)] = int32_t(int64_t(p_count) * part / parts);
	}
	return bounds;
}

} // namespace

void RefinementPlan::_prepare_parts(BuildSteps &r_steps, int64_t p_quad_count) {
	r_steps.quad_part_bounds = part_bounds(int32_t(p_quad_count), PART_SIZE, MAX_PARTS);
	r_steps.drawn_part_bounds = part_bounds(get_refined_vertex_count(), PART_SIZE, MAX_PARTS);
	r_steps.drawn_part_counts.assign(r_steps.drawn_part_bounds.size() - 1, 0);
	refined_first_drawn.resize(size_t(get_refined_vertex_count()) + 1);
}

// The corners at each refined vertex.
void RefinementPlan::_group_corners(BuildSteps &r_steps) const {
	group_by_key(refined_corners, get_refined_vertex_count(), r_steps.vertex_corner_offsets, r_steps.vertex_corners);
}

// Drawn vertices are numbered by refined vertex, and those of one refined
// vertex in the order their first corners come. A vertex has a few corners,
// so its distinct UVs are found by a scan of those found before. Without
// UVs every refined vertex is drawn once. A part counts the drawn vertices of
// each of its refined vertices (kept in refined_first_drawn until the parts
// are placed) and numbers each corner among those of its refined vertex.
void RefinementPlan::_count_drawn(BuildSteps &r_steps, size_t p_part) {
	const std::vector<int32_t> &vertex_corner_offsets = r_steps.vertex_corner_offsets;
	const std::vector<int32_t> &vertex_corners = r_steps.vertex_corners;
	const std::vector<int32_t> &corner_uvs = r_steps.corner_uvs;
	std::vector<int32_t> vertex_uvs;
	int32_t part_count = 0;
	for (int32_t vertex = r_steps.drawn_part_bounds[p_part]; vertex < r_steps.drawn_part_bounds[p_part + 1]; vertex++) {
		vertex_uvs.clear();
		for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
			const int32_t corner = vertex_corners[k];
			const int32_t uv = corner_uvs.empty() ? 0 : corner_uvs[corner];
			const auto found = std::find(vertex_uvs.begin(), vertex_uvs.end(), uv);
			r_steps.corner_drawn[corner] = int32_t(found - vertex_uvs.begin());
			if (found == vertex_uvs.end()) {
				vertex_uvs.push_back(uv);
			}
		}
		refined_first_drawn[vertex] = int32_t(vertex_uvs.size());
		part_count += int32_t(vertex_uvs.size());
	}
	r_steps.drawn_part_counts[p_part] = part_count;
}

// Once every part is counted: the numbers of a part's drawn vertices follow
// those of the parts before, and the corners of each drawn vertex, in corner
// order, take the place of its refined vertex's corners.
void RefinementPlan::_place_drawn(BuildSteps &r_steps, DrawnTopology &r_topology, size_t p_part) {
	const std::vector<int32_t> &counts = r_steps.drawn_part_counts;
	std::call_once(r_steps.drawn_arrays, [&] {
		const int32_t drawn_count = std::accumulate(counts.begin(), counts.end(), 0);
		drawn_corner_offsets.resize(size_t(drawn_count) + 1);
		drawn_corner_offsets.back() = int32_t(refined_corners.size());
		refined_first_drawn.back() = drawn_count;
		r_topology.uvs.assign(size_t(drawn_count) * 2, 0.0f);
		drawn_tangent_signs.resize(size_t(drawn_count));
	});
	const std::vector<int32_t> &vertex_corner_offsets = r_steps.vertex_corner_offsets;
	const std::vector<int32_t> &vertex_corners = r_steps.vertex_corners;
	int32_t first = std::accumulate(counts.begin(), counts.begin() + ptrdiff_t(p_part), 0);
	for (int32_t vertex = r_steps.drawn_part_bounds[p_part]; vertex < r_steps.drawn_part_bounds[p_part + 1]; vertex++) {
		const int32_t count = refined_first_drawn[vertex];
		refined_first_drawn[vertex] = first;
		int32_t placed = vertex_corner_offsets[vertex];
		for (int32_t number = 0; number < count; number++) {
			drawn_corner_offsets[size_t(first + number)] = placed;
			for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
				const int32_t corner = vertex_corners[k];
				if (r_steps.corner_drawn[corner] != number) {
					continue;
				}
				if (placed == drawn_corner_offsets[size_t(first + number)] && !r_steps.corner_uvs.empty()) {
					const float *uv = r_steps.refined_uvs.data() + size_t(r_steps.corner_uvs[corner]) * 2;
					std::copy(uv, uv + 2, r_topology.uvs.begin() + ptrdiff_t(first + number) * 2);
				}
				drawn_corners[size_t(placed++)] = corner;
			}
		}
		for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
			r_steps.corner_drawn[vertex_corners[k]] += first;
		}
		first += count;
	}
}

void RefinementPlan::_build_triangles(const BuildSteps &p_steps, DrawnTopology &r_topology, size_t p_part) const {
	static constexpr int SPLIT[6] = { 0, 1, 3, 1, 2, 3 };
	const std::vector<int32_t> &corner_drawn = p_steps.corner_drawn;
	for (size_t quad = size_t(p_steps.quad_part_bounds[p_part]); quad < size_t(p_steps.quad_part_bounds[p_part + 1]); quad++) {
		for (int k = 0; k < 6; k++) {
			r_topology.triangles[quad * 6 + k] = corner_drawn[quad * 4 + SPLIT[k]];
		}
	}
}

// With d1 = P2 - P0, d2 = P3 - P1 and their UV differences, dP/du and dP/dv
// solve d1 = dP/du du1 + dP/dv dv1 and d2 = dP/du du2 + dP/dv dv2; UVs that
// span no area give no direction (both terms zero).
void RefinementPlan::_build_uv_terms(BuildSteps &r_steps, const DrawnTopology &p_topology, size_t p_part) {
	for (size_t quad = size_t(r_steps.quad_part_bounds[p_part]); quad < size_t(r_steps.quad_part_bounds[p_part + 1]); quad++) {
		const int32_t *drawn = r_steps.corner_drawn.data() + quad * 4;
		const float *uv[4];
		for (int corner = 0; corner < 4; corner++) {
			uv[corner] = p_topology.uvs.data() + size_t(drawn[corner]) * 2;
		}
		const float du1 = uv[2][0] - uv[0][0], dv1 = uv[2][1] - uv[0][1];
		const float du2 = uv[3][0] - uv[1][0], dv2 = uv[3][1] - uv[1][1];
		const float determinant = du1 * dv2 - du2 * dv1;
		const float inverse = determinant == 0.0f ? 0.0f : 1.0f / determinant;
		quad_uv_terms[quad * 2] = dv2 * inverse;
		quad_uv_terms[quad * 2 + 1] = -dv1 * inverse;
		r_steps.quad_area_signs[quad] = int8_t(determinant > 0.0f) - int8_t(determinant < 0.0f);
	}
}

// The binormal the engine reads is N x T times the sign and should point
// along -dP/dv (its V axis runs down the texture): the sign is that of the
// quad's UV area du1 dv2 - du2 dv1, since its own area d1 x d2 points against
// its normal (the engine's front faces wind clockwise). It depends on the UVs
// alone, so it stays as the surface moves. A drawn vertex takes the sign of
// most of its quads, and +1 where they give none.
void RefinementPlan::_build_tangent_signs(const BuildSteps &p_steps, size_t p_part) {
	const int32_t first = refined_first_drawn[size_t(p_steps.drawn_part_bounds[p_part])];
	const int32_t end = refined_first_drawn[size_t(p_steps.drawn_part_bounds[p_part + 1])];
	for (int32_t drawn = first; drawn < end; drawn++) {
		int32_t votes = 0;
		for (int32_t k = drawn_corner_offsets[drawn]; k < drawn_corner_offsets[drawn + 1]; k++) {
			votes += p_steps.quad_area_signs[size_t(drawn_corners[k] / 4)];
		}
		drawn_tangent_signs[size_t(drawn)] = votes >= 0 ? 1 : -1;
	}
}

// From the grouped corners and their UVs: the drawn vertices, the triangles
// and the UV terms and tangent signs, most of them in parts. Big arrays are
// sized by steps of their own, beside those that need none.
std::vector<RefinementPlan::Task> RefinementPlan::_drawn_tasks(BuildSteps &r_steps, DrawnTopology &r_topology) {
	std::vector<Task> tasks;
	tasks.push_back({ CORNER_ROOM, 1u << QUADS, [this, &r_steps] {
						 r_steps.corner_drawn.resize(refined_corners.size());
						 drawn_corners.resize(refined_corners.size());
						 return true;
					 } });
	tasks.push_back({ QUAD_ROOM, 1u << QUADS, [this, &r_steps, &r_topology] {
						 r_topology.triangles.resize(refined_corners.size() / 4 * 6);
						 quad_uv_terms.resize(refined_corners.size() / 2);
						 r_steps.quad_area_signs.resize(refined_corners.size() / 4);
						 return true;
					 } });
	const auto add_parts = [&tasks](int p_step, uint32_t p_waits_for, size_t p_parts, const std::function<void(size_t)> &p_part_job) {
		for (size_t part = 0; part < p_parts; part++) {
			tasks.push_back({ p_step, p_waits_for, [p_part_job, part] {
								 p_part_job(part);
								 return true;
							 } });
		}
	};
	const size_t vertex_parts = r_steps.drawn_part_counts.size();
	const size_t quad_parts = r_steps.quad_part_bounds.size() - 1;
	add_parts(DRAWN_COUNTS, 1u << QUADS | 1u << UVS | 1u << CORNER_ROOM, vertex_parts, [this, &r_steps](size_t p_part) { _count_drawn(r_steps, p_part); });
	add_parts(DRAWN_PLACES, 1u << DRAWN_COUNTS, vertex_parts, [this, &r_steps, &r_topology](size_t p_part) { _place_drawn(r_steps, r_topology, p_part); });
	add_parts(TRIANGLES, 1u << DRAWN_PLACES | 1u << QUAD_ROOM, quad_parts, [this, &r_steps, &r_topology](size_t p_part) { _build_triangles(r_steps, r_topology, p_part); });
	add_parts(UV_TERMS, 1u << DRAWN_PLACES | 1u << QUAD_ROOM, quad_parts, [this, &r_steps, &r_topology](size_t p_part) { _build_uv_terms(r_steps, r_topology, p_part); });
	add_parts(TANGENT_SIGNS, 1u << UV_TERMS, vertex_parts, [this, &r_steps](size_t p_part) { _build_tangent_signs(r_steps, p_part); });
	return tasks;
}

} // namespace subdiv
