#ifndef SUBDIV_CORE_LEVEL_TABLE_RECORDER_H
#define SUBDIV_CORE_LEVEL_TABLE_RECORDER_H

// Inside the core only: reads the weights of each refinement step out of
// OpenSubdiv's own interpolation, so that the step's rules (boundaries,
// creases, irregular vertices) are OpenSubdiv's and not ours.

#include <opensubdiv/far/topologyRefiner.h>

#include <vector>

#include "core/level_table.h"

namespace subdiv {

// One table per level of the refiner's uniform refinement, from level 1 to
// its last, which must order each level's vertices from faces first; throws
// std::logic_error if OpenSubdiv's interpolation does not have the shape the
// recording relies on.
std::vector<LevelTable> record_level_tables(const OpenSubdiv::Far::TopologyRefiner &p_refiner);

} // namespace subdiv

#endif // SUBDIV_CORE_LEVEL_TABLE_RECORDER_H
