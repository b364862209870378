/*
 * Builds test input for a quad import and compares the result with the original. A quad surface
 * indexes positions and UVs separately; split_corners merges each pair of indices into one
 * triangle-surface vertex, and both conversion functions walk its list of pairs, so a mesh and its
 * blend shapes number their vertices alike. For the comparison, corners_of turns a quad surface
 * into plain values per corner, which same_quad can match without regard to numbering. The quad
 * arrays passed in must hold normals, UVs and one UV index per quad corner.
 */
#include "import/triangle_pairs.h"

#include "resources/subdiv_data_mesh.h"

#include <godot_cpp/classes/mesh.hpp>

#include <cmath>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

using namespace godot;

namespace import_test {

namespace {

// Which control vertex and which UV each triangle-surface vertex stands for,
// and the triangles over those vertices.
struct SplitCorners {
	std::vector<std::pair<int32_t, int32_t>> sources;
	PackedInt32Array indices;
};

// Numbers the pairs in order of first appearance. In seamed_strip, P1 occurs with UV 1 and UV 4
// and becomes vertices 1 and 4, while P3 and P5 share UV 3 yet stay apart because the key includes
// the control vertex. Its eight corners thus give eight vertices.
SplitCorners split_corners(const Array &p_quad_arrays) {
	const PackedInt32Array quad_indices = p_quad_arrays[Mesh::ARRAY_INDEX];
	const PackedInt32Array uv_indices = p_quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX];
	SplitCorners split;
	std::map<std::pair<int32_t, int32_t>, int32_t> vertex_of_corner;
	std::vector<int32_t> quad(4);
	for (int64_t corner = 0; corner < quad_indices.size(); corner++) {
		const std::pair<int32_t, int32_t> source(quad_indices[corner], uv_indices[corner]);
		auto found = vertex_of_corner.find(source);
		if (found == vertex_of_corner.end()) {
			// The new number is the size of sources before the push, so it equals the position at
			// which the pair is then stored.
			found = vertex_of_corner.emplace(source, int32_t(split.sources.size())).first;
			split.sources.push_back(source);
		}
		quad[corner % 4] = found->second;
		// Triangles are written once the fourth corner is known. A quad numbered 4, 5, 6, 7
		// becomes 4, 6, 7 and 4, 5, 6.
		if (corner % 4 == 3) {
			for (int k : { 0, 2, 3, 0, 1, 2 }) {
				split.indices.push_back(quad[k]);
			}
		}
	}
	return split;
}

// Everything a quad corner carries, read through the corner's vertex and UV index.
struct Corner {
	Vector3 position;
	Vector3 normal;
	Vector2 uv;
	std::vector<int32_t> bones;
	std::vector<float> weights;
};

std::vector<Corner> corners_of(const Array &p_quad_arrays) {
	const PackedVector3Array positions = p_quad_arrays[Mesh::ARRAY_VERTEX];
	const PackedVector3Array normals = p_quad_arrays[Mesh::ARRAY_NORMAL];
	const PackedVector2Array uvs = p_quad_arrays[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array bones = p_quad_arrays[Mesh::ARRAY_BONES];
	const PackedFloat32Array weights = p_quad_arrays[Mesh::ARRAY_WEIGHTS];
	const PackedInt32Array indices = p_quad_arrays[Mesh::ARRAY_INDEX];
	const PackedInt32Array uv_indices = p_quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX];
	std::vector<Corner> corners;
	for (int64_t corner = 0; corner < indices.size(); corner++) {
		const int32_t vertex = indices[corner];
		Corner data{ positions[vertex], normals[vertex], uvs[uv_indices[corner]], {}, {} };
		// Vertex 5 owns entries 20 to 23. The check against bones.size() leaves both lists empty
		// for a surface without skin; weights is read at the same positions, so it must be at
		// least as long as bones.
		for (int64_t k = 4 * int64_t(vertex); k < 4 * int64_t(vertex) + 4 && k < bones.size(); k++) {
			data.bones.push_back(bones[k]);
			data.weights.push_back(weights[k]);
		}
		corners.push_back(data);
	}
	return corners;
}

bool near(float p_a, float p_b, float p_tolerance) {
	// The equality test lets equal infinities match, since their difference is NaN. With a
	// tolerance of 0 only equal values pass.
	return p_a == p_b || std::fabs(p_a - p_b) <= p_tolerance;
}

bool near(const Vector3 &p_a, const Vector3 &p_b, float p_tolerance) {
	return near(p_a.x, p_b.x, p_tolerance) && near(p_a.y, p_b.y, p_tolerance) && near(p_a.z, p_b.z, p_tolerance);
}

bool same_corner(const Corner &p_a, const Corner &p_b, float p_tolerance) {
	if (p_a.position != p_b.position || p_a.uv != p_b.uv || p_a.bones != p_b.bones || !near(p_a.normal, p_b.normal, p_tolerance)) {
		return false;
	}
	// corners_of adds one weight per bone, so the equal bone lists checked above mean that both
	// weight lists have the same length.
	for (size_t k = 0; k < p_a.weights.size(); k++) {
		if (!near(p_a.weights[k], p_b.weights[k], p_tolerance)) {
			return false;
		}
	}
	return true;
}

bool same_quad(const std::vector<Corner> &p_converted, const std::vector<Corner> &p_original, size_t p_quad, float p_tolerance) {
	// Rotation 1 compares converted corners 0, 1, 2, 3 with original corners 1, 2, 3, 0. With four
	// distinct corners a reversed order matches no rotation, so a flipped winding counts as a
	// difference.
	for (size_t rotation = 0; rotation < 4; rotation++) {
		bool all_same = true;
		for (size_t k = 0; k < 4 && all_same; k++) {
			all_same = same_corner(p_converted[4 * p_quad + k], p_original[4 * p_quad + (k + rotation) % 4], p_tolerance);
		}
		if (all_same) {
			return true;
		}
	}
	return false;
}

} // namespace

