#include "subdiv_types/subdivision_mesh.h"

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

using namespace OpenSubdiv;

namespace godot {

// Every surface goes to the rendering server as positions, normals, UVs and indices.
static constexpr int64_t SURFACE_FORMAT = RenderingServer::ARRAY_FORMAT_VERTEX | RenderingServer::ARRAY_FORMAT_NORMAL |
										  RenderingServer::ARRAY_FORMAT_TEX_UV | RenderingServer::ARRAY_FORMAT_INDEX;

static constexpr int64_t POSITION_SIZE = sizeof(float) * 3;

static constexpr const char *REFINER_FAILED = "Refiner couldn't be created, numVertsPerFace array likely lost.";

void SubdivisionMesh::Vertex::Clear(void *) {
	x = y = z = 0;
}

void SubdivisionMesh::Vertex::AddWithWeight(const Vertex &p_src, float p_weight) {
	x += p_weight * p_src.x;
	y += p_weight * p_src.y;
	z += p_weight * p_src.z;
}

void SubdivisionMesh::VertexUV::Clear(void *) {
	u = v = 0;
}

void SubdivisionMesh::VertexUV::AddWithWeight(const VertexUV &p_src, float p_weight) {
	u += p_weight * p_src.u;
	v += p_weight * p_src.v;
}

SubdivisionMesh::SubdivData::SubdivData(const Array &p_quad_arrays) {
	vertex_array = p_quad_arrays[Mesh::ARRAY_VERTEX];
	normal_array = p_quad_arrays[Mesh::ARRAY_NORMAL];
	uv_array = p_quad_arrays[Mesh::ARRAY_TEX_UV];
	uv_index_array = p_quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX];
	index_array = p_quad_arrays[Mesh::ARRAY_INDEX];
	face_count = index_array.size() / 4;
	vertex_count = vertex_array.size();
	uv_count = uv_array.size();
}

SubdivisionMesh::SubdivData::SubdivData(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices)
	: vertex_array(p_vertices), index_array(p_indices) {
	face_count = index_array.size() / 4;
	vertex_count = vertex_array.size();
}

// OpenSubdiv reads indices unchecked, so each one it will read is checked here.
bool SubdivisionMesh::_indices_in_range(const PackedInt32Array &p_indices, int64_t p_used, int64_t p_bound, const char *p_message) {
	ERR_FAIL_COND_V_MSG(p_indices.size() < p_used, false, p_message);
	if (p_used == 0) {
		return true;
	}
	const int32_t *indices = p_indices.ptr();
	for (int64_t i = 0; i < p_used; i++) {
		const int64_t index = indices[i];
		ERR_FAIL_INDEX_V_MSG(index, p_bound, false, p_message);
	}
	return true;
}

Far::TopologyRefiner *SubdivisionMesh::_create_topology_refiner(SubdivData *p_data, int32_t p_level, int32_t p_channel_count) {
	const int64_t corner_count = int64_t(p_data->face_count) * 4;
	if (!_indices_in_range(p_data->index_array, corner_count, p_data->vertex_count, "A quad corner names a vertex that the surface does not have.")) {
		return nullptr;
	}
	if (p_channel_count > 0 && !_indices_in_range(p_data->uv_index_array, corner_count, p_data->uv_count, "A quad corner names a UV that the surface does not have.")) {
		return nullptr;
	}

	const std::vector<int> verts_per_face(p_data->face_count, 4);
	Far::TopologyDescriptor descriptor;
	descriptor.numVertices = p_data->vertex_count;
	descriptor.numFaces = p_data->face_count;
	descriptor.numVertsPerFace = verts_per_face.data();
	// A surface without faces may have no index buffer to ask for.
	descriptor.vertIndicesPerFace = p_data->index_array.is_empty() ? nullptr : p_data->index_array.ptr();

	std::vector<Far::TopologyDescriptor::FVarChannel> channels(p_channel_count);
	if (p_channel_count > 0) {
		channels[0].numValues = p_data->uv_count;
		channels[0].valueIndices = p_data->uv_index_array.is_empty() ? nullptr : p_data->uv_index_array.ptr();
		descriptor.numFVarChannels = p_channel_count;
		descriptor.fvarChannels = channels.data();
	}

	Sdc::Options options;
	options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
	options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_ALL);
	options.SetCreasingMethod(Sdc::Options::CREASE_UNIFORM);
	options.SetTriangleSubdivision(Sdc::Options::TRI_SUB_CATMARK);
	Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options factory_options(Sdc::SCHEME_CATMARK, options);
	factory_options.validateFullTopology = false;

	Far::TopologyRefiner *refiner = Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(descriptor, factory_options);
	ERR_FAIL_COND_V(!refiner, nullptr);

	Far::TopologyRefiner::UniformOptions uniform_options(p_level);
	uniform_options.orderVerticesFromFacesFirst = false;
	uniform_options.fullTopologyInLastLevel = true;
	refiner->RefineUniform(uniform_options);

	p_data->vertex_count = refiner->GetNumVerticesTotal();
	if (p_channel_count > 0) {
		p_data->uv_count = refiner->GetNumFVarValuesTotal(0);
	}
	return refiner;
}

