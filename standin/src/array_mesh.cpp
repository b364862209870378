/*
 * Splits each mesh surface between two stores: the rendering server holds the drawable geometry
 * under the mesh RID, while the surfaces vector holds counts, format, name, material, skin and
 * blend shapes. One index addresses both, so adding, removing and clearing must change the two
 * together. A new surface goes to the server first, is read back for its format and counts, then
 * gets its skin and blend shapes checked; if those fail, the server's surface is taken out again.
 * Blend shape names have to be declared before the first surface.
 */
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/math.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

namespace godot {

namespace {

// _read_skin sets both bits in one step, after both arrays have passed their checks, so a surface
// does not gain one bit from it without the other.
constexpr uint64_t SKIN_FORMAT = Mesh::ARRAY_FORMAT_BONES | Mesh::ARRAY_FORMAT_WEIGHTS;

// Gives back the value that survives storage as a 16-bit unorm. Input outside 0 to 1 is clamped,
// and the cast truncates instead of rounding: 0.5 becomes 32767.5, is stored as 32767 and returns
// as about 0.499992.
float unorm16_round_trip(float p_value) {
	return float(uint16_t(CLAMP(p_value * 65535.0f, 0.0f, 65535.0f))) / 65535.0f;
}

// Applies the loss of a normal packed into two 16-bit values, so callers read back what a vertex
// buffer could hold. The result can differ slightly from the input: (0, 0, 1) encodes to (0.5,
// 0.5), and both halves come back a little below 0.5.
Vector3 octahedral16_round_trip(const Vector3 &p_normal) {
	const Vector2 encoded = p_normal.octahedron_encode();
	return Vector3::octahedron_decode(Vector2(unorm16_round_trip(encoded.x), unorm16_round_trip(encoded.y)));
}

// The arrays the stand-in rendering server draws: everything but the skin.
Array without_skin(const Array &p_arrays) {
	// The duplicate keeps the two writes below out of the caller's array. Those writes index
	// without a size check of their own, so the array must already be known to have ARRAY_MAX
	// entries.
	Array geometry = p_arrays.duplicate();
	geometry[Mesh::ARRAY_BONES] = Variant();
	geometry[Mesh::ARRAY_WEIGHTS] = Variant();
	return geometry;
}

} // namespace

ArrayMesh::ArrayMesh() {
	mesh = RenderingServer::get_singleton()->mesh_create();
}

ArrayMesh::~ArrayMesh() {
	// The RID is created in the constructor and belongs to this object alone, so this is where the
	// server's geometry is released.
	RenderingServer::get_singleton()->free_rid(mesh);
}

void ArrayMesh::add_blend_shape(const StringName &p_name) {
	// Every surface carries one entry per declared blend shape. A name added after a surface
	// exists would leave that surface one entry short.
	ERR_FAIL_COND_MSG(!surfaces.empty(), "Can't add a shape key count if surfaces are already created.");
	blend_shapes.push_back(p_name);
}

int32_t ArrayMesh::get_blend_shape_count() const {
	return int32_t(blend_shapes.size());
}

StringName ArrayMesh::get_blend_shape_name(int32_t p_index) const {
	ERR_FAIL_INDEX_V(p_index, int32_t(blend_shapes.size()), StringName());
	return blend_shapes[p_index];
}

// Renaming is allowed while surfaces exist, since it leaves the number of blend shapes unchanged.
void ArrayMesh::set_blend_shape_name(int32_t p_index, const StringName &p_name) {
	ERR_FAIL_INDEX(p_index, int32_t(blend_shapes.size()));
	blend_shapes[p_index] = p_name;
}

void ArrayMesh::clear_blend_shapes() {
	ERR_FAIL_COND_MSG(!surfaces.empty(), "Can't set shape key count if surfaces are already created.");
	blend_shapes.clear();
}

// The engine's skin stream holds bone_count 16-bit bone indices and as many
// 16-bit unorm weights per vertex, and needs both arrays.
bool ArrayMesh::_read_skin(const Array &p_arrays, int32_t p_vertex_count, uint64_t p_flags, Surface &r_surface) {
	const Variant &bones = p_arrays[ARRAY_BONES];
	const Variant &weights = p_arrays[ARRAY_WEIGHTS];
	// A surface without any skin is valid and succeeds with its format untouched. If just one of
	// the two arrays is present, the type checks below reject it, because the absent one is nil.
	if (bones.get_type() == Variant::NIL && weights.get_type() == Variant::NIL) {
		return true;
	}
	ERR_FAIL_COND_V(bones.get_type() != Variant::PACKED_INT32_ARRAY, false);
	ERR_FAIL_COND_V(weights.get_type() != Variant::PACKED_FLOAT32_ARRAY && weights.get_type() != Variant::PACKED_FLOAT64_ARRAY, false);
	const int64_t bone_count = (p_flags & ARRAY_FLAG_USE_8_BONE_WEIGHTS) ? 8 : 4;
	const PackedInt32Array bone_array = bones;
	const PackedFloat32Array weight_array = weights;
	// Both arrays are flat, with bone_count entries per vertex: 3 vertices need 12 entries at 4
	// weights each, or 24 when the 8-weight flag is set.
	ERR_FAIL_COND_V(bone_array.size() != p_vertex_count * bone_count, false);
	ERR_FAIL_COND_V(weight_array.size() != p_vertex_count * bone_count, false);
	for (int64_t k = 0; k < bone_array.size(); k++) {
		r_surface.bones.push_back(uint16_t(bone_array[k]));
		// Weights are kept in their quantized form, so _surface_get_arrays returns the precision
		// of the 16-bit stream and not the caller's original floats.
		r_surface.weights.push_back(unorm16_round_trip(weight_array[k]));
	}
	r_surface.format |= SKIN_FORMAT;
	return true;
}

// Checks and copies the blend shapes into r_surface, one ARRAY_MAX-sized array per shape. The
// caller has already matched their number to the declared names. A failure can leave r_surface
// partly filled, so the caller must discard it.
bool ArrayMesh::_read_blend_shapes(const Array &p_blend_shapes, int32_t p_vertex_count, Surface &r_surface) const {
	const bool has_normals = r_surface.format & ARRAY_FORMAT_NORMAL;
	for (int64_t shape = 0; shape < p_blend_shapes.size(); shape++) {
		const Array arrays = p_blend_shapes[shape];
		ERR_FAIL_COND_V(arrays.size() != ARRAY_MAX, false);
		const PackedVector3Array positions = arrays[ARRAY_VERTEX];
		ERR_FAIL_COND_V(positions.size() != p_vertex_count, false);
		// Normals must be present in a shape exactly when the base surface has them; either
		// mismatch is refused.
		ERR_FAIL_COND_V_MSG((arrays[ARRAY_NORMAL].get_type() != Variant::NIL) != has_normals, false, "Blend shape format must match the main array format for Vertex, Normal and Tangent arrays.");
		Array stored;
		stored.resize(ARRAY_MAX);
		stored[ARRAY_VERTEX] = positions;
		if (has_normals) {
			PackedVector3Array normals = arrays[ARRAY_NORMAL];
			ERR_FAIL_COND_V(normals.size() != p_vertex_count, false);
			for (int64_t vertex = 0; vertex < normals.size(); vertex++) {
				normals.set(vertex, octahedral16_round_trip(normals[vertex]));
			}
			stored[ARRAY_NORMAL] = normals;
		}
		r_surface.blend_shapes.push_back(stored);
	}
	return true;
}

void ArrayMesh::add_surface_from_arrays(Mesh::PrimitiveType p_primitive, const Array &p_arrays, const TypedArray<Array> &p_blend_shapes, const Dictionary &p_lods, BitField<Mesh::ArrayFormat> p_flags) {
	// Both size checks come before the server is touched, so a failure here needs no rollback.
	ERR_FAIL_COND(p_blend_shapes.size() != int64_t(blend_shapes.size()));
	ERR_FAIL_COND(p_arrays.size() != ARRAY_MAX);
	RenderingServer *rs = RenderingServer::get_singleton();
	// The count before the call serves twice: it is the index the new surface will get, and if it
	// has not changed afterwards the server refused the surface.
	const int32_t surface_index = rs->mesh_get_surface_count(mesh);
	rs->mesh_add_surface_from_arrays(mesh, RenderingServer::PrimitiveType(p_primitive), without_skin(p_arrays), Array(), p_lods, int64_t(p_flags));
	ERR_FAIL_COND_MSG(rs->mesh_get_surface_count(mesh) == surface_index, "The rendering server refused the surface.");

	// Format and counts are taken from what the server stored, not from the arguments, so the skin
	// and blend shape checks compare against the vertex count really in use.
	const Dictionary stored = rs->mesh_get_surface(mesh, surface_index);
	Surface surface;
	surface.format = uint64_t(int64_t(stored["format"]));
	surface.vertex_count = int32_t(stored["vertex_count"]);
	// The engine leaves the index keys out for a surface without indices.
	surface.index_count = int32_t(stored.get("index_count", 0));
	if (!_read_skin(p_arrays, surface.vertex_count, uint64_t(int64_t(p_flags)), surface) || !_read_blend_shapes(p_blend_shapes, surface.vertex_count, surface)) {
		// Without this removal the server would hold a surface that the surfaces vector lacks, and
		// later indices would address different surfaces on the two sides. The new surface is the
		// last one, so no other index moves.
		rs->mesh_surface_remove(mesh, surface_index);
		return;
	}
	surfaces.push_back(surface);
}

void ArrayMesh::clear_surfaces() {
	RenderingServer::get_singleton()->mesh_clear(mesh);
	surfaces.clear();
}

// Removes the surface on both sides after one index check. Later surfaces move down by one: after
// removing 1 of 0, 1, 2, the former surface 2 answers to index 1.
void ArrayMesh::surface_remove(int32_t p_surf_idx) {
	ERR_FAIL_INDEX(p_surf_idx, int32_t(surfaces.size()));
	RenderingServer::get_singleton()->mesh_surface_remove(mesh, p_surf_idx);
	surfaces.erase(surfaces.begin() + p_surf_idx);
}

int32_t ArrayMesh::surface_get_array_len(int32_t p_surf_idx) const {
	ERR_FAIL_INDEX_V(p_surf_idx, int32_t(surfaces.size()), -1);
	return surfaces[p_surf_idx].vertex_count;
}

int32_t ArrayMesh::surface_get_array_index_len(int32_t p_surf_idx) const {
	ERR_FAIL_INDEX_V(p_surf_idx, int32_t(surfaces.size()), -1);
	return surfaces[p_surf_idx].index_count;
}

BitField<Mesh::ArrayFormat> ArrayMesh::surface_get_format(int32_t p_surf_idx) const {
	ERR_FAIL_INDEX_V(p_surf_idx, int32_t(surfaces.size()), 0);
	return int64_t(surfaces[p_surf_idx].format);
}

// The primitive type is not cached, so each valid call reads the whole surface back through
// mesh_get_surface. Avoid it in loops. A bad index reports an error and yields PRIMITIVE_LINES,
// which is also a legitimate answer.
Mesh::PrimitiveType ArrayMesh::surface_get_primitive_type(int32_t p_surf_idx) const {
	ERR_FAIL_INDEX_V(p_surf_idx, int32_t(surfaces.size()), PRIMITIVE_LINES);
	return Mesh::PrimitiveType(int64_t(RenderingServer::get_singleton()->mesh_get_surface(mesh, p_surf_idx)["primitive"]));
}

// Names need not be unique; the lowest matching index wins, and -1 means no match.
int32_t ArrayMesh::surface_find_by_name(const String &p_name) const {
	for (size_t surface = 0; surface < surfaces.size(); surface++) {
		if (surfaces[surface].name == p_name) {
			return int32_t(surface);
		}
	}
	return -1;
}

void ArrayMesh::surface_set_name(int32_t p_surf_idx, const String &p_name) {
	ERR_FAIL_INDEX(p_surf_idx, int32_t(surfaces.size()));
	surfaces[p_surf_idx].name = p_name;
}

String ArrayMesh::surface_get_name(int32_t p_surf_idx) const {
	ERR_FAIL_INDEX_V(p_surf_idx, int32_t(surfaces.size()), String());
	return surfaces[p_surf_idx].name;
}

int32_t ArrayMesh::_get_surface_count() const {
	return int32_t(surfaces.size());
}

int32_t ArrayMesh::_surface_get_array_len(int32_t p_index) const {
	return surface_get_array_len(p_index);
}

int32_t ArrayMesh::_surface_get_array_index_len(int32_t p_index) const {
	return surface_get_array_index_len(p_index);
}

Array ArrayMesh::_surface_get_arrays(int32_t p_index) const {
	ERR_FAIL_INDEX_V(p_index, int32_t(surfaces.size()), Array());
	Array arrays = RenderingServer::get_singleton()->mesh_surface_get_arrays(mesh, p_index);
	const Surface &surface = surfaces[p_index];
	if (surface.format & SKIN_FORMAT) {
		// The server was given the geometry without its skin, so the skin is put back here, as
		// copies that the caller can edit without changing the stored surface.
		arrays[ARRAY_BONES] = surface.bones.duplicate();
		arrays[ARRAY_WEIGHTS] = surface.weights.duplicate();
	}
	return arrays;
}

TypedArray<Array> ArrayMesh::_surface_get_blend_shape_arrays(int32_t p_index) const {
	ERR_FAIL_INDEX_V(p_index, int32_t(surfaces.size()), TypedArray<Array>());
	// The copy must be deep: the entries are Arrays themselves, and a shallow copy would hand out
	// the stored ones.
	return surfaces[p_index].blend_shapes.duplicate(true);
}

uint32_t ArrayMesh::_surface_get_format(int32_t p_index) const {
	// Bits above the lowest 32 are dropped here; surface_get_format returns the full value.
	return uint32_t(int64_t(surface_get_format(p_index)));
}

uint32_t ArrayMesh::_surface_get_primitive_type(int32_t p_index) const {
	return uint32_t(surface_get_primitive_type(p_index));
}

void ArrayMesh::_surface_set_material(int32_t p_index, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(p_index, int32_t(surfaces.size()));
	// The reference stored here keeps the material alive while the server knows it just by RID. A
	// null material passes an empty RID, which clears the server's side as well.
	surfaces[p_index].material = p_material;
	RenderingServer::get_singleton()->mesh_surface_set_material(mesh, p_index, p_material.is_null() ? RID() : p_material->get_rid());
}

Ref<Material> ArrayMesh::_surface_get_material(int32_t p_index) const {
	ERR_FAIL_INDEX_V(p_index, int32_t(surfaces.size()), Ref<Material>());
	return surfaces[p_index].material;
}

int32_t ArrayMesh::_get_blend_shape_count() const {
	return get_blend_shape_count();
}

StringName ArrayMesh::_get_blend_shape_name(int32_t p_index) const {
	return get_blend_shape_name(p_index);
}

void ArrayMesh::_set_blend_shape_name(int32_t p_index, const StringName &p_name) {
	set_blend_shape_name(p_index, p_name);
}

void ArrayMesh::_bind_methods() {
	ClassDB::bind_method(D_METHOD("add_blend_shape", "name"), &ArrayMesh::add_blend_shape);
	ClassDB::bind_method(D_METHOD("get_blend_shape_count"), &ArrayMesh::get_blend_shape_count);
	ClassDB::bind_method(D_METHOD("get_blend_shape_name", "index"), &ArrayMesh::get_blend_shape_name);
	ClassDB::bind_method(D_METHOD("clear_surfaces"), &ArrayMesh::clear_surfaces);
	ClassDB::bind_method(D_METHOD("surface_set_name", "surf_idx", "name"), &ArrayMesh::surface_set_name);
	ClassDB::bind_method(D_METHOD("surface_get_name", "surf_idx"), &ArrayMesh::surface_get_name);
}

} // namespace godot
