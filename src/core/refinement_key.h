#ifndef SUBDIV_CORE_REFINEMENT_KEY_H
#define SUBDIV_CORE_REFINEMENT_KEY_H

#include <cstdint>
#include <string>

#include "core/quad_cage.h"

namespace subdiv {

// Everything a refinement plan is made from, as bytes: two cages and levels
// with the same key give the same plan, whatever their control positions,
// so surfaces with equal keys can share one.
std::string refinement_key(const QuadCage &p_cage, int32_t p_level);

} // namespace subdiv

#endif // SUBDIV_CORE_REFINEMENT_KEY_H
