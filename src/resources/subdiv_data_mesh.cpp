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

#include <cmath>

#include "main_thread.h"

namespace godot {

void SubdivDataMesh::_bind_methods() {
	ClassDB::bind_method(D_METHOD("add_surface", "arrays", "blend_shapes", "material", "name"), &SubdivDataMesh::add_surface);
	ClassDB::bind_method(D_METHOD("surface_get_cage_arrays", "surface"), &SubdivDataMesh::surface_get_cage_arrays);
	ClassDB::bind_method(D_METHOD("surface_get_cage_blend_shape_arrays", "surface"), &SubdivDataMesh::surface_get_cage_blend_shape_arrays);
	ClassDB::bind_method(D_METHOD("add_blend_shape", "name"), &SubdivDataMesh::add_blend_shape);
	ClassDB::bind_method(D_METHOD("get_blend_shape_count"), &SubdivDataMesh::get_blend_shape_count);
	ClassDB::bind_method(D_METHOD("get_blend_shape_name", "index"), &SubdivDataMesh::get_blend_shape_name);
	ClassDB::bind_method(D_METHOD("set_blend_shape_name", "index", "name"), &SubdivDataMesh::set_blend_shape_name);
	ClassDB::bind_method(D_METHOD("_set_data", "data"), &SubdivDataMesh::_set_data);
	ClassDB::bind_method(D_METHOD("_get_data"), &SubdivDataMesh::_get_data);
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "_set_data", "_get_data");
}

namespace {

// What each slot of a surface's arrays may hold: the one type its readers
// take it as, and whether it may be left null. A value of another type is
// refused rather than converted or taken as absent.
struct SlotRule {
	Variant::Type type;
	bool required;
	const char *name;
};

const SlotRule SLOT_RULES[SubdivDataMesh::ARRAY_MAX] = {
	{ Variant::PACKED_VECTOR3_ARRAY, true, "positions (slot 0)" },
	// One per vertex, or one per face corner.
	{ Variant::PACKED_VECTOR3_ARRAY, true, "normals (slot 1)" },
	{ Variant::NIL, false, "slot 2 (tangents, not used)" },
	{ Variant::NIL, false, "slot 3 (colors, not used)" },
	{ Variant::PACKED_VECTOR2_ARRAY, false, "UVs (slot 4)" },
	{ Variant::NIL, false, "slot 5 (second UVs, not used)" },
	{ Variant::NIL, false, "slot 6 (custom, not used)" },
	{ Variant::NIL, false, "slot 7 (custom, not used)" },
	{ Variant::NIL, false, "slot 8 (custom, not used)" },
	{ Variant::NIL, false, "slot 9 (custom, not used)" },
	{ Variant::PACKED_INT32_ARRAY, false, "bones (slot 10)" },
	{ Variant::PACKED_FLOAT32_ARRAY, false, "weights (slot 11)" },
	{ Variant::PACKED_INT32_ARRAY, true, "corner indices (slot 12)" },
	{ Variant::PACKED_INT32_ARRAY, false, "UV indices (slot 13)" },
	{ Variant::PACKED_INT32_ARRAY, false, "face sizes (slot 14)" },
};

// The renderer holds this many surfaces per mesh.
constexpr int64_t MAX_SURFACES = 256;

template <typename T>
int64_t first_non_finite(const T &p_values) {
	for (int64_t i = 0; i < p_values.size(); i++) {
		if (!p_values[i].is_finite()) {
			return i;
		}
	}
	return -1;
}

int64_t first_non_finite(const PackedFloat32Array &p_values) {
	const float *values = p_values.is_empty() ? nullptr : p_values.ptr();
	for (int64_t i = 0; i < p_values.size(); i++) {
		if (!std::isfinite(values[i])) {
			return i;
		}
	}
	return -1;
}

bool is_name(const Variant &p_value) {
	return p_value.get_type() == Variant::STRING || p_value.get_type() == Variant::STRING_NAME;
}

} // namespace

