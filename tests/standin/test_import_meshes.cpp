#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/importer_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace godot;

namespace {

// One quad as two triangles, skinned to two bones.
Array skinned_quad(int p_bones_per_vertex = 4) {
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = PackedVector3Array{ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
	// The slanted normals have unit length, as 0.6 and 0.8 square to 0.36 and 0.64, so storing
	// them as directions loses no length.
	arrays[Mesh::ARRAY_NORMAL] = PackedVector3Array{ { 0, 0, 1 }, { 0, 0.6f, 0.8f }, { 0.6f, 0, 0.8f }, { 0, 0, 1 } };
	arrays[Mesh::ARRAY_TEX_UV] = PackedVector2Array{ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
	PackedInt32Array bones;
	PackedFloat32Array weights;
	for (int vertex = 0; vertex < 4; vertex++) {
		for (int k = 0; k < p_bones_per_vertex; k++) {
			// The first influence is bone 0 or 1 by turns with weight 0.3, the second is bone 0
			// with 0.7, and the rest are zero, so the weights of a vertex add up to 1. Vertex 1
			// gets bones 1, 0, 0, 0.
			bones.push_back(k == 0 ? vertex % 2 : 0);
			weights.push_back(k == 0 ? 0.3f : (k == 1 ? 0.7f : 0.0f));
		}
	}
	arrays[Mesh::ARRAY_BONES] = bones;
	arrays[Mesh::ARRAY_WEIGHTS] = weights;
	arrays[Mesh::ARRAY_INDEX] = PackedInt32Array{ 0, 1, 3, 1, 2, 3 };
	return arrays;
}

// Builds a blend shape with full positions, not offsets: for vertex 2, (1, 1, 0) becomes (1, 1, 1)
// and the others stay. p_vertex must be 0 to 3.
Array shape_moving_vertex(int p_vertex) {
	const Array base = skinned_quad();
	PackedVector3Array positions = base[Mesh::ARRAY_VERTEX];
	positions.set(p_vertex, positions[p_vertex] + Vector3(0, 0, 1));
	Array shape;
	shape.resize(Mesh::ARRAY_MAX);
	shape[Mesh::ARRAY_VERTEX] = positions;
	shape[Mesh::ARRAY_NORMAL] = base[Mesh::ARRAY_NORMAL];
	return shape;
}

TEST(StandinArrayMesh, GivesBackItsArraysInTheEnginesStoredPrecision) {
	Ref<ArrayMesh> mesh;
	mesh.instantiate();
	mesh->add_blend_shape("Lift");
	const Array given = skinned_quad();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, given, Array::make(shape_moving_vertex(2)));

	const Array arrays = mesh->surface_get_arrays(0);
	ASSERT_EQ(arrays.size(), Mesh::ARRAY_MAX);
	EXPECT_EQ(PackedVector3Array(arrays[Mesh::ARRAY_VERTEX]), PackedVector3Array(given[Mesh::ARRAY_VERTEX]));
	EXPECT_EQ(PackedVector2Array(arrays[Mesh::ARRAY_TEX_UV]), PackedVector2Array(given[Mesh::ARRAY_TEX_UV]));
	EXPECT_EQ(PackedInt32Array(arrays[Mesh::ARRAY_INDEX]), PackedInt32Array(given[Mesh::ARRAY_INDEX]));
	EXPECT_EQ(PackedInt32Array(arrays[Mesh::ARRAY_BONES]), PackedInt32Array(given[Mesh::ARRAY_BONES]));
	// Normals pass through 16-bit octahedral values and weights through 16-bit unorm ones.
	const PackedVector3Array normals = arrays[Mesh::ARRAY_NORMAL];
	const PackedVector3Array given_normals = given[Mesh::ARRAY_NORMAL];
	const PackedFloat32Array weights = arrays[Mesh::ARRAY_WEIGHTS];
	const PackedFloat32Array given_weights = given[Mesh::ARRAY_WEIGHTS];
	ASSERT_EQ(normals.size(), 4);
	ASSERT_EQ(weights.size(), 16);
	// Shows that the weight really was quantized: 0.3 times 65535 is about 19660.5, which no
	// 16-bit step hits exactly. The error is about half a step, within the tolerance of one step
	// used below.
	EXPECT_NE(weights[0], given_weights[0]);
	for (int k = 0; k < 16; k++) {
		EXPECT_NEAR(weights[k], given_weights[k], 1.0 / 65535);
	}
	for (int vertex = 0; vertex < 4; vertex++) {
		// The normals are compared by distance, because the octahedral encoding does not give back
		// the exact components.
		EXPECT_LT((normals[vertex] - given_normals[vertex]).length(), 1e-3f);
	}
	const Array shapes = mesh->surface_get_blend_shape_arrays(0);
	ASSERT_EQ(shapes.size(), 1);
	EXPECT_EQ(PackedVector3Array(Array(shapes[0])[Mesh::ARRAY_VERTEX]), PackedVector3Array(shape_moving_vertex(2)[Mesh::ARRAY_VERTEX]));

	const uint64_t format = int64_t(mesh->surface_get_format(0));
	const uint64_t expected = Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_TEX_UV | Mesh::ARRAY_FORMAT_BONES | Mesh::ARRAY_FORMAT_WEIGHTS | Mesh::ARRAY_FORMAT_INDEX;
	// Masking with expected allows the format to carry further bits, while requiring one for each
	// slot that was filled.
	EXPECT_EQ(format & expected, expected);
	EXPECT_FALSE(format & Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS);
}

// Four vertices with eight bones each give 32 entries; the flag has to be passed along with arrays
// of that width.
TEST(StandinArrayMesh, KeepsTheEightBoneFlagWithEightBonesPerVertex) {
	Ref<ArrayMesh> mesh;
	mesh.instantiate();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, skinned_quad(8), Array(), Dictionary(), Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS);
	ASSERT_EQ(mesh->get_surface_count(), 1);
	EXPECT_TRUE(mesh->surface_get_format(0).has_flag(Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS));
	EXPECT_EQ(PackedInt32Array(mesh->surface_get_arrays(0)[Mesh::ARRAY_BONES]).size(), 32);
}

TEST(StandinArrayMesh, RefusesSurfacesItCannotStore) {
	struct Case {
		const char *name;
		Array arrays;
		Array blend_shapes;
		int64_t flags;
	};
	// Four weights stand against the sixteen bone entries of the quad.
	Array short_weights = skinned_quad();
	short_weights[Mesh::ARRAY_WEIGHTS] = PackedFloat32Array{ 1, 0, 0, 0 };
	// The shape has one position where the base surface has four vertices.
	Array short_shape = shape_moving_vertex(0);
	short_shape[Mesh::ARRAY_VERTEX] = PackedVector3Array{ { 0, 0, 0 } };
	const Case cases[] = {
		{ "four bones per vertex under the eight-bone flag", skinned_quad(4), Array(), Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS },
		{ "fewer weights than bones", short_weights, Array(), 0 },
		{ "more blend shapes than the mesh has", skinned_quad(), Array::make(shape_moving_vertex(0), shape_moving_vertex(1)), 0 },
		{ "a blend shape short of vertices", skinned_quad(), Array::make(short_shape), 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Ref<ArrayMesh> mesh;
		mesh.instantiate();
		mesh->add_blend_shape("Lift");
		standin::ErrorCapture capture;
		// The mesh declares one blend shape, so a surface has to bring one. Cases that name none
		// get a good one here, which leaves their own defect as the only reason for refusal.
		Array blend_shapes = c.blend_shapes.is_empty() ? Array::make(shape_moving_vertex(0)) : c.blend_shapes;
		mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, c.arrays, blend_shapes, Dictionary(), c.flags);
		EXPECT_FALSE(capture.empty());
		EXPECT_EQ(mesh->get_surface_count(), 0);
		// A refused surface must not be left behind on the server either, or the two sides would
		// disagree on surface indices.
		EXPECT_EQ(RenderingServer::get_singleton()->mesh_get_surface_count(mesh->get_rid()), 0);
	}
}

// The RID is kept outside the inner scope so that it can be tested after the last reference to the
// mesh is gone, when the server's mesh must be gone as well.
TEST(StandinArrayMesh, OwnsARenderingServerMeshThatItsSurfacesAndMaterialsReach) {
	RID rid;
	{
		Ref<ArrayMesh> mesh;
		mesh.instantiate();
		mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, skinned_quad());
		Ref<Material> material;
		material.instantiate();
		mesh->surface_set_material(0, material);
		rid = mesh->get_rid();
		ASSERT_EQ(standin::rid_type(rid), "Mesh");
		EXPECT_EQ(standin::decode_surface(rid, 0).vertex_count, 4);
		EXPECT_EQ(standin::decode_surface(rid, 0).material, material->get_rid());
		EXPECT_EQ(mesh->surface_get_material(0), material);
	}
	EXPECT_FALSE(standin::rid_is_live(rid));
}

