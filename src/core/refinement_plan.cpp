#include "core/refinement_plan.h"

#include <opensubdiv/far/primvarRefiner.h>

#include "core/index_range.h"
#include "core/level_table_recorder.h"
#include "core/topology_refiner.h"

#include <exception>
#include <memory>

using namespace OpenSubdiv;

namespace subdiv {

namespace {

struct UV {
	float u, v;

	void Clear(void * = nullptr) { u = v = 0.0f; }
	void AddWithWeight(const UV &p_src, float p_weight) {
		u += p_weight * p_src.u;
		v += p_weight * p_src.v;
	}
};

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

// The last level's quads (four refined vertices each) and, with UVs, each
// corner's refined UV; the UVs do not move with a pose, so they are refined
// here once, level by level.
std::string last_level_quads(const Far::TopologyRefiner &p_refiner, const QuadCage &p_cage, bool p_with_uvs, std::vector<int32_t> &r_corners,
							 std::vector<int32_t> &r_corner_uvs, std::vector<float> &r_refined_uvs) {
	const int level = p_refiner.GetMaxLevel();
	const Far::TopologyLevel &last = p_refiner.GetLevel(level);
	r_corners.resize(size_t(last.GetNumFaces()) * 4);
	if (p_with_uvs) {
		r_corner_uvs.resize(r_corners.size());
	}
	for (int face = 0; face < last.GetNumFaces(); face++) {
		const Far::ConstIndexArray corners = last.GetFaceVertices(face);
		if (corners.size() != 4) {
			return "Faces need to be quads.";
		}
		for (int corner = 0; corner < 4; corner++) {
			r_corners[size_t(face) * 4 + corner] = corners[corner];
		}
		if (p_with_uvs) {
			const Far::ConstIndexArray face_uvs = last.GetFaceFVarValues(face, 0);
			for (int corner = 0; corner < 4; corner++) {
				r_corner_uvs[size_t(face) * 4 + corner] = face_uvs[corner];
			}
		}
	}
	if (!p_with_uvs) {
		return std::string();
	}
	const Far::PrimvarRefiner primvar_refiner(p_refiner);
	std::vector<UV> source(reinterpret_cast<const UV *>(p_cage.uvs), reinterpret_cast<const UV *>(p_cage.uvs) + p_cage.uv_count);
	for (int step = 1; step <= level; step++) {
		std::vector<UV> refined(p_refiner.GetLevel(step).GetNumFVarValues(0));
		const UV *from = source.data();
		UV *to = refined.data();
		primvar_refiner.InterpolateFaceVarying(step, from, to, 0);
		source.swap(refined);
	}
	r_refined_uvs.resize(source.size() * 2);
	for (size_t i = 0; i < source.size(); i++) {
		r_refined_uvs[i * 2] = source[i].u;
		r_refined_uvs[i * 2 + 1] = source[i].v;
	}
	return std::string();
}

} // namespace

void RefinementPlan::_clear() {
	*this = RefinementPlan();
}

void run_in_one_pass(int64_t p_count, const std::function<void(int64_t, int64_t)> &p_job) {
	p_job(0, p_count);
}

std::string RefinementPlan::build(const QuadCage &p_cage, int32_t p_level, DrawnTopology &r_topology, const RangeRunner &p_run_tasks) {
	_clear();
	r_topology = DrawnTopology();
	if (!indices_in_range(p_cage.corner_vertices, p_cage.quad_count * 4, p_cage.vertex_count)) {
		return "A quad corner names a vertex that the surface does not have.";
	}
	const bool uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	if (uvs && !indices_in_range(p_cage.corner_uvs, p_cage.quad_count * 4, p_cage.uv_count)) {
		return "A quad corner names a UV that the surface does not have.";
	}
	std::string error;
	try {
		error = _build_refinement(p_cage, p_level, r_topology, p_run_tasks);
	} catch (const std::exception &e) {
		error = std::string("The surface could not be refined: ") + e.what() + ".";
	}
	if (!error.empty()) {
		_clear();
		r_topology = DrawnTopology();
	}
	return error;
}

// Every level's weights, and the refined quads with their drawn vertices,
// depend on the refined topology alone: each is a task of its own.
std::string RefinementPlan::_build_refinement(const QuadCage &p_cage, int32_t p_level, DrawnTopology &r_topology, const RangeRunner &p_run_tasks) {
	level = p_level;
	control_vertex_count = p_cage.vertex_count;
	const bool with_uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	std::vector<float> refined_uvs;
	std::vector<int32_t> corner_uvs;
	if (p_level == 0) {
		refined_vertex_count = control_vertex_count;
		refined_corners.assign(p_cage.corner_vertices, p_cage.corner_vertices + p_cage.quad_count * 4);
		if (with_uvs) {
			refined_uvs.assign(p_cage.uvs, p_cage.uvs + size_t(p_cage.uv_count) * 2);
			corner_uvs.assign(p_cage.corner_uvs, p_cage.corner_uvs + p_cage.quad_count * 4);
		}
		_build_drawn_vertices(refined_uvs, corner_uvs, r_topology);
		return std::string();
	}

	const std::unique_ptr<Far::TopologyRefiner> refiner = create_topology_refiner(p_cage, with_uvs);
	if (!refiner) {
		return "Refiner couldn't be created, numVertsPerFace array likely lost.";
	}
	Far::TopologyRefiner::UniformOptions uniform_options(p_level);
	// The order in which OpenSubdiv's interpolation makes them, so that the
	// recorded weights need no reordering.
	uniform_options.orderVerticesFromFacesFirst = true;
	uniform_options.fullTopologyInLastLevel = false;
	refiner->RefineUniform(uniform_options);
	refined_vertex_count = refiner->GetLevel(p_level).GetNumVertices();

	level_tables.resize(size_t(p_level));
	std::vector<std::exception_ptr> failures(size_t(p_level) + 1);
	std::string error;
	p_run_tasks(int64_t(p_level) + 1, [&](int64_t p_begin, int64_t p_end) {
		for (int64_t task = p_begin; task < p_end; task++) {
			try {
				if (task < p_level) {
					level_tables[task] = record_level_table(*refiner, int(task) + 1);
					continue;
				}
				error = last_level_quads(*refiner, p_cage, with_uvs, refined_corners, corner_uvs, refined_uvs);
				if (error.empty()) {
					_build_drawn_vertices(refined_uvs, corner_uvs, r_topology);
				}
			} catch (...) {
				failures[task] = std::current_exception();
			}
		}
	});
	for (const std::exception_ptr &failure : failures) {
		if (failure) {
			std::rethrow_exception(failure);
		}
	}
	return error;
}

// Drawn vertices are numbered by refined vertex, and those of one refined
// vertex in the order their first corners come. A vertex has a few corners,
// so its distinct UVs are found by a scan of those found before. Without
// UVs (p_corner_uvs empty) every refined vertex is drawn once.
void RefinementPlan::_build_drawn_vertices(const std::vector<float> &p_refined_uvs, const std::vector<int32_t> &p_corner_uvs, DrawnTopology &r_topology) {
	const int32_t vertex_count = get_refined_vertex_count();
	std::vector<int32_t> vertex_corner_offsets;
	std::vector<int32_t> vertex_corners;
	group_by_key(refined_corners, vertex_count, vertex_corner_offsets, vertex_corners);

	refined_first_drawn.resize(size_t(vertex_count) + 1);
	std::vector<int32_t> corner_drawn(refined_corners.size());
	std::vector<int32_t> &drawn_refined = r_topology.refined_vertices;
	std::vector<int32_t> drawn_uv;
	// Most vertices are drawn once.
	drawn_refined.reserve(size_t(vertex_count));
	drawn_uv.reserve(size_t(vertex_count));
	drawn_corner_offsets.reserve(size_t(vertex_count) + 1);
	drawn_corners.reserve(refined_corners.size());
	for (int32_t vertex = 0; vertex < vertex_count; vertex++) {
		const int32_t first = int32_t(drawn_refined.size());
		refined_first_drawn[vertex] = first;
		for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
			const int32_t corner = vertex_corners[k];
			const int32_t uv = p_corner_uvs.empty() ? 0 : p_corner_uvs[corner];
			int32_t drawn = first;
			while (drawn < int32_t(drawn_refined.size()) && drawn_uv[drawn] != uv) {
				drawn++;
			}
			if (drawn == int32_t(drawn_refined.size())) {
				drawn_refined.push_back(vertex);
				drawn_uv.push_back(uv);
			}
			corner_drawn[corner] = drawn;
		}
		// The corners of each of its drawn vertices, in corner order.
		for (int32_t drawn = first; drawn < int32_t(drawn_refined.size()); drawn++) {
			drawn_corner_offsets.push_back(int32_t(drawn_corners.size()));
			for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
				if (corner_drawn[vertex_corners[k]] == drawn) {
					drawn_corners.push_back(vertex_corners[k]);
				}
			}
		}
	}
	refined_first_drawn[vertex_count] = int32_t(drawn_refined.size());
	drawn_corner_offsets.push_back(int32_t(drawn_corners.size()));

	r_topology.uvs.assign(drawn_refined.size() * 2, 0.0f);
	if (!p_corner_uvs.empty()) {
		for (size_t drawn = 0; drawn < drawn_uv.size(); drawn++) {
			r_topology.uvs[drawn * 2] = p_refined_uvs[size_t(drawn_uv[drawn]) * 2];
			r_topology.uvs[drawn * 2 + 1] = p_refined_uvs[size_t(drawn_uv[drawn]) * 2 + 1];
		}
	}
	_build_uv_frames(r_topology, corner_drawn);

	static constexpr int SPLIT[6] = { 0, 1, 3, 1, 2, 3 };
	r_topology.triangles.resize(corner_drawn.size() / 4 * 6);
	for (size_t quad = 0; quad < corner_drawn.size() / 4; quad++) {
		for (int k = 0; k < 6; k++) {
			r_topology.triangles[quad * 6 + k] = corner_drawn[quad * 4 + SPLIT[k]];
		}
	}
}

