#include "import/gltf_quad_importer.h"

#include "resources/subdiv_data_mesh.h"
#include "subdiv_mesh_instance_3d.h"

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/importer_mesh.hpp>
#include <godot_cpp/classes/importer_mesh_instance3d.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/templates/hash_map.hpp>
#include <godot_cpp/templates/vector.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

namespace {

constexpr int64_t BONES_PER_VERTEX = 4;
constexpr int64_t INDICES_PER_TRIANGLE_PAIR = 6;

// Engine arrays hand out a dangling slot when read past their end, so every
// slot of an array from outside is read through this.
Variant read_slot(const Array &p_arrays, int64_t p_slot) {
	return p_slot < p_arrays.size() ? p_arrays[p_slot] : Variant();
}

// Skin data is carried only when both halves of it are there.
bool has_skin_data(const PackedInt32Array &p_bones, const PackedFloat32Array &p_weights) {
	return !p_bones.is_empty() && !p_weights.is_empty();
}

// For each vertex that welding keeps, in the order welding numbers them, the
// first source vertex at its position. The indices are checked beforehand.
Vector<int32_t> welded_source_vertices(const PackedInt32Array &p_index_array, const PackedVector3Array &p_vertex_array) {
	Vector<int32_t> welded_sources;
	if (p_index_array.is_empty()) {
		return welded_sources;
	}
	const int32_t *indices = p_index_array.ptr();
	const Vector3 *positions = p_vertex_array.ptr();
	HashMap<Vector3, int> welded_indices;
	for (int64_t corner = 0; corner < p_index_array.size(); corner++) {
		const int32_t source_vertex = indices[corner];
		const Vector3 &position = positions[source_vertex];
		if (welded_indices.has(position)) {
			continue;
		}
		welded_indices.insert(position, welded_sources.size());
		welded_sources.push_back(source_vertex);
	}
	return welded_sources;
}

// How far a blend shape moves each welded vertex from its rest position.
PackedVector3Array shape_offsets(const PackedVector3Array &p_shape_positions, const PackedVector3Array &p_rest_positions, const Vector<int32_t> &p_welded_sources) {
	PackedVector3Array offset_array;
	if (p_welded_sources.is_empty()) {
		return offset_array;
	}
	offset_array.resize(p_welded_sources.size());
	Vector3 *offsets = offset_array.ptrw();
	const Vector3 *shape_positions = p_shape_positions.ptr();
	const Vector3 *rest_positions = p_rest_positions.ptr();
	for (int64_t vertex = 0; vertex < p_welded_sources.size(); vertex++) {
		const int32_t source_vertex = p_welded_sources[vertex];
		offsets[vertex] = shape_positions[source_vertex] - rest_positions[source_vertex];
	}
	return offset_array;
}

// The corners of one triangle pair that are still in play: each vertex index
// with the index-array position it was read from, so its UV can be found.
class PairCorners {
	int32_t vertices[INDICES_PER_TRIANGLE_PAIR] = {};
	int64_t positions[INDICES_PER_TRIANGLE_PAIR] = {};
	int count = 0;

public:
	int size() const { return count; }
	int32_t vertex(int p_corner) const { return vertices[p_corner]; }
	int64_t position(int p_corner) const { return positions[p_corner]; }

	void push_back(int32_t p_vertex, int64_t p_position) {
		vertices[count] = p_vertex;
		positions[count] = p_position;
		count++;
	}

	int find(int32_t p_vertex) const {
		for (int corner = 0; corner < count; corner++) {
			if (vertices[corner] == p_vertex) {
				return corner;
			}
		}
		return -1;
	}

	void remove_at(int p_corner) {
		for (int corner = p_corner + 1; corner < count; corner++) {
			vertices[corner - 1] = vertices[corner];
			positions[corner - 1] = positions[corner];
		}
		count--;
	}
};

} // namespace

