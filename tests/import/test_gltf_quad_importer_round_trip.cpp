/*
 * Takes a skinned model with a blend shape through conversion, storage and loading, then checks
 * that it draws the same refined quads as a mesh built directly from the original quads. The
 * original and the loaded mesh are shown under one skeleton with one skin, so both get the same
 * pose. `drawn_quads` reads back what each node draws, and `draw_the_same` pairs the quads
 * regardless of their order and first corner. The comparison is repeated after changing the blend
 * shape and again after moving bones.
 */
#include "import/import_scene.h"
#include "import/triangle_pairs.h"
#include "resources/subdiv_data_mesh.h"
#include "subdiv_mesh_instance_3d.h"

#include <godot_cpp/classes/importer_mesh_instance3d.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/memory.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace godot;
using namespace import_test;

namespace {

constexpr float REFINED_TOLERANCE = 1e-4f;
// Drawn normals come from the triangles each refined quad is split into, and
// the split follows the quad's first corner, which the pairing may rotate:
// on a curved surface they differ a little.
constexpr float NORMAL_TOLERANCE = 1e-2f;

// A bent strip of three quads over four bones, with a UV seam between its
// second and third quads, and a blend shape that lifts its far end.
Array bent_strip() {
	Array quads;
	quads.resize(SubdivDataMesh::ARRAY_MAX);
	PackedVector3Array positions;
	PackedVector3Array normals;
	PackedInt32Array bones;
	PackedFloat32Array weights;
	for (int column = 0; column < 4; column++) {
		for (int row = 0; row < 2; row++) {
			// The height grows with the square of the column, 0, 0.25, 1 and 2.25, so the strip is
			// curved and refinement has a shape to smooth.
			positions.push_back(Vector3(column, row, 0.25f * column * column));
			normals.push_back(Vector3(0, 0, 1));
			const int32_t near_bone = column;
			// Each column leans on its own bone and the next one. The last column has no next
			// bone, so both influences name bone 3 and its weights still add up to 1.
			const int32_t far_bone = column < 3 ? column + 1 : column;
			bones.append_array(PackedInt32Array{ near_bone, far_bone, 0, 0 });
			weights.append_array(PackedFloat32Array{ 0.75f, 0.25f, 0, 0 });
		}
	}
	quads[Mesh::ARRAY_VERTEX] = positions;
	quads[Mesh::ARRAY_NORMAL] = normals;
	quads[Mesh::ARRAY_BONES] = bones;
	quads[Mesh::ARRAY_WEIGHTS] = weights;
	// Vertex 2 column + row; quad c spans columns c and c + 1.
	quads[Mesh::ARRAY_INDEX] = PackedInt32Array{ 0, 2, 3, 1, 2, 4, 5, 3, 4, 6, 7, 5 };
	// There are ten UVs for eight vertices. The seam lies at column 2: vertices 4 and 5 use UVs 4
	// and 5 (u = 0.5) in the second quad, but UVs 6 and 7 (u = 0.6) in the third.
	quads[Mesh::ARRAY_TEX_UV] = PackedVector2Array{ { 0, 0 }, { 0.25f, 0 }, { 0.25f, 1 }, { 0, 1 }, { 0.5f, 0 }, { 0.5f, 1 }, { 0.6f, 0 }, { 0.6f, 1 }, { 0.9f, 0 }, { 0.9f, 1 } };
	// Runs parallel to the vertex indices, corner by corner, so any change to the order of one
	// array must be made in the other.
	quads[SubdivDataMesh::ARRAY_UV_INDEX] = PackedInt32Array{ 0, 1, 2, 3, 1, 4, 5, 2, 6, 8, 9, 7 };
	return quads;
}

// Builds one blend-shape entry of offsets that grow with x and y. In the bent strip, vertex 7 at x
// = 3, y = 1 gets (0, 0.1, 1.5), while vertex 0 does not move.
Array lift_far_end(const Array &p_quads) {
	const PackedVector3Array positions = p_quads[Mesh::ARRAY_VERTEX];
	PackedVector3Array offsets;
	for (int64_t vertex = 0; vertex < positions.size(); vertex++) {
		offsets.push_back(Vector3(0, 0.1f * positions[vertex].y, 0.5f * positions[vertex].x));
	}
	Array entry;
	entry.resize(SubdivDataMesh::ARRAY_MAX);
	entry[Mesh::ARRAY_VERTEX] = offsets;
	return Array::make(entry);
}

// Corners of the refined quads that a node draws: the drawn triangles keep
// one vertex per refined quad corner, four per quad.
struct RefinedCorner {
	Vector3 position;
	Vector3 normal;
	Vector2 uv;
};
using RefinedQuad = std::vector<RefinedCorner>;

// Follows the node's rendering instance to its mesh and reads the surfaces back from the rendering
// server, so the comparison sees what is drawn rather than what the node stores. The quads of all
// surfaces go into one list, and the surface they came from is not kept.
std::vector<RefinedQuad> drawn_quads(SubdivMeshInstance3D *p_node) {
	const RID mesh = standin::inspect_instance(p_node->get_instance()).base;
	std::vector<RefinedQuad> quads;
	for (int32_t surface = 0; surface < RenderingServer::get_singleton()->mesh_get_surface_count(mesh); surface++) {
		const standin::DecodedSurface decoded = standin::decode_surface(mesh, surface);
		// The vertices are taken in runs of four. This holds only while a drawn surface keeps its
		// quad corners together and unshared.
		for (int64_t first = 0; first + 3 < decoded.positions.size(); first += 4) {
			RefinedQuad quad;
			for (int64_t corner = first; corner < first + 4; corner++) {
				quad.push_back({ decoded.positions[corner], decoded.normals[corner], decoded.uvs[corner] });
			}
			quads.push_back(quad);
		}
	}
	return quads;
}

// Compares distances, so small errors along several axes add up against one tolerance. Normals
// have the looser limit.
bool near(const RefinedCorner &p_a, const RefinedCorner &p_b) {
	return (p_a.position - p_b.position).length() <= REFINED_TOLERANCE && (p_a.normal - p_b.normal).length() <= NORMAL_TOLERANCE && (p_a.uv - p_b.uv).length() <= REFINED_TOLERANCE;
}

// Tries the four starting corners while keeping the direction around the quad. Corners 0, 1, 2, 3
// match 2, 3, 0, 1 but not 3, 2, 1, 0, so a flipped quad is a mismatch. Both quads must have four
// corners.
bool same_up_to_rotation(const RefinedQuad &p_a, const RefinedQuad &p_b) {
	for (size_t rotation = 0; rotation < 4; rotation++) {
		bool all_near = true;
		for (size_t corner = 0; corner < 4 && all_near; corner++) {
			all_near = near(p_a[corner], p_b[(corner + rotation) % 4]);
		}
		if (all_near) {
			return true;
		}
	}
	return false;
}

// Whether both nodes draw the same refined quads, in whatever order.
::testing::AssertionResult draw_the_same(SubdivMeshInstance3D *p_converted, SubdivMeshInstance3D *p_original) {
	const std::vector<RefinedQuad> converted = drawn_quads(p_converted);
	const std::vector<RefinedQuad> original = drawn_quads(p_original);
	// Two nodes that draw nothing would otherwise count as equal, so an empty original is a
	// failure too.
	if (converted.size() != original.size() || original.empty()) {
		return ::testing::AssertionFailure() << converted.size() << " refined quads drawn instead of " << original.size();
	}
	std::vector<bool> matched(original.size(), false);
	for (size_t quad = 0; quad < converted.size(); quad++) {
		size_t match = 0;
		// A quad of the original can be used only once. With equal counts, a partner for every
		// converted quad therefore means that none of the original is left over, even when quads
		// are duplicated.
		while (match < original.size() && (matched[match] || !same_up_to_rotation(converted[quad], original[match]))) {
			match++;
		}
		if (match == original.size()) {
			return ::testing::AssertionFailure() << "refined quad " << quad << " is not drawn by the original";
		}
		matched[match] = true;
	}
	return ::testing::AssertionSuccess();
}

class ImportRoundTripTest : public ImportSceneTest {
protected:
	Skeleton3D *armature = nullptr;
	Ref<Skin> skin;