// Slot by slot, before anything reads them: the type of each slot, and
// numbers that are all finite (one non-finite position spreads over every
// refined vertex near it).
bool SubdivDataMesh::_validate_slots(const Array &p_arrays) {
	ERR_FAIL_COND_V_MSG(!has_surface_slots(p_arrays), false, vformat("A surface needs its arrays in %d slots (or %d, all quads); it was given %d.", ARRAY_MAX, ARRAY_FACE_SIZES, p_arrays.size()));
	for (int slot = 0; slot < p_arrays.size(); slot++) {
		const SlotRule &rule = SLOT_RULES[slot];
		const Variant::Type type = p_arrays[slot].get_type();
		if (type == rule.type || (type == Variant::NIL && !rule.required)) {
			continue;
		}
		if (rule.type == Variant::NIL) {
			ERR_FAIL_V_MSG(false, vformat("The surface's %s must be null; it holds a value of type %s.", rule.name, Variant::get_type_name(type)));
		}
		ERR_FAIL_V_MSG(false, vformat("The surface's %s must be a %s; %s.", rule.name, Variant::get_type_name(rule.type),
									  type == Variant::NIL ? String("it is missing") : "it is a " + Variant::get_type_name(type)));
	}
	const struct {
		int slot;
		int64_t bad;
	} numbers[] = {
		{ Mesh::ARRAY_VERTEX, first_non_finite(PackedVector3Array(p_arrays[Mesh::ARRAY_VERTEX])) },
		{ Mesh::ARRAY_NORMAL, first_non_finite(PackedVector3Array(p_arrays[Mesh::ARRAY_NORMAL])) },
		{ Mesh::ARRAY_TEX_UV, first_non_finite(PackedVector2Array(p_arrays[Mesh::ARRAY_TEX_UV])) },
		{ Mesh::ARRAY_WEIGHTS, first_non_finite(PackedFloat32Array(p_arrays[Mesh::ARRAY_WEIGHTS])) },
	};
	for (const auto &number : numbers) {
		ERR_FAIL_COND_V_MSG(number.bad >= 0, false, vformat("The surface's %s hold a value that is not a finite number, at entry %d.", SLOT_RULES[number.slot].name, number.bad));
	}
	return true;
}

PackedInt32Array SubdivDataMesh::get_face_sizes(const Array &p_arrays) {
	return p_arrays.size() > ARRAY_FACE_SIZES ? PackedInt32Array(p_arrays[ARRAY_FACE_SIZES]) : PackedInt32Array();
}

bool SubdivDataMesh::has_surface_slots(const Array &p_arrays) {
	return p_arrays.size() == ARRAY_FACE_SIZES || p_arrays.size() == ARRAY_MAX;
}

// One normal per vertex is what stored files have always held; a count that
// could mean either is read that way.
bool SubdivDataMesh::has_corner_normals(const Array &p_arrays) {
	const int64_t normal_count = PackedVector3Array(p_arrays[Mesh::ARRAY_NORMAL]).size();
	return normal_count != PackedVector3Array(p_arrays[Mesh::ARRAY_VERTEX]).size() && normal_count == PackedInt32Array(p_arrays[Mesh::ARRAY_INDEX]).size();
}