GLTFQuadImporter::SurfaceVertexArrays::SurfaceVertexArrays(const Array &p_mesh_arrays) {
	vertex_array = read_slot(p_mesh_arrays, Mesh::ARRAY_VERTEX);
	normal_array = read_slot(p_mesh_arrays, Mesh::ARRAY_NORMAL);
	index_array = read_slot(p_mesh_arrays, Mesh::ARRAY_INDEX);
	uv_array = read_slot(p_mesh_arrays, Mesh::ARRAY_TEX_UV);
	const Variant bones = read_slot(p_mesh_arrays, Mesh::ARRAY_BONES);
	if (bones.booleanize()) {
		bones_array = bones;
	}
	const Variant weights = read_slot(p_mesh_arrays, Mesh::ARRAY_WEIGHTS);
	if (weights.booleanize()) {
		weights_array = weights;
	}
}

// The surface is checked first: every index names a vertex that has its
// normal, its UV and, with skin data, its four bones and weights.
GLTFQuadImporter::QuadSurfaceData GLTFQuadImporter::_remove_duplicate_vertices(const SurfaceVertexArrays &p_surface) {
	QuadSurfaceData quad_surface;
	if (p_surface.index_array.is_empty()) {
		return quad_surface;
	}
	const int32_t *source_indices = p_surface.index_array.ptr();
	const Vector3 *source_positions = p_surface.vertex_array.ptr();
	const Vector3 *source_normals = p_surface.normal_array.ptr();
	const Vector2 *source_uvs = p_surface.uv_array.ptr();
	const bool copy_skin = has_skin_data(p_surface.bones_array, p_surface.weights_array);
	const int32_t *source_bones = copy_skin ? p_surface.bones_array.ptr() : nullptr;
	const float *source_weights = copy_skin ? p_surface.weights_array.ptr() : nullptr;

	HashMap<Vector3, int> welded_indices;
	for (int64_t corner = 0; corner < p_surface.index_array.size(); corner++) {
		const int32_t source_vertex = source_indices[corner];
		const Vector3 &position = source_positions[source_vertex];
		const int *welded_index = welded_indices.getptr(position);
		if (welded_index) {
			quad_surface.index_array.push_back(*welded_index);
		} else {
			const int new_index = quad_surface.vertex_array.size();
			quad_surface.vertex_array.push_back(position);
			quad_surface.normal_array.push_back(source_normals[source_vertex]);
			if (copy_skin) {
				for (int64_t k = BONES_PER_VERTEX * source_vertex; k < BONES_PER_VERTEX * (source_vertex + 1); k++) {
					quad_surface.weights_array.push_back(source_weights[k]);
					quad_surface.bones_array.push_back(source_bones[k]);
				}
			}
			quad_surface.index_array.push_back(new_index);
			welded_indices.insert(position, new_index);
		}
		quad_surface.uv_array.push_back(source_uvs[source_vertex]);
	}
	return quad_surface;
}

void GLTFQuadImporter::_merge_to_quads(PackedInt32Array &index_array, PackedVector2Array &uv_array) {
	ERR_FAIL_COND_MSG(index_array.size() % 6 != 0, "Mesh does not contain triangle amount to always merge two to one quad");
	ERR_FAIL_COND_MSG(uv_array.size() != index_array.size(), "Every triangle corner needs its own UV.");
	if (index_array.is_empty()) {
		return;
	}
	const int32_t *triangle_indices = index_array.ptr();
	const Vector2 *triangle_uvs = uv_array.ptr();
	PackedInt32Array quad_indices;
	PackedVector2Array quad_uvs;
	for (int64_t pair_start = 0; pair_start < index_array.size(); pair_start += INDICES_PER_TRIANGLE_PAIR) {
		PairCorners unshared_verts;
		PairCorners shared_verts;
		for (int64_t position = pair_start; position < pair_start + 3; position++) {
			unshared_verts.push_back(triangle_indices[position], position);
		}
		for (int64_t position = pair_start + 3; position < pair_start + INDICES_PER_TRIANGLE_PAIR; position++) {
			const int32_t vertex = triangle_indices[position];
			const int found = unshared_verts.find(vertex);
			if (found < 0) {
				unshared_verts.push_back(vertex, position);
			} else {
				shared_verts.push_back(vertex, position);
				unshared_verts.remove_at(found);
			}
		}
		ERR_FAIL_COND_MSG(shared_verts.size() != 2, "Mesh not convertible to quad mesh");
		// Going round the quad: first triangle's own corner, first shared,
		// second triangle's own corner, second shared.
		const PairCorners *corner_lists[4] = { &unshared_verts, &shared_verts, &unshared_verts, &shared_verts };
		for (int corner = 0; corner < 4; corner++) {
			quad_indices.push_back(corner_lists[corner]->vertex(corner / 2));
			quad_uvs.push_back(triangle_uvs[corner_lists[corner]->position(corner / 2)]);
		}
	}
	index_array = quad_indices;
	uv_array = quad_uvs;
}

