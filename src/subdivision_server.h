#ifndef SUBDIVISION_SERVER_H
#define SUBDIVISION_SERVER_H

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/refinement_plan.h"
#include "resources/subdiv_data_mesh.h"
#include "subdiv_types/shared_refinements.h"
#include "subdiv_types/subdivision_mesh.h"

namespace godot {

// Creates and destroys subdivision meshes, and keeps what they share: the
// refinement of each surface and level that some mesh draws, and the working
// buffers of big surfaces' evaluations. One instance lives while the
// extension is initialised, reachable through get_singleton().
class SubdivisionServer : public Object {
	GDCLASS(SubdivisionServer, Object);

	static SubdivisionServer *singleton;

	std::shared_ptr<SharedRefinements> refinements = std::make_shared<SharedRefinements>();
	std::atomic<int64_t> vertex_update_count{ 0 };
	std::mutex working_buffers_mutex;
	subdiv::Evaluation working_buffers;

protected:
	static void _bind_methods();

public:
	static constexpr const char *SINGLETON_NAME = "SubdivisionServer";

	static SubdivisionServer *get_singleton();

	Ref<SubdivisionMesh> create_subdivision_mesh(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level);
	void destroy_subdivision_mesh(const Variant &p_subdivision_mesh);
	int64_t get_shared_refinement_count() const;
	int64_t get_vertex_update_count() const;
	void count_vertex_update();

	// The refinement of p_key that meshes share, made by p_build when no mesh
	// holds one; it lives as long as a mesh holds it.
	std::shared_ptr<const SharedRefinement> get_shared_refinement(const std::string &p_key, const SharedRefinements::Builder &p_build);
	// Runs p_step with the working buffers, one step at a time.
	void with_working_buffers(const std::function<void(subdiv::Evaluation &r_evaluation)> &p_step);

	SubdivisionServer();
	~SubdivisionServer();
};

} // namespace godot

#endif // SUBDIVISION_SERVER_H
