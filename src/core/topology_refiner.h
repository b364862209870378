#ifndef SUBDIV_CORE_TOPOLOGY_REFINER_H
#define SUBDIV_CORE_TOPOLOGY_REFINER_H

// Inside the core only: the one place that says how a cage becomes
// OpenSubdiv topology, for the refinement plan and for the benchmark's bare
// OpenSubdiv baseline, so that both refine the same surface.

#include <opensubdiv/far/topologyRefiner.h>

#include <memory>

#include "core/quad_cage.h"

namespace subdiv {

// Catmull-Clark as Blender's Subdivision Surface modifier refines (triangles
// and n-gons by the same rules as quads, boundary edges kept as creases), with
// the cage's UV and boundary smoothing. Null when OpenSubdiv refuses the
// topology; the cage's indices and face sizes must already be checked.
std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> create_topology_refiner(const QuadCage &p_cage, bool p_with_uvs);

} // namespace subdiv

#endif // SUBDIV_CORE_TOPOLOGY_REFINER_H
