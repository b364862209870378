#ifndef SUBDIV_CORE_INDEX_RANGE_H
#define SUBDIV_CORE_INDEX_RANGE_H

#include <cstdint>

namespace subdiv {

// True when every one of the p_count indices names one of p_bound items;
// the core reads indices unchecked, so callers check them first.
inline bool indices_in_range(const int32_t *p_indices, int64_t p_count, int32_t p_bound) {
	for (int64_t i = 0; i < p_count; i++) {
		if (p_indices[i] < 0 || p_indices[i] >= p_bound) {
			return false;
		}
	}
	return true;
}

} // namespace subdiv

#endif // SUBDIV_CORE_INDEX_RANGE_H