PackedInt32Array GLTFQuadImporter::_generate_uv_index_array(PackedVector2Array &r_uv_array) {
	PackedInt32Array uv_index_array;
	if (r_uv_array.is_empty()) {
		return uv_index_array;
	}
	const Vector2 *corner_uvs = r_uv_array.ptr();
	PackedVector2Array distinct_uvs;
	HashMap<Vector2, int> uv_slots;
	for (int64_t corner = 0; corner < r_uv_array.size(); corner++) {
		const Vector2 &uv = corner_uvs[corner];
		const int *slot = uv_slots.getptr(uv);
		if (slot) {
			uv_index_array.push_back(*slot);
			continue;
		}
		const int new_slot = distinct_uvs.size();
		uv_index_array.push_back(new_slot);
		uv_slots.insert(uv, new_slot);
		distinct_uvs.push_back(uv);
	}
	r_uv_array = distinct_uvs;
	return uv_index_array;
}

int64_t GLTFQuadImporter::_referenced_vertex_count(const PackedInt32Array &p_index_array, int64_t p_vertex_count) {
	int64_t referenced_count = 0;
	if (p_index_array.is_empty()) {
		return referenced_count;
	}
	const int32_t *indices = p_index_array.ptr();
	for (int64_t corner = 0; corner < p_index_array.size(); corner++) {
		const int32_t vertex_index = indices[corner];
		ERR_FAIL_INDEX_V_MSG(vertex_index, p_vertex_count, -1, "An index of the surface names a vertex it does not have.");
		referenced_count = MAX(referenced_count, int64_t(vertex_index) + 1);
	}
	return referenced_count;
}

bool GLTFQuadImporter::_can_read_surface(const SurfaceVertexArrays &p_surface) {
	const int64_t vertex_count = _referenced_vertex_count(p_surface.index_array, p_surface.vertex_array.size());
	if (vertex_count < 0) {
		return false;
	}
	ERR_FAIL_COND_V_MSG(p_surface.normal_array.size() < vertex_count, false, "The surface has fewer normals than vertices; it cannot become quads.");
	ERR_FAIL_COND_V_MSG(p_surface.uv_array.size() < vertex_count, false, "The surface has fewer UVs than vertices; it cannot become quads.");
	if (has_skin_data(p_surface.bones_array, p_surface.weights_array)) {
		ERR_FAIL_COND_V_MSG(p_surface.bones_array.size() < BONES_PER_VERTEX * vertex_count, false, "The surface has fewer than four bones per vertex; it cannot become quads.");
		ERR_FAIL_COND_V_MSG(p_surface.weights_array.size() < BONES_PER_VERTEX * vertex_count, false, "The surface has fewer than four weights per vertex; it cannot become quads.");
	}
	return true;
}

