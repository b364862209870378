#include "subdivision_server.h"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "main_thread.h"
#include "object_argument.h"

namespace godot {

SubdivisionServer *SubdivisionServer::singleton = nullptr;

SubdivisionServer *SubdivisionServer::get_singleton() {
	return singleton;
}

Ref<SubdivisionMesh> SubdivisionServer::create_subdivision_mesh(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level) {
	SUBDIV_MAIN_THREAD_GUARD_V("SubdivisionServer.create_subdivision_mesh", Ref<SubdivisionMesh>());
	Ref<SubdivisionMesh> subdivision_mesh;
	subdivision_mesh.instantiate();
	subdivision_mesh->update_subdivision(p_mesh, p_level);
	return subdivision_mesh;
}

// The reference taken and dropped here frees a mesh that nobody else holds; a
// mesh that a script still references only loses this reference and lives on
// until the script lets it go. A node's own mesh is the node's to free.
void SubdivisionServer::destroy_subdivision_mesh(const Variant &p_subdivision_mesh) {
	Object *object = object_argument(p_subdivision_mesh, "destroy_subdivision_mesh");
	if (object == nullptr) {
		return;
	}
	SubdivisionMesh *subdivision_mesh = Object::cast_to<SubdivisionMesh>(object);
	ERR_FAIL_NULL_MSG(subdivision_mesh, "Only a SubdivisionMesh can be destroyed by the SubdivisionServer.");
	ERR_FAIL_COND_MSG(subdivision_mesh->is_owned_by_node(), "This SubdivisionMesh belongs to a SubdivMeshInstance3D, which frees it itself.");
	Ref<SubdivisionMesh> last_reference(subdivision_mesh);
	last_reference.unref();
}

int64_t SubdivisionServer::get_shared_refinement_count() const {
	return refinements->get_count();
}

int64_t SubdivisionServer::get_vertex_update_count() const {
	return vertex_update_count.load();
}

void SubdivisionServer::count_vertex_update() {
	vertex_update_count.fetch_add(1);
}

std::shared_ptr<const SharedRefinement> SubdivisionServer::get_shared_refinement(const std::string &p_key, const SharedRefinements::Builder &p_build) {
	return refinements->get_or_build(p_key, p_build);
}

void SubdivisionServer::with_working_buffers(const std::function<void(subdiv::Evaluation &r_evaluation)> &p_step) {
	const std::lock_guard<std::mutex> lock(working_buffers_mutex);
	p_step(working_buffers);
}

void SubdivisionServer::_bind_methods() {
	ClassDB::bind_static_method(get_class_static(), D_METHOD("get_singleton"), &SubdivisionServer::get_singleton);
	ClassDB::bind_method(D_METHOD("create_subdivision_mesh", "mesh", "level"), &SubdivisionServer::create_subdivision_mesh);
	ClassDB::bind_method(D_METHOD("destroy_subdivision_mesh", "subdivision_mesh"), &SubdivisionServer::destroy_subdivision_mesh);
	ClassDB::bind_method(D_METHOD("get_shared_refinement_count"), &SubdivisionServer::get_shared_refinement_count);
	ClassDB::bind_method(D_METHOD("get_vertex_update_count"), &SubdivisionServer::get_vertex_update_count);
}

// Made once, by the extension: scripts cannot make a server.
SubdivisionServer::SubdivisionServer() {
	singleton = this;
}

// The engine lets a script free any object, this one too. The engine's
// registry then must not keep it; nodes go on without it.
SubdivisionServer::~SubdivisionServer() {
	if (singleton != this) {
		return;
	}
	singleton = nullptr;
	Engine *engine = Engine::get_singleton();
	if (engine->has_singleton(SINGLETON_NAME) && engine->get_singleton(SINGLETON_NAME) == this) {
		engine->unregister_singleton(SINGLETON_NAME);
		ERR_PRINT("The SubdivisionServer singleton was freed while the extension is loaded; subdivision meshes are made without it from now on.");
	}
}

} // namespace godot
