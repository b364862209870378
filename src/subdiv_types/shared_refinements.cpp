#include "subdiv_types/shared_refinements.h"

namespace godot {

std::shared_ptr<const SharedRefinement> SharedRefinements::get_or_build(const std::string &p_key, const Builder &p_build) {
	{
		const std::lock_guard<std::mutex> lock(mutex);
		const auto found = entries.find(p_key);
		if (found != entries.end()) {
			std::shared_ptr<const SharedRefinement> refinement = found->second.refinement.lock();
			if (refinement) {
				return refinement;
			}
		}
	}
	std::unique_ptr<SharedRefinement> built = p_build();
	if (!built) {
		return nullptr;
	}
	const std::lock_guard<std::mutex> lock(mutex);
	Entry &entry = entries[p_key];
	std::shared_ptr<const SharedRefinement> existing = entry.refinement.lock();
	if (existing) {
		return existing;
	}
	// The deleter runs after the last user has let go, whichever thread that is.
	const std::weak_ptr<SharedRefinements> map = weak_from_this();
	std::shared_ptr<const SharedRefinement> refinement(built.release(), [map](const SharedRefinement *p_refinement) {
		if (const std::shared_ptr<SharedRefinements> owner = map.lock()) {
			owner->_forget(p_refinement);
		}
		delete p_refinement;
	});
	entry.refinement = refinement;
	entry.address = refinement.get();
	return refinement;
}

// Found by its address: an entry that a newer refinement of the same key
// took over stays. The entries are few, one per surface and level drawn.
void SharedRefinements::_forget(const SharedRefinement *p_refinement) {
	const std::lock_guard<std::mutex> lock(mutex);
	for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
		if (entry->second.address == p_refinement) {
			entries.erase(entry);
			return;
		}
	}
}

int64_t SharedRefinements::get_count() {
	const std::lock_guard<std::mutex> lock(mutex);
	return int64_t(entries.size());
}

} // namespace godot
