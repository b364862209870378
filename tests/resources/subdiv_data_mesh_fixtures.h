#pragma once

#include "resources/subdiv_data_mesh.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <gtest/gtest.h>

namespace subdiv_test {

using namespace godot;

// Registers the class for one test suite as the extension's scene-level
// initialization does, and unregisters it afterwards, so that suites which
// load the whole extension find a class table without it.
class SubdivDataMeshSuite : public testing::Test {
	inline static bool registered_here = false;

protected:
	static void SetUpTestSuite() {
		registered_here = !ClassDB::class_exists(SubdivDataMesh::get_class_static());
		if (!registered_here) {
			return;
		}
		const ModuleInitializationLevel previous_level = ClassDB::current_level;
		ClassDB::current_level = MODULE_INITIALIZATION_LEVEL_SCENE;
		ClassDB::register_class<SubdivDataMesh>();
		ClassDB::current_level = previous_level;
	}
	static void TearDownTestSuite() {
		if (registered_here) {
			ClassDB::deinitialize(MODULE_INITIALIZATION_LEVEL_SCENE);
		}
	}
};

// A 3 x 2 grid of control vertices carrying two quads that share the edge
// 1-4; vertex v sits at (v, 10 v, 100 v) and has the normal (0, 0, v) so
// that every value read back names the vertex it came from.
inline Array two_quad_arrays() {
	Array arrays;
	arrays.resize(SubdivDataMesh::ARRAY_MAX);
	PackedVector3Array vertices;
	PackedVector3Array normals;
	for (int v = 0; v < 6; v++) {
		vertices.push_back(Vector3(v, 10 * v, 100 * v));
		normals.push_back(Vector3(0, 0, v));
	}
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_TEX_UV] = PackedVector2Array({ Vector2(0, 0), Vector2(0.5, 0), Vector2(1, 0), Vector2(0, 1), Vector2(0.5, 1), Vector2(1, 1) });
	arrays[Mesh::ARRAY_INDEX] = PackedInt32Array({ 0, 1, 4, 3, 1, 2, 5, 4 });
	arrays[SubdivDataMesh::ARRAY_UV_INDEX] = PackedInt32Array({ 0, 1, 4, 3, 1, 2, 5, 4 });
	return arrays;
}

inline Array with_slot(Array p_arrays, int p_slot, const Variant &p_value) {
	p_arrays[p_slot] = p_value;
	return p_arrays;
}

inline Array with_skin(Array p_arrays, int p_vertex_count) {
	PackedInt32Array bones;
	PackedFloat32Array weights;
	for (int i = 0; i < 4 * p_vertex_count; i++) {
		bones.push_back(i % 3);
		weights.push_back(i % 4 == 0 ? 1.0f : 0.0f);
	}
	p_arrays[Mesh::ARRAY_BONES] = bones;
	p_arrays[Mesh::ARRAY_WEIGHTS] = weights;
	return p_arrays;
}

// One blend-shape entry of the 14-slot layout moving every vertex by p_offset.
inline Array blend_shape_entry(int p_vertex_count, const Vector3 &p_offset) {
	Array entry;
	entry.resize(SubdivDataMesh::ARRAY_MAX);
	PackedVector3Array offsets;
	for (int v = 0; v < p_vertex_count; v++) {
		offsets.push_back(p_offset);
	}
	entry[Mesh::ARRAY_VERTEX] = offsets;
	return entry;
}

} // namespace subdiv_test