// Nothing is converted or checked against the flag here: the quad has four bones per vertex under
// the eight-bone flag, which ArrayMesh refuses.
TEST(StandinImporterMesh, KeepsTheGivenArraysAndFlagsAsTheyAre) {
	Ref<ImporterMesh> mesh;
	mesh.instantiate();
	mesh->add_blend_shape("Lift");
	const Array given = skinned_quad();
	Ref<Material> material;
	material.instantiate();
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, given, Array::make(shape_moving_vertex(1)), Dictionary(), material, "Body", Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS);

	ASSERT_EQ(mesh->get_surface_count(), 1);
	// Equal ids mean that the mesh holds the very Array it was given, not a copy with equal
	// contents.
	EXPECT_EQ(mesh->get_surface_arrays(0)._id(), given._id());
	EXPECT_EQ(mesh->get_surface_format(0), uint64_t(Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS));
	EXPECT_EQ(mesh->get_surface_name(0), String("Body"));
	EXPECT_EQ(mesh->get_surface_material(0), material);
	EXPECT_EQ(PackedVector3Array(mesh->get_surface_blend_shape_arrays(0, 0)[Mesh::ARRAY_VERTEX]), PackedVector3Array(shape_moving_vertex(1)[Mesh::ARRAY_VERTEX]));

	standin::ErrorCapture capture;
	// Existing surfaces were given shapes for the old count, so a blend shape added now is refused
	// and the count stays 1.
	mesh->add_blend_shape("Late");
	EXPECT_TRUE(capture.has("!surfaces.empty()")) << capture.dump();
	EXPECT_EQ(mesh->get_blend_shape_count(), 1);
}