// Every reader indexes the face arrays per corner without bounds checks of
// its own, so a surface is accepted only when each corner stays inside them.
bool SubdivDataMesh::_validate_faces(const Array &p_arrays) {
	const PackedVector3Array vertices = p_arrays[Mesh::ARRAY_VERTEX];
	const PackedVector3Array normals = p_arrays[Mesh::ARRAY_NORMAL];
	const PackedVector2Array uvs = p_arrays[Mesh::ARRAY_TEX_UV];
	const PackedInt32Array indices = p_arrays[Mesh::ARRAY_INDEX];
	const PackedInt32Array uv_indices = p_arrays[ARRAY_UV_INDEX];
	const PackedInt32Array face_sizes = get_face_sizes(p_arrays);

	if (face_sizes.is_empty()) {
		ERR_FAIL_COND_V_MSG(indices.size() % 4 != 0, false, "Without face sizes every face is a quad, so the face corners need to come in fours.");
	} else {
		int64_t corner_count = 0;
		const int32_t *sizes = face_sizes.ptr();
		for (int64_t face = 0; face < face_sizes.size(); face++) {
			ERR_FAIL_COND_V_MSG(sizes[face] < 3, false, vformat("Face %d has %d corners; a face needs at least three.", face, sizes[face]));
			corner_count += sizes[face];
		}
		ERR_FAIL_COND_V_MSG(corner_count != indices.size(), false, vformat("The face sizes add up to %d corners, but the surface has %d face corners.", corner_count, indices.size()));
	}
	ERR_FAIL_COND_V_MSG(normals.size() < vertices.size() && !has_corner_normals(p_arrays), false, "Every control vertex needs a normal, or every face corner one.");
	ERR_FAIL_COND_V_MSG(!uv_indices.is_empty() && uv_indices.size() != indices.size(), false, "Every face corner needs a UV index, or none does.");
	// Without corners there is nothing to check, and no buffer to ask for.
	if (indices.is_empty()) {
		return true;
	}

	const int32_t *corner_vertices = indices.ptr();
	for (int64_t corner = 0; corner < indices.size(); corner++) {
		ERR_FAIL_INDEX_V_MSG(corner_vertices[corner], vertices.size(), false, "A face corner names a vertex that the surface does not have.");
	}
	if (uv_indices.is_empty()) {
		return true;
	}
	const int32_t *corner_uvs = uv_indices.ptr();
	for (int64_t corner = 0; corner < uv_indices.size(); corner++) {
		ERR_FAIL_INDEX_V_MSG(corner_uvs[corner], uvs.size(), false, "A face corner names a UV that the surface does not have.");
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
	// The skeleton's bone count is the node's to check; no bone is negative.
	const int32_t *bone = bones.is_empty() ? nullptr : bones.ptr();
	for (int64_t i = 0; i < bones.size(); i++) {
		ERR_FAIL_COND_V_MSG(bone[i] < 0, false, "A vertex names a negative bone.");
	}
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
		case ARRAY_FACE_SIZES:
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

// The number of blend shapes a new surface must carry when it carries any:
// as many as the mesh names, or as the surfaces before it carry; -1 when
// nothing sets it yet.
int64_t SubdivDataMesh::_expected_blend_shape_count() const {
	if (!blend_shapes.is_empty()) {
		return blend_shapes.size();
	}
	for (const Surface &surface : surfaces) {
		if (!surface.blend_shape_data.is_empty()) {
			return surface.blend_shape_data.size();
		}
	}
	return -1;
}

// The checks run on the mesh's own copies, so what is checked is what stays.
bool SubdivDataMesh::_append_surface(const Array &p_arrays, const Array &p_blend_shapes, const Ref<Material> &p_material, const String &p_name) {
	ERR_FAIL_COND_V_MSG(surfaces.size() >= MAX_SURFACES, false, vformat("A mesh holds at most %d surfaces.", MAX_SURFACES));
	if (!_validate_slots(p_arrays)) {
		return false;
	}
	const int64_t expected_shapes = _expected_blend_shape_count();
	ERR_FAIL_COND_V_MSG(!p_blend_shapes.is_empty() && expected_shapes >= 0 && p_blend_shapes.size() != expected_shapes, false,
						vformat("The surface has %d blend shapes, but the mesh's blend shapes are %d.", p_blend_shapes.size(), expected_shapes));

	Surface new_surface;
	new_surface.arrays = _owned_arrays(p_arrays);
	new_surface.name = p_name;
	new_surface.material = p_material;

	const PackedVector3Array vertices = new_surface.arrays[Mesh::ARRAY_VERTEX];
	const int64_t vertex_count = vertices.size();
	ERR_FAIL_COND_V_MSG(vertex_count == 0, false, "A surface needs at least one control vertex.");

	for (int64_t i = 0; i < p_blend_shapes.size(); i++) {
		ERR_FAIL_COND_V_MSG(p_blend_shapes[i].get_type() != Variant::ARRAY, false, vformat("Blend shape %d of the surface must be an Array of %d (or %d) slots.", i, ARRAY_MAX, ARRAY_FACE_SIZES));
		const Array bsdata = p_blend_shapes[i];
		ERR_FAIL_COND_V_MSG(!has_surface_slots(bsdata), false, vformat("Blend shape %d of the surface needs %d slots (or %d); it has %d.", i, ARRAY_MAX, ARRAY_FACE_SIZES, bsdata.size()));
		ERR_FAIL_COND_V_MSG(bsdata[Mesh::ARRAY_VERTEX].get_type() != Variant::PACKED_VECTOR3_ARRAY, false, vformat("The offsets (slot 0) of blend shape %d of the surface must be a PackedVector3Array.", i));
		const Array owned_shape = _owned_arrays(bsdata);
		const PackedVector3Array vertex_data = owned_shape[Mesh::ARRAY_VERTEX];
		ERR_FAIL_COND_V_MSG(vertex_data.size() != vertex_count, false, vformat("Blend shape %d of the surface needs one offset per control vertex: %d, not %d.", i, vertex_count, vertex_data.size()));
		const int64_t bad = first_non_finite(vertex_data);
		ERR_FAIL_COND_V_MSG(bad >= 0, false, vformat("The offsets of blend shape %d of the surface hold a value that is not a finite number, at entry %d.", i, bad));
		new_surface.blend_shape_data.push_back(owned_shape);
	}

	// A surface without faces has nothing to draw or refine, and the builds
	// that take the surfaces in order would stop at it.
	const PackedInt32Array indices = new_surface.arrays[Mesh::ARRAY_INDEX];
	ERR_FAIL_COND_V_MSG(indices.is_empty(), false, "A surface needs at least one face.");
	if (!_validate_faces(new_surface.arrays) || !_validate_skin(new_surface.arrays, vertex_count)) {
		return false;
	}
	surfaces.push_back(new_surface);
	return true;
}

// A material is a Material or null; anything else is refused, not dropped.
bool SubdivDataMesh::_material_of(const Variant &p_value, const String &p_what, Ref<Material> &r_material) {
	ERR_FAIL_COND_V_MSG(p_value.get_type() != Variant::NIL && p_value.get_type() != Variant::OBJECT, false,
						vformat("The material of %s must be a Material or null, not a %s; the surface is refused.", p_what, Variant::get_type_name(p_value.get_type())));
	Object *object = p_value.get_validated_object();
	ERR_FAIL_COND_V_MSG(!object && uint64_t(ObjectID(p_value)) != 0, false, vformat("The material of %s was freed; the surface is refused.", p_what));
	Material *material = Object::cast_to<Material>(object);
	ERR_FAIL_COND_V_MSG(object && !material, false, vformat("The material of %s must be a Material or null, not a %s; the surface is refused.", p_what, object->get_class()));
	r_material = Ref<Material>(material);
	return true;
}

void SubdivDataMesh::add_surface(const Array &p_arrays, const Array &p_blend_shapes, const Variant &p_material, const String &p_name) {
	Ref<Material> material;
	if (!_material_of(p_material, "the surface", material) || !_append_surface(p_arrays, p_blend_shapes, material, p_name)) {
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

// Copies that share nothing with the mesh: what a script writes into them
// stays in them.
Array SubdivDataMesh::surface_get_cage_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	return surfaces[p_surface].arrays.duplicate(true);
}

Array SubdivDataMesh::surface_get_cage_blend_shape_arrays(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
	return surfaces[p_surface].blend_shape_data.duplicate(true);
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

int64_t SubdivDataMesh::surface_get_face_count(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), 0);
	const PackedInt32Array face_sizes = get_face_sizes(surfaces[p_surface].arrays);
	return face_sizes.is_empty() ? surface_get_corner_count(p_surface) / 4 : face_sizes.size();
}

int64_t SubdivDataMesh::surface_get_corner_count(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), 0);
	const PackedInt32Array indices = surfaces[p_surface].arrays[Mesh::ARRAY_INDEX];
	return indices.size();
}

