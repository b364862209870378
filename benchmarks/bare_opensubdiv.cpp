// The bare OpenSubdiv baseline for the engine benchmark (benchmarks/project):
// the same torus cage, refined by OpenSubdiv alone, with nothing of the engine
// or the extension around it.
//
// What a frame that poses a subdivided mesh needs is only the refined
// positions from new control positions. Everything that depends on the
// topology alone (the refiner, the stencil table, the buffers, the threads)
// is made before the timed loops, so each loop times only that frame's work:
//   stencil_1t  Far::StencilTable::UpdateValues for the last level, one thread;
//   stencil_mt  the same stencils split over a pool of threads made once;
//   primvar     Far::PrimvarRefiner::Interpolate level by level, refiner kept.
// And, separately, what a build from nothing costs in OpenSubdiv:
//   refine      topology, uniform refinement and interpolation of positions;
//   refine_uv   the same plus the face-varying UVs (a full build's share).
//
// Usage: subdiv_bare_opensubdiv --cage=PATH [--levels=1,2,3] [--repeats=7]
//        [--threads=N] [--min-time=0.2]
// Each case runs once untimed, then at least --repeats times and until
// --min-time seconds have passed. Prints one "BENCH" line per case for
// scripts/bench.sh, with the minimum and the median in milliseconds.

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/stencilTable.h>
#include <opensubdiv/far/stencilTableFactory.h>
#include <opensubdiv/version.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cage_file.h"
#include "core/topology_refiner.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace OpenSubdiv;
using namespace subdiv_benchmark;

namespace {

// The extension's own refiner settings, so that both refine the same surface.
std::unique_ptr<Far::TopologyRefiner> make_refiner(const Cage &p_cage, int p_level, bool p_with_uvs, bool p_full_topology) {
	std::unique_ptr<Far::TopologyRefiner> refiner = subdiv::create_topology_refiner(quad_cage_view(p_cage), p_with_uvs);
	if (!refiner) {
		return refiner;
	}
	Far::TopologyRefiner::UniformOptions uniform_options(p_level);
	uniform_options.orderVerticesFromFacesFirst = false;
	uniform_options.fullTopologyInLastLevel = p_full_topology;
	refiner->RefineUniform(uniform_options);
	return refiner;
}

// Interpolates level by level within p_buffer, which starts with the control
// values and has room for every level; returns the last level's first value.
template <typename T>
T *interpolate_levels(const Far::PrimvarRefiner &p_primvar, const Far::TopologyRefiner &p_refiner, T *p_buffer) {
	T *src = p_buffer;
	for (int level = 1; level <= p_refiner.GetMaxLevel(); level++) {
		T *dst = src + p_refiner.GetLevel(level - 1).GetNumVertices();
		p_primvar.Interpolate(level, src, dst);
		src = dst;
	}
	return src;
}

TexCoord *interpolate_uv_levels(const Far::PrimvarRefiner &p_primvar, const Far::TopologyRefiner &p_refiner, TexCoord *p_buffer) {
	TexCoord *src = p_buffer;
	for (int level = 1; level <= p_refiner.GetMaxLevel(); level++) {
		TexCoord *dst = src + p_refiner.GetLevel(level - 1).GetNumFVarValues(0);
		p_primvar.InterpolateFaceVarying(level, src, dst, 0);
		src = dst;
	}
	return src;
}

// What a build from nothing does in OpenSubdiv, as the extension does it.
float refine_from_nothing(const Cage &p_cage, int p_level, bool p_with_uvs) {
	const std::unique_ptr<Far::TopologyRefiner> refiner = make_refiner(p_cage, p_level, p_with_uvs, true);
	const Far::PrimvarRefiner primvar(*refiner);
	std::vector<Point> points(refiner->GetNumVerticesTotal());
	std::copy(p_cage.points.begin(), p_cage.points.end(), points.begin());
	float checksum = interpolate_levels(primvar, *refiner, points.data())->x;
	if (p_with_uvs) {
		std::vector<TexCoord> uvs(refiner->GetNumFVarValuesTotal(0));
		std::copy(p_cage.uvs.begin(), p_cage.uvs.end(), uvs.begin());
		checksum += interpolate_uv_levels(primvar, *refiner, uvs.data())->u;
	}
	return checksum;
}

// Threads made once that each evaluate a fixed range of the stencils when
// run() is called; the calling thread takes the first range itself.
class StencilPool {
public:
	StencilPool(const Far::StencilTable &p_stencils, int p_threads) : stencils(p_stencils) {
		const int count = p_stencils.GetNumStencils();
		const int threads = std::max(1, std::min(p_threads, count));
		for (int t = 0; t <= threads; t++) {
			bounds.push_back(int(int64_t(count) * t / threads));
		}
		for (int t = 1; t < threads; t++) {
			workers.emplace_back([this, t] { work(t); });
		}
	}

