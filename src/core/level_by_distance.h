#ifndef SUBDIV_CORE_LEVEL_BY_DISTANCE_H
#define SUBDIV_CORE_LEVEL_BY_DISTANCE_H

#include <cstdint>

namespace subdiv {

// How many steps below its own level a surface is drawn at p_distance from
// the camera, given the p_count ascending p_distances beyond which it drops
// one more step and the p_current_drop it is drawn at now. A threshold is
// crossed only once the distance is p_margin past it, outwards or inwards, so
// a surface hovering at a threshold keeps its level; with overlapping margins
// it still settles, since a step down leaves it short of every step back up.
inline int32_t level_drop(const float *p_distances, int32_t p_count, float p_margin, int32_t p_current_drop, float p_distance) {
	int32_t drop = p_current_drop < 0 ? 0 : (p_current_drop > p_count ? p_count : p_current_drop);
	while (drop < p_count && p_distance > p_distances[drop] + p_margin) {
		drop++;
	}
	while (drop > 0 && p_distance < p_distances[drop - 1] - p_margin) {
		drop--;
	}
	return drop;
}

} // namespace subdiv

#endif // SUBDIV_CORE_LEVEL_BY_DISTANCE_H
