/*
 * Builds what the import tests convert: quad arrays become triangle surfaces, surfaces become an
 * ImporterMesh, and a NodeKind puts that mesh into one of two node types. The fixture loads the
 * extension before it creates the scene and takes both down in reverse order. A conversion is then
 * run by the method name that the NodeKind carries.
 */
#include "import/import_scene.h"

#include "import/triangle_pairs.h"
#include "register_types.h"

#include "import/gltf_quad_importer.h"

#include <godot_cpp/classes/importer_mesh_instance3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/core/memory.hpp>

using namespace godot;

namespace import_test {

SourceSurface imported_surface(const Array &p_quads, const Array &p_blend_shape_data, const String &p_name) {
	SourceSurface surface;
	surface.arrays = quads_to_triangle_pairs(p_quads);
	surface.blend_shapes = blend_shapes_to_triangle_pairs(p_quads, p_blend_shape_data);
	surface.material.instantiate();
	surface.name = p_name;
	return surface;
}

Ref<ImporterMesh> importer_mesh(const String &p_name, const std::vector<String> &p_blend_shape_names, const std::vector<SourceSurface> &p_surfaces) {
	Ref<ImporterMesh> mesh;
	mesh.instantiate();
	mesh->set_name(p_name);
	// Blend shapes have to be declared first: ImporterMesh refuses new ones once it has a surface,
	// and refuses a surface whose blend-shape count differs from the declared one.
	for (const String &name : p_blend_shape_names) {
		mesh->add_blend_shape(name);
	}
	for (const SourceSurface &surface : p_surfaces) {
		mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, surface.arrays, surface.blend_shapes, Dictionary(), surface.material, surface.name, surface.flags);
	}
	return mesh;
}

namespace {

Node3D *make_importer_mesh_instance(const Ref<ImporterMesh> &p_mesh, const Ref<Skin> &p_skin, const NodePath &p_skeleton_path) {
	ImporterMeshInstance3D *node = memnew(ImporterMeshInstance3D);
	node->set_mesh(p_mesh);
	node->set_skin(p_skin);
	node->set_skeleton_path(p_skeleton_path);
	return node;
}

Node3D *make_mesh_instance(const Ref<ImporterMesh> &p_mesh, const Ref<Skin> &p_skin, const NodePath &p_skeleton_path) {
	MeshInstance3D *node = memnew(MeshInstance3D);
	// A MeshInstance3D can't hold an ImporterMesh, so it gets the mesh built from it. A null
	// p_mesh leaves the node without one.
	if (p_mesh.is_valid()) {
		node->set_mesh(p_mesh->get_mesh());
	}
	node->set_skin(p_skin);
	node->set_skeleton_path(p_skeleton_path);
	return node;
}

} // namespace

const NodeKind &importer_mesh_instance_kind() {
	static const NodeKind kind = { "ImporterMeshInstance3D", "convert_importer_meshinstance_to_quad", make_importer_mesh_instance };
	return kind;
}

const NodeKind &mesh_instance_kind() {
	static const NodeKind kind = { "MeshInstance3D", "convert_meshinstance_to_quad", make_mesh_instance };
	return kind;
}

void ImportSceneTest::SetUp() {
	// A failed load ends SetUp here and skips the test body, but TearDown still runs, with scene
	// null.
	ASSERT_TRUE(host.load(gdextension_init));
	scene = std::make_unique<standin::Scene>();
}

void ImportSceneTest::TearDown() {
	scene.reset();
	host.unload();
}

void ImportSceneTest::convert(const char *p_method, Object *p_argument) {
	GLTFQuadImporter *importer = memnew(GLTFQuadImporter);
	// The name is looked up at run time, so the method has to be bound under exactly this name.
	importer->call(p_method, p_argument);
	memdelete(importer);
}

} // namespace import_test
