#ifndef SUBDIV_CORE_LEVEL_TABLE_RECORDER_H
#define SUBDIV_CORE_LEVEL_TABLE_RECORDER_H

// Inside the core only: reads the weights of each refinement step out of
// OpenSubdiv's own interpolation, so that the step's rules (boundaries,
// creases, irregular vertices) are OpenSubdiv's and not ours.

#include <opensubdiv/far/topologyRefiner.h>

#include "core/level_table.h"

namespace subdiv {

// The table of level p_level (1 and up) of the refiner's uniform refinement,
// which must order each level's vertices from faces first, with its parts'
// first vertices set and the parts still to be recorded.
LevelTable plan_level_table(const OpenSubdiv::Far::TopologyRefiner &p_refiner, int p_level);

// Records part p_part of p_table; throws std::logic_error if OpenSubdiv's
// interpolation does not have the shape the recording relies on. Reads the
// refiner only, so that parts and levels may be recorded at the same time.
void record_level_part(const OpenSubdiv::Far::TopologyRefiner &p_refiner, int p_level, LevelTable &r_table, size_t p_part);

// The limit tables of the refiner's last level, which must have its full
// topology, with their parts planned as a level's.
LimitTables plan_limit_tables(const OpenSubdiv::Far::TopologyRefiner &p_refiner);

// Records part p_part of all three tables, as record_level_part does.
void record_limit_part(const OpenSubdiv::Far::TopologyRefiner &p_refiner, LimitTables &r_tables, size_t p_part);

} // namespace subdiv

#endif // SUBDIV_CORE_LEVEL_TABLE_RECORDER_H
