#include "resources/subdiv_data_mesh.h"

#include <godot_cpp/classes/rendering_server.hpp>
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
	ClassDB::bind_method(D_METHOD("add_surface", "arrays", "blend_shapes", "material", "name"), &SubdivDataMesh::add_surface);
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

// Each slot that a reader takes is kept as the packed array it reads it as,
// in a Variant of the mesh's own: Variants that hold the same packed array
// share it, so a caller writing into theirs would write into the mesh's too.
// The copy is cheap, the packed data itself is copied only on a write.
Variant SubdivDataMesh::_owned_slot(const Variant &p_value, int p_slot) {
	if (p_value.get_type() == Variant::NIL) {
		return Variant();
	}
	switch (p_slot) {
		case Mesh::ARRAY_VERTEX:
		case Mesh::ARRAY_NORMAL:
			return PackedVector3Array(p_value);
		case Mesh::ARRAY_TEX_UV:
			return PackedVector2Array(p_value);
		case Mesh::ARRAY_BONES:
		case Mesh::ARRAY_INDEX:
		case ARRAY_UV_INDEX:
			return PackedInt32Array(p_value);
		case Mesh::ARRAY_WEIGHTS:
			return PackedFloat32Array(p_value);
		default:
			// Read by no one, only saved: a deep copy shares nothing either.
			return p_value.duplicate(true);
	}
}

Array SubdivDataMesh::_owned_arrays(const Array &p_arrays) {
	Array owned;
	owned.resize(p_arrays.size());
	for (int slot = 0; slot < p_arrays.size(); slot++) {
		owned[slot] = _owned_slot(p_arrays[slot], slot);
	}
	return owned;
}

// The checks run on the mesh's own copies, so what is checked is what stays.
bool SubdivDataMesh::_append_surface(const Array &p_arrays, const Array &p_blend_shapes, const Ref<Material> &p_material, const String &p_name) {
	ERR_FAIL_COND_V(p_arrays.size() != SubdivDataMesh::ARRAY_MAX, false);

	Surface new_surface;
	new_surface.arrays = _owned_arrays(p_arrays);
	new_surface.name = p_name;
	new_surface.material = p_material;

	const PackedVector3Array vertices = new_surface.arrays[Mesh::ARRAY_VERTEX];
	const int64_t vertex_count = vertices.size();
	ERR_FAIL_COND_V(vertex_count == 0, false);

	for (int64_t i = 0; i < p_blend_shapes.size(); i++) {
		const Array bsdata = p_blend_shapes[i];
		ERR_FAIL_COND_V(bsdata.size() != SubdivDataMesh::ARRAY_MAX, false);
		const Array owned_shape = _owned_arrays(bsdata);
		const PackedVector3Array vertex_data = owned_shape[Mesh::ARRAY_VERTEX];
		ERR_FAIL_COND_V(vertex_data.size() != vertex_count, false);
		new_surface.blend_shape_data.push_back(owned_shape);
	}

	// A surface without quads has nothing to draw or refine, and the builds
	// that take the surfaces in order would stop at it.
	const PackedInt32Array indices = new_surface.arrays[Mesh::ARRAY_INDEX];
	ERR_FAIL_COND_V_MSG(indices.is_empty(), false, "A surface needs at least one quad.");
	if (!_validate_faces(new_surface.arrays) || !_validate_skin(new_surface.arrays, vertex_count)) {
		return false;
	}
	surfaces.push_back(new_surface);
	return true;
}

void SubdivDataMesh::add_surface(const Array &p_arrays, const Array &p_blend_shapes, const Ref<Material> &p_material, const String &p_name) {
	if (!_append_surface(p_arrays, p_blend_shapes, p_material, p_name)) {
		return;
	}
	_add_rendering_surface(surfaces.size() - 1);
	_surfaces_changed();
}

// The extension's own readers get the mesh's containers and only read them;
// scripts reach the content through the stored form, a copy.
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
	emit_changed();
}

void SubdivDataMesh::_add_blend_shape_name(const StringName &p_name) {
	blend_shapes.push_back(p_name);
	emit_changed();
}

void SubdivDataMesh::_clear_content() {
	surfaces.clear();
	blend_shapes.clear();
}

void SubdivDataMesh::clear() {
	_clear_content();
	_rebuild_rendering_mesh();
	_surfaces_changed();
}

Array SubdivDataMesh::generate_trimesh_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	return _quads_to_triangles(surfaces[p_surface].arrays);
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
	triangle_form_read = true;
	return _quads_to_triangles(surfaces[index].arrays);
}

// The engine never sees the blend shapes: the instance node applies them to
// the control cage before subdividing.
TypedArray<Array> SubdivDataMesh::_surface_get_blend_shape_arrays(int32_t) const {
	return TypedArray<Array>();
}

Dictionary SubdivDataMesh::_surface_get_lods(int32_t) const {
	return Dictionary();
}

// What the triangle form holds: the engine's generic queries take the
// corners through the index array, two triangles per quad.
uint32_t SubdivDataMesh::_surface_get_format(int32_t) const {
	return Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL | Mesh::ARRAY_FORMAT_TEX_UV | Mesh::ARRAY_FORMAT_INDEX;
}

uint32_t SubdivDataMesh::_surface_get_primitive_type(int32_t) const {
	return Mesh::PRIMITIVE_TRIANGLES;
}

void SubdivDataMesh::_surface_set_material(int32_t index, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(index, surfaces.size());
	surfaces.write[index].material = p_material;
	RenderingServer::get_singleton()->mesh_surface_set_material(rendering_mesh, index, p_material.is_valid() ? p_material->get_rid() : RID());
	emit_changed();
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
	emit_changed();
}

