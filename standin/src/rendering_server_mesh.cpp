// Meshes of the rendering server: surfaces kept in the engine's buffer layout,
// with the engine's reports for unknown meshes and surfaces.

#include "rendering_server_storage.h"

#include <standin/rendering_server_probe.hpp>

#include <godot_cpp/core/error_macros.hpp>

#include <cstring>

namespace standin {

namespace {

// Each call of mesh_get_surface, which on a real GPU reads the buffers back
// from video memory.
uint64_t surface_read_count = 0;
// Bytes sent to vertex buffers by region updates, what a real GPU uploads.
uint64_t vertex_region_bytes = 0;

} // namespace

// Failed reads count too, since mesh_get_surface adds one before its checks. The total is never
// reset, so compare two readings to measure one operation.
uint64_t rendering_server_surface_reads() {
	return surface_read_count;
}

// Covers vertex regions only; attribute updates are not added. Like the read count, it only grows.
uint64_t rendering_server_vertex_region_bytes() {
	return vertex_region_bytes;
}

} // namespace standin

namespace godot {

namespace {

// The engine's mesh_add_surface: the surface is already encoded.
void _mesh_add_surface(standin::RenderingMesh *mesh, const standin::RenderingSurface &p_surface) {
	// The mesh is checked here and not in the caller, so arrays that fail to encode are reported
	// before an unknown mesh is.
	ERR_FAIL_NULL(mesh);
	// Surfaces are added one at a time, so testing for equality is enough to hold the limit.
	ERR_FAIL_COND(mesh->surfaces.size() == size_t(RenderingServer::MAX_MESH_SURFACES));
	mesh->surfaces.push_back(p_surface);
}

// Builds the description that decode_surface reads back. Attribute, skin and index data and the
// material appear only when present, so readers must supply a default for those keys.
Dictionary _surface_dictionary(const standin::RenderingSurface &p_surface) {
	Dictionary d;
	d["primitive"] = int64_t(p_surface.primitive);
	d["format"] = int64_t(p_surface.format);
	d["vertex_data"] = p_surface.vertex_data;
	if (p_surface.attribute_data.size()) {
		d["attribute_data"] = p_surface.attribute_data;
	}
	if (p_surface.skin_data.size()) {
		d["skin_data"] = p_surface.skin_data;
	}
	d["vertex_count"] = p_surface.vertex_count;
	// The index data and its count are written together or not at all.
	if (p_surface.index_count) {
		d["index_data"] = p_surface.index_data;
		d["index_count"] = p_surface.index_count;
	}
	d["aabb"] = p_surface.aabb;
	d["lods"] = Array();
	d["bone_aabbs"] = Array();
	d["blend_shape_data"] = PackedByteArray();
	if (p_surface.material.is_valid()) {
		d["material"] = p_surface.material;
	}
	return d;
}

// The rendering device's buffer update, with its check and report.
void buffer_update(PackedByteArray &r_buffer, uint64_t p_offset, uint64_t p_size, const uint8_t *p_data) {
	// The error macro prints the text of its condition, so the names buffer and size become part
	// of the report and renaming them changes it.
	struct {
		uint64_t size;
	} buffer_info = { uint64_t(r_buffer.size()) };
	const auto *buffer = &buffer_info;
	// A write may end exactly at the end of the buffer: 4 bytes at offset 8 fit in 12. At offset
	// 10 they are refused whole, with a report of 2 bytes past the end.
	ERR_FAIL_COND_MSG(p_offset + p_size > buffer->size, "Attempted to write buffer (" + itos(int64_t((p_offset + p_size) - buffer->size)) + " bytes) past the end.");
	memcpy(r_buffer._engine_ptrw() + p_offset, p_data, size_t(p_size));
}

// Region updates take the offset unsigned, so a negative one lands past the end.
void _update_region(PackedByteArray &r_buffer, int32_t p_offset, const PackedByteArray &p_data) {
	// The step through 32 bits matters. An offset of -4 becomes 4294967292, and adding 8 bytes
	// stays far past the end; cast straight to 64 bits, the sum would wrap round to 4 and pass the
	// check.
	buffer_update(r_buffer, uint64_t(uint32_t(p_offset)), uint64_t(p_data.size()), p_data._engine_ptr());
}

} // namespace

RID RenderingServer::mesh_create() {
	standin::RenderingStorage &storage = standin::rendering_storage();
	return storage.allocate(storage.meshes);
}

void RenderingServer::mesh_add_surface_from_arrays(const RID &p_mesh, RenderingServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, const Dictionary &p_lods, BitField<RenderingServer::ArrayFormat> p_compress_format) {
	standin::RenderingSurface surface;
	// encode_surface has already reported the problem when it returns false, and the mesh is left
	// as it was.
	if (!standin::encode_surface(surface, p_primitive, p_arrays, p_blend_shapes, p_lods, uint64_t(int64_t(p_compress_format)))) {
		return;
	}
	_mesh_add_surface(standin::rendering_storage().meshes.get_or_null(p_mesh), surface);
}

int32_t RenderingServer::mesh_get_blend_shape_count(const RID &p_mesh) const {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	// An unknown mesh gives -1, which sets it apart from a known mesh with no blend shapes.
	ERR_FAIL_NULL_V(mesh, -1);
	return 0;
}

void RenderingServer::mesh_surface_set_material(const RID &p_mesh, int32_t p_surface, const RID &p_material) {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL(mesh);
	// The cast turns -1 into 4294967295, so one comparison refuses both negative and too large
	// indices. The other surface methods use the same check.
	ERR_FAIL_UNSIGNED_INDEX((uint32_t)p_surface, mesh->surfaces.size());
	// The RID is stored without asking whether it names a material. A null one clears the
	// material, and the surface's dictionary then has no such key.
	mesh->surfaces[p_surface].material = p_material;
}

RID RenderingServer::mesh_surface_get_material(const RID &p_mesh, int32_t p_surface) const {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL_V(mesh, RID());
	ERR_FAIL_UNSIGNED_INDEX_V((uint32_t)p_surface, mesh->surfaces.size(), RID());
	return mesh->surfaces[p_surface].material;
}

// Like the engine, a missing surface is reported and then described as an
// empty surface rather than left out.
Dictionary RenderingServer::mesh_get_surface(const RID &p_mesh, int32_t p_surface) {
	standin::surface_read_count++;
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	// Its defaults are zero counts, empty buffers and PRIMITIVE_MAX, so the caller gets a
	// dictionary without the optional keys.
	standin::RenderingSurface empty;
	ERR_FAIL_NULL_V(mesh, _surface_dictionary(empty));
	ERR_FAIL_UNSIGNED_INDEX_V((uint32_t)p_surface, mesh->surfaces.size(), _surface_dictionary(empty));
	return _surface_dictionary(mesh->surfaces[p_surface]);
}

Array RenderingServer::mesh_surface_get_arrays(const RID &p_mesh, int32_t p_surface) const {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL_V(mesh, Array());
	ERR_FAIL_UNSIGNED_INDEX_V((uint32_t)p_surface, mesh->surfaces.size(), Array());
	const standin::RenderingSurface &s = mesh->surfaces[p_surface];
	// Decodes the stored bytes afresh on each call, so earlier region updates show in the result.
	// Skin data is not passed on, and this path does not add to the surface read count.
	return standin::decode_surface_buffers(s.format, s.vertex_count, s.vertex_data, s.attribute_data, s.index_count, s.index_data);
}

int32_t RenderingServer::mesh_get_surface_count(const RID &p_mesh) const {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	// An unknown mesh returns the same 0 as an empty one; only the printed error tells them apart.
	ERR_FAIL_NULL_V(mesh, 0);
	return int32_t(mesh->surfaces.size());
}

void RenderingServer::mesh_surface_remove(const RID &p_mesh, int32_t p_surface) {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL(mesh);
	ERR_FAIL_UNSIGNED_INDEX((uint32_t)p_surface, mesh->surfaces.size());
	// Later surfaces move down by one: after removing surface 1 of three, the former surface 2 is
	// surface 1. Indices a caller has kept must be adjusted.
	mesh->surfaces.erase(mesh->surfaces.begin() + p_surface);
}

// As in the engine, the custom box outlives the surfaces.
void RenderingServer::mesh_clear(const RID &p_mesh) {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL(mesh);
	mesh->surfaces.clear();
}

void RenderingServer::mesh_set_custom_aabb(const RID &p_mesh, const AABB &p_aabb) {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL(mesh);
	// Setting an empty box removes the override, and mesh_culling_aabb goes back to the surfaces'
	// boxes.
	mesh->custom_aabb = p_aabb;
}

AABB RenderingServer::mesh_get_custom_aabb(const RID &p_mesh) const {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL_V(mesh, AABB());
	return mesh->custom_aabb;
}

void RenderingServer::mesh_surface_update_vertex_region(const RID &p_mesh, int32_t p_surface, int32_t p_offset, const PackedByteArray &p_data) {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL(mesh);
	ERR_FAIL_UNSIGNED_INDEX((uint32_t)p_surface, mesh->surfaces.size());
	// An empty update is reported as an error, not accepted as a write of nothing.
	ERR_FAIL_COND(p_data.is_empty());
	// Added before _update_region checks the range, so the figure also includes updates that are
	// then refused.
	standin::vertex_region_bytes += uint64_t(p_data.size());
	// The offset is in bytes from the start of the whole buffer, so normals are reached past all
	// positions: at 1200 for 100 vertices of 12 bytes. The surface's box is not recomputed, so
	// moved vertices keep the old one.
	_update_region(mesh->surfaces[p_surface].vertex_data, p_offset, p_data);
}

void RenderingServer::mesh_surface_update_attribute_region(const RID &p_mesh, int32_t p_surface, int32_t p_offset, const PackedByteArray &p_data) {
	standin::RenderingMesh *mesh = standin::rendering_storage().meshes.get_or_null(p_mesh);
	ERR_FAIL_NULL(mesh);
	ERR_FAIL_UNSIGNED_INDEX((uint32_t)p_surface, mesh->surfaces.size());
	ERR_FAIL_COND(p_data.is_empty());
	// Reports a surface without attributes here, before the range check would call it a write past
	// the end.
	ERR_FAIL_COND(mesh->surfaces[p_surface].attribute_data.is_empty());
	_update_region(mesh->surfaces[p_surface].attribute_data, p_offset, p_data);
}

} // namespace godot
