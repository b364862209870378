/*
 * Tests how SubdivDataMesh takes in surfaces and answers queries about them. The refusal tests
 * take their cases from a parameter table, pass add_surface one defect at a time and expect a
 * single error and an unchanged mesh. The other tests cover which data may be left out, which
 * arrays are shared and which copied, bad indices, and names. Expected errors are matched by
 * pieces of their text, including variable names and conditions, so rewording a check in the class
 * means updating the text here.
 */
#include "resources/subdiv_data_mesh_fixtures.h"

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

using namespace godot;
using namespace subdiv_test;

namespace {

Ref<SubdivDataMesh> mesh_with_one_surface() {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	mesh->call("add_surface", two_quad_arrays(), Array(), Variant(), "kept");
	return mesh;
}

// The first entry is valid, so a refusal comes only after one good blend shape and shows that
// nothing of the surface is kept even then.
Array two_blend_shapes(const Array &p_second) {
	return Array::make(blend_shape_entry(6, Vector3(1, 0, 0)), p_second);
}

using SubdivDataMeshSurfaces = SubdivDataMeshSuite;

// The what text also becomes the test name, so two entries must still differ after each character
// other than a letter or digit has turned into an underscore. The error field holds a piece of the
// failed check's text, such as % 4 != 0, and message the explanation reported with it.
struct Refusal {
	const char *what;
	Array arrays;
	Array blend_shapes;
	const char *error;
	const char *message;
};

// Deriving from the suite base class registers SubdivDataMesh for this suite too, since gtest runs
// SetUpTestSuite once per suite.
class AddSurfaceRefusal : public SubdivDataMeshSuite, public testing::WithParamInterface<Refusal> {};

TEST_P(AddSurfaceRefusal, ReportsAndKeepsNothing) {
	const Refusal &refusal = GetParam();
	Ref<SubdivDataMesh> mesh = mesh_with_one_surface();
	const Array kept = mesh->surface_get_data_arrays(0);

	standin::ErrorCapture capture;
	mesh->call("add_surface", refusal.arrays, refusal.blend_shapes, Variant(), "refused");

	EXPECT_TRUE(capture.has(refusal.error, refusal.message)) << capture.dump();
	// A refusal must end at the first failed check, without follow-up errors.
	EXPECT_EQ(capture.count(), 1u) << capture.dump();
	ASSERT_EQ(mesh->get_surface_count(), 1);
	// Compares identity, not contents: the first surface still holds the very same array.
	EXPECT_EQ(mesh->surface_get_data_arrays(0)._id(), kept._id());
	EXPECT_EQ(mesh->surface_get_name(0), String("kept"));
}

Array sized(int p_size) {
	Array arrays = two_quad_arrays();
	arrays.resize(p_size);
	return arrays;
}

Array short_entry() {
	return blend_shape_entry(5, Vector3(0, 1, 0));
}

// All six offsets are present, so the slot count is the only defect.
Array entry_of_13_slots() {
	Array entry = blend_shape_entry(6, Vector3(0, 1, 0));
	entry.resize(13);
	return entry;
}

// Only the sizes matter here. Six control vertices need 24 bones and 24 weights; 18 of each would
// be three per vertex, which is refused although the two sizes agree.
Array skin(int p_bones, int p_weights) {
	Array arrays = two_quad_arrays();
	PackedInt32Array bones;
	bones.resize(p_bones);
	PackedFloat32Array weights;
	weights.resize(p_weights);
	arrays[Mesh::ARRAY_BONES] = bones;
	arrays[Mesh::ARRAY_WEIGHTS] = weights;
	return arrays;
}

const char *const SIZE_ERROR = "p_arrays.size() != SubdivDataMesh::ARRAY_MAX";
const char *const QUAD_CORNER = "A quad corner names a vertex that the surface does not have.";
const char *const UV_CORNER = "A quad corner names a UV that the surface does not have.";
const char *const SKIN = "Skin data needs four bones and four weights per control vertex, or none.";

// Each case spoils one thing in the valid two-quad surface. That surface has six vertices and six
// UVs, so 5 is the highest valid index and 6 the first one refused. Nil positions, or a 7 in their
// place, count as zero vertices. gtest evaluates these values before any suite setup runs, so the
// cases hold plain arrays and text but no mesh.
INSTANTIATE_TEST_SUITE_P(SubdivDataMesh, AddSurfaceRefusal,
						 testing::Values(
							 Refusal{ "13 slots", sized(13), Array(), SIZE_ERROR, "" },
							 Refusal{ "15 slots", sized(15), Array(), SIZE_ERROR, "" },
							 Refusal{ "nil positions", with_slot(two_quad_arrays(), Mesh::ARRAY_VERTEX, Variant()), Array(), "vertex_count == 0", "" },
							 Refusal{ "positions not an array", with_slot(two_quad_arrays(), Mesh::ARRAY_VERTEX, 7), Array(), "vertex_count == 0", "" },
							 Refusal{ "blend shape of 13 slots after a good one", two_quad_arrays(), two_blend_shapes(entry_of_13_slots()), "bsdata.size() != SubdivDataMesh::ARRAY_MAX", "" },
							 Refusal{ "blend shape with V - 1 offsets after a good one", two_quad_arrays(), two_blend_shapes(short_entry()), "vertex_data.size() != vertex_count", "" },
							 Refusal{ "index count not a multiple of 4", with_slot(two_quad_arrays(), Mesh::ARRAY_INDEX, PackedInt32Array({ 0, 1, 4, 3, 1, 2, 5 })), Array(), "% 4 != 0", "Faces need to be quads." },
							 Refusal{ "vertex index V", with_slot(two_quad_arrays(), Mesh::ARRAY_INDEX, PackedInt32Array({ 0, 1, 4, 3, 1, 2, 6, 4 })), Array(), "= 6 is out of bounds", QUAD_CORNER },
							 Refusal{ "negative vertex index", with_slot(two_quad_arrays(), Mesh::ARRAY_INDEX, PackedInt32Array({ 0, -1, 4, 3, 1, 2, 5, 4 })), Array(), "= -1 is out of bounds", QUAD_CORNER },
							 Refusal{ "V - 1 normals", with_slot(two_quad_arrays(), Mesh::ARRAY_NORMAL, PackedVector3Array({ Vector3(), Vector3(), Vector3(), Vector3(), Vector3() })), Array(), "normals.size() < vertices.size()", "Every control vertex needs a normal." },
							 Refusal{ "no normals", with_slot(two_quad_arrays(), Mesh::ARRAY_NORMAL, Variant()), Array(), "normals.size() < vertices.size()", "" },
							 Refusal{ "UV index shorter than the index", with_slot(two_quad_arrays(), SubdivDataMesh::ARRAY_UV_INDEX, PackedInt32Array({ 0, 1, 4, 3 })), Array(), "uv_indices.size() != indices.size()", "Every quad corner needs a UV index, or none does." },
							 Refusal{ "UV index past the UVs", with_slot(two_quad_arrays(), SubdivDataMesh::ARRAY_UV_INDEX, PackedInt32Array({ 0, 1, 4, 3, 1, 2, 6, 4 })), Array(), "= 6 is out of bounds", UV_CORNER },
							 Refusal{ "UV indices without UVs", with_slot(two_quad_arrays(), Mesh::ARRAY_TEX_UV, Variant()), Array(), "= 0 is out of bounds", UV_CORNER },
							 Refusal{ "bones without weights", skin(24, 0), Array(), "!without_skin && !with_full_skin", SKIN },
							 Refusal{ "weights without bones", skin(0, 24), Array(), "!without_skin && !with_full_skin", SKIN },
							 Refusal{ "three influences per vertex", skin(18, 18), Array(), "!without_skin && !with_full_skin", SKIN }),
						 [](const testing::TestParamInfo<Refusal> &p_info) {
							 // gtest allows only letters, digits and underscores in these names,
							 // so "V - 1 normals" becomes V___1_normals.
							 std::string name = p_info.param.what;
							 for (char &c : name) {
								 // isalnum has undefined behaviour for negative values other than
								 // EOF, and a plain char can be negative.
								 if (!isalnum(static_cast<unsigned char>(c))) {
									 c = '_';
								 }
							 }
							 return name;
						 });

TEST_F(SubdivDataMeshSurfaces, AcceptsSurfacesWithoutOptionalData) {
	// In order: neither UVs nor UV indices, a full skin, and no quads at all. The last one drops
	// the UV indices too, because eight of them would not match an index count of 0.
	const Array accepted[] = {
		with_slot(with_slot(two_quad_arrays(), SubdivDataMesh::ARRAY_UV_INDEX, Variant()), Mesh::ARRAY_TEX_UV, Variant()),
		with_skin(two_quad_arrays(), 6),
		with_slot(with_slot(two_quad_arrays(), SubdivDataMesh::ARRAY_UV_INDEX, Variant()), Mesh::ARRAY_INDEX, PackedInt32Array()),
	};
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	standin::ErrorCapture capture;
	for (const Array &arrays : accepted) {
		mesh->add_surface(arrays, Array(), Ref<Material>(), String());
	}
	EXPECT_TRUE(capture.empty()) << capture.dump();
	EXPECT_EQ(mesh->get_surface_count(), 3);
}

TEST_F(SubdivDataMeshSurfaces, StoresAndHandsOutTheCallersHandles) {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	Ref<Material> material;
	material.instantiate();
	const Array arrays = two_quad_arrays();
	const Array first = blend_shape_entry(6, Vector3(1, 0, 0));
	const Array second = blend_shape_entry(6, Vector3(0, 2, 0));
	Array blend_shapes = Array::make(first, second);
	mesh->add_surface(arrays, blend_shapes, material, "body");
	// This comes after add_surface, so the stored list must still have 2 entries: the outer list
	// is separate, while the entries in it are shared.
	blend_shapes.push_back(blend_shape_entry(6, Vector3()));

	EXPECT_EQ(mesh->surface_get_data_arrays(0)._id(), arrays._id());
	EXPECT_EQ(mesh->surface_get_length(0), 6);
	EXPECT_EQ(mesh->surface_get_name(0), String("body"));
	EXPECT_EQ(mesh->surface_get_material(0), material);
	const Array stored_shapes = mesh->surface_get_blend_shape_data_arrays(0);
	ASSERT_EQ(stored_shapes.size(), 2);
	EXPECT_NE(stored_shapes._id(), blend_shapes._id());
	EXPECT_EQ(Array(stored_shapes[0])._id(), first._id());
	EXPECT_EQ(mesh->surface_get_single_blend_shape_data_array(0, 1)._id(), second._id());

	Array returned = mesh->surface_get_data_arrays(0);
	// An Array is a handle, so this write reaches the stored surface. surface_get_length follows
	// the current positions and drops from 6 to 1.
	returned[Mesh::ARRAY_VERTEX] = PackedVector3Array({ Vector3(9, 9, 9) });
	EXPECT_EQ(mesh->surface_get_length(0), 1);
	EXPECT_EQ(PackedVector3Array(mesh->surface_get_data_arrays(0)[Mesh::ARRAY_VERTEX])[0], Vector3(9, 9, 9));
}

TEST_F(SubdivDataMeshSurfaces, SurfaceWithoutBlendShapesOrMaterial) {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	mesh->add_surface(two_quad_arrays(), Array(), Ref<Material>(), String());
	ASSERT_EQ(mesh->get_surface_count(), 1);
	EXPECT_TRUE(mesh->surface_get_blend_shape_data_arrays(0).is_empty());
	EXPECT_TRUE(mesh->surface_get_material(0).is_null());
	EXPECT_EQ(mesh->surface_get_name(0), String());
}

// The function gives_neutral_value makes the call and tells whether the outcome is the neutral
// one. The index and bound fields are the expressions that the error quotes, as in "Index p_index
// = " and "(surfaces.size() = ".
struct BadIndex {
	const char *call;
	std::function<bool(SubdivDataMesh &)> gives_neutral_value;
	const char *index;
	const char *bound;
};

// Two surfaces; the first has two blend shapes, the second none.
Ref<SubdivDataMesh> mesh_with_two_surfaces() {
	Ref<SubdivDataMesh> mesh;
	mesh.instantiate();
	mesh->add_surface(two_quad_arrays(), two_blend_shapes(blend_shape_entry(6, Vector3())), Ref<Material>(), "first");
	mesh->add_surface(two_quad_arrays(), Array(), Ref<Material>(), "second");
	return mesh;
}

TEST_F(SubdivDataMeshSurfaces, BadIndicesReportAndGiveNeutralValues) {
	// With two surfaces, 2 is the first index past the end. Surface 1 has no blend shapes, so its
	// shape index 0 is already out of range. A length falls back to -1 rather than 0, and for
	// surface_set_name the neutral outcome is that both names stay as they were.
	const BadIndex cases[] = {
		{ "surface_get_data_arrays(2)", [](SubdivDataMesh &m) { return m.surface_get_data_arrays(2).is_empty(); }, "p_index", "surfaces.size()" },
		{ "surface_get_data_arrays(-1)", [](SubdivDataMesh &m) { return m.surface_get_data_arrays(-1).is_empty(); }, "p_index", "surfaces.size()" },
		{ "surface_get_blend_shape_data_arrays(2)", [](SubdivDataMesh &m) { return m.surface_get_blend_shape_data_arrays(2).is_empty(); }, "surface_index", "surfaces.size()" },
		{ "surface_get_single_blend_shape_data_array(2, 0)", [](SubdivDataMesh &m) { return m.surface_get_single_blend_shape_data_array(2, 0).is_empty(); }, "surface_index", "surfaces.size()" },
		{ "surface_get_single_blend_shape_data_array(0, 2)", [](SubdivDataMesh &m) { return m.surface_get_single_blend_shape_data_array(0, 2).is_empty(); }, "blend_shape_idx", "surfaces[surface_index].blend_shape_data.size()" },
		{ "surface_get_single_blend_shape_data_array(1, 0)", [](SubdivDataMesh &m) { return m.surface_get_single_blend_shape_data_array(1, 0).is_empty(); }, "blend_shape_idx", "surfaces[surface_index].blend_shape_data.size()" },
		{ "surface_get_length(-1)", [](SubdivDataMesh &m) { return m.surface_get_length(-1) == -1; }, "p_surface", "surfaces.size()" },
		{ "surface_get_length(2)", [](SubdivDataMesh &m) { return m.surface_get_length(2) == -1; }, "p_surface", "surfaces.size()" },
		{ "surface_get_name(2)", [](SubdivDataMesh &m) { return m.surface_get_name(2).is_empty(); }, "p_surface", "surfaces.size()" },
		{ "surface_set_name(2)", [](SubdivDataMesh &m) { m.surface_set_name(2, "x"); return m.surface_get_name(0) == String("first") && m.surface_get_name(1) == String("second"); }, "p_surface", "surfaces.size()" },
		{ "generate_trimesh_arrays(2)", [](SubdivDataMesh &m) { return m.generate_trimesh_arrays(2).is_empty(); }, "p_index", "surfaces.size()" },
	};
	for (const BadIndex &bad : cases) {
		SCOPED_TRACE(bad.call);
		Ref<SubdivDataMesh> mesh = mesh_with_two_surfaces();
		standin::ErrorCapture capture;
		EXPECT_TRUE(bad.gives_neutral_value(*mesh.ptr()));
		EXPECT_TRUE(capture.has(std::string("Index ") + bad.index + " = ")) << capture.dump();
		EXPECT_TRUE(capture.has(std::string("(") + bad.bound + " = ")) << capture.dump();
	}
}

TEST_F(SubdivDataMeshSurfaces, TrimeshOfABadIndexIsReportedUnderTheSurfaceFetch) {
	Ref<SubdivDataMesh> mesh = mesh_with_one_surface();
	standin::ErrorCapture capture;
	EXPECT_TRUE(mesh->generate_trimesh_arrays(1).is_empty());
	// The failed fetch reports the index and gives an empty array, which is then reported as
	// corrupted surface arrays, in that order. Stopping on a wrong count keeps the two accesses
	// below in range.
	ASSERT_EQ(capture.count(), 2u) << capture.dump();
	EXPECT_EQ(capture.errors()[0].function, "surface_get_data_arrays");
	EXPECT_EQ(capture.errors()[1].message, "Surface arrays of quad mesh corrupted, try reimporting.");
}

TEST_F(SubdivDataMeshSurfaces, BlendShapeNamesAndClear) {
	// The first surface has two blend shapes, but the mesh has no blend-shape names yet. The count
	// of 2 below therefore comes from the names alone, and the repeated name counts twice.
	Ref<SubdivDataMesh> mesh = mesh_with_two_surfaces();
	mesh->_add_blend_shape_name("smile");
	mesh->_add_blend_shape_name("smile");
	EXPECT_EQ(mesh->get_blend_shape_data_count(), 2);

	mesh->clear();
	EXPECT_EQ(mesh->get_surface_count(), 0);
	EXPECT_EQ(mesh->get_blend_shape_data_count(), 0);
}

TEST_F(SubdivDataMeshSurfaces, SetsTheNameOfOneSurface) {
	Ref<SubdivDataMesh> mesh = mesh_with_two_surfaces();
	// Index 1 is the last valid one of two surfaces; the name of surface 0 must stay as it was.
	mesh->surface_set_name(1, "renamed");
	EXPECT_EQ(mesh->surface_get_name(0), String("first"));
	EXPECT_EQ(mesh->surface_get_name(1), String("renamed"));
}

} // namespace