	~StencilPool() {
		{
			std::lock_guard<std::mutex> lock(mutex);
			stopping = true;
		}
		start.notify_all();
		for (std::thread &worker : workers) {
			worker.join();
		}
	}

	int thread_count() const { return int(workers.size()) + 1; }

	void run(const Point *p_src, Point *p_dst) {
		{
			std::lock_guard<std::mutex> lock(mutex);
			src = p_src;
			dst = p_dst;
			pending = int(workers.size());
			generation++;
		}
		start.notify_all();
		evaluate(0);
		std::unique_lock<std::mutex> lock(mutex);
		done.wait(lock, [this] { return pending == 0; });
	}

private:
	const Far::StencilTable &stencils;
	std::vector<int> bounds;
	std::vector<std::thread> workers;
	std::mutex mutex;
	std::condition_variable start;
	std::condition_variable done;
	const Point *src = nullptr;
	Point *dst = nullptr;
	int pending = 0;
	uint64_t generation = 0;
	bool stopping = false;

	void evaluate(int p_range) { stencils.UpdateValues(src, dst, bounds[p_range], bounds[p_range + 1]); }

	void work(int p_range) {
		uint64_t seen = 0;
		for (;;) {
			{
				std::unique_lock<std::mutex> lock(mutex);
				start.wait(lock, [&] { return stopping || generation != seen; });
				if (stopping) {
					return;
				}
				seen = generation;
			}
			evaluate(p_range);
			std::lock_guard<std::mutex> lock(mutex);
			if (--pending == 0) {
				done.notify_one();
			}
		}
	}
};

struct Options {
	std::string cage;
	std::vector<int> levels = { 1, 2, 3 };
	int repeats = 7;
	int threads = int(std::max(1u, std::thread::hardware_concurrency()));
	double min_time = 0.2;
};

bool parse_options(int p_argc, char **p_argv, Options &r_options) {
	for (int i = 1; i < p_argc; i++) {
		const std::string argument = p_argv[i];
		const size_t equals = argument.find('=');
		const std::string name = argument.substr(0, equals);
		const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
		if (name == "--cage") {
			r_options.cage = value;
		} else if (name == "--levels") {
			r_options.levels.clear();
			std::stringstream list(value);
			for (std::string level; std::getline(list, level, ',');) {
				r_options.levels.push_back(std::atoi(level.c_str()));
				if (r_options.levels.back() < 1) {
					std::fprintf(stderr, "Levels start at 1: level 0 refines nothing.\n");
					return false;
				}
			}
		} else if (name == "--repeats") {
			r_options.repeats = std::max(1, std::atoi(value.c_str()));
		} else if (name == "--threads") {
			r_options.threads = std::max(1, std::atoi(value.c_str()));
		} else if (name == "--min-time") {
			r_options.min_time = std::atof(value.c_str());
		} else {
			std::fprintf(stderr, "Unknown option %s.\n", argument.c_str());
			return false;
		}
	}
	if (r_options.cage.empty()) {
		std::fprintf(stderr, "Usage: %s --cage=PATH [--levels=1,2,3] [--repeats=7] [--threads=N] [--min-time=0.2]\n", p_argv[0]);
		return false;
	}
	return true;
}

// Keeps the compiler from dropping work whose result nothing reads.
volatile float g_sink;

void report(const char *p_case, int p_level, int p_vertices, std::vector<double> p_times) {
	std::sort(p_times.begin(), p_times.end());
	const size_t n = p_times.size();
	const double median = n % 2 ? p_times[n / 2] : 0.5 * (p_times[n / 2 - 1] + p_times[n / 2]);
	std::printf("BENCH side=bare case=%s level=%d vertices=%d runs=%zu min_ms=%.4f median_ms=%.4f\n", p_case, p_level, p_vertices, n, p_times[0], median);
	std::printf("  level %d %-10s min %9.3f ms  median %9.3f ms  %7.2f ns per refined vertex\n", p_level, p_case, p_times[0], median, p_times[0] * 1.0e6 / p_vertices);
	std::fflush(stdout);
}

// Milliseconds of each timed run, after one untimed run.
std::vector<double> time_runs(const Options &p_options, const std::function<void()> &p_run) {
	using Clock = std::chrono::steady_clock;
	p_run();
	std::vector<double> times;
	const Clock::time_point begin = Clock::now();
	while (int(times.size()) < p_options.repeats || (std::chrono::duration<double>(Clock::now() - begin).count() < p_options.min_time && times.size() < 100000)) {
		const Clock::time_point start = Clock::now();
		p_run();
		times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
	}
	return times;
}

float largest_difference(const Point *p_a, const Point *p_b, int p_count) {
	float largest = 0.0f;
	for (int i = 0; i < p_count; i++) {
		largest = std::max({ largest, std::fabs(p_a[i].x - p_b[i].x), std::fabs(p_a[i].y - p_b[i].y), std::fabs(p_a[i].z - p_b[i].z) });
	}
	return largest;
}

bool bench_level(const Options &p_options, const Cage &p_cage, int p_level) {
	// Made once, before any timed loop: the topology and what follows from it.
	const std::unique_ptr<Far::TopologyRefiner> refiner = make_refiner(p_cage, p_level, false, false);
	if (!refiner) {
		std::fprintf(stderr, "OpenSubdiv refuses the cage.\n");
		return false;
	}
	Far::StencilTableFactory::Options stencil_options;
	stencil_options.generateIntermediateLevels = false;
	stencil_options.generateOffsets = true;
	const std::unique_ptr<const Far::StencilTable> stencils(Far::StencilTableFactory::Create(*refiner, stencil_options));
	const Far::PrimvarRefiner primvar(*refiner);
	const int vertices = stencils->GetNumStencils();
	const Point *control = p_cage.points.data();
	std::vector<Point> single(vertices);
	std::vector<Point> parallel(vertices);
	std::vector<Point> levels(refiner->GetNumVerticesTotal());
	StencilPool pool(*stencils, p_options.threads);

	const auto stencil_1t = [&] {
		stencils->UpdateValues(control, single.data());
		g_sink = single[vertices / 2].x;
	};
	const auto stencil_mt = [&] {
		pool.run(control, parallel.data());
		g_sink = parallel[vertices / 2].x;
	};
	const Point *last_level = nullptr;
	const auto primvar_kept = [&] {
		// A frame brings new control positions, so they are copied in each time.
		std::copy(p_cage.points.begin(), p_cage.points.end(), levels.begin());
		last_level = interpolate_levels(primvar, *refiner, levels.data());
		g_sink = last_level[vertices / 2].x;
	};
	const size_t stencil_bytes = (stencils->GetSizes().size() + stencils->GetOffsets().size() + stencils->GetControlIndices().size()) * sizeof(int) +
								 stencils->GetWeights().size() * sizeof(float);
	std::printf("  level %d stencil table %.2f MB, %.1f bytes per refined vertex\n", p_level, double(stencil_bytes) / 1.0e6, double(stencil_bytes) / vertices);
	report("stencil_1t", p_level, vertices, time_runs(p_options, stencil_1t));
	report("stencil_mt", p_level, vertices, time_runs(p_options, stencil_mt));
	report("primvar", p_level, vertices, time_runs(p_options, primvar_kept));
	report("refine", p_level, vertices, time_runs(p_options, [&] { g_sink = refine_from_nothing(p_cage, p_level, false); }));
	report("refine_uv", p_level, vertices, time_runs(p_options, [&] { g_sink = refine_from_nothing(p_cage, p_level, true); }));

	// The three ways must agree, or the fast ones would be timing something else.
	const float threads_off = largest_difference(single.data(), parallel.data(), vertices);
	const float primvar_off = largest_difference(single.data(), last_level, vertices);
	if (threads_off != 0.0f || primvar_off > 1.0e-5f) {
		std::fprintf(stderr, "Level %d: the results differ (threads %g, primvar %g).\n", p_level, threads_off, primvar_off);
		return false;
	}
	return true;
}

} // namespace

int main(int p_argc, char **p_argv) {
#ifdef __GLIBC__
	// A small program frees all it allocated per run, and glibc would hand the
	// memory back to the system and fault it in again at every run: a cost
	// that a long-running engine process, whose heap stays in use, does not pay.
	mallopt(M_MMAP_THRESHOLD, 32 << 20);
	mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
	Options options;
	if (!parse_options(p_argc, p_argv, options)) {
		return 2;
	}
	Cage cage;
	if (!read_cage(options.cage, cage)) {
		return 1;
	}
	std::printf("Bare OpenSubdiv %d.%d.%d: %zu quads, %zu control vertices, %d threads for stencil_mt, at least %d runs and %.2f s per case\n",
				OPENSUBDIV_VERSION_MAJOR, OPENSUBDIV_VERSION_MINOR, OPENSUBDIV_VERSION_PATCH, cage.verts_per_face.size(), cage.points.size(),
				options.threads, options.repeats, options.min_time);
	bool ok = true;
	for (int level : options.levels) {
		ok = bench_level(options, cage, level) && ok;
	}
	return ok ? 0 : 1;
}