void SubdivisionMesh::_create_subdivision_vertices(SubdivData *p_data, Far::TopologyRefiner *p_refiner, int32_t p_level, bool p_with_uvs) {
	const Far::PrimvarRefiner primvar_refiner(*p_refiner);

	p_data->vertex_array.resize(p_data->vertex_count);
	if (p_data->vertex_count > 0) {
		Vertex *vertex_src = reinterpret_cast<Vertex *>(p_data->vertex_array.ptrw());
		for (int32_t level = 1; level <= p_level; level++) {
			Vertex *vertex_dst = vertex_src + p_refiner->GetLevel(level - 1).GetNumVertices();
			primvar_refiner.Interpolate(level, vertex_src, vertex_dst);
			vertex_src = vertex_dst;
		}
	}

	if (!p_with_uvs) {
		return;
	}
	p_data->uv_array.resize(p_data->uv_count);
	if (p_data->uv_count == 0) {
		return;
	}
	VertexUV *uv_src = reinterpret_cast<VertexUV *>(p_data->uv_array.ptrw());
	for (int32_t level = 1; level <= p_level; level++) {
		VertexUV *uv_dst = uv_src + p_refiner->GetLevel(level - 1).GetNumFVarValues(0);
		primvar_refiner.InterpolateFaceVarying(level, uv_src, uv_dst, 0);
		uv_src = uv_dst;
	}
}

void SubdivisionMesh::_create_subdivision_faces(const SubdivData &p_data, Far::TopologyRefiner *p_refiner, int32_t p_level, bool p_with_uvs, Array &r_out) {
	const Far::TopologyLevel &level = p_refiner->GetLevel(p_level);
	const int32_t vertex_offset = p_data.vertex_count - level.GetNumVertices();
	const int32_t uv_offset = p_with_uvs ? p_data.uv_count - level.GetNumFVarValues(0) : 0;

	PackedInt32Array index_array;
	PackedInt32Array uv_index_array;
	index_array.resize(int64_t(level.GetNumFaces()) * 4);
	uv_index_array.resize(p_with_uvs ? index_array.size() : 0);
	// A level without faces, or without UVs, has no buffer to ask for.
	int32_t *indices = index_array.is_empty() ? nullptr : index_array.ptrw();
	int32_t *uv_indices = uv_index_array.is_empty() ? nullptr : uv_index_array.ptrw();

	for (int face = 0; face < level.GetNumFaces(); face++) {
		const Far::ConstIndexArray face_vertices = level.GetFaceVertices(face);
		ERR_FAIL_COND_MSG(face_vertices.size() != 4, "Faces need to be quads.");
		for (int corner = 0; corner < 4; corner++) {
			indices[face * 4 + corner] = face_vertices[corner] + vertex_offset;
		}
		if (p_with_uvs) {
			const Far::ConstIndexArray face_uvs = level.GetFaceFVarValues(face, 0);
			for (int corner = 0; corner < 4; corner++) {
				uv_indices[face * 4 + corner] = face_uvs[corner] + uv_offset;
			}
		}
	}

	r_out[Mesh::ARRAY_INDEX] = index_array;
	r_out[Mesh::ARRAY_VERTEX] = p_data.vertex_array;
	if (p_with_uvs) {
		r_out[SubdivDataMesh::ARRAY_UV_INDEX] = uv_index_array;
		r_out[Mesh::ARRAY_TEX_UV] = p_data.uv_array;
	}
}