::testing::AssertionResult same_quads_up_to_rotation(const Array &p_converted, const Array &p_original, float p_tolerance) {
	if (p_converted.size() != SubdivDataMesh::ARRAY_MAX) {
		return ::testing::AssertionFailure() << "converted arrays have " << p_converted.size() << " slots";
	}
	const std::vector<Corner> converted = corners_of(p_converted);
	const std::vector<Corner> original = corners_of(p_original);
	// same_quad indexes both lists with the same quad number, so the lengths must agree first.
	if (converted.size() != original.size()) {
		return ::testing::AssertionFailure() << converted.size() << " corners instead of " << original.size();
	}
	for (size_t quad = 0; quad < converted.size() / 4; quad++) {
		if (!same_quad(converted, original, quad, p_tolerance)) {
			return ::testing::AssertionFailure() << "quad " << quad << " differs";
		}
	}
	return ::testing::AssertionSuccess();
}

Array seamed_strip() {
	Array quads;
	quads.resize(SubdivDataMesh::ARRAY_MAX);
	quads[Mesh::ARRAY_VERTEX] = PackedVector3Array{ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 2, 1, 0 } };
	quads[Mesh::ARRAY_NORMAL] = PackedVector3Array{ { 0, 0, 1 }, { 0, 0.6f, 0.8f }, { 0, 0, 1 }, { 0.6f, 0, 0.8f }, { 0, 0, 1 }, { 0, -0.6f, 0.8f } };
	// The two sides of the seam differ only in u: P1 has 0.5 at entry 1 and 0.6 at entry 4, P4 has
	// 0.5 at entry 2 and 0.6 at entry 6. Entry 3 is the one that P3 and P5 share.
	quads[Mesh::ARRAY_TEX_UV] = PackedVector2Array{ { 0, 0 }, { 0.5f, 0 }, { 0.5f, 1 }, { 0, 1 }, { 0.6f, 0 }, { 1, 0 }, { 0.6f, 1 } };
	quads[Mesh::ARRAY_BONES] = PackedInt32Array{ 0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 0 };
	quads[Mesh::ARRAY_WEIGHTS] = PackedFloat32Array{ 0.5f, 0.5f, 0, 0, 0.25f, 0.75f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.125f, 0.875f, 0, 0 };
	quads[Mesh::ARRAY_INDEX] = PackedInt32Array{ 0, 1, 4, 3, 1, 2, 5, 4 };
	quads[SubdivDataMesh::ARRAY_UV_INDEX] = PackedInt32Array{ 0, 1, 2, 3, 4, 5, 3, 6 };
	return quads;
}