String SubdivDataMesh::surface_get_name(int p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, surfaces.size(), String());
	return surfaces[p_surface].name;
}

void SubdivDataMesh::surface_set_name(int p_surface, const String &p_name) {
	ERR_FAIL_INDEX(p_surface, surfaces.size());
	surfaces.write[p_surface].name = p_name;
	_announce_change();
}

bool SubdivDataMesh::_check_blend_shape_name(const StringName &p_name) const {
	ERR_FAIL_COND_V_MSG(p_name.is_empty(), false, "A blend shape needs a name that is not empty.");
	ERR_FAIL_COND_V_MSG(blend_shapes.has(p_name), false, vformat("The mesh has a blend shape named \"%s\" already.", p_name));
	return true;
}

// Names the next blend shape: before the surfaces, or after surfaces that
// carry more blend shapes than have names.
void SubdivDataMesh::add_blend_shape(const StringName &p_name) {
	if (!_check_blend_shape_name(p_name)) {
		return;
	}
	int64_t carried = -1;
	for (const Surface &surface : surfaces) {
		if (!surface.blend_shape_data.is_empty()) {
			carried = surface.blend_shape_data.size();
		}
	}
	ERR_FAIL_COND_MSG(carried >= 0 && blend_shapes.size() >= carried, vformat("The mesh's surfaces carry %d blend shapes, all of them named already.", carried));
	blend_shapes.push_back(p_name);
	content_version++;
	_announce_change();
}