// Each quad adds its unit normal to its corners, whatever its area, so that
// the refined surface shades evenly.
PackedVector3Array SubdivisionMesh::_calculate_smooth_normals(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices) {
	PackedVector3Array normal_array;
	normal_array.resize(p_vertices.size());
	// Without a face no vertex gets a normal; with one, the refined indices
	// name existing vertices, so there are buffers to ask for.
	if (p_indices.size() < 4) {
		return normal_array;
	}
	Vector3 *normals = normal_array.ptrw();
	const Vector3 *vertices = p_vertices.ptr();
	const int32_t *indices = p_indices.ptr();

	for (int64_t f = 0; f + 4 <= p_indices.size(); f += 4) {
		const Vector3 &p0 = vertices[indices[f]];
		Vector3 face_normal = (p0 - vertices[indices[f + 2]]).cross(p0 - vertices[indices[f + 1]]);
		face_normal.normalize();
		for (int corner = 0; corner < 4; corner++) {
			normals[indices[f + corner]] += face_normal;
		}
	}
	for (int64_t i = 0; i < normal_array.size(); i++) {
		normals[i].normalize();
	}
	return normal_array;
}

// One vertex per quad corner, so that vertex k is always corner k of the quad
// list: the vertex-only update relies on it to find a corner's position. The
// refined quads are split exactly as the quad mesh splits its own.
Array SubdivisionMesh::_create_triangle_arrays(const PackedInt32Array &p_indices, const PackedInt32Array &p_uv_indices, const PackedVector3Array &p_vertices, const PackedVector2Array &p_uvs, const PackedVector3Array &p_normals) {
	Array quad_arrays;
	quad_arrays.resize(SubdivDataMesh::ARRAY_MAX);
	quad_arrays[Mesh::ARRAY_VERTEX] = p_vertices;
	quad_arrays[Mesh::ARRAY_NORMAL] = p_normals;
	quad_arrays[Mesh::ARRAY_TEX_UV] = p_uvs;
	quad_arrays[Mesh::ARRAY_INDEX] = p_indices;
	quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX] = p_uv_indices;
	return SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(quad_arrays);
}

Array SubdivisionMesh::_refine_quads(SubdivData *p_data, Far::TopologyRefiner *p_refiner, int32_t p_level, bool p_with_uvs) {
	_create_subdivision_vertices(p_data, p_refiner, p_level, p_with_uvs);
	Array refined_quads;
	refined_quads.resize(SubdivDataMesh::ARRAY_MAX);
	_create_subdivision_faces(*p_data, p_refiner, p_level, p_with_uvs, refined_quads);
	return refined_quads;
}

PackedVector3Array SubdivisionMesh::_corner_positions(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices) {
	PackedVector3Array position_array;
	position_array.resize(p_indices.size() / 4 * 4);
	// Without corners there are no buffers to ask for; with them, the checked
	// indices name existing vertices.
	if (position_array.is_empty()) {
		return position_array;
	}
	Vector3 *positions = position_array.ptrw();
	const Vector3 *vertices = p_vertices.ptr();
	const int32_t *indices = p_indices.ptr();
	for (int64_t k = 0; k < position_array.size(); k++) {
		positions[k] = vertices[indices[k]];
	}
	return position_array;
}