Array GLTFQuadImporter::generate_quad_mesh_arrays(const SurfaceVertexArrays &surface) {
	if (!_can_read_surface(surface)) {
		return Array();
	}
	QuadSurfaceData quad_surface = _remove_duplicate_vertices(surface);
	_merge_to_quads(quad_surface.index_array, quad_surface.uv_array);
	ERR_FAIL_COND_V(quad_surface.index_array.size() / 4 != surface.index_array.size() / 6, Array());
	// The quotients above agree for a failed merge of 3 or 6 indices; the
	// triangles left behind are told apart by their count.
	ERR_FAIL_COND_V_MSG(quad_surface.index_array.size() % 4 != 0, Array(), "Mesh not convertible to quad mesh");

	Array quad_arrays;
	quad_arrays.resize(SubdivDataMesh::ARRAY_MAX);
	quad_arrays[Mesh::ARRAY_VERTEX] = quad_surface.vertex_array;
	quad_arrays[Mesh::ARRAY_NORMAL] = quad_surface.normal_array;
	quad_arrays[Mesh::ARRAY_BONES] = quad_surface.bones_array;
	quad_arrays[Mesh::ARRAY_WEIGHTS] = quad_surface.weights_array;
	quad_arrays[Mesh::ARRAY_INDEX] = quad_surface.index_array;
	const PackedInt32Array uv_index_array = _generate_uv_index_array(quad_surface.uv_array);
	quad_arrays[Mesh::ARRAY_TEX_UV] = quad_surface.uv_array;
	quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX] = uv_index_array;
	return quad_arrays;
}

Array GLTFQuadImporter::_generate_packed_blend_shapes(const Array &p_blend_shape_arrays, const PackedInt32Array &p_index_array, const PackedVector3Array &p_vertex_array) {
	const int64_t vertex_count = _referenced_vertex_count(p_index_array, p_vertex_array.size());
	if (vertex_count < 0) {
		return Array();
	}
	const int64_t shape_count = p_blend_shape_arrays.size();
	Vector<PackedVector3Array> shape_positions;
	for (int64_t shape = 0; shape < shape_count; shape++) {
		const PackedVector3Array positions = read_slot(p_blend_shape_arrays[shape], Mesh::ARRAY_VERTEX);
		ERR_FAIL_COND_V_MSG(positions.size() < vertex_count, Array(), "A blend shape has fewer positions than the surface has vertices.");
		shape_positions.push_back(positions);
	}

	const Vector<int32_t> welded_sources = welded_source_vertices(p_index_array, p_vertex_array);
	Array blend_shape_data;
	blend_shape_data.resize(shape_count);
	for (int64_t shape = 0; shape < shape_count; shape++) {
		Array shape_arrays;
		shape_arrays.resize(SubdivDataMesh::ARRAY_MAX);
		shape_arrays[Mesh::ARRAY_VERTEX] = shape_offsets(shape_positions[shape], p_vertex_array, welded_sources);
		blend_shape_data[shape] = shape_arrays;
	}
	return blend_shape_data;
}

void GLTFQuadImporter::convert_meshinstance_to_quad(Object *p_meshinstance_object) {
	MeshInstance3D *mesh_instance = Object::cast_to<MeshInstance3D>(p_meshinstance_object);
	const Ref<ArrayMesh> p_mesh = mesh_instance ? Ref<ArrayMesh>(mesh_instance->get_mesh()) : Ref<ArrayMesh>();
	ERR_FAIL_COND_MSG(p_mesh.is_null(), "Mesh is null");
	// Without a parent the new node would have nowhere to go while the old one is freed.
	ERR_FAIL_NULL_MSG(mesh_instance->get_parent(), "Only a node that has a parent can be replaced.");

	Ref<SubdivDataMesh> quad_mesh;
	quad_mesh.instantiate();
	quad_mesh->set_name(p_mesh->get_name());
	for (int32_t surface_index = 0; surface_index < p_mesh->get_surface_count(); surface_index++) {
		const uint64_t surface_format = p_mesh->surface_get_format(surface_index);
		ERR_FAIL_COND_MSG(surface_format & Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS, "Currently only 4 bone weights are supported. Conversion unsuccesful.");
		const SurfaceVertexArrays surface(p_mesh->surface_get_arrays(surface_index));
		const Array quad_surface_arrays = generate_quad_mesh_arrays(surface);
		const Array blend_shape_arrays = p_mesh->surface_get_blend_shape_arrays(surface_index);
		const Array blend_shape_data = blend_shape_arrays.is_empty() ? Array() : _generate_packed_blend_shapes(blend_shape_arrays, surface.index_array, surface.vertex_array);
		ERR_FAIL_COND(!quad_surface_arrays.size());
		ERR_FAIL_COND(blend_shape_data.size() != blend_shape_arrays.size());
		quad_mesh->add_surface(quad_surface_arrays, blend_shape_data, p_mesh->surface_get_material(surface_index), p_mesh->surface_get_name(surface_index));
	}
	for (int32_t shape = 0; shape < p_mesh->get_blend_shape_count(); shape++) {
		quad_mesh->_add_blend_shape_name(p_mesh->get_blend_shape_name(shape));
	}
	_replace_with_subdiv_instance(mesh_instance, quad_mesh, mesh_instance->get_skeleton_path(), mesh_instance->get_skin());
}

