#include "core/refinement_plan.h"

#include <opensubdiv/far/primvarRefiner.h>

#include "core/index_range.h"
#include "core/level_table_recorder.h"
#include "core/topology_refiner.h"

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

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

// The last level's quads, four refined vertices each.
std::string last_level_quads(const Far::TopologyRefiner &p_refiner, std::vector<int32_t> &r_corners) {
	const Far::TopologyLevel &last = p_refiner.GetLevel(p_refiner.GetMaxLevel());
	r_corners.resize(size_t(last.GetNumFaces()) * 4);
	for (int face = 0; face < last.GetNumFaces(); face++) {
		const Far::ConstIndexArray corners = last.GetFaceVertices(face);
		if (corners.size() != 4) {
			return "Faces need to be quads.";
		}
		std::copy(corners.begin(), corners.end(), r_corners.begin() + ptrdiff_t(face) * 4);
	}
	return std::string();
}

// Each corner's refined UV in the last level; the UVs do not move with a
// pose, so they are refined here once, level by level.
void last_level_uvs(const Far::TopologyRefiner &p_refiner, const QuadCage &p_cage, std::vector<int32_t> &r_corner_uvs, std::vector<float> &r_refined_uvs) {
	const int level = p_refiner.GetMaxLevel();
	const Far::TopologyLevel &last = p_refiner.GetLevel(level);
	r_corner_uvs.resize(size_t(last.GetNumFaces()) * 4);
	for (int face = 0; face < last.GetNumFaces(); face++) {
		// A face of another size fails the build in the quads' step.
		const Far::ConstIndexArray face_uvs = last.GetFaceFVarValues(face, 0);
		if (face_uvs.size() == 4) {
			std::copy(face_uvs.begin(), face_uvs.end(), r_corner_uvs.begin() + ptrdiff_t(face) * 4);
		}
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
}

// The steps of a build's last level, and which of them are over (done or
// given up) for the steps that wait for them.
enum LastLevelStep { QUADS,
					 UVS,
					 DRAWN,
					 TRIANGLES,
					 UV_FRAMES,
					 STEP_COUNT };

class StepSignals {
public:
	void finish(int p_step, bool p_failed) {
		if (p_failed) {
			failed.store(true);
		}
		over[p_step].store(true, std::memory_order_release);
	}
	// Waits for the steps of the bits of p_steps; whether they all succeeded.
	bool wait_for(uint32_t p_steps) const {
		for (int step = 0; step < STEP_COUNT; step++) {
			while ((p_steps >> step & 1u) && !over[step].load(std::memory_order_acquire)) {
				std::this_thread::yield();
			}
		}
		return !failed.load();
	}

private:
	std::array<std::atomic<bool>, STEP_COUNT> over{};
	std::atomic<bool> failed{ false };
};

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

struct RefinementPlan::BuildSteps {
	// Without UVs both are empty.
	std::vector<int32_t> corner_uvs;
	std::vector<float> refined_uvs;
	// The corners at each refined vertex, in corner order.
	std::vector<int32_t> vertex_corner_offsets;
	std::vector<int32_t> vertex_corners;
	std::vector<int32_t> corner_drawn;
};

std::string RefinementPlan::_build_refinement(const QuadCage &p_cage, int32_t p_level, DrawnTopology &r_topology, const RangeRunner &p_run_tasks) {
	level = p_level;
	control_vertex_count = p_cage.vertex_count;
	const bool with_uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	if (p_level == 0) {
		_build_level_zero(p_cage, with_uvs, r_topology);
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

	BuildSteps steps;
	std::string error;
	// The last level's steps, with those each needs done first (bits of
	// their indices).
	const std::array<std::pair<uint32_t, std::function<bool()>>, STEP_COUNT> last_level_steps = { {
		{ 0, [&] {
			 error = last_level_quads(*refiner, refined_corners);
			 if (error.empty()) {
				 _group_corners(steps);
			 }
			 return error.empty();
		 } },
		{ 0, [&] {
			 if (with_uvs) {
				 last_level_uvs(*refiner, p_cage, steps.corner_uvs, steps.refined_uvs);
			 }
			 return true;
		 } },
		{ 1u << QUADS | 1u << UVS, [&] {
			 _build_drawn_vertices(steps, r_topology);
			 return true;
		 } },
		{ 1u << DRAWN, [&] {
			 _build_triangles(steps, r_topology);
			 return true;
		 } },
		{ 1u << DRAWN, [&] {
			 _build_uv_frames(steps, r_topology);
			 return true;
		 } },
	} };

	// Each level's weights depend on the refined topology alone. The tasks
	// come in this order: the last level's first two steps, each level's
	// weights from the last (the longest), then the other steps, so that the
	// steps a task waits for have been started by then.
	const int64_t first_level_task = 2;
	const int64_t task_count = STEP_COUNT + p_level;
	level_tables.resize(size_t(p_level));
	std::vector<std::exception_ptr> failures(static_cast<size_t>(task_count));
	StepSignals signals;
	p_run_tasks(task_count, [&](int64_t p_begin, int64_t p_end) {
		for (int64_t task = p_begin; task < p_end; task++) {
			const bool level_task = task >= first_level_task && task < first_level_task + p_level;
			const int step = task < first_level_task ? int(task) : int(task - p_level);
			bool done = false;
			try {
				if (level_task) {
					const int64_t table = p_level - 1 - (task - first_level_task);
					level_tables[table] = record_level_table(*refiner, int(table) + 1);
				} else if (signals.wait_for(last_level_steps[step].first)) {
					done = last_level_steps[step].second();
				}
			} catch (...) {
				failures[task] = std::current_exception();
			}
			if (!level_task) {
				signals.finish(step, !done);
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

// The cage itself, drawn as it is.
void RefinementPlan::_build_level_zero(const QuadCage &p_cage, bool p_with_uvs, DrawnTopology &r_topology) {
	refined_vertex_count = control_vertex_count;
	refined_corners.assign(p_cage.corner_vertices, p_cage.corner_vertices + p_cage.quad_count * 4);
	BuildSteps steps;
	if (p_with_uvs) {
		steps.refined_uvs.assign(p_cage.uvs, p_cage.uvs + size_t(p_cage.uv_count) * 2);
		steps.corner_uvs.assign(p_cage.corner_uvs, p_cage.corner_uvs + p_cage.quad_count * 4);
	}
	_group_corners(steps);
	_build_drawn_vertices(steps, r_topology);
	_build_triangles(steps, r_topology);
	_build_uv_frames(steps, r_topology);
}

// The corners at each refined vertex.
void RefinementPlan::_group_corners(BuildSteps &r_steps) const {
	group_by_key(refined_corners, get_refined_vertex_count(), r_steps.vertex_corner_offsets, r_steps.vertex_corners);
}

// Drawn vertices are numbered by refined vertex, and those of one refined
// vertex in the order their first corners come. A vertex has a few corners,
// so its distinct UVs are found by a scan of those found before. Without
// UVs every refined vertex is drawn once.
void RefinementPlan::_build_drawn_vertices(BuildSteps &r_steps, DrawnTopology &r_topology) {
	const int32_t vertex_count = get_refined_vertex_count();
	const std::vector<int32_t> &vertex_corner_offsets = r_steps.vertex_corner_offsets;
	const std::vector<int32_t> &vertex_corners = r_steps.vertex_corners;
	const std::vector<int32_t> &corner_uvs = r_steps.corner_uvs;
	refined_first_drawn.resize(size_t(vertex_count) + 1);
	std::vector<int32_t> &corner_drawn = r_steps.corner_drawn;
	corner_drawn.resize(refined_corners.size());
	// The UV of each drawn vertex; most vertices are drawn once.
	std::vector<int32_t> drawn_uv;
	drawn_uv.reserve(size_t(vertex_count));
	drawn_corner_offsets.reserve(size_t(vertex_count) + 1);
	drawn_corners.reserve(refined_corners.size());
	for (int32_t vertex = 0; vertex < vertex_count; vertex++) {
		const int32_t first = int32_t(drawn_uv.size());
		refined_first_drawn[vertex] = first;
		for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
			const int32_t corner = vertex_corners[k];
			const int32_t uv = corner_uvs.empty() ? 0 : corner_uvs[corner];
			int32_t drawn = first;
			while (drawn < int32_t(drawn_uv.size()) && drawn_uv[drawn] != uv) {
				drawn++;
			}
			if (drawn == int32_t(drawn_uv.size())) {
				drawn_uv.push_back(uv);
			}
			corner_drawn[corner] = drawn;
		}
		// The corners of each of its drawn vertices, in corner order.
		for (int32_t drawn = first; drawn < int32_t(drawn_uv.size()); drawn++) {
			drawn_corner_offsets.push_back(int32_t(drawn_corners.size()));
			for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
				if (corner_drawn[vertex_corners[k]] == drawn) {
					drawn_corners.push_back(vertex_corners[k]);
				}
			}
		}
	}
	refined_first_drawn[vertex_count] = int32_t(drawn_uv.size());
	drawn_corner_offsets.push_back(int32_t(drawn_corners.size()));

	r_topology.uvs.assign(drawn_uv.size() * 2, 0.0f);
	if (!corner_uvs.empty()) {
		for (size_t drawn = 0; drawn < drawn_uv.size(); drawn++) {
			r_topology.uvs[drawn * 2] = r_steps.refined_uvs[size_t(drawn_uv[drawn]) * 2];
			r_topology.uvs[drawn * 2 + 1] = r_steps.refined_uvs[size_t(drawn_uv[drawn]) * 2 + 1];
		}
	}
}

void RefinementPlan::_build_triangles(const BuildSteps &p_steps, DrawnTopology &r_topology) const {
	static constexpr int SPLIT[6] = { 0, 1, 3, 1, 2, 3 };
	const std::vector<int32_t> &corner_drawn = p_steps.corner_drawn;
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
void RefinementPlan::_build_uv_frames(const BuildSteps &p_steps, const DrawnTopology &p_topology) {
	const std::vector<int32_t> &p_corner_drawn = p_steps.corner_drawn;
	quad_uv_terms.assign(p_corner_drawn.size() / 2, 0.0f);
	std::vector<int32_t> votes(size_t(get_drawn_vertex_count()), 0);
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