int64_t SubdivDataMesh::get_blend_shape_count() const {
	return blend_shapes.size();
}

StringName SubdivDataMesh::get_blend_shape_name(int64_t p_index) const {
	ERR_FAIL_INDEX_V(p_index, blend_shapes.size(), StringName());
	return blend_shapes[p_index];
}

void SubdivDataMesh::set_blend_shape_name(int64_t p_index, const StringName &p_name) {
	ERR_FAIL_INDEX(p_index, blend_shapes.size());
	if (StringName(blend_shapes[p_index]) == p_name || !_check_blend_shape_name(p_name)) {
		return;
	}
	blend_shapes[p_index] = p_name;
	content_version++;
	_announce_change();
}

uint64_t SubdivDataMesh::get_content_version() const {
	return content_version;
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
	return _faces_to_triangles(surfaces[p_surface].arrays);
}

Array SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(const Array &quad_arrays) {
	ERR_FAIL_COND_V_MSG(!has_surface_slots(quad_arrays), Array(), "Surface arrays of quad mesh corrupted, try reimporting.");
	if (!_validate_faces(quad_arrays)) {
		return Array();
	}
	return _faces_to_triangles(quad_arrays);
}

namespace {

// The triangles of the faces, three face corners (places in the index
// array) each: a quad split into (0, 1, 3) and (1, 2, 3) as always, any
// other face into a fan around its first corner. Without face sizes every
// face is a quad.
PackedInt32Array triangle_corners(const PackedInt32Array &p_face_sizes, int64_t p_corner_count) {
	const int64_t face_count = p_face_sizes.is_empty() ? p_corner_count / 4 : p_face_sizes.size();
	PackedInt32Array out_indices;
	out_indices.resize((p_corner_count - 2 * face_count) * 3);
	if (out_indices.is_empty()) {
		return out_indices;
	}
	int32_t *index_out = out_indices.ptrw();
	const int32_t *sizes = p_face_sizes.is_empty() ? nullptr : p_face_sizes.ptr();
	static const int32_t quad_triangles[6] = { 0, 1, 3, 1, 2, 3 };
	int32_t first = 0;
	for (int64_t face = 0; face < face_count; face++) {
		const int32_t size = sizes ? sizes[face] : 4;
		if (size == 4) {
			for (const int32_t k : quad_triangles) {
				*index_out++ = first + k;
			}
		} else {
			for (int32_t k = 1; k + 1 < size; k++) {
				*index_out++ = first;
				*index_out++ = first + k;
				*index_out++ = first + k + 1;
			}
		}
		first += size;
	}
	return out_indices;
}

} // namespace