AABB SubdivDataMesh::_get_aabb() const {
	return cage_aabb;
}

void SubdivDataMesh::_update_cage_aabb() {
	cage_aabb = AABB();
	bool first = true;
	for (const Surface &surface : surfaces) {
		const PackedVector3Array vertices = surface.arrays[Mesh::ARRAY_VERTEX];
		for (int64_t i = 0; i < vertices.size(); i++) {
			if (first) {
				cage_aabb = AABB(vertices[i], Vector3());
				first = false;
			} else {
				cage_aabb.expand_to(vertices[i]);
			}
		}
	}
}

RID SubdivDataMesh::_get_rid() const {
	return rendering_mesh;
}

// Surface i of the rendering-server mesh is surface i of this mesh: the
// checked surfaces all have quads, which the server always takes.
void SubdivDataMesh::_add_rendering_surface(int64_t p_surface) {
	RenderingServer *rs = RenderingServer::get_singleton();
	const Surface &surface = surfaces[p_surface];
	rs->mesh_add_surface_from_arrays(rendering_mesh, RenderingServer::PRIMITIVE_TRIANGLES, _quads_to_triangles(surface.arrays));
	rs->mesh_surface_set_material(rendering_mesh, p_surface, surface.material.is_valid() ? surface.material->get_rid() : RID());
}

void SubdivDataMesh::_rebuild_rendering_mesh() {
	RenderingServer::get_singleton()->mesh_clear(rendering_mesh);
	for (int64_t i = 0; i < surfaces.size(); i++) {
		_add_rendering_surface(i);
	}
}

// The corners of every triangle of the triangle form, three per triangle, as
// the engine reads them through the index array.
PackedVector3Array SubdivDataMesh::_faces() const {
	int64_t quad_count = 0;
	for (const Surface &surface : surfaces) {
		quad_count += PackedInt32Array(surface.arrays[Mesh::ARRAY_INDEX]).size() / 4;
	}
	PackedVector3Array faces;
	faces.resize(quad_count * 6);
	if (quad_count == 0) {
		return faces;
	}
	Vector3 *face_out = faces.ptrw();
	static const int quad_triangles[6] = { 0, 1, 3, 1, 2, 3 };
	for (const Surface &surface : surfaces) {
		const PackedVector3Array vertices = surface.arrays[Mesh::ARRAY_VERTEX];
		const PackedInt32Array indices = surface.arrays[Mesh::ARRAY_INDEX];
		const Vector3 *vertex_in = vertices.ptr();
		const int32_t *corner_vertices = indices.ptr();
		for (int64_t quad = 0; quad < indices.size() / 4; quad++) {
			for (int k = 0; k < 6; k++) {
				*face_out++ = vertex_in[corner_vertices[quad * 4 + quad_triangles[k]]];
			}
		}
	}
	return faces;
}

// Asking the engine for its faces returns the ones it keeps, or makes them
// from the current surfaces, which the rebuild then repeats once.
void SubdivDataMesh::_rebuild_engine_faces() {
	if (engine_faces.is_null()) {
		if (!triangle_form_read.exchange(false)) {
			return;
		}
		engine_faces = generate_triangle_mesh();
		if (engine_faces.is_null()) {
			return; // The engine kept none and has none to make.
		}
	}
	PackedVector3Array faces = _faces();
	// The engine's object cannot be emptied without an error report; one
	// face without area stands for none: no ray or shape meets it.
	if (faces.is_empty()) {
		faces.resize(3);
	}
	engine_faces->create_from_faces(faces);
}

// Everyone who shows or reads the mesh hears of a change once it is whole.
void SubdivDataMesh::_surfaces_changed() {
	_update_cage_aabb();
	_rebuild_engine_faces();
	emit_changed();
}

// The stored form is a copy, as cheap as the mesh's own (the packed data is
// shared until a write): a script that edits it edits only the copy.
Dictionary SubdivDataMesh::_surface_to_dictionary(const Surface &p_surface) {
	Dictionary stored;
	stored["arrays"] = p_surface.arrays.duplicate(true);
	if (!p_surface.blend_shape_data.is_empty()) {
		stored["blend_shapes"] = p_surface.blend_shape_data.duplicate(true);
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
		data["blend_shape_names"] = blend_shapes.duplicate();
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
	_append_surface(arrays, blend_shape_data, material, name);
}

// The names are read into a list of the mesh's own, each as a name, so a
// Dictionary loaded twice, or edited after, leaves the mesh as it loaded.
void SubdivDataMesh::_set_data(const Dictionary &data) {
	_clear_content();
	if (data.has("blend_shape_names")) {
		const Array names = data["blend_shape_names"];
		for (int64_t i = 0; i < names.size(); i++) {
			blend_shapes.push_back(StringName(names[i]));
		}
	}
	if (data.has("surfaces")) {
		const Array stored_surfaces = data["surfaces"];
		for (int64_t i = 0; i < stored_surfaces.size(); i++) {
			const Dictionary s = stored_surfaces[i];
			ERR_CONTINUE(!s.has("arrays"));
			_add_stored_surface(s);
		}
	}
	_rebuild_rendering_mesh();
	_surfaces_changed();
}

SubdivDataMesh::SubdivDataMesh() {
	rendering_mesh = RenderingServer::get_singleton()->mesh_create();
}

SubdivDataMesh::~SubdivDataMesh() {
	if (rendering_mesh.is_valid()) {
		RenderingServer::get_singleton()->free_rid(rendering_mesh);
	}
	rendering_mesh = RID();
}

} // namespace godot
