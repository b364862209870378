#ifndef SUBDIV_CORE_REFINEMENT_PLAN_BUILD_H
#define SUBDIV_CORE_REFINEMENT_PLAN_BUILD_H

// Inside the core only: what the steps of a refinement plan's build hand one
// another.

#include <opensubdiv/far/topologyRefiner.h>

#include "core/refinement_plan.h"

#include <mutex>
#include <string>
#include <vector>

namespace subdiv {

// The steps of a build's last level, each of one task or of several parts.
enum LastLevelStep { QUADS,
					 UVS,
					 CORNER_ROOM,
					 QUAD_ROOM,
					 DRAWN_COUNTS,
					 DRAWN_PLACES,
					 TRIANGLES,
					 UV_TERMS,
					 TANGENT_SIGNS,
					 STEP_COUNT };

struct RefinementPlan::BuildSteps {
	const OpenSubdiv::Far::TopologyRefiner *refiner = nullptr;
	// Why the build failed, if it did.
	std::string error;
	// Without UVs both are empty.
	std::vector<int32_t> corner_uvs;
	std::vector<float> refined_uvs;
	// The corners at each refined vertex, in corner order.
	std::vector<int32_t> vertex_corner_offsets;
	std::vector<int32_t> vertex_corners;
	// Each corner's drawn vertex; while the parts count, its number among
	// those of its refined vertex.
	std::vector<int32_t> corner_drawn;
	// The parts' first refined vertices (and the count last), and how many
	// drawn vertices each part has.
	std::vector<int32_t> drawn_part_bounds;
	std::vector<int32_t> drawn_part_counts;
	std::once_flag drawn_arrays;
	// The parts' first quads, and the count last.
	std::vector<int32_t> quad_part_bounds;
	// Per quad, the sign of its UV area: +1, -1, or 0 for none.
	std::vector<int8_t> quad_area_signs;
};

} // namespace subdiv

#endif // SUBDIV_CORE_REFINEMENT_PLAN_BUILD_H