// Every face corner becomes a vertex of its own, so UV seams survive and
// vertex k of the result is corner k of the face list.
Array SubdivDataMesh::_faces_to_triangles(const Array &p_arrays) {
	const PackedVector3Array vertices = p_arrays[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = p_arrays[Mesh::ARRAY_INDEX];
	const PackedVector3Array normals = p_arrays[Mesh::ARRAY_NORMAL];
	const PackedInt32Array uv_indices = p_arrays[ARRAY_UV_INDEX];
	const PackedVector2Array uvs = p_arrays[Mesh::ARRAY_TEX_UV];
	const bool with_uvs = !uv_indices.is_empty();
	const bool with_corner_normals = has_corner_normals(p_arrays);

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
			normal_out[corner] = normal_in[with_corner_normals ? corner : corner_vertices[corner]];
			vertex_out[corner] = vertex_in[corner_vertices[corner]];
		}
	}

	Array result;
	result.resize(Mesh::ARRAY_MAX);
	result[Mesh::ARRAY_VERTEX] = out_vertices;
	result[Mesh::ARRAY_INDEX] = triangle_corners(get_face_sizes(p_arrays), corner_count);
	result[Mesh::ARRAY_NORMAL] = out_normals;
	result[Mesh::ARRAY_TEX_UV] = out_uvs;
	return result;
}

int32_t SubdivDataMesh::_get_surface_count() const {
	return surfaces.size();
}

int32_t SubdivDataMesh::_surface_get_array_len(int32_t index) const {
	ERR_FAIL_INDEX_V(index, surfaces.size(), 0);
	return int32_t(surface_get_corner_count(index));
}

int32_t SubdivDataMesh::_surface_get_array_index_len(int32_t index) const {
	ERR_FAIL_INDEX_V(index, surfaces.size(), 0);
	return int32_t((surface_get_corner_count(index) - 2 * surface_get_face_count(index)) * 3);
}