Array engine_surface(const PackedVector3Array &p_vertices, const PackedVector3Array &p_normals, const PackedVector2Array &p_uvs, const PackedInt32Array &p_indices, const PackedInt32Array &p_bones, const PackedFloat32Array &p_weights) {
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = p_vertices;
	if (!p_normals.is_empty()) {
		arrays[Mesh::ARRAY_NORMAL] = p_normals;
	}
	if (!p_uvs.is_empty()) {
		arrays[Mesh::ARRAY_TEX_UV] = p_uvs;
	}
	if (!p_bones.is_empty()) {
		arrays[Mesh::ARRAY_BONES] = p_bones;
	}
	if (!p_weights.is_empty()) {
		arrays[Mesh::ARRAY_WEIGHTS] = p_weights;
	}
	if (!p_indices.is_empty()) {
		arrays[Mesh::ARRAY_INDEX] = p_indices;
	}
	return arrays;
}

Array quads_to_triangle_pairs(const Array &p_quad_arrays) {
	const PackedVector3Array positions = p_quad_arrays[Mesh::ARRAY_VERTEX];
	const PackedVector3Array normals = p_quad_arrays[Mesh::ARRAY_NORMAL];
	const PackedVector2Array uvs = p_quad_arrays[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array bones = p_quad_arrays[Mesh::ARRAY_BONES];
	const PackedFloat32Array weights = p_quad_arrays[Mesh::ARRAY_WEIGHTS];
	const SplitCorners split = split_corners(p_quad_arrays);

	PackedVector3Array split_positions;
	PackedVector3Array split_normals;
	PackedVector2Array split_uvs;
	PackedInt32Array split_bones;
	PackedFloat32Array split_weights;
	// The first number of a pair selects position, normal and skin, the second only the UV, so the
	// halves of a split vertex keep the same position and weights.
	for (const std::pair<int32_t, int32_t> &source : split.sources) {
		split_positions.push_back(positions[source.first]);
		split_normals.push_back(normals[source.first]);
		split_uvs.push_back(uvs[source.second]);
		// Without bones both skin lists stay empty, and engine_surface then leaves both slots nil.
		if (bones.is_empty()) {
			continue;
		}
		for (int64_t k = 4 * int64_t(source.first); k < 4 * int64_t(source.first) + 4; k++) {
			split_bones.push_back(bones[k]);
			split_weights.push_back(weights[k]);
		}
	}
	return engine_surface(split_positions, split_normals, split_uvs, split.indices, split_bones, split_weights);
}

Array blend_shapes_to_triangle_pairs(const Array &p_quad_arrays, const Array &p_blend_shape_data) {
	const PackedVector3Array positions = p_quad_arrays[Mesh::ARRAY_VERTEX];
	const PackedVector3Array normals = p_quad_arrays[Mesh::ARRAY_NORMAL];
	const SplitCorners split = split_corners(p_quad_arrays);
	Array shapes;
	for (int64_t shape = 0; shape < p_blend_shape_data.size(); shape++) {
		const Array shape_data = p_blend_shape_data[shape];
		const PackedVector3Array offsets = shape_data[Mesh::ARRAY_VERTEX];
		PackedVector3Array shaped_positions;
		PackedVector3Array shaped_normals;
		for (const std::pair<int32_t, int32_t> &source : split.sources) {
			// The input holds offsets while the output holds whole positions, so the base position
			// is added: (1, 0, 0) moved by (0, 1, 0) gives (1, 1, 0). The normals are those of the
			// unshaped mesh.
			shaped_positions.push_back(positions[source.first] + offsets[source.first]);
			shaped_normals.push_back(normals[source.first]);
		}
		Array shape_arrays;
		shape_arrays.resize(Mesh::ARRAY_MAX);
		shape_arrays[Mesh::ARRAY_VERTEX] = shaped_positions;
		shape_arrays[Mesh::ARRAY_NORMAL] = shaped_normals;
		shapes.push_back(shape_arrays);
	}
	return shapes;
}

} // namespace import_test
