/*
 * Tests the Dictionary that SubdivDataMesh writes and reads through its _data property. Meshes
 * from full_mesh are written out, loaded into the same or a new mesh and checked there, while
 * hand-made dictionaries from stored_surface and stored_mesh cover entries that are refused or
 * only partly used. Two rules run through the tests: loading replaces the former state, and the
 * containers of the stored form are separate from those of the mesh, although the surface arrays
 * inside are shared handles. Where errors matter, the capture is created just before the load so
 * that it sees only that load's reports.
 */
#include "resources/subdiv_data_mesh_fixtures.h"

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

using namespace godot;
using namespace subdiv_test;

namespace {

using SubdivDataMeshStored = SubdivDataMeshSuite;

Ref<SubdivDataMesh> new_mesh() {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	return mesh;
}

Ref<Material> new_material() {
	Ref<Material> material;
	material.instantiate();
	return material;
}

// Keys come out in insertion order and arrays compare in order, so the checks that use this fix
// the order of the keys as well as their names.
Array keys_of(const Dictionary &p_dictionary) {
	return p_dictionary.keys();
}

// Two blend shapes; the first surface uses both, the second is bare.
Ref<SubdivDataMesh> full_mesh(const Ref<Material> &p_material) {
	Ref<SubdivDataMesh> mesh = new_mesh();
	mesh->_add_blend_shape_name("open");
	mesh->_add_blend_shape_name("close");
	const Array shapes = Array::make(blend_shape_entry(6, Vector3(1, 0, 0)), blend_shape_entry(6, Vector3(0, 0, -1)));
	mesh->add_surface(with_skin(two_quad_arrays(), 6), shapes, p_material, "body");
	mesh->add_surface(two_quad_arrays(), Array(), Ref<Material>(), String());
	return mesh;
}

TEST_F(SubdivDataMeshStored, StoredFormHoldsOnlyWhatIsThere) {
	const Dictionary empty = new_mesh()->get("_data");
	// A mesh without blend shapes leaves blend_shape_names out, while surfaces is written even
	// when empty.
	EXPECT_EQ(keys_of(empty), Array::make("surfaces"));
	EXPECT_TRUE(Array(empty["surfaces"]).is_empty());

	const Ref<Material> material = new_material();
	const Ref<SubdivDataMesh> mesh = full_mesh(material);
	const Dictionary data = mesh->get("_data");
	EXPECT_EQ(keys_of(data), Array::make("blend_shape_names", "surfaces"));
	const Array surfaces = data["surfaces"];
	ASSERT_EQ(surfaces.size(), 2);
	const Dictionary first = surfaces[0];
	const Dictionary second = surfaces[1];
	EXPECT_EQ(keys_of(first), Array::make("arrays", "blend_shapes", "material", "name"));
	// This surface has no blend shapes, no material and an empty name, and each of these drops its
	// key.
	EXPECT_EQ(keys_of(second), Array::make("arrays"));

	// The stored form carries the mesh's own handles, inside new containers.
	EXPECT_EQ(Array(first["arrays"])._id(), mesh->surface_get_data_arrays(0)._id());
	const Array first_shapes = first["blend_shapes"];
	// The _id values tell whether two handles share one array, where == on arrays compares
	// contents. The outer list is new, but the entry checked next is still the mesh's own.
	EXPECT_NE(first_shapes._id(), mesh->surface_get_blend_shape_data_arrays(0)._id());
	EXPECT_EQ(Array(first_shapes[1])._id(), mesh->surface_get_single_blend_shape_data_array(0, 1)._id());
	EXPECT_EQ(Ref<Material>(first["material"]), material);
	EXPECT_EQ(String(first["name"]), String("body"));
}

// Everything a script can see of a mesh, for comparing two meshes.
void expect_same_content(const Ref<SubdivDataMesh> &p_loaded, const Ref<SubdivDataMesh> &p_original) {
	// A failed ASSERT here leaves only this function; the calling test goes on.
	ASSERT_EQ(p_loaded->get_surface_count(), p_original->get_surface_count());
	ASSERT_EQ(p_loaded->get_blend_shape_data_count(), p_original->get_blend_shape_data_count());
	for (int32_t k = 0; k < p_original->get_blend_shape_data_count(); k++) {
		EXPECT_EQ(p_loaded->_get_blend_shape_name(k), p_original->_get_blend_shape_name(k));
	}
	for (int32_t i = 0; i < p_original->get_surface_count(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(p_loaded->surface_get_data_arrays(i), p_original->surface_get_data_arrays(i));
		EXPECT_EQ(p_loaded->surface_get_blend_shape_data_arrays(i), p_original->surface_get_blend_shape_data_arrays(i));
		EXPECT_EQ(p_loaded->surface_get_name(i), p_original->surface_get_name(i));
		// Compares only whether a material is set; the calling test checks which one it is.
		EXPECT_EQ(p_loaded->surface_get_material(i).is_valid(), p_original->surface_get_material(i).is_valid());
	}
}

TEST_F(SubdivDataMeshStored, LoadingADeepCopyRestoresTheMesh) {
	const Ref<Material> material = new_material();
	const Ref<SubdivDataMesh> original = full_mesh(material);
	// A deep copy shares no arrays with the original, as a resource file read back would.
	const Dictionary file = Dictionary(original->get("_data")).duplicate(true);

	Ref<SubdivDataMesh> loaded = new_mesh();
	standin::ErrorCapture capture;
	loaded->set("_data", file);
	EXPECT_TRUE(capture.empty()) << capture.dump();
	expect_same_content(loaded, original);
	EXPECT_EQ(loaded->surface_get_material(0), material);
	EXPECT_NE(loaded->surface_get_data_arrays(0)._id(), original->surface_get_data_arrays(0)._id());

	// Triangle form and later edits behave alike on both.
	EXPECT_EQ(loaded->surface_get_arrays(0), original->surface_get_arrays(0));
	loaded->_add_blend_shape_name("blink");
	EXPECT_EQ(original->get_blend_shape_data_count(), 2);
}

TEST_F(SubdivDataMeshStored, LoadingItsOwnStoredFormKeepsTheNames) {
	Ref<SubdivDataMesh> mesh = full_mesh(new_material());
	const Dictionary data = mesh->call("_get_data");
	// The data comes from the mesh that now loads it. If both shared one list of names, dropping
	// the old names would also empty the input, and the names checked below would be lost.
	mesh->call("_set_data", data);
	ASSERT_EQ(mesh->get_blend_shape_data_count(), 2);
	EXPECT_EQ(mesh->_get_blend_shape_name(0), StringName("open"));
	EXPECT_EQ(mesh->get_surface_count(), 2);
	EXPECT_EQ(Array(data["blend_shape_names"]).size(), 2);
}

TEST_F(SubdivDataMeshStored, StoredFormTakenEarlierSurvivesClear) {
	Ref<SubdivDataMesh> mesh = full_mesh(new_material());
	const Dictionary data = mesh->get("_data");
	// Clearing must not reach into data, so the 2 blend shapes and 2 surfaces are still there for
	// the second mesh.
	mesh->clear();
	Ref<SubdivDataMesh> loaded = new_mesh();
	loaded->set("_data", data);
	EXPECT_EQ(loaded->get_blend_shape_data_count(), 2);
	EXPECT_EQ(loaded->get_surface_count(), 2);
}

Dictionary stored_surface(const Variant &p_arrays, const String &p_name) {
	Dictionary surface;
	if (p_arrays.get_type() != Variant::NIL) {
		surface["arrays"] = p_arrays;
	}
	surface["name"] = p_name;
	return surface;
}

Dictionary stored_mesh(const Array &p_surfaces) {
	Dictionary data;
	data["surfaces"] = p_surfaces;
	return data;
}

// Five entries give two surfaces and three errors: the 13-slot arrays fail the size check, and the
// entry without arrays and the number 42 each fail the key check. The surfaces that load are
// numbered without gaps, so "last" is surface 1.
TEST_F(SubdivDataMeshStored, RefusedSurfacesAreSkippedAndLoadingGoesOn) {
	Array short_arrays = two_quad_arrays();
	short_arrays.resize(13);
	const Array surfaces = Array::make(
		stored_surface(two_quad_arrays(), "first"),
		stored_surface(short_arrays, "short"),
		stored_surface(Variant(), "no arrays"),
		42,
		stored_surface(two_quad_arrays(), "last"));

	Ref<SubdivDataMesh> mesh = new_mesh();
	standin::ErrorCapture capture;
	mesh->set("_data", stored_mesh(surfaces));

	ASSERT_EQ(mesh->get_surface_count(), 2);
	EXPECT_EQ(mesh->surface_get_name(0), String("first"));
	EXPECT_EQ(mesh->surface_get_name(1), String("last"));
	EXPECT_TRUE(capture.has("Condition \"p_arrays.size() != SubdivDataMesh::ARRAY_MAX\" is true.")) << capture.dump();
	EXPECT_EQ(capture.count_of("Condition \"!s.has(\"arrays\")\" is true. Continuing."), 2u) << capture.dump();
	EXPECT_EQ(capture.count(), 3u) << capture.dump();
}

// Resource is a base class of Material and 3 is no object at all, so neither gives a material. The
// value is dropped without an error and the surface is kept.
TEST_F(SubdivDataMeshStored, ForeignMaterialLoadsAsNone) {
	Ref<Resource> foreign;
	foreign.instantiate();
	Dictionary with_resource = stored_surface(two_quad_arrays(), "resource");
	with_resource["material"] = foreign;
	Dictionary with_number = stored_surface(two_quad_arrays(), "number");
	with_number["material"] = 3;

	Ref<SubdivDataMesh> mesh = new_mesh();
	standin::ErrorCapture capture;
	mesh->set("_data", stored_mesh(Array::make(with_resource, with_number)));
	EXPECT_TRUE(capture.empty()) << capture.dump();
	ASSERT_EQ(mesh->get_surface_count(), 2);
	EXPECT_TRUE(mesh->surface_get_material(0).is_null());
	EXPECT_TRUE(mesh->surface_get_material(1).is_null());
}

TEST_F(SubdivDataMeshStored, LoadingReplacesEverythingThatWasThere) {
	const Dictionary loads[] = { Dictionary(), stored_mesh(Array::make(stored_surface(two_quad_arrays(), "new"))) };
	for (const Dictionary &data : loads) {
		// Each pass starts from a mesh with 2 blend shapes and 2 surfaces. An absent key therefore
		// means empty, not unchanged: the empty dictionary gives 0 surfaces, the other gives 1,
		// and both give 0 blend shapes.
		Ref<SubdivDataMesh> mesh = full_mesh(new_material());
		mesh->set("_data", data);
		EXPECT_EQ(mesh->get_blend_shape_data_count(), 0);
		EXPECT_EQ(mesh->get_surface_count(), data.is_empty() ? 0 : 1);
	}
}

} // namespace
