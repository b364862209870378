#ifndef SHARED_REFINEMENTS_H
#define SHARED_REFINEMENTS_H

#include <godot_cpp/variant/packed_byte_array.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/refinement_plan.h"

namespace godot {

// What every subdivision mesh that draws one surface at one level shares: the
// refinement plan, and the parts of the surface's buffers that no pose
// changes, as the rendering server takes them. Never changed once made.
struct SharedRefinement {
	subdiv::RefinementPlan plan;
	PackedByteArray attribute_data;
	PackedByteArray index_data;
	int64_t index_count = 0;
};

// The shared refinements by their key (subdiv::refinement_key), each freed
// with its last user; the map only looks them up and owns none.
class SharedRefinements : public std::enable_shared_from_this<SharedRefinements> {
public:
	using Builder = std::function<std::unique_ptr<SharedRefinement>()>;

	// The refinement of p_key, made by p_build when there is none yet; null
	// when p_build fails. Made without the lock held, so that a build may
	// take its time; a build of the same key that comes in meanwhile makes
	// its own.
	std::shared_ptr<const SharedRefinement> get_or_build(const std::string &p_key, const Builder &p_build);
	int64_t get_count();

private:
	struct Entry {
		std::weak_ptr<const SharedRefinement> refinement;
		const SharedRefinement *address = nullptr;
	};
	std::mutex mutex;
	std::unordered_map<std::string, Entry> entries;

	void _forget(const SharedRefinement *p_refinement);
};

} // namespace godot

#endif // SHARED_REFINEMENTS_H