	void SetUp() override {
		ImportSceneTest::SetUp();
		armature = memnew(Skeleton3D);
		for (int bone = 0; bone < 4; bone++) {
			armature->add_bone(String("Bone") + String::num_int64(bone));
			// The bones rest at x = 0, 1, 2 and 3, under the columns of the bent strip that they
			// move.
			armature->set_bone_rest(bone, Transform3D(Basis(), Vector3(bone, 0, 0)));
		}
		scene->get_root()->add_child(armature);
		// Must follow the loop, as the skin is derived from the rests set there.
		skin = armature->create_skin_from_rest_transforms();
	}

	// Adds a node that draws the mesh at level 2 under the armature, which then owns it. The path
	// ".." leads to the armature only once the node is its child. The compared nodes must share
	// these settings, or their refined quads would differ for reasons unrelated to conversion.
	SubdivMeshInstance3D *show(const Ref<SubdivDataMesh> &p_mesh, const StringName &p_name) {
		SubdivMeshInstance3D *node = memnew(SubdivMeshInstance3D);
		node->set_name(p_name);
		node->set_mesh(p_mesh);
		node->set_skin(skin);
		node->set_skeleton_path(NodePath(".."));
		node->set_subdiv_level(2);
		armature->add_child(node);
		return node;
	}
};

TEST_F(ImportRoundTripTest, ConvertedStoredAndLoadedModelIsRefinedLikeTheOriginalQuads) {
	const Array strip = bent_strip();
	const Array top = seamed_strip();
	Ref<SubdivDataMesh> original;
	original.instantiate();
	original->_add_blend_shape_name("Lift");
	original->add_surface(strip, lift_far_end(strip), Ref<Material>(), "Strip");
	original->add_surface(top, lift_far_end(top), Ref<Material>(), "Top");
	SubdivMeshInstance3D *original_node = show(original, "Original");

	Node3D *imported = importer_mesh_instance_kind().make(importer_mesh("Model", { "Lift" }, { imported_surface(strip, lift_far_end(strip), "Strip"), imported_surface(top, lift_far_end(top), "Top") }), skin, NodePath(".."));
	// The replacement is looked up by this name after the conversion.
	imported->set_name("Imported");
	armature->add_child(imported);
	standin::ErrorCapture capture;
	convert(importer_mesh_instance_kind().method, imported);
	SubdivMeshInstance3D *converted = Object::cast_to<SubdivMeshInstance3D>(armature->get_node_or_null(NodePath("Imported")));
	ASSERT_NE(converted, nullptr);
	// Stands in for saving. The deep copy detaches nested dictionaries and arrays, so the loaded
	// mesh is built from the stored data and does not lean on the containers of the converted one.
	const Dictionary stored = Dictionary(converted->get_mesh()->get("_data")).duplicate(true);
	Ref<SubdivDataMesh> loaded;
	loaded.instantiate();
	loaded->set("_data", stored);
	SubdivMeshInstance3D *loaded_node = show(loaded, "Loaded");
	EXPECT_TRUE(capture.empty()) << capture.dump();

	EXPECT_TRUE(draw_the_same(loaded_node, original_node)) << "at rest";

	// At half weight, vertex 7 of the bent strip is displaced by (0, 0.05, 0.75) before
	// refinement. Both nodes need the same value, because each keeps its own.
	loaded_node->set("Lift", 0.5);
	original_node->set("Lift", 0.5);
	EXPECT_TRUE(draw_the_same(loaded_node, original_node)) << "with the blend shape at 0.5";

	// Turning bone 2 and raising bone 3 by 0.5 affects columns with mixed weights, so lost or
	// reordered bone data would change the drawn shape.
	armature->set_bone_pose_rotation(2, Quaternion(Vector3(0, 1, 0), 0.5f));
	armature->set_bone_pose_position(3, Vector3(3, 0.5f, 0));
	// Skeleton3D applies pose changes deferred, so the frame has to end before the drawn surfaces
	// are compared.
	scene->end_frame();
	EXPECT_TRUE(draw_the_same(loaded_node, original_node)) << "posed";
	EXPECT_TRUE(capture.empty()) << capture.dump();
}

} // namespace
