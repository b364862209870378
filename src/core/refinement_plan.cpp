#include "core/refinement_plan.h"

#include <opensubdiv/far/primvarRefiner.h>

#include "core/index_range.h"
#include "core/level_table_recorder.h"
#include "core/refinement_plan_build.h"
#include "core/topology_refiner.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

// How many of each step's tasks are still to finish (done or given up), for
// the tasks that wait for them; a waiting thread sleeps.
class StepSignals {
public:
	void expect(int p_step, int p_tasks) {
		const std::lock_guard<std::mutex> lock(mutex);
		unfinished[size_t(p_step)] = p_tasks;
	}
	void finish(int p_step, bool p_failed) {
		{
			const std::lock_guard<std::mutex> lock(mutex);
			failed = failed || p_failed;
			unfinished[size_t(p_step)]--;
		}
		changed.notify_all();
	}
	// Waits for the steps of the bits of p_steps; whether they all succeeded.
	bool wait_for(uint32_t p_steps) {
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [&] {
			for (int step = 0; step < STEP_COUNT; step++) {
				if ((p_steps >> step & 1u) && unfinished[size_t(step)] > 0) {
					return false;
				}
			}
			return true;
		});
		return !failed;
	}

private:
	std::mutex mutex;
	std::condition_variable changed;
	std::array<int, STEP_COUNT> unfinished{};
	bool failed = false;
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
	for (int64_t face = 0; face < p_cage.face_count; face++) {
		if (p_cage.get_face_size(face) < 3) {
			return "A face needs at least three corners.";
		}
	}
	const int64_t corner_count = p_cage.get_corner_count();
	if (!indices_in_range(p_cage.corner_vertices, corner_count, p_cage.vertex_count)) {
		return "A face corner names a vertex that the surface does not have.";
	}
	const bool uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	if (uvs && !indices_in_range(p_cage.corner_uvs, corner_count, p_cage.uv_count)) {
		return "A face corner names a UV that the surface does not have.";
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
	// The limit masks read the last level's edges and faces around each vertex.
	uniform_options.fullTopologyInLastLevel = p_cage.limit_surface;
	refiner->RefineUniform(uniform_options);
	refined_vertex_count = refiner->GetLevel(p_level).GetNumVertices();

	BuildSteps steps;
	steps.refiner = refiner.get();
	_prepare_parts(steps, refiner->GetLevel(p_level).GetNumFaces());
	std::vector<Task> tasks = _last_level_tasks(p_cage, with_uvs, steps, r_topology);
	// The levels' weights go after the last level's first two steps and
	// before the steps that wait.
	const std::vector<Task> level_tasks = _level_tasks(steps);
	tasks.insert(tasks.begin() + 2, level_tasks.begin(), level_tasks.end());
	if (p_cage.limit_surface) {
		const std::vector<Task> limit_tasks = _limit_tasks(steps);
		tasks.insert(tasks.begin() + 2, limit_tasks.begin(), limit_tasks.end());
	}
	_run_tasks(tasks, p_run_tasks);
	return steps.error;
}

// Each level's weights depend on the refined topology alone, a task per part
// of a level, the last level first (the longest).
std::vector<RefinementPlan::Task> RefinementPlan::_level_tasks(const BuildSteps &p_steps) {
	const Far::TopologyRefiner &refiner = *p_steps.refiner;
	level_tables.resize(size_t(level));
	std::vector<Task> tasks;
	for (int32_t table = level - 1; table >= 0; table--) {
		level_tables[table] = plan_level_table(refiner, table + 1);
		for (size_t part = 0; part < level_tables[table].parts.size(); part++) {
			tasks.push_back({ -1, 0, [this, &refiner, table, part] {
								 record_level_part(refiner, table + 1, level_tables[table], part);
								 return true;
							 } });
		}
	}
	return tasks;
}

// The limit masks of the last level depend on its topology alone too.
std::vector<RefinementPlan::Task> RefinementPlan::_limit_tasks(const BuildSteps &p_steps) {
	const Far::TopologyRefiner &refiner = *p_steps.refiner;
	limit_tables = plan_limit_tables(refiner);
	std::vector<Task> tasks;
	for (size_t part = 0; part < limit_tables.positions.parts.size(); part++) {
		tasks.push_back({ -1, 0, [this, &refiner, part] {
							 record_limit_part(refiner, limit_tables, part);
							 return true;
						 } });
	}
	return tasks;
}