Array SubdivDataMesh::_surface_get_arrays(int32_t index) const {
	ERR_FAIL_INDEX_V(index, get_surface_count(), Array());
	triangle_form_read = true;
	return _faces_to_triangles(surfaces[index].arrays);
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
// corners through the index array, n - 2 triangles per face of n corners.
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
	_announce_change();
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
	set_blend_shape_name(index, p_name);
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
// checked surfaces all have faces, which the server always takes.
void SubdivDataMesh::_add_rendering_surface(int64_t p_surface) {
	RenderingServer *rs = RenderingServer::get_singleton();
	const Surface &surface = surfaces[p_surface];
	rs->mesh_add_surface_from_arrays(rendering_mesh, RenderingServer::PRIMITIVE_TRIANGLES, _faces_to_triangles(surface.arrays));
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
	PackedVector3Array faces;
	for (const Surface &surface : surfaces) {
		const PackedVector3Array vertices = surface.arrays[Mesh::ARRAY_VERTEX];
		const PackedInt32Array indices = surface.arrays[Mesh::ARRAY_INDEX];
		const PackedInt32Array triangles = triangle_corners(get_face_sizes(surface.arrays), indices.size());
		if (triangles.is_empty()) {
			continue;
		}
		const int64_t first = faces.size();
		faces.resize(first + triangles.size());
		Vector3 *face_out = faces.ptrw() + first;
		const Vector3 *vertex_in = vertices.ptr();
		const int32_t *corner_vertices = indices.ptr();
		for (const int32_t corner : triangles) {
			*face_out++ = vertex_in[corner_vertices[corner]];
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

// The nodes that show the mesh follow it on the main thread, as the engine
// has it for resources loaded on other threads: a mesh built in a task
// announces its change there.
void SubdivDataMesh::_announce_change() {
	if (is_main_thread()) {
		emit_changed();
	} else {
		call_deferred("emit_changed");
	}
}

// Everyone who shows or reads the mesh hears of a change once it is whole.
void SubdivDataMesh::_surfaces_changed() {
	content_version++;
	_update_cage_aabb();
	_rebuild_engine_faces();
	_announce_change();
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

// A stored surface whose parts are not what they must be is refused whole,
// like a surface that add_surface refuses.
void SubdivDataMesh::_add_stored_surface(const Dictionary &s, int64_t p_index) {
	const Variant arrays = s["arrays"];
	const Variant name = s.get("name", String());
	const Variant blend_shape_data = s.get("blend_shapes", Array());
	Ref<Material> material;
	ERR_FAIL_COND_MSG(arrays.get_type() != Variant::ARRAY, vformat("The arrays of stored surface %d must be an Array; the surface is not loaded.", p_index));
	ERR_FAIL_COND_MSG(!is_name(name), vformat("The name of stored surface %d must be a String; the surface is not loaded.", p_index));
	ERR_FAIL_COND_MSG(blend_shape_data.get_type() != Variant::ARRAY, vformat("The blend shapes of stored surface %d must be an Array; the surface is not loaded.", p_index));
	if (_material_of(s.get("material", Variant()), vformat("stored surface %d", p_index), material)) {
		_append_surface(arrays, blend_shape_data, material, name);
	}
}

// The parts that the whole stored form hangs on: refused, they leave the mesh
// as it was.
bool SubdivDataMesh::_check_stored_form(const Dictionary &p_data) {
	const Variant names = p_data.get("blend_shape_names", Array());
	ERR_FAIL_COND_V_MSG(names.get_type() != Variant::ARRAY, false, "The stored form's blend_shape_names must be an Array of names; the mesh keeps what it held.");
	const Array name_list = names;
	for (int64_t i = 0; i < name_list.size(); i++) {
		ERR_FAIL_COND_V_MSG(!is_name(name_list[i]) || String(name_list[i]).is_empty(), false,
							vformat("The stored form's blend-shape name %d must be a String that is not empty; the mesh keeps what it held.", i));
		for (int64_t j = 0; j < i; j++) {
			ERR_FAIL_COND_V_MSG(StringName(name_list[j]) == StringName(name_list[i]), false,
								vformat("The stored form names two blend shapes \"%s\"; the mesh keeps what it held.", name_list[i]));
		}
	}
	const Variant stored_surfaces = p_data.get("surfaces", Array());
	ERR_FAIL_COND_V_MSG(stored_surfaces.get_type() != Variant::ARRAY, false, "The stored form's surfaces must be an Array; the mesh keeps what it held.");
	ERR_FAIL_COND_V_MSG(Array(stored_surfaces).size() > MAX_SURFACES, false, vformat("A mesh holds at most %d surfaces; the mesh keeps what it held.", MAX_SURFACES));
	return true;
}

// The names are read into a list of the mesh's own, each as a name, so a
// Dictionary loaded twice, or edited after, leaves the mesh as it loaded.
void SubdivDataMesh::_set_data(const Dictionary &data) {
	if (!_check_stored_form(data)) {
		return;
	}
	_clear_content();
	const Array names = data.get("blend_shape_names", Array());
	for (int64_t i = 0; i < names.size(); i++) {
		blend_shapes.push_back(StringName(names[i]));
	}
	const Array stored_surfaces = data.get("surfaces", Array());
	for (int64_t i = 0; i < stored_surfaces.size(); i++) {
		ERR_CONTINUE_MSG(stored_surfaces[i].get_type() != Variant::DICTIONARY, vformat("Stored surface %d must be a Dictionary; the surface is not loaded.", i));
		const Dictionary s = stored_surfaces[i];
		ERR_CONTINUE_MSG(!s.has("arrays"), vformat("Stored surface %d has no arrays; the surface is not loaded.", i));
		_add_stored_surface(s, i);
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