bool SubdivisionMesh::_add_surface(const Array &p_triangle_arrays, const Ref<SubdivDataMesh> &p_mesh) {
	RenderingServer *rs = RenderingServer::get_singleton();
	const int32_t surface = int32_t(subdiv_vertex_count.size());
	rs->mesh_add_surface_from_arrays(mesh_rid, RenderingServer::PRIMITIVE_TRIANGLES, p_triangle_arrays, Array(), Dictionary(), SURFACE_FORMAT);
	// Surface i must stay surface i of the quad mesh, so a refused surface ends the build.
	ERR_FAIL_COND_V_MSG(rs->mesh_get_surface_count(mesh_rid) != surface + 1, false, "The rendering server refused the surface; the later surfaces are not built.");

	const Ref<Material> material = p_mesh->_surface_get_material(surface);
	rs->mesh_surface_set_material(mesh_rid, surface, material.is_valid() ? material->get_rid() : RID());
	const PackedVector3Array vertices = p_triangle_arrays[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = p_triangle_arrays[Mesh::ARRAY_INDEX];
	subdiv_vertex_count.push_back(vertices.size());
	subdiv_index_count.push_back(indices.size());
	_keep_surface_positions(surface);
	return true;
}

void SubdivisionMesh::_build_level_zero(const Ref<SubdivDataMesh> &p_mesh, const Vector<Array> &p_data_arrays) {
	current_level = 0;
	for (int32_t i = 0; i < p_mesh->get_surface_count(); i++) {
		const Array arrays = p_data_arrays.is_empty() ? p_mesh->generate_trimesh_arrays(i) : SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(p_data_arrays[i]);
		if (!_add_surface(arrays, p_mesh)) {
			return;
		}
	}
}

// Reads the surface back once, right after it was added, and keeps the part of
// its vertex buffer that holds the positions, where the rendering server says
// the stored format keeps them. A layout without room for them keeps no
// region, so that every update of the surface is refused.
void SubdivisionMesh::_keep_surface_positions(int32_t p_surface) {
	RenderingServer *rs = RenderingServer::get_singleton();
	const Dictionary surface = rs->mesh_get_surface(mesh_rid, p_surface);
	const PackedByteArray vertex_data = surface.get("vertex_data", PackedByteArray());
	const BitField<RenderingServer::ArrayFormat> format = int64_t(surface.get("format", 0));

	SurfacePositions kept;
	kept.vertex_count = surface.get("vertex_count", 0);
	kept.aabb = surface.get("aabb", AABB());
	kept.stride = rs->mesh_surface_get_format_vertex_stride(format, int32_t(kept.vertex_count));
	kept.region_offset = rs->mesh_surface_get_format_offset(format, int32_t(kept.vertex_count), RenderingServer::ARRAY_VERTEX);
	const int64_t region_size = kept.stride * (kept.vertex_count - 1) + POSITION_SIZE;
	if (kept.vertex_count > 0 && kept.stride >= POSITION_SIZE && kept.region_offset + region_size <= vertex_data.size()) {
		kept.region = vertex_data.slice(kept.region_offset, kept.region_offset + region_size);
	}
	surface_positions.push_back(kept);
}

// Only the kept region goes back, so every other byte of the buffer stays as
// the full build left it.
void SubdivisionMesh::_write_positions(int32_t p_surface, const PackedVector3Array &p_positions) {
	RenderingServer *rs = RenderingServer::get_singleton();
	SurfacePositions &kept = surface_positions.write[p_surface];
	// Counting surfaces reads nothing back from video memory.
	const bool surface_exists = p_surface < rs->mesh_get_surface_count(mesh_rid);
	ERR_FAIL_COND_MSG(!surface_exists || kept.vertex_count == 0 || kept.vertex_count != p_positions.size(), "The surface's vertices no longer match its quads; a full build is needed.");
	ERR_FAIL_COND_MSG(kept.region.is_empty(), "The surface's vertex buffer has no room for its positions.");

	uint8_t *bytes = kept.region.ptrw();
	const Vector3 *positions = p_positions.ptr();
	AABB aabb(positions[0], Vector3());
	for (int64_t i = 0; i < kept.vertex_count; i++) {
		const Vector3 &position = positions[i];
		const float xyz[3] = { float(position.x), float(position.y), float(position.z) };
		memcpy(bytes + kept.stride * i, xyz, sizeof(xyz));
		aabb.expand_to(position);
	}
	kept.aabb = aabb;
	rs->mesh_surface_update_vertex_region(mesh_rid, p_surface, int32_t(kept.region_offset), kept.region);
	_update_custom_aabb();
}

// The engine culls with the mesh's box, which the full build computed for the
// rest pose; a pose that leaves it would be culled while still in view.
void SubdivisionMesh::_update_custom_aabb() {
	AABB aabb = surface_positions[0].aabb;
	for (int64_t i = 1; i < surface_positions.size(); i++) {
		aabb.expand_to(surface_positions[i].aabb.position);
		aabb.expand_to(surface_positions[i].aabb.get_end());
	}
	RenderingServer::get_singleton()->mesh_set_custom_aabb(mesh_rid, aabb);
}

bool SubdivisionMesh::fits_refinement_budget(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level) {
	ERR_FAIL_COND_V(p_mesh.is_null() || p_level < 0 || p_level > MAX_LEVEL, false);
	int64_t quads = 0;
	for (int32_t i = 0; i < p_mesh->get_surface_count(); i++) {
		quads += p_mesh->surface_get_quad_count(i);
	}
	// 4^15 times the quads of any mesh that fits in memory stays inside 64 bits.
	const int64_t refined_quads = quads << (2 * p_level);
	ERR_FAIL_COND_V_MSG(refined_quads > MAX_REFINED_QUADS, false,
						vformat("Level %d would refine the mesh's %d quads into %d, more than the %d a subdivision mesh may hold.", p_level, quads, refined_quads, MAX_REFINED_QUADS));
	return true;
}

// OpenSubdiv reports running out of memory by throwing; the engine cannot
// take an exception, so it ends here as a refused surface.
bool SubdivisionMesh::_build_surface(const Array &p_quad_arrays, int32_t p_level, const Ref<SubdivDataMesh> &p_mesh) {
	ERR_FAIL_COND_V_MSG(p_quad_arrays.size() != SubdivDataMesh::ARRAY_MAX, false, "Surface arrays of quad mesh corrupted, try reimporting.");
	Array triangle_arrays;
	try {
		SubdivData data(p_quad_arrays);
		// The UV channel needs a UV index for every corner; without one the surface still shows, untextured.
		const bool with_uvs = data.uv_index_array.size() >= int64_t(data.face_count) * 4;
		Far::TopologyRefiner *refiner = _create_topology_refiner(&data, p_level, with_uvs ? 1 : 0);
		ERR_FAIL_COND_V_MSG(!refiner, false, REFINER_FAILED);
		const std::unique_ptr<Far::TopologyRefiner> owned_refiner(refiner);

		const Array refined_quads = _refine_quads(&data, refiner, p_level, with_uvs);
		const PackedInt32Array index_array = refined_quads[Mesh::ARRAY_INDEX];
		const PackedInt32Array uv_index_array = refined_quads[SubdivDataMesh::ARRAY_UV_INDEX];
		data.normal_array = _calculate_smooth_normals(data.vertex_array, index_array);
		triangle_arrays = _create_triangle_arrays(index_array, uv_index_array, data.vertex_array, data.uv_array, data.normal_array);
	} catch (const std::exception &e) {
		ERR_FAIL_V_MSG(false, vformat("The surface could not be refined: %s.", e.what()));
	}
	return _add_surface(triangle_arrays, p_mesh);
}

// A refused level or mesh leaves the rendering-server mesh empty.
void SubdivisionMesh::_update_subdivision(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level, const Vector<Array> &p_data_arrays) {
	clear();
	ERR_FAIL_COND(p_mesh.is_null());
	ERR_FAIL_COND(p_level < 0);
	ERR_FAIL_COND(p_level > MAX_LEVEL);
	ERR_FAIL_COND_MSG(!p_data_arrays.is_empty() && p_data_arrays.size() < p_mesh->get_surface_count(), "Fewer surface arrays were given than the mesh has surfaces.");
	if (!fits_refinement_budget(p_mesh, p_level)) {
		return;
	}
	source_mesh_rid = p_mesh->get_rid();

	if (p_level == 0) {
		_build_level_zero(p_mesh, p_data_arrays);
		return;
	}
	const int32_t surface_count = p_mesh->get_surface_count();
	for (int32_t i = 0; i < surface_count; i++) {
		const Array quad_arrays = p_data_arrays.is_empty() ? p_mesh->surface_get_data_arrays(i) : p_data_arrays[i];
		if (!_build_surface(quad_arrays, p_level, p_mesh)) {
			return;
		}
		current_level = p_level;
	}
}

void SubdivisionMesh::update_subdivision(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level) {
	_update_subdivision(p_mesh, p_level, Vector<Array>());
}

void SubdivisionMesh::update_subdivision_vertices(int32_t p_surface, const PackedVector3Array &p_vertex_array, const PackedInt32Array &p_index_array) {
	ERR_FAIL_INDEX(p_surface, subdiv_vertex_count.size());
	if (current_level == 0) {
		// Level 0 shows the control quads themselves, one vertex per corner.
		if (_indices_in_range(p_index_array, p_index_array.size() / 4 * 4, p_vertex_array.size(), "A quad corner names a vertex that the surface does not have.")) {
			_write_positions(p_surface, _corner_positions(p_vertex_array, p_index_array));
		}
		return;
	}

	PackedVector3Array corner_positions;
	try {
		SubdivData data(p_vertex_array, p_index_array);
		Far::TopologyRefiner *refiner = _create_topology_refiner(&data, current_level, 0);
		ERR_FAIL_COND_MSG(!refiner, REFINER_FAILED);
		const std::unique_ptr<Far::TopologyRefiner> owned_refiner(refiner);
		const Array refined_quads = _refine_quads(&data, refiner, current_level, false);
		corner_positions = _corner_positions(data.vertex_array, refined_quads[Mesh::ARRAY_INDEX]);
	} catch (const std::exception &e) {
		ERR_FAIL_MSG(vformat("The surface's positions could not be refined: %s.", e.what()));
	}
	_write_positions(p_surface, corner_positions);
}

// The engine keeps a custom box through mesh_clear, so it is dropped here.
void SubdivisionMesh::clear() {
	RenderingServer *rs = RenderingServer::get_singleton();
	rs->mesh_clear(mesh_rid);
	rs->mesh_set_custom_aabb(mesh_rid, AABB());
	subdiv_vertex_count.clear();
	subdiv_index_count.clear();
	surface_positions.clear();
}

int64_t SubdivisionMesh::surface_get_vertex_array_size(int32_t p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, subdiv_vertex_count.size(), 0);
	return subdiv_vertex_count[p_surface];
}

int64_t SubdivisionMesh::surface_get_index_array_size(int32_t p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, subdiv_index_count.size(), 0);
	return subdiv_index_count[p_surface];
}

RID SubdivisionMesh::get_rid() const {
	return mesh_rid;
}

int32_t SubdivisionMesh::get_current_level() const {
	return current_level;
}

void SubdivisionMesh::set_owned_by_node(bool p_owned) {
	owned_by_node = p_owned;
}

bool SubdivisionMesh::is_owned_by_node() const {
	return owned_by_node;
}

void SubdivisionMesh::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_rid"), &SubdivisionMesh::get_rid);
	ClassDB::bind_method(D_METHOD("update_subdivision", "mesh", "level"), &SubdivisionMesh::update_subdivision);
}

SubdivisionMesh::SubdivisionMesh() {
	mesh_rid = RenderingServer::get_singleton()->mesh_create();
}

SubdivisionMesh::~SubdivisionMesh() {
	if (mesh_rid.is_valid()) {
		RenderingServer::get_singleton()->free_rid(mesh_rid);
	}
	mesh_rid = RID();
}

} // namespace godot