// The last level's steps, in the order they may start: a task waits only for
// tasks before it. Drawn vertices are counted and placed in parts.
std::vector<RefinementPlan::Task> RefinementPlan::_last_level_tasks(const QuadCage &p_cage, bool p_with_uvs, BuildSteps &r_steps, DrawnTopology &r_topology) {
	const Far::TopologyRefiner &refiner = *r_steps.refiner;
	std::vector<Task> tasks;
	tasks.push_back({ QUADS, 0, [this, &refiner, &r_steps] {
						 r_steps.error = last_level_quads(refiner, refined_corners);
						 if (r_steps.error.empty()) {
							 _group_corners(r_steps);
						 }
						 return r_steps.error.empty();
					 } });
	tasks.push_back({ UVS, 0, [&refiner, &p_cage, p_with_uvs, &r_steps] {
						 if (p_with_uvs) {
							 last_level_uvs(refiner, p_cage, r_steps.corner_uvs, r_steps.refined_uvs);
						 }
						 return true;
					 } });
	const std::vector<Task> drawn_tasks = _drawn_tasks(r_steps, r_topology);
	tasks.insert(tasks.end(), drawn_tasks.begin(), drawn_tasks.end());
	return tasks;
}

void RefinementPlan::_run_tasks(const std::vector<Task> &p_tasks, const RangeRunner &p_run_tasks) {
	StepSignals signals;
	std::array<int, STEP_COUNT> step_tasks{};
	for (const Task &task : p_tasks) {
		if (task.step >= 0) {
			step_tasks[size_t(task.step)]++;
		}
	}
	for (int step = 0; step < STEP_COUNT; step++) {
		signals.expect(step, step_tasks[size_t(step)]);
	}
	std::vector<std::exception_ptr> failures(p_tasks.size());
	p_run_tasks(int64_t(p_tasks.size()), [&](int64_t p_begin, int64_t p_end) {
		for (int64_t index = p_begin; index < p_end; index++) {
			const Task &task = p_tasks[size_t(index)];
			bool done = false;
			try {
				if (signals.wait_for(task.waits_for)) {
					done = task.run();
				}
			} catch (...) {
				failures[size_t(index)] = std::current_exception();
			}
			if (task.step >= 0) {
				signals.finish(task.step, !done);
			}
		}
	});
	for (const std::exception_ptr &failure : failures) {
		if (failure) {
			std::rethrow_exception(failure);
		}
	}
}

// The cage itself, drawn as it is: a face of more corners as a fan of quads
// around its first corner, and a triangle (also the last of a fan with an odd
// count) as a quad whose last corner repeats its third, which draws the
// triangle and one triangle without area.
void RefinementPlan::_build_level_zero(const QuadCage &p_cage, bool p_with_uvs, DrawnTopology &r_topology) {
	refined_vertex_count = control_vertex_count;
	BuildSteps steps;
	int64_t first = 0;
	for (int64_t face = 0; face < p_cage.face_count; face++) {
		const int32_t size = p_cage.get_face_size(face);
		for (int32_t k = 1; k + 1 < size; k += 2) {
			const int64_t quad[4] = { first, first + k, first + k + 1, first + std::min(k + 2, size - 1) };
			for (const int64_t corner : quad) {
				refined_corners.push_back(p_cage.corner_vertices[corner]);
				if (p_with_uvs) {
					steps.corner_uvs.push_back(p_cage.corner_uvs[corner]);
				}
			}
		}
		first += size;
	}
	if (p_with_uvs) {
		steps.refined_uvs.assign(p_cage.uvs, p_cage.uvs + size_t(p_cage.uv_count) * 2);
	}
	_prepare_parts(steps, get_refined_quad_count());
	_group_corners(steps);
	_run_tasks(_drawn_tasks(steps, r_topology), run_in_one_pass);
}

size_t RefinementPlan::get_memory_size() const {
	size_t size = sizeof(*this) + level_tables.capacity() * sizeof(LevelTable);
	for (const LevelTable &table : level_tables) {
		size += table.get_memory_size();
	}
	size += limit_tables.get_memory_size();
	for (const std::vector<int32_t> *indices : { &refined_corners, &refined_first_drawn, &drawn_corner_offsets, &drawn_corners }) {
		size += indices->capacity() * sizeof(int32_t);
	}
	return size + quad_uv_terms.capacity() * sizeof(float) + drawn_tangent_signs.capacity();
}

} // namespace subdiv
