// The rendering server's singleton, its RID bookkeeping and the objects that
// need no more than an RID: materials.

#include "rendering_server_storage.h"

#include <godot_cpp/core/error_macros.hpp>

#include <cstdlib>

namespace standin {

namespace {

void _report_leaks() {
	RenderingStorage &storage = rendering_storage();
	storage.instances.report_leaks();
	storage.meshes.report_leaks();
	storage.skeletons.report_leaks();
	storage.materials.report_leaks();
	storage.scenarios.report_leaks();
}

} // namespace

RenderingStorage &rendering_storage() {
	static RenderingStorage *storage = [] {
		RenderingStorage *created = new RenderingStorage();
		std::atexit(_report_leaks);
		return created;
	}();
	return *storage;
}

} // namespace standin

namespace godot {

namespace {

// What the engine does when a base or skeleton goes away under an instance.
void _forget_dependency(const RID &p_rid) {
	standin::rendering_storage().instances.for_each([&p_rid](standin::RenderingInstance &r_instance) {
		if (r_instance.base == p_rid) {
			r_instance.base = RID();
		}
		if (r_instance.skeleton == p_rid) {
			r_instance.skeleton = RID();
		}
		if (r_instance.scenario == p_rid) {
			r_instance.scenario = RID();
		}
	});
}

bool _free_owned(const RID &p_rid) {
	standin::RenderingStorage &storage = standin::rendering_storage();
	return storage.meshes.free(p_rid) || storage.skeletons.free(p_rid) || storage.scenarios.free(p_rid) || storage.materials.free(p_rid) || storage.instances.free(p_rid);
}

} // namespace

RenderingServer *RenderingServer::get_singleton() {
	static RenderingServer singleton;
	return &singleton;
}

RID RenderingServer::material_create() {
	standin::RenderingStorage &storage = standin::rendering_storage();
	return storage.allocate(storage.materials);
}

void RenderingServer::free_rid(const RID &p_rid) {
	if (p_rid.is_null()) {
		return;
	}
	bool owned = _free_owned(p_rid);
	ERR_FAIL_COND_MSG(!owned, "Attempted to free an RID that the rendering server does not own (never made, or already freed).");
	_forget_dependency(p_rid);
}

} // namespace godot