void GLTFQuadImporter::convert_importer_meshinstance_to_quad(Object *p_meshinstance_object) {
	ImporterMeshInstance3D *mesh_instance = Object::cast_to<ImporterMeshInstance3D>(p_meshinstance_object);
	const Ref<ImporterMesh> p_mesh = mesh_instance ? mesh_instance->get_mesh() : Ref<ImporterMesh>();
	ERR_FAIL_COND_MSG(p_mesh.is_null(), "Mesh is null");
	// Without a parent the new node would have nowhere to go while the old one is freed.
	ERR_FAIL_NULL_MSG(mesh_instance->get_parent(), "Only a node that has a parent can be replaced.");

	Ref<SubdivDataMesh> quad_mesh;
	quad_mesh.instantiate();
	quad_mesh->set_name(p_mesh->get_name());
	for (int32_t surface_index = 0; surface_index < p_mesh->get_surface_count(); surface_index++) {
		const uint64_t surface_format = p_mesh->get_surface_format(surface_index);
		ERR_FAIL_COND_MSG(surface_format & Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS, "Currently only 4 bone weights are supported. Conversion unsuccesful.");
		const SurfaceVertexArrays surface(p_mesh->get_surface_arrays(surface_index));
		const Array quad_surface_arrays = generate_quad_mesh_arrays(surface);
		Array blend_shape_arrays;
		for (int32_t shape = 0; shape < p_mesh->get_blend_shape_count(); shape++) {
			blend_shape_arrays.push_back(p_mesh->get_surface_blend_shape_arrays(surface_index, shape));
		}
		const Array blend_shape_data = blend_shape_arrays.is_empty() ? Array() : _generate_packed_blend_shapes(blend_shape_arrays, surface.index_array, surface.vertex_array);
		ERR_FAIL_COND(!quad_surface_arrays.size());
		ERR_FAIL_COND(blend_shape_data.size() != blend_shape_arrays.size());
		quad_mesh->add_surface(quad_surface_arrays, blend_shape_data, p_mesh->get_surface_material(surface_index), p_mesh->get_surface_name(surface_index));
	}
	for (int32_t shape = 0; shape < p_mesh->get_blend_shape_count(); shape++) {
		quad_mesh->_add_blend_shape_name(StringName(p_mesh->get_blend_shape_name(shape)));
	}
	_replace_with_subdiv_instance(mesh_instance, quad_mesh, mesh_instance->get_skeleton_path(), mesh_instance->get_skin());
}

void GLTFQuadImporter::_replace_with_subdiv_instance(Node *p_old_node, const Ref<SubdivDataMesh> &p_mesh, const NodePath &p_skeleton_path, const Ref<Skin> &p_skin) {
	SubdivMeshInstance3D *subdiv_instance = memnew(SubdivMeshInstance3D);
	subdiv_instance->set_skeleton_path(p_skeleton_path);
	if (p_skin.is_valid()) {
		subdiv_instance->set_skin(p_skin);
	}
	const StringName node_name = p_old_node->get_name();
	subdiv_instance->set_mesh(p_mesh);
	p_old_node->replace_by(subdiv_instance, false);
	subdiv_instance->set_name(node_name);
	p_old_node->queue_free();
}

void GLTFQuadImporter::_bind_methods() {
	ClassDB::bind_method(D_METHOD("convert_meshinstance_to_quad", "MeshInstance3D"), &GLTFQuadImporter::convert_meshinstance_to_quad);
	ClassDB::bind_method(D_METHOD("convert_importer_meshinstance_to_quad"), &GLTFQuadImporter::convert_importer_meshinstance_to_quad);
}

} // namespace godot
