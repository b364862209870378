#include "resources/subdiv_data_mesh.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

void SubdivDataMesh::_bind_methods() {
	ClassDB::bind_method(D_METHOD("add_surface"), &SubdivDataMesh::add_surface);
	ClassDB::bind_method(D_METHOD("_set_data", "data"), &SubdivDataMesh::_set_data);
	ClassDB::bind_method(D_METHOD("_get_data"), &SubdivDataMesh::_get_data);
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "_set_data", "_get_data");
}

// Every reader indexes the face arrays per corner without bounds checks of
// its own, so a surface is accepted only when each corner stays inside them.
bool SubdivDataMesh::_validate_faces(const Array &p_arrays) {
	const PackedVector3Array vertices = p_arrays[Mesh::ARRAY_VERTEX];
	const PackedVector3Array normals = p_arrays[Mesh::ARRAY_NORMAL];
	const PackedVector2Array uvs = p_arrays[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array indices = p_arrays[Mesh::ARRAY_INDEX];
	const PackedInt32Array uv_indices = p_arrays[ARRAY_UV_INDEX];

	ERR_FAIL_COND_V_MSG(indices.size() % 4 != 0, false, "Faces need to be quads.");
	ERR_FAIL_COND_V_MSG(normals.size() < vertices.size(), false, "Every control vertex needs a normal.");
	ERR_FAIL_COND_V_MSG(!uv_indices.is_empty() && uv_indices.size() != indices.size(), false, "Every quad corner needs a UV index, or none does.");
	// Without corners there is nothing to check, and no buffer to ask for.
	if (indices.is_empty()) {
		return true;
	}

	const int32_t *corner_vertices = indices.ptr();
	for (int64_t corner = 0; corner < indices.size(); corner++) {
		ERR_FAIL_INDEX_V_MSG(corner_vertices[corner], vertices.size(), false, "A quad corner names a vertex that the surface does not have.");
	}
	if (uv_indices.is_empty()) {
		return true;
	}
	const int32_t *corner_uvs = uv_indices.ptr();
	for (int64_t corner = 0; corner < uv_indices.size(); corner++) {
		ERR_FAIL_INDEX_V_MSG(corner_uvs[corner], uvs.size(), false, "A quad corner names a UV that the surface does not have.");
	}
	return true;
}

// Skinning reads four influences per vertex for every vertex at once.
bool SubdivDataMesh::_validate_skin(const Array &p_arrays, int64_t p_vertex_count) {
	const PackedInt32Array bones = p_arrays[Mesh::ARRAY_BONES];
	const PackedFloat32Array weights = p_arrays[Mesh::ARRAY_WEIGHTS];
	const bool without_skin = bones.is_empty() && weights.is_empty();
	const bool with_full_skin = bones.size() == 4 * p_vertex_count && weights.size() == 4 * p_vertex_count;
	ERR_FAIL_COND_V_MSG(!without_skin && !with_full_skin, false, "Skin data needs four bones and four weights per control vertex, or none.");
	return true;
}

void SubdivDataMesh::add_surface(const Array &p_arrays, const Array &p_blend_shapes, const Ref<Material> &p_material, const String &p_name) {
	ERR_FAIL_COND(p_arrays.size() != SubdivDataMesh::ARRAY_MAX);

	Surface new_surface;
	new_surface.arrays = p_arrays;
	new_surface.name = p_name;
	new_surface.material = p_material;

	const PackedVector3Array vertices = p_arrays[Mesh::ARRAY_VERTEX];
	const int64_t vertex_count = vertices.size();
	ERR_FAIL_COND(vertex_count == 0);

	for (int64_t i = 0; i < p_blend_shapes.size(); i++) {
		const Array bsdata = p_blend_shapes[i];
		ERR_FAIL_COND(bsdata.size() != SubdivDataMesh::ARRAY_MAX);
		const PackedVector3Array vertex_data = bsdata[Mesh::ARRAY_VERTEX];
		ERR_FAIL_COND(vertex_data.size() != vertex_count);
		new_surface.blend_shape_data.push_back(bsdata);
	}

	if (!_validate_faces(p_arrays) || !_validate_skin(p_arrays, vertex_count)) {
		return;
	}
	surfaces.push_back(new_surface);
}

Array SubdivDataMesh::surface_get_data_arrays(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, surfaces.size(), Array());
	return surfaces[p_index].arrays;
}

Array SubdivDataMesh::surface_get_blend_shape_data_arrays(int64_t surface_index) const {
	ERR_FAIL_INDEX_V(surface_index, surfaces.size(), Array());
	return surfaces[surface_index].blend_shape_data;
}

