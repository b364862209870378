// What the extension keeps per surface for its pose and weight updates, on
// the engine benchmark's cage: the refinement plan and the copy of the
// surface's vertex buffer (positions, then 16-bit octahedral normals and
// tangents), in bytes per refined vertex; and the working buffers of an
// update, which every surface too big to be updated side by side with others
// shares.
//
// Usage: subdiv_fast_path_memory --cage=PATH [--levels=1,2,3]
// Prints one "MEMORY" line per level for scripts/bench.sh.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cage_file.h"
#include "core/refinement_plan.h"

using namespace subdiv_benchmark;

namespace {

// A surface's vertex buffer as the engine lays it out for the refined
// format: 12 bytes of position, 8 of normal and tangent per drawn vertex.
constexpr size_t VERTEX_BUFFER_BYTES = 12 + 8;

void report(const Cage &p_cage, int p_level) {
	subdiv::RefinementPlan plan;
	subdiv::DrawnTopology topology;
	const std::string error = plan.build(quad_cage_view(p_cage), p_level, topology);
	if (!error.empty()) {
		std::fprintf(stderr, "Level %d: %s\n", p_level, error.c_str());
		std::exit(1);
	}
	const size_t buffer = size_t(plan.get_drawn_vertex_count()) * VERTEX_BUFFER_BYTES;
	std::vector<uint8_t> bytes(buffer);
	subdiv::VertexBufferLayout layout;
	layout.bytes = bytes.data();
	layout.position_stride = 12;
	layout.normal_offset = int64_t(plan.get_drawn_vertex_count()) * 12;
	layout.tangent_offset = layout.normal_offset + 4;
	layout.normal_stride = 8;
	subdiv::Evaluation evaluation;
	plan.evaluate_into(&p_cage.points[0].x, [](int64_t p_count, const std::function<void(int64_t, int64_t)> &p_job) { p_job(0, p_count); }, evaluation, layout);
	const double vertices = plan.get_refined_vertex_count();
	const size_t kept = plan.get_memory_size() + buffer;
	std::printf("MEMORY level=%d vertices=%d drawn=%d plan_bytes=%zu evaluation_bytes=%zu buffer_bytes=%zu\n", p_level,
				plan.get_refined_vertex_count(), plan.get_drawn_vertex_count(), plan.get_memory_size(), evaluation.get_memory_size(), buffer);
	std::printf("  level %d kept per surface %7.2f MB (plan %.1f, vertex buffer copy %.1f bytes per refined vertex); working buffers"
				" shared by all big surfaces %.2f MB (%.1f bytes per refined vertex)\n",
				p_level, double(kept) / 1.0e6, double(plan.get_memory_size()) / vertices, double(buffer) / vertices,
				double(evaluation.get_memory_size()) / 1.0e6, double(evaluation.get_memory_size()) / vertices);
}

} // namespace

int main(int p_argc, char **p_argv) {
	std::string path;
	std::vector<int> levels = { 1, 2, 3 };
	for (int i = 1; i < p_argc; i++) {
		const std::string argument = p_argv[i];
		if (argument.rfind("--cage=", 0) == 0) {
			path = argument.substr(7);
		} else if (argument.rfind("--levels=", 0) == 0) {
			levels.clear();
			std::stringstream list(argument.substr(9));
			for (std::string level; std::getline(list, level, ',');) {
				levels.push_back(std::atoi(level.c_str()));
			}
		} else {
			path.clear();
			break;
		}
	}
	Cage cage;
	if (path.empty()) {
		std::fprintf(stderr, "Usage: %s --cage=PATH [--levels=1,2,3]\n", p_argv[0]);
		return 2;
	}
	if (!read_cage(path, cage)) {
		return 1;
	}
	for (const int level : levels) {
		report(cage, level);
	}
	return 0;
}
