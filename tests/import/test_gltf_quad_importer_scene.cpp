/*
 * Runs the conversion on nodes in a scene and checks both the quad mesh node that replaces the
 * source and what stays behind when the conversion stops. The tests build quads, turn them into
 * triangle surfaces, put them in a source node and call the method that belongs to its kind. On
 * success the new node takes the source's place among its siblings and the source is queued for
 * deletion; on failure the source stays where it was. Most tests run for two node kinds, and the
 * others use a plain fixture. Captured errors show how far a conversion got.
 */
#include "import/gltf_quad_importer.h"
#include "import/import_scene.h"
#include "import/triangle_pairs.h"
#include "resources/subdiv_data_mesh.h"
#include "subdiv_mesh_instance_3d.h"

#include <godot_cpp/classes/importer_mesh_instance3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace godot;
using namespace import_test;

namespace {

// Normals and weights of an ArrayMesh come back through 16-bit encodings.
constexpr float STORED_PRECISION = 1e-3f;

// One quad standing above the strip, with skin data on bone 2.
Array lid() {
	Array quads;
	quads.resize(SubdivDataMesh::ARRAY_MAX);
	quads[Mesh::ARRAY_VERTEX] = PackedVector3Array{ { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };
	quads[Mesh::ARRAY_NORMAL] = PackedVector3Array{ { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } };
	quads[Mesh::ARRAY_TEX_UV] = PackedVector2Array{ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
	// Each vertex has four influences, so sixteen entries cover four vertices. Bone 2 carries the
	// full weight and the zeros pad the rest.
	quads[Mesh::ARRAY_BONES] = PackedInt32Array{ 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0 };
	quads[Mesh::ARRAY_WEIGHTS] = PackedFloat32Array{ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 };
	quads[Mesh::ARRAY_INDEX] = PackedInt32Array{ 0, 1, 2, 3 };
	// Without a seam every corner uses the UV with the number of its vertex, so this equals the
	// vertex indices.
	quads[SubdivDataMesh::ARRAY_UV_INDEX] = PackedInt32Array{ 0, 1, 2, 3 };
	return quads;
}

// Blend-shape data arrays with one entry per shape; shape k lifts vertex v by (k + 1) * v / 8.
Array lifting_shapes(const Array &p_quads, int p_shape_count) {
	const int64_t vertex_count = PackedVector3Array(p_quads[Mesh::ARRAY_VERTEX]).size();
	Array data;
	for (int shape = 0; shape < p_shape_count; shape++) {
		PackedVector3Array offsets;
		for (int64_t vertex = 0; vertex < vertex_count; vertex++) {
			// The product is an integer and only the division is in float, so nothing is
			// truncated: shape 1 lifts vertex 3 by 2 * 3 / 8 = 0.75. Eighths are exact in binary.
			offsets.push_back(Vector3(0, 0, (shape + 1) * vertex / 8.0f));
		}
		Array entry;
		entry.resize(SubdivDataMesh::ARRAY_MAX);
		entry[Mesh::ARRAY_VERTEX] = offsets;
		data.push_back(entry);
	}
	return data;
}

// Takes the quads only so that calls read like those to `lifting_shapes`; the empty result means
// that the surface has no blend shapes.
Array no_shapes(const Array &) {
	return Array();
}

// A triangle surface whose triangles do not pair up: the second pair of its
// 12 indices shares one vertex.
SourceSurface unpaired_surface(const String &p_name, int p_index_count) {
	// Triangles 0, 1, 3 and 1, 2, 3 share the edge 1-3 and form a quad, while 4, 5, 6 and 6, 7, 0
	// share only vertex 6. A count of 6 therefore gives a surface that pairs up, 12 adds the pair
	// that does not, and 9 ends in half a pair.
	const PackedInt32Array pairs = { 0, 1, 3, 1, 2, 3, 4, 5, 6, 6, 7, 0 };
	PackedVector3Array positions;
	PackedVector3Array normals;
	PackedVector2Array uvs;
	for (int vertex = 0; vertex < 8; vertex++) {
		positions.push_back(Vector3(vertex, vertex % 2, 2));
		normals.push_back(Vector3(0, 0, 1));
		uvs.push_back(Vector2(vertex, 0));
	}
	SourceSurface surface;
	surface.arrays = engine_surface(positions, normals, uvs, pairs.slice(0, p_index_count));
	surface.name = p_name;
	return surface;
}

// Sets up an armature whose middle child is the node to convert, so that a replacement put in the
// wrong place is noticed. The parameter supplies both the source node and the method to call on
// it. `before` exists after SetUp, but `after` stays null until `add_source` is called.
class ImportSceneKindTest : public ImportSceneTest, public testing::WithParamInterface<const NodeKind *> {
protected:
	Skeleton3D *armature = nullptr;
	Node3D *before = nullptr;
	Node3D *after = nullptr;

	void SetUp() override {
		ImportSceneTest::SetUp();
		armature = memnew(Skeleton3D);
		armature->set_name("Armature");
		for (const char *bone : { "Root", "Arm", "Hand" }) {
			armature->add_bone(bone);
		}
		scene->get_root()->add_child(armature);
		before = memnew(Node3D);
		before->set_name("Before");
		armature->add_child(before);
	}

	// Puts the source node second among the armature's three children.
	Node3D *add_source(const Ref<ImporterMesh> &p_mesh, const Ref<Skin> &p_skin, const NodePath &p_skeleton_path) {
		Node3D *source = GetParam()->make(p_mesh, p_skin, p_skeleton_path);
		source->set_name("Body");
		// Moves the source off the origin, so that a test can tell whether the new node takes over
		// its transform.
		source->set_position(Vector3(1, 2, 3));
		armature->add_child(source);
		// Added after the source so that the source is not the last child; a replacement merely
		// appended would then end up behind `after`.
		after = memnew(Node3D);
		after->set_name("After");
		armature->add_child(after);
		return source;
	}

	// Checks that a stopped conversion left the same three children in the same order. It relies
	// on `add_source` having been called. A failed ASSERT in here leaves only this helper, not the
	// test that called it.
	void expect_unchanged(Node3D *p_source) {
		ASSERT_EQ(armature->get_child_count(), 3);
		EXPECT_EQ(armature->get_child(0), before);
		EXPECT_EQ(armature->get_child(1), p_source);
		EXPECT_EQ(armature->get_child(2), after);
		EXPECT_FALSE(p_source->is_queued_for_deletion());
	}
};

TEST_P(ImportSceneKindTest, SecondOfThreeChildrenIsReplacedInPlaceByAQuadMeshNode) {
	const Array strip = seamed_strip();
	const Array top = lid();
	const Ref<ImporterMesh> mesh = importer_mesh("BodyMesh", { "Smile", "Blink" }, { imported_surface(strip, lifting_shapes(strip, 2), "Skin"), imported_surface(top, lifting_shapes(top, 2), "Cloth") });
	const Ref<Skin> skin = armature->create_skin_from_rest_transforms();
	Node3D *source = add_source(mesh, skin, NodePath(".."));
	// Taken while the source is alive, because the pointer must not be used once the frame has
	// ended and the node is freed.
	const uint64_t source_id = source->get_instance_id();

	standin::ErrorCapture capture;
	convert(GetParam()->method, source);

	EXPECT_TRUE(capture.empty()) << capture.dump();
	ASSERT_EQ(armature->get_child_count(), 3);
	EXPECT_EQ(armature->get_child(0), before);
	EXPECT_EQ(armature->get_child(2), after);
	SubdivMeshInstance3D *converted = Object::cast_to<SubdivMeshInstance3D>(armature->get_child(1));
	// The cast gives null for a node of another type, so this also proves that the source itself
	// is no longer in second place.
	ASSERT_NE(converted, nullptr);
	EXPECT_EQ(converted->get_name(), StringName("Body"));
	// The source stood at (1, 2, 3), but the new node has the identity transform: name, skin and
	// skeleton path are carried over, the transform is not.
	EXPECT_EQ(converted->get_transform(), Transform3D());
	EXPECT_EQ(converted->get_skeleton_path(), NodePath(".."));
	EXPECT_EQ(converted->get_skin(), skin);

	const Ref<SubdivDataMesh> quad_mesh = converted->get_mesh();
	ASSERT_TRUE(quad_mesh.is_valid());
	EXPECT_EQ(quad_mesh->get_name(), String("BodyMesh"));
	ASSERT_EQ(quad_mesh->get_surface_count(), 2);
	const Array originals[] = { strip, top };
	for (int32_t surface = 0; surface < 2; surface++) {
		SCOPED_TRACE(surface);
		EXPECT_EQ(quad_mesh->surface_get_name(surface), String(mesh->get_surface_name(surface)));
		EXPECT_EQ(quad_mesh->surface_get_material(surface), mesh->get_surface_material(surface));
		// Quads are compared up to rotation because pairing two triangles may start a quad at
		// another corner than the original did.
		EXPECT_TRUE(same_quads_up_to_rotation(quad_mesh->surface_get_data_arrays(surface), originals[surface], STORED_PRECISION));
		ASSERT_EQ(quad_mesh->surface_get_blend_shape_data_arrays(surface).size(), 2);
		for (int64_t shape = 0; shape < 2; shape++) {
			const Array entry = quad_mesh->surface_get_single_blend_shape_data_array(surface, shape);
			// Each shape needs one offset for every vertex of the quad surface, so the two lengths
			// must agree after welding.
			EXPECT_EQ(PackedVector3Array(entry[Mesh::ARRAY_VERTEX]).size(), quad_mesh->surface_get_length(surface));
		}
	}
	ASSERT_EQ(quad_mesh->get_blend_shape_data_count(), 2);
	EXPECT_EQ(quad_mesh->_get_blend_shape_name(0), StringName("Smile"));
	EXPECT_EQ(quad_mesh->_get_blend_shape_name(1), StringName("Blink"));

	// The source has left the tree at once but is freed only at the end of the frame. That is why
	// the armature already counts three children and why `source` may still be read here.
	EXPECT_TRUE(source->is_queued_for_deletion());
	EXPECT_FALSE(source->is_inside_tree());
	scene->end_frame();
	EXPECT_EQ(ObjectDB::get_instance(source_id), nullptr);
}

TEST_P(ImportSceneKindTest, NodeWithoutSkinOrBlendShapesGivesANodeWithoutThem) {
	const Array strip = seamed_strip();
	// From the source this path leads past the armature to the root window, which is no skeleton.
	// The conversion passes it on unchanged.
	Node3D *source = add_source(importer_mesh("Plain", {}, { imported_surface(strip, no_shapes(strip), "Skin") }), Ref<Skin>(), NodePath("../.."));

	convert(GetParam()->method, source);

	SubdivMeshInstance3D *converted = Object::cast_to<SubdivMeshInstance3D>(armature->get_child(1));
	ASSERT_NE(converted, nullptr);
	EXPECT_TRUE(converted->get_skin().is_null());
	EXPECT_EQ(converted->get_skeleton_path(), NodePath("../.."));
	const Ref<SubdivDataMesh> quad_mesh = converted->get_mesh();
	ASSERT_EQ(quad_mesh->get_surface_count(), 1);
	EXPECT_TRUE(quad_mesh->surface_get_blend_shape_data_arrays(0).is_empty());
	EXPECT_EQ(quad_mesh->get_blend_shape_data_count(), 0);
}

TEST_P(ImportSceneKindTest, SurfaceThatCannotBecomeQuadsStopsTheConversionAndLeavesTheScene) {
	const Array strip = seamed_strip();
	// If the third surface were looked at, its 9 indices would add a report of their own.
	Node3D *source = add_source(importer_mesh("Broken", {}, { imported_surface(strip, no_shapes(strip), "Good"), unpaired_surface("Unpaired", 12), unpaired_surface("Odd", 9) }), Ref<Skin>(), NodePath(".."));

	standin::ErrorCapture capture;
	convert(GetParam()->method, source);

	// The three reports trace the failure outwards: the triangles do not pair, then the quad count
	// falls short of 12 / 6 = 2, then the caller finds the returned arrays empty. A fourth would
	// mean that the loop went on to the next surface.
	ASSERT_EQ(capture.count(), 3u) << capture.dump();
	EXPECT_EQ(capture.errors()[0].message, "Mesh not convertible to quad mesh");
	EXPECT_NE(capture.errors()[1].error.find("quad_surface.index_array.size() / 4 != surface.index_array.size() / 6"), std::string::npos);
	EXPECT_EQ(capture.errors()[2].error, "Condition \"!quad_surface_arrays.size()\" is true.");
	// The first surface could be converted, but its result is dropped: a mesh is replaced as a
	// whole or not at all.
	expect_unchanged(source);
}

TEST_P(ImportSceneKindTest, EightBoneWeightsStopTheConversionBeforeAnyArraysAreRead) {
	// Six indices form a proper quad, so the eight weights are the only reason left for refusing
	// this surface.
	SourceSurface surface = unpaired_surface("Heavy", 6);
	PackedInt32Array bones;
	PackedFloat32Array weights;
	// Eight vertices with eight influences each make 64 entries. The first influence of each
	// vertex has the full weight, and k % 3 keeps the bone numbers within the armature's three
	// bones.
	for (int k = 0; k < 8 * 8; k++) {
		bones.push_back(k % 3);
		weights.push_back(k % 8 == 0 ? 1.0f : 0.0f);
	}
	surface.arrays[Mesh::ARRAY_BONES] = bones;
	surface.arrays[Mesh::ARRAY_WEIGHTS] = weights;
	// The flag has to accompany the longer arrays, as it announces eight influences per vertex
	// instead of four.
	surface.flags = Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS;
	Node3D *source = add_source(importer_mesh("Heavy", {}, { surface }), Ref<Skin>(), NodePath(".."));

	standin::ErrorCapture capture;
	convert(GetParam()->method, source);

	ASSERT_EQ(capture.count(), 1u) << capture.dump();
	// One report alone shows that the check on the format ended the conversion before later steps
	// could add theirs.
	EXPECT_EQ(capture.errors()[0].message, "Currently only 4 bone weights are supported. Conversion unsuccesful.");
	expect_unchanged(source);
}

TEST_P(ImportSceneKindTest, SurfaceWithoutIndicesIsLeftOutByTheQuadMesh) {
	const Array strip = seamed_strip();
	SourceSurface loose;
	// The last argument is the index array; left empty, it gives a surface with three vertices but
	// nothing to weld.
	loose.arrays = engine_surface({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 } }, { { 0, 0 }, { 1, 0 }, { 0, 1 } }, {});
	loose.name = "Loose";
	Node3D *source = add_source(importer_mesh("Loose", {}, { loose, imported_surface(strip, no_shapes(strip), "Skin") }), Ref<Skin>(), NodePath(".."));

	standin::ErrorCapture capture;
	convert(GetParam()->method, source);

	// Unlike triangles that do not pair, a surface that ends up without vertices is reported and
	// skipped, and the conversion goes on.
	ASSERT_EQ(capture.count(), 1u) << capture.dump();
	EXPECT_NE(capture.errors()[0].error.find("vertex_count == 0"), std::string::npos);
	SubdivMeshInstance3D *converted = Object::cast_to<SubdivMeshInstance3D>(armature->get_child(1));
	ASSERT_NE(converted, nullptr);
	const Ref<SubdivDataMesh> quad_mesh = converted->get_mesh();
	// The skipped surface leaves no gap: "Skin" was second in the importer mesh and is now surface
	// 0.
	ASSERT_EQ(quad_mesh->get_surface_count(), 1);
	EXPECT_EQ(quad_mesh->surface_get_name(0), String("Skin"));
}

TEST_P(ImportSceneKindTest, NodeWithoutAParentIsRefused) {
	const Array strip = seamed_strip();
	Node3D *orphan = GetParam()->make(importer_mesh("Orphan", {}, { imported_surface(strip, no_shapes(strip), "Skin") }), Ref<Skin>(), NodePath(".."));

	standin::ErrorCapture capture;
	convert(GetParam()->method, orphan);

	EXPECT_TRUE(capture.has("get_parent()", "Only a node that has a parent can be replaced.")) << capture.dump();
	// The refused node is not queued for deletion and has no parent to free it, so the test still
	// owns it and deletes it directly.
	EXPECT_FALSE(orphan->is_queued_for_deletion());
	memdelete(orphan);
}

// The parameters are pointers, so the node kinds must outlive the tests. Their names become part
// of the test names, which GoogleTest requires to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(BothNodeKinds, ImportSceneKindTest, testing::Values(&importer_mesh_instance_kind(), &mesh_instance_kind()), [](const testing::TestParamInfo<const NodeKind *> &p_info) { return std::string(p_info.param->name); });

// A post-import script converts the imported scene before it is saved: outside
// the tree, and the new node must keep the owner or it is not saved with it.
TEST_F(ImportSceneTest, NodeOfASceneOutsideTheTreeIsReplacedAndKeepsItsOwner) {
	// This root is never added to the scene tree, so the test has to delete it.
	Node3D *imported_scene = memnew(Node3D);
	Node3D *first = memnew(Node3D);
	imported_scene->add_child(first);
	first->set_owner(imported_scene);
	const Array strip = seamed_strip();
	Node3D *source = importer_mesh_instance_kind().make(importer_mesh("Body", {}, { imported_surface(strip, no_shapes(strip), "Skin") }), Ref<Skin>(), NodePath(".."));
	source->set_name("Body");
	imported_scene->add_child(source);
	// Must follow add_child, since Godot accepts only an ancestor as owner.
	source->set_owner(imported_scene);

	standin::ErrorCapture capture;
	convert(importer_mesh_instance_kind().method, source);

	EXPECT_TRUE(capture.empty()) << capture.dump();
	ASSERT_EQ(imported_scene->get_child_count(), 2);
	SubdivMeshInstance3D *converted = Object::cast_to<SubdivMeshInstance3D>(imported_scene->get_child(1));
	ASSERT_NE(converted, nullptr);
	EXPECT_EQ(converted->get_name(), StringName("Body"));
	EXPECT_EQ(converted->get_owner(), imported_scene);
	EXPECT_TRUE(source->is_queued_for_deletion());
	// Frees the queued source, which is no longer a child of `imported_scene` and so would not be
	// deleted along with it. The converted node is still a child and goes with the root.
	scene->end_frame();
	memdelete(imported_scene);
}

TEST_F(ImportSceneTest, BlendShapeWithoutAPositionForEveryVertexStopsTheConversion) {
	const Array strip = seamed_strip();
	const Ref<ImporterMesh> mesh = importer_mesh("Body", { "Lift" }, { imported_surface(strip, lifting_shapes(strip, 1), "Skin") });
	// The importer mesh hands out the arrays it holds, so a script can shorten them after they were checked.
	Array shape = mesh->get_surface_blend_shape_arrays(0, 0);
	// Arrays are shared by reference, so this write reaches the mesh itself. It must come after
	// `importer_mesh`, which is given complete shapes.
	shape[Mesh::ARRAY_VERTEX] = PackedVector3Array(shape[Mesh::ARRAY_VERTEX]).slice(0, 3);
	Node3D *source = importer_mesh_instance_kind().make(mesh, Ref<Skin>(), NodePath(".."));
	scene->get_root()->add_child(source);

	standin::ErrorCapture capture;
	convert(importer_mesh_instance_kind().method, source);

	ASSERT_EQ(capture.count(), 2u) << capture.dump();
	EXPECT_NE(capture.errors()[0].message.find("fewer positions"), std::string::npos);
	// Follows from the first error: a short shape makes the whole blend-shape result empty, so the
	// caller compares 0 entries with 1 shape and stops.
	EXPECT_EQ(capture.errors()[1].error, "Condition \"blend_shape_data.size() != blend_shape_arrays.size()\" is true.");
	EXPECT_EQ(source->get_parent(), scene->get_root());
	EXPECT_FALSE(source->is_queued_for_deletion());
}

TEST_F(ImportSceneTest, ArgumentsWithoutAConvertibleMeshAreReportedAndLeftInTheScene) {
	const Array strip = seamed_strip();
	const Ref<ImporterMesh> mesh = importer_mesh("Body", {}, { imported_surface(strip, no_shapes(strip), "Skin") });
	// A MeshInstance3D accepts any Mesh, so this node has a valid mesh that is still not an
	// ArrayMesh.
	MeshInstance3D *quad_mesh_node = memnew(MeshInstance3D);
	Ref<SubdivDataMesh> quad_mesh;
	quad_mesh.instantiate();
	quad_mesh_node->set_mesh(quad_mesh);
	struct Case {
		const char *name;
		const char *method;
		Node *argument;
	};
	const char *importer_method = importer_mesh_instance_kind().method;
	const char *mesh_method = mesh_instance_kind().method;
	// The cases fail for different reasons: no node, a node of the wrong type, a node without a
	// mesh, or one with an unsuitable mesh. The last two hold a usable mesh but go to the other
	// kind's method, so the node's type alone decides.
	const Case cases[] = {
		{ "null to the importer-mesh method", importer_method, nullptr },
		{ "null to the mesh method", mesh_method, nullptr },
		{ "a plain node to the importer-mesh method", importer_method, memnew(Node3D) },
		{ "a plain node to the mesh method", mesh_method, memnew(Node3D) },
		{ "an importer node without a mesh", importer_method, importer_mesh_instance_kind().make(Ref<ImporterMesh>(), Ref<Skin>(), NodePath()) },
		{ "a mesh node without a mesh", mesh_method, mesh_instance_kind().make(Ref<ImporterMesh>(), Ref<Skin>(), NodePath()) },
		{ "a mesh node whose mesh is not an ArrayMesh", mesh_method, quad_mesh_node },
		{ "an importer node to the mesh method", mesh_method, importer_mesh_instance_kind().make(mesh, Ref<Skin>(), NodePath()) },
		{ "a mesh node to the importer-mesh method", importer_method, mesh_instance_kind().make(mesh, Ref<Skin>(), NodePath()) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Null arguments have no node to place. The others become children of the root, which then
		// owns and frees them.
		if (c.argument) {
			scene->get_root()->add_child(c.argument);
		}
		standin::ErrorCapture capture;
		convert(c.method, c.argument);
		// All cases end in the same single report, because whatever is wrong with the argument,
		// the mesh taken from it is null.
		ASSERT_EQ(capture.count(), 1u) << capture.dump();
		EXPECT_TRUE(capture.has("p_mesh.is_null()", "Mesh is null")) << capture.dump();
		if (c.argument) {
			EXPECT_EQ(c.argument->get_parent(), scene->get_root());
			EXPECT_FALSE(c.argument->is_queued_for_deletion());
		}
	}
}

} // namespace