TEST(StandinImporterMesh, BecomesAnArrayMeshWithItsNamesMaterialsAndBlendShapes) {
	Ref<ImporterMesh> importer_mesh;
	importer_mesh.instantiate();
	importer_mesh->set_name("Quad");
	importer_mesh->add_blend_shape("Lift");
	Ref<Material> material;
	material.instantiate();
	importer_mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, skinned_quad(), Array::make(shape_moving_vertex(3)), Dictionary(), material, "Body");

	const Ref<ArrayMesh> mesh = importer_mesh->get_mesh();
	ASSERT_TRUE(mesh.is_valid());
	// A second get_mesh returns the same object, so the conversion is not repeated for each call.
	EXPECT_EQ(mesh, importer_mesh->get_mesh());
	EXPECT_EQ(mesh->get_name(), String("Quad"));
	ASSERT_EQ(mesh->get_surface_count(), 1);
	EXPECT_EQ(mesh->surface_get_name(0), String("Body"));
	EXPECT_EQ(mesh->surface_get_material(0), material);
	ASSERT_EQ(mesh->get_blend_shape_count(), 1);
	EXPECT_EQ(mesh->get_blend_shape_name(0), StringName("Lift"));
	EXPECT_EQ(mesh->surface_get_blend_shape_arrays(0).size(), 1);
}

} // namespace
