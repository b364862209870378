/*
 * Pins what SubdivDataMesh exposes through ClassDB, then uses it. The first three tests read the
 * record that class_record looks up: the bound methods, the stored property and the virtual
 * overrides. The last one creates a mesh by class name, fills it with dynamic calls and copies it
 * through the _data property. The suite base class makes sure that SubdivDataMesh is registered
 * before the first test, so the lookups by name can find it.
 */
#include "resources/subdiv_data_mesh_fixtures.h"

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace godot;
using namespace subdiv_test;

namespace {

using SubdivDataMeshRegistration = SubdivDataMeshSuite;

// Converts to std::string, which gtest prints readably when a comparison fails, and keeps the
// order so that callers can compare whole lists.
std::vector<std::string> names_of(const std::vector<StringName> &p_names) {
	std::vector<std::string> names;
	for (const StringName &name : p_names) {
		names.push_back(String(name).utf8().get_data());
	}
	return names;
}

const ClassDB::ClassInfo &class_record() {
	const ClassDB::ClassInfo *info = ClassDB::get_class_info("SubdivDataMesh");
	EXPECT_NE(info, nullptr);
	return *info;
}

TEST_F(SubdivDataMeshRegistration, ScriptVisibleMethodsAndNothingElse) {
	const ClassDB::ClassInfo &info = class_record();
	EXPECT_EQ(info.parent_name, StringName("Mesh"));
	EXPECT_TRUE(ClassDB::can_instantiate("SubdivDataMesh"));

	struct Expected {
		const char *name;
		std::vector<std::string> arguments;
		int argument_count;
		bool has_return;
	};
	// The entries follow the order of info.methods, since the loop compares them one by one.
	// add_surface is recorded with 4 arguments but no argument names, so the count cannot be
	// derived from the names and has its own field.
	const Expected expected[] = {
		{ "add_surface", {}, 4, false },
		{ "_set_data", { "data" }, 1, false },
		{ "_get_data", {}, 0, true },
	};
	// This must stop the test on a mismatch: the loop runs to info.methods.size() and would read
	// past the end of expected if there were more methods.
	ASSERT_EQ(info.methods.size(), std::size(expected));
	for (size_t i = 0; i < info.methods.size(); i++) {
		SCOPED_TRACE(expected[i].name);
		const MethodBind &method = *info.methods[i];
		EXPECT_EQ(method.name, StringName(expected[i].name));
		EXPECT_EQ(names_of(method.argument_names), expected[i].arguments);
		EXPECT_EQ(method.argument_count, expected[i].argument_count);
		EXPECT_EQ(method.has_return, expected[i].has_return);
		EXPECT_FALSE(method.is_static);
	}
	EXPECT_TRUE(info.signals.empty());
	EXPECT_TRUE(info.constants.empty());
}

TEST_F(SubdivDataMeshRegistration, DataPropertyIsStorageOnly) {
	const ClassDB::ClassInfo &info = class_record();
	ASSERT_EQ(info.properties.size(), 1u);
	const ClassDB::PropertyRecord &data = info.properties[0];
	EXPECT_EQ(data.info.name, StringName("_data"));
	EXPECT_EQ(data.info.type, Variant::DICTIONARY);
	EXPECT_EQ(data.info.hint, uint32_t(PROPERTY_HINT_NONE));
	EXPECT_EQ(data.info.hint_string, String());
	// Storage alone, without the editor flag, means that the data is saved with the resource but
	// not shown in the inspector.
	EXPECT_EQ(data.info.usage, uint32_t(PROPERTY_USAGE_STORAGE));
	EXPECT_EQ(data.setter, StringName("_set_data"));
	EXPECT_EQ(data.getter, StringName("_get_data"));
}

TEST_F(SubdivDataMeshRegistration, OverridesTheMeshQueriesInTheEnginesOrder) {
	const std::vector<std::string> expected = {
		"_get_surface_count",
		"_surface_get_array_len",
		"_surface_get_array_index_len",
		"_surface_get_arrays",
		"_surface_get_blend_shape_arrays",
		"_surface_get_lods",
		"_surface_get_format",
		"_surface_get_primitive_type",
		"_surface_set_material",
		"_surface_get_material",
		"_get_blend_shape_count",
		"_get_blend_shape_name",
		"_set_blend_shape_name",
		"_get_aabb",
	};
	// Vectors compare position by position, so the right names in another order fail too.
	EXPECT_EQ(names_of(class_record().virtual_overrides), expected);
}

TEST_F(SubdivDataMeshRegistration, ScriptBuildsStoresAndLoadsAMesh) {
	standin::ErrorCapture capture;
	Ref<SubdivDataMesh> mesh = Ref<SubdivDataMesh>(Object::cast_to<SubdivDataMesh>(ClassDB::instantiate("SubdivDataMesh")));
	ASSERT_TRUE(mesh.is_valid());
	EXPECT_TRUE(mesh->is_class("Mesh"));
	EXPECT_FALSE(mesh->get_rid().is_valid());

	Ref<Material> material;
	material.instantiate();
	mesh->_add_blend_shape_name("smile");
	mesh->call("add_surface", two_quad_arrays(), Array::make(blend_shape_entry(6, Vector3(0, 1, 0))), material, "face");
	mesh->call("add_surface", two_quad_arrays(), Array::make(blend_shape_entry(6, Vector3(0, 0, 1))), Variant(), "");
	ASSERT_EQ(mesh->get_surface_count(), 2);
	EXPECT_EQ(mesh->surface_get_material(0), material);
	// Two quads give 2 * 2 triangles of 3 corners each, hence 12 indices instead of the 8 in the
	// quad arrays.
	EXPECT_EQ(PackedInt32Array(mesh->surface_get_arrays(1)[Mesh::ARRAY_INDEX]).size(), 12);

	// The deep copy detaches the arrays from mesh, so the equal contents below come from loading
	// and not from shared arrays.
	const Dictionary file = Dictionary(mesh->get("_data")).duplicate(true);
	Ref<SubdivDataMesh> loaded = Ref<SubdivDataMesh>(Object::cast_to<SubdivDataMesh>(ClassDB::instantiate("SubdivDataMesh")));
	loaded->set("_data", file);

	ASSERT_EQ(loaded->get_surface_count(), 2);
	EXPECT_EQ(loaded->surface_get_arrays(0), mesh->surface_get_arrays(0));
	EXPECT_EQ(loaded->surface_get_arrays(1), mesh->surface_get_arrays(1));
	EXPECT_EQ(loaded->surface_get_material(0), material);
	EXPECT_TRUE(loaded->surface_get_material(1).is_null());
	EXPECT_EQ(loaded->surface_get_name(0), String("face"));
	EXPECT_EQ(loaded->_get_blend_shape_name(0), StringName("smile"));
	EXPECT_EQ(loaded->surface_get_blend_shape_data_arrays(1), mesh->surface_get_blend_shape_data_arrays(1));
	EXPECT_TRUE(capture.empty()) << capture.dump();
}

} // namespace
