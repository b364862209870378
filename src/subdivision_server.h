#ifndef SUBDIVISION_SERVER_H
#define SUBDIVISION_SERVER_H

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "resources/subdiv_data_mesh.h"
#include "subdiv_types/subdivision_mesh.h"

namespace godot {

// Creates and destroys subdivision meshes; one instance lives while the
// extension is initialised, reachable through get_singleton().
class SubdivisionServer : public Object {
	GDCLASS(SubdivisionServer, Object);

	static SubdivisionServer *singleton;

protected:
	static void _bind_methods();

public:
	static constexpr const char *SINGLETON_NAME = "SubdivisionServer";

	static SubdivisionServer *get_singleton();

	Ref<SubdivisionMesh> create_subdivision_mesh(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level);
	void destroy_subdivision_mesh(const Variant &p_subdivision_mesh);

	SubdivisionServer();
	~SubdivisionServer();
};

} // namespace godot

#endif // SUBDIVISION_SERVER_H
