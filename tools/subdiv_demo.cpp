// The main job: loads the extension as the engine does, refines a built-in quad
// torus through SubdivisionServer and prints, per level, what the rendering
// server then holds.

#include "models/quad_models.h"
#include "register_types.h"
#include "subdivision_server.h"

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <standin/host.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace godot;

namespace {

// The control mesh has 12 x 24 = 288 quads. Level n refines it to 288 x 4^n, so level 3 gives
// 18432 quads.
constexpr int RINGS = 12;
constexpr int SEGMENTS = 24;
constexpr int DEFAULT_TOP_LEVEL = 3;
// Each level has four times the quads of the one before; beyond this the
// torus no longer fits in the memory of an ordinary machine.
constexpr int HIGHEST_LEVEL = 6;

void print_usage(FILE *p_out) {
	std::fprintf(p_out,
				 "Usage: subdiv_demo [--level N] [--help]\n"
				 "Refines a built-in quad torus (%d x %d quads) with Catmull-Clark subdivision\n"
				 "and prints the control counts and the refined vertex and index counts.\n"
				 "  --level N  refine at level N only (0 to %d); without it, levels 0 to %d\n"
				 "  --help     show this text\n",
				 RINGS, SEGMENTS, HIGHEST_LEVEL, DEFAULT_TOP_LEVEL);
}

// The levels to show, or false when the arguments are not understood.
bool parse_levels(int argc, char **argv, int &r_first, int &r_last) {
	// With no arguments the loop below never runs and these defaults stand, giving levels 0 to 3.
	r_first = 0;
	r_last = DEFAULT_TOP_LEVEL;
	for (int i = 1; i < argc; i++) {
		// An option without a value is refused here, as is --help when combined with other
		// arguments.
		if (std::strcmp(argv[i], "--level") != 0 || i + 1 >= argc) {
			return false;
		}
		char *end = nullptr;
		const long level = std::strtol(argv[++i], &end, 10);
		// An empty value also leaves end on a terminator, so it needs its own test; "3x" stops at
		// the x. A number too large for long is clamped by strtol and then fails the range test,
		// which comes before the narrowing to int.
		if (*argv[i] == '\0' || *end != '\0' || level < 0 || level > HIGHEST_LEVEL) {
			return false;
		}
		// A repeated option overrides the earlier one: "--level 1 --level 4" shows level 4 only.
		r_first = r_last = int(level);
	}
	return true;
}

void print_control(const Ref<SubdivDataMesh> &p_mesh) {
	// Control quads are stored as four indices each, so 1152 indices make 288 quads.
	const PackedInt32Array indices = p_mesh->surface_get_data_arrays(0)[Mesh::ARRAY_INDEX];
	std::printf("Built-in model: torus, %d surface(s), %d control vertices, %lld control quads\n", p_mesh->get_surface_count(),
				p_mesh->surface_get_length(0), (long long)(indices.size() / 4));
	std::printf("%-6s %12s %12s %12s\n", "level", "quads", "vertices", "indices");
}

bool print_level(SubdivisionServer *p_server, const Ref<SubdivDataMesh> &p_mesh, int p_level) {
	SubdivisionMesh *subdivision_mesh = p_server->create_subdivision_mesh(p_mesh, p_level);
	RenderingServer *rs = RenderingServer::get_singleton();
	// A mesh comes back even when the build fails, so success is judged by its surfaces and not by
	// the pointer.
	const bool built = rs->mesh_get_surface_count(subdivision_mesh->get_rid()) == p_mesh->get_surface_count();
	if (built) {
		const Dictionary surface = rs->mesh_get_surface(subdivision_mesh->get_rid(), 0);
		const int64_t vertex_count = surface["vertex_count"];
		const int64_t index_count = surface["index_count"];
		// The refined surface is drawn as triangles, two per quad, hence six indices for each
		// quad.
		std::printf("%-6d %12lld %12lld %12lld\n", p_level, (long long)(index_count / 6), (long long)vertex_count, (long long)index_count);
	}
	// The mesh is handed back on failure too, and only after its surface has been read.
	p_server->destroy_subdivision_mesh(subdivision_mesh);
	return built;
}

} // namespace

int main(int argc, char **argv) {
	if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
		print_usage(stdout);
		return 0;
	}
	int first_level = 0;
	int last_level = 0;
	if (!parse_levels(argc, argv, first_level, last_level)) {
		print_usage(stderr);
		return 2;
	}

	standin::Host host;
	if (!host.load(gdextension_init)) {
		std::fprintf(stderr, "The extension did not initialize.\n");
		return 1;
	}
	// The server is looked up only after loading, since the extension's initialization is what
	// provides it.
	SubdivisionServer *server = SubdivisionServer::get_singleton();
	bool all_built = server != nullptr;
	if (all_built) {
		// The reference lives in this block so that the control mesh is released before the host
		// unloads the extension.
		const Ref<SubdivDataMesh> mesh = quad_models::make_torus_mesh(RINGS, SEGMENTS);
		print_control(mesh);
		// The first level that fails ends the loop, and the exit code becomes 1; bad arguments
		// give 2.
		for (int level = first_level; level <= last_level && all_built; level++) {
			all_built = print_level(server, mesh, level);
		}
	}
	host.unload();
	if (!all_built) {
		std::fprintf(stderr, "The subdivision did not complete; see the errors above.\n");
		return 1;
	}
	return 0;
}
