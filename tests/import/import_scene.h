#ifndef TESTS_IMPORT_IMPORT_SCENE_H
#define TESTS_IMPORT_IMPORT_SCENE_H

#include <godot_cpp/classes/importer_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <standin/host.hpp>
#include <standin/scene.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace import_test {

// One triangle surface of an imported mesh, with its engine blend shapes.
struct SourceSurface {
	godot::Array arrays;
	godot::Array blend_shapes;
	godot::Ref<godot::Material> material;
	godot::String name;
	uint64_t flags = 0;
};

// The surface the engine's import makes of quad surface arrays and their
// blend-shape data arrays.
SourceSurface imported_surface(const godot::Array &p_quads, const godot::Array &p_blend_shape_data, const godot::String &p_name);

godot::Ref<godot::ImporterMesh> importer_mesh(const godot::String &p_name, const std::vector<godot::String> &p_blend_shape_names, const std::vector<SourceSurface> &p_surfaces);

// The two kinds of node the import leaves a mesh in, and the importer
// method that converts each.
struct NodeKind {
	const char *name;
	const char *method;
	// A node holding p_mesh (null for none), as the import leaves it.
	godot::Node3D *(*make)(const godot::Ref<godot::ImporterMesh> &p_mesh, const godot::Ref<godot::Skin> &p_skin, const godot::NodePath &p_skeleton_path);
};

const NodeKind &importer_mesh_instance_kind();
const NodeKind &mesh_instance_kind();

// The extension loaded as the engine loads it, and a running scene.
class ImportSceneTest : public testing::Test {
protected:
	standin::Host host;
	std::unique_ptr<standin::Scene> scene;

	void SetUp() override;
	void TearDown() override;
	// Calls p_method of a new importer with p_argument, as a script would.
	void convert(const char *p_method, godot::Object *p_argument);
};

} // namespace import_test

#endif // TESTS_IMPORT_IMPORT_SCENE_H