Array SubdivDataMesh::surface_get_single_blend_shape_data_array(int64_t surface_index, int64_t blend_shape_idx) const {
	ERR_FAIL_INDEX_V(surface_index, surfaces.size(), Array());
	ERR_FAIL_INDEX_V(blend_shape_idx, surfaces[surface_index].blend_shape_data.size(), Array());
	return surfaces[surface_index].blend_shape_data[blend_shape_idx];
}

int64_t SubdivDataMesh::get_blend_shape_data_count() const {
	return blend_shapes.size();
}

int SubdivDataMesh::surface_get_length(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), -1);
	const PackedVector3Array vertices = surfaces[p_surface].arrays[Mesh::ARRAY_VERTEX];
	return vertices.size();
}

int64_t SubdivDataMesh::surface_get_quad_count(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), 0);
	const Array &arrays = surfaces[p_surface].arrays;
	if (arrays.size() != ARRAY_MAX) {
		return 0;
	}
	const PackedInt32Array indices = arrays[Mesh::ARRAY_INDEX];
	return indices.size() / 4;
}

String SubdivDataMesh::surface_get_name(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), String());
	return surfaces[p_surface].name;
}

void SubdivDataMesh::surface_set_name(int p_surface, const String &p_name) {
	ERR_FAIL_INDEX(p_surface, surfaces.size());
	surfaces.write[p_surface].name = p_name;
}

void SubdivDataMesh::_add_blend_shape_name(const StringName &p_name) {
	blend_shapes.push_back(p_name);
}

// The name list gets a new handle instead of being emptied in place: a
// stored form taken earlier holds the old handle and must keep its names.
void SubdivDataMesh::clear() {
	surfaces.clear();
	blend_shapes = Array();
}

Array SubdivDataMesh::generate_trimesh_arrays(int p_surface) const {
	return generate_trimesh_arrays_from_quad_arrays(surface_get_data_arrays(p_surface));
}

Array SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(const Array &quad_arrays) {
	ERR_FAIL_COND_V_MSG(quad_arrays.size() != SubdivDataMesh::ARRAY_MAX, Array(), "Surface arrays of quad mesh corrupted, try reimporting.");
	if (!_validate_faces(quad_arrays)) {
		return Array();
	}
	return _quads_to_triangles(quad_arrays);
}

namespace {

// Two triangles per quad, over the quad's own four vertices.
PackedInt32Array split_quads(int64_t p_quad_count) {
	PackedInt32Array out_indices;
	if (p_quad_count == 0) {
		return out_indices;
	}
	out_indices.resize(p_quad_count * 6);
	int32_t *index_out = out_indices.ptrw();
	static const int32_t quad_triangles[6] = { 0, 1, 3, 1, 2, 3 };
	for (int64_t quad = 0; quad < p_quad_count; quad++) {
		for (int k = 0; k < 6; k++) {
			index_out[quad * 6 + k] = int32_t(quad * 4) + quad_triangles[k];
		}
	}
	return out_indices;
}

} // namespace

