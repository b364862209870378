/*
 * Builds the setting in which SubdivMeshInstance3D is tested: registered classes, a server, a
 * scene, and meshes with optional blend shapes or skins. Tests make surface arrays, turn them into
 * a mesh, add a node that shows it, and read the drawn positions back from the rendering server.
 * Those are then compared with positions from a separately built SubdivisionMesh. The array
 * helpers work on duplicates, so one source surface can serve several variants.
 */
#include "subdiv_mesh_instance_3d_fixtures.h"

#include "subdiv_types/subdivision_mesh.h"
#include "subdiv_types/subdivision_mesh_fixtures.h"

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <standin/rendering_server_probe.hpp>

#include <sstream>

namespace node_fixtures {

namespace {

// Leaves a class alone if it is already known, because other suites in the same process may have
// registered it.
template <class T>
void register_missing() {
	if (!ClassDB::class_exists(T::get_class_static())) {
		ClassDB::register_class<T>();
	}
}

} // namespace

void NodeTest::SetUpTestSuite() {
	// The node class stands for the whole set. The result is kept so that teardown undoes the
	// registration only if this suite made it.
	registered_here = !ClassDB::class_exists(SubdivMeshInstance3D::get_class_static());
	if (!registered_here) {
		return;
	}
	const ModuleInitializationLevel previous_level = ClassDB::current_level;
	// register_class files a class under current_level, and teardown deinitializes exactly that
	// level. The previous value is put back afterwards so that later registrations are not
	// affected.
	ClassDB::current_level = MODULE_INITIALIZATION_LEVEL_SCENE;
	register_missing<SubdivisionServer>();
	register_missing<SubdivDataMesh>();
	register_missing<SubdivMeshInstance3D>();
	register_missing<SubdivisionMesh>();
	ClassDB::current_level = previous_level;
}

void NodeTest::TearDownTestSuite() {
	if (registered_here) {
		ClassDB::deinitialize(MODULE_INITIALIZATION_LEVEL_SCENE);
	}
}

void NodeTest::SetUp() {
	// The server exists before any node and is deleted after the last one.
	server = memnew(SubdivisionServer);
	scene = std::make_unique<standin::Scene>();
}

// The scene goes first: its nodes give their subdivision meshes back to the
// server.
void NodeTest::TearDown() {
	scene.reset();
	memdelete(server);
}

// Level and mesh are set before the node is added, so it enters the tree already configured. A
// null p_parent means the scene's root.
SubdivMeshInstance3D *NodeTest::add_node(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level, Node *p_parent) {
	SubdivMeshInstance3D *node = memnew(SubdivMeshInstance3D);
	node->set_subdiv_level(p_level);
	node->set_mesh(p_mesh);
	(p_parent ? p_parent : scene->get_root())->add_child(node);
	return node;
}

Ref<SubdivDataMesh> make_mesh(const std::vector<Array> &p_surfaces, const std::vector<BlendShape> &p_blend_shapes) {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	for (size_t s = 0; s < p_surfaces.size(); s++) {
		Array entries;
		for (const BlendShape &shape : p_blend_shapes) {
			// Each shape needs offsets for every surface, since offsets is indexed by surface
			// number. With two surfaces and three shapes, each add_surface call gets three
			// entries, in shape order.
			entries.push_back(blend_shape_entry(shape.offsets[s]));
		}
		mesh->add_surface(p_surfaces[s], entries, Ref<Material>(), String());
	}
	for (const BlendShape &shape : p_blend_shapes) {
		// Names are added in the same order as the entries, so name i belongs to entry i of each
		// surface.
		mesh->_add_blend_shape_name(shape.name);
	}
	return mesh;
}

Array blend_shape_entry(const PackedVector3Array &p_offsets) {
	Array entry;
	entry.resize(SubdivDataMesh::ARRAY_MAX);
	entry[Mesh::ARRAY_VERTEX] = p_offsets;
	return entry;
}

Array with_positions(const Array &p_arrays, const PackedVector3Array &p_positions) {
	// Arrays are shared handles, so writing to p_arrays directly would also change the caller's
	// surface.
	Array arrays = p_arrays.duplicate();
	arrays[Mesh::ARRAY_VERTEX] = p_positions;
	return arrays;
}

// Reads the first four elements of p_bones and p_weights, so both need at least four. A surface
// with 8 vertices gets 32 bones and 32 weights.
Array with_skin(const Array &p_arrays, const std::vector<int32_t> &p_bones, const std::vector<float> &p_weights) {
	Array arrays = p_arrays.duplicate();
	PackedInt32Array bones;
	PackedFloat32Array weights;
	for (int64_t v = 0; v < positions_of(p_arrays).size(); v++) {
		for (int k = 0; k < 4; k++) {
			bones.push_back(p_bones[k]);
			weights.push_back(p_weights[k]);
		}
	}
	arrays[Mesh::ARRAY_BONES] = bones;
	arrays[Mesh::ARRAY_WEIGHTS] = weights;
	return arrays;
}

PackedVector3Array positions_of(const Array &p_arrays) {
	return p_arrays[Mesh::ARRAY_VERTEX];
}

PackedVector3Array drawn_positions(SubdivMeshInstance3D *p_node, int32_t p_surface) {
	const standin::InstanceState instance = standin::inspect_instance(p_node->get_instance());
	if (!instance.base.is_valid() || !instance.scenario.is_valid()) {
		return PackedVector3Array();
	}
	// A surface number past the end gives an empty result and is never passed on to
	// decode_surface.
	if (p_surface >= RenderingServer::get_singleton()->mesh_get_surface_count(instance.base)) {
		return PackedVector3Array();
	}
	return standin::decode_surface(instance.base, p_surface).positions;
}

// The positions are decoded before reference goes out of scope, since the RID belongs to that
// mesh. The cage is its only surface, hence index 0.
PackedVector3Array refined_positions(const Array &p_quad_arrays, int32_t p_level) {
	Ref<SubdivisionMesh> reference;
	reference.instantiate();
	reference->update_subdivision(subdiv_fixtures::mesh_with({ p_quad_arrays }), p_level);
	return standin::decode_surface(reference->get_rid(), 0).positions;
}

testing::AssertionResult positions_near(const PackedVector3Array &p_actual, const PackedVector3Array &p_expected, float p_tolerance) {
	// Two empty arrays would otherwise count as equal, and a test whose node draws nothing would
	// pass.
	if (p_expected.is_empty()) {
		return testing::AssertionFailure() << "nothing expected";
	}
	if (p_actual.size() != p_expected.size()) {
		return testing::AssertionFailure() << p_actual.size() << " positions drawn, " << p_expected.size() << " expected";
	}
	for (int64_t i = 0; i < p_actual.size(); i++) {
		// Positions are compared index by index, so the order counts too. The tolerance applies to
		// the distance, not to each axis.
		if ((p_actual[i] - p_expected[i]).length() > p_tolerance) {
			std::ostringstream out;
			out << "position " << i << " is (" << p_actual[i].x << ", " << p_actual[i].y << ", " << p_actual[i].z << "), expected ("
				<< p_expected[i].x << ", " << p_expected[i].y << ", " << p_expected[i].z << ")";
			return testing::AssertionFailure() << out.str();
		}
	}
	return testing::AssertionSuccess();
}

Array grid_surface() {
	return subdiv_fixtures::seam_grid();
}

Array cube_surface() {
	return subdiv_fixtures::cube();
}

} // namespace node_fixtures