// With d1 = P2 - P0, d2 = P3 - P1 and their UV differences, dP/du and dP/dv
// solve d1 = dP/du du1 + dP/dv dv1 and d2 = dP/du du2 + dP/dv dv2; UVs that
// span no area give no direction (both terms zero). The binormal the engine
// reads is N x T times the sign and should point along -dP/dv (its V axis
// runs down the texture): the sign is that of the quad's UV area
// du1 dv2 - du2 dv1, since its own area d1 x d2 points against its normal
// (the engine's front faces wind clockwise). It depends on the UVs alone, so
// it stays as the surface moves. A drawn vertex takes the sign of most of its
// quads, and +1 where they give none.
void RefinementPlan::_build_uv_frames(const DrawnTopology &p_topology, const std::vector<int32_t> &p_corner_drawn) {
	quad_uv_terms.assign(p_corner_drawn.size() / 2, 0.0f);
	std::vector<int32_t> votes(p_topology.refined_vertices.size(), 0);
	for (size_t quad = 0; quad < p_corner_drawn.size() / 4; quad++) {
		const int32_t *drawn = p_corner_drawn.data() + quad * 4;
		const float *uv[4];
		for (int corner = 0; corner < 4; corner++) {
			uv[corner] = p_topology.uvs.data() + size_t(drawn[corner]) * 2;
		}
		const float du1 = uv[2][0] - uv[0][0], dv1 = uv[2][1] - uv[0][1];
		const float du2 = uv[3][0] - uv[1][0], dv2 = uv[3][1] - uv[1][1];
		const float determinant = du1 * dv2 - du2 * dv1;
		if (determinant == 0.0f) {
			continue;
		}
		const float inverse = 1.0f / determinant;
		quad_uv_terms[quad * 2] = dv2 * inverse;
		quad_uv_terms[quad * 2 + 1] = -dv1 * inverse;
		for (int corner = 0; corner < 4; corner++) {
			votes[drawn[corner]] += determinant > 0.0f ? 1 : -1;
		}
	}
	drawn_tangent_signs.resize(votes.size());
	for (size_t d = 0; d < votes.size(); d++) {
		drawn_tangent_signs[d] = votes[d] >= 0 ? 1 : -1;
	}
}

size_t RefinementPlan::get_memory_size() const {
	size_t size = sizeof(*this) + level_tables.capacity() * sizeof(LevelTable);
	for (const LevelTable &table : level_tables) {
		size += table.get_memory_size();
	}
	for (const std::vector<int32_t> *indices : { &refined_corners, &refined_first_drawn, &drawn_corner_offsets, &drawn_corners }) {
		size += indices->capacity() * sizeof(int32_t);
	}
	return size + quad_uv_terms.capacity() * sizeof(float) + drawn_tangent_signs.capacity();
}

} // namespace subdiv