// Every quad corner becomes a vertex of its own, so UV seams survive and
// vertex k of the result is corner k of the quad list.
Array SubdivDataMesh::_quads_to_triangles(const Array &p_arrays) {
	const PackedVector3Array vertices = p_arrays[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = p_arrays[Mesh::ARRAY_INDEX];
	const PackedVector3Array normals = p_arrays[Mesh::ARRAY_NORMAL];
	const PackedInt32Array uv_indices = p_arrays[ARRAY_UV_INDEX];
	const PackedVector2Array uvs = p_arrays[Mesh::ARRAY_TEX_UV];
	const bool with_uvs = !uv_indices.is_empty();

	const int64_t corner_count = indices.size();
	PackedVector3Array out_vertices;
	PackedVector3Array out_normals;
	PackedVector2Array out_uvs;
	out_vertices.resize(corner_count);
	out_normals.resize(corner_count);
	out_uvs.resize(corner_count);

	// A surface without faces has no buffers to ask for. With faces, the
	// checked corners name existing vertices, so none of these is empty.
	if (corner_count > 0) {
		const Vector3 *vertex_in = vertices.ptr();
		const Vector3 *normal_in = normals.ptr();
		const Vector2 *uv_in = with_uvs ? uvs.ptr() : nullptr;
		const int32_t *corner_vertices = indices.ptr();
		const int32_t *corner_uvs = with_uvs ? uv_indices.ptr() : nullptr;
		Vector3 *vertex_out = out_vertices.ptrw();
		Vector3 *normal_out = out_normals.ptrw();
		Vector2 *uv_out = out_uvs.ptrw();
		for (int64_t corner = 0; corner < corner_count; corner++) {
			uv_out[corner] = with_uvs ? uv_in[corner_uvs[corner]] : Vector2();
			normal_out[corner] = normal_in[corner_vertices[corner]];
			vertex_out[corner] = vertex_in[corner_vertices[corner]];
		}
	}

	Array result;
	result.resize(Mesh::ARRAY_MAX);
	result[Mesh::ARRAY_VERTEX] = out_vertices;
	result[Mesh::ARRAY_INDEX] = split_quads(corner_count / 4);
	result[Mesh::ARRAY_NORMAL] = out_normals;
	result[Mesh::ARRAY_TEX_UV] = out_uvs;
	return result;
}

int32_t SubdivDataMesh::_get_surface_count() const {
	return surfaces.size();
}

int32_t SubdivDataMesh::_surface_get_array_len(int32_t index) const {
	ERR_FAIL_INDEX_V(index, surfaces.size(), 0);
	const PackedInt32Array indices = surfaces[index].arrays[Mesh::ARRAY_INDEX];
	return indices.size() / 4 * 4;
}

int32_t SubdivDataMesh::_surface_get_array_index_len(int32_t index) const {
	ERR_FAIL_INDEX_V(index, surfaces.size(), 0);
	const PackedInt32Array indices = surfaces[index].arrays[Mesh::ARRAY_INDEX];
	return indices.size() / 4 * 6;
}

Array SubdivDataMesh::_surface_get_arrays(int32_t index) const {
	ERR_FAIL_INDEX_V(index, get_surface_count(), Array());
	return generate_trimesh_arrays_from_quad_arrays(surfaces[index].arrays);
}

// The engine never sees the blend shapes: the instance node applies them to
// the control cage before subdividing.
TypedArray<Array> SubdivDataMesh::_surface_get_blend_shape_arrays(int32_t) const {
	return TypedArray<Array>();
}

Dictionary SubdivDataMesh::_surface_get_lods(int32_t) const {
	return Dictionary();
}

uint32_t SubdivDataMesh::_surface_get_format(int32_t) const {
	return Mesh::ARRAY_FORMAT_VERTEX;
}

uint32_t SubdivDataMesh::_surface_get_primitive_type(int32_t) const {
	return Mesh::PRIMITIVE_TRIANGLES;
}

void SubdivDataMesh::_surface_set_material(int32_t index, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(index, surfaces.size());
	surfaces.write[index].material = p_material;
}

Ref<Material> SubdivDataMesh::_surface_get_material(int32_t index) const {
	ERR_FAIL_INDEX_V(index, surfaces.size(), Ref<Material>());
	return surfaces[index].material;
}

int32_t SubdivDataMesh::_get_blend_shape_count() const {
	return 0;
}

StringName SubdivDataMesh::_get_blend_shape_name(int32_t index) const {
	ERR_FAIL_INDEX_V(index, blend_shapes.size(), StringName());
	return blend_shapes[index];
}

void SubdivDataMesh::_set_blend_shape_name(int32_t index, const StringName &p_name) {
	ERR_FAIL_INDEX(index, blend_shapes.size());
	ERR_FAIL_COND(blend_shapes.has(p_name));
	blend_shapes[index] = p_name;
}

AABB SubdivDataMesh::_get_aabb() const {
	return AABB();
}

Dictionary SubdivDataMesh::_surface_to_dictionary(const Surface &p_surface) {
	Dictionary stored;
	stored["arrays"] = p_surface.arrays;
	if (!p_surface.blend_shape_data.is_empty()) {
		stored["blend_shapes"] = p_surface.blend_shape_data.duplicate(false);
	}
	if (p_surface.material.is_valid()) {
		stored["material"] = p_surface.material;
	}
	if (!p_surface.name.is_empty()) {
		stored["name"] = p_surface.name;
	}
	return stored;
}

Dictionary SubdivDataMesh::_get_data() const {
	Dictionary data;
	if (!blend_shapes.is_empty()) {
		data["blend_shape_names"] = blend_shapes;
	}
	Array stored_surfaces;
	for (const Surface &surface : surfaces) {
		stored_surfaces.push_back(_surface_to_dictionary(surface));
	}
	data["surfaces"] = stored_surfaces;
	return data;
}

void SubdivDataMesh::_add_stored_surface(const Dictionary &s) {
	const Array arrays = s["arrays"];
	const String name = s.get("name", String());
	const Array blend_shape_data = s.get("blend_shapes", Array());
	const Ref<Material> material = s.get("material", Variant());
	add_surface(arrays, blend_shape_data, material, name);
}

// clear() gives the name list a new handle, so a Dictionary that shares the
// old list with this mesh still holds the names it is about to load.
void SubdivDataMesh::_set_data(const Dictionary &data) {
	clear();
	if (data.has("blend_shape_names")) {
		blend_shapes = data["blend_shape_names"];
	}
	if (!data.has("surfaces")) {
		return;
	}
	const Array stored_surfaces = data["surfaces"];
	for (int64_t i = 0; i < stored_surfaces.size(); i++) {
		const Dictionary s = stored_surfaces[i];
		ERR_CONTINUE(!s.has("arrays"));
		_add_stored_surface(s);
	}
}

} // namespace godot
