#include "subdivision_server.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>

namespace godot {

SubdivisionServer *SubdivisionServer::singleton = nullptr;

SubdivisionServer *SubdivisionServer::get_singleton() {
	return singleton;
}

SubdivisionMesh *SubdivisionServer::create_subdivision_mesh(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level) {
	SubdivisionMesh *subdivision_mesh = memnew(SubdivisionMesh);
	subdivision_mesh->update_subdivision(p_mesh, p_level);
	return subdivision_mesh;
}

// The reference taken and dropped here frees a mesh that nobody else holds,
// such as an instance node's own; a mesh that a script still references only
// loses this reference and lives on until the script lets it go.
void SubdivisionServer::destroy_subdivision_mesh(Object *p_subdivision_mesh) {
	if (p_subdivision_mesh == nullptr) {
		return;
	}
	SubdivisionMesh *subdivision_mesh = Object::cast_to<SubdivisionMesh>(p_subdivision_mesh);
	ERR_FAIL_NULL_MSG(subdivision_mesh, "Only a SubdivisionMesh can be destroyed by the SubdivisionServer.");
	Ref<SubdivisionMesh> last_reference(subdivision_mesh);
	last_reference.unref();
}

void SubdivisionServer::_bind_methods() {
	ClassDB::bind_static_method(get_class_static(), D_METHOD("get_singleton"), &SubdivisionServer::get_singleton);
	ClassDB::bind_method(D_METHOD("create_subdivision_mesh"), &SubdivisionServer::create_subdivision_mesh);
	ClassDB::bind_method(D_METHOD("destroy_subdivision_mesh"), &SubdivisionServer::destroy_subdivision_mesh);
}

// A further server that a script makes must not take over or end the
// registered one's place as the singleton.
SubdivisionServer::SubdivisionServer() {
	if (singleton == nullptr) {
		singleton = this;
	}
}

SubdivisionServer::~SubdivisionServer() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

} // namespace godot
