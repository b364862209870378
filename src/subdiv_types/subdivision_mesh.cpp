#include "subdiv_types/subdivision_mesh.h"

#include "core/refinement_key.h"
#include "float_positions.h"
#include "main_thread.h"
#include "subdivision_server.h"
#include "worker_threads.h"

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>

#include <cstring>

namespace godot {

// Level 0 draws the quad mesh's own triangle form; refined levels add
// tangents, for normal-mapped materials.
static constexpr int64_t LEVEL_ZERO_FORMAT = RenderingServer::ARRAY_FORMAT_VERTEX | RenderingServer::ARRAY_FORMAT_NORMAL |
											 RenderingServer::ARRAY_FORMAT_TEX_UV | RenderingServer::ARRAY_FORMAT_INDEX;
static constexpr int64_t REFINED_FORMAT = LEVEL_ZERO_FORMAT | RenderingServer::ARRAY_FORMAT_TANGENT;

static constexpr int64_t POSITION_SIZE = sizeof(float) * 3;
// A 16-bit octahedral normal and tangent.
static constexpr int64_t NORMAL_TANGENT_SIZE = 8;
// The most vertices a surface with 16-bit indices has.
static constexpr int32_t SHORT_INDEX_VERTEX_LIMIT = 65536;

// Below this many drawn vertices a surface's update is small: small surfaces
// of a mesh are updated side by side, a thread each.
static constexpr int64_t SMALL_SURFACE_VERTICES = 8192;

namespace {

// The face sizes, when there are any, are those the mesh checked against the
// corners.
subdiv::QuadCage cage_of(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices, const PackedInt32Array &p_face_sizes,
						 const PackedInt32Array &p_uv_indices, const PackedVector2Array &p_uvs, std::vector<float> &r_uv_copy) {
	subdiv::QuadCage cage;
	cage.vertex_count = int32_t(p_vertices.size());
	cage.face_count = p_face_sizes.is_empty() ? p_indices.size() / 4 : p_face_sizes.size();
	cage.face_sizes = p_face_sizes.is_empty() ? nullptr : p_face_sizes.ptr();
	cage.corner_vertices = p_indices.is_empty() ? nullptr : p_indices.ptr();
	const int64_t corner_count = cage.get_corner_count();
	// The UV channel needs a UV index for every corner; without one the surface still shows, untextured.
	if (p_uv_indices.size() >= corner_count && !p_uvs.is_empty() && cage.face_count > 0) {
		r_uv_copy.resize(size_t(p_uvs.size()) * 2);
		for (int64_t i = 0; i < p_uvs.size(); i++) {
			r_uv_copy[i * 2] = float(p_uvs[i].x);
			r_uv_copy[i * 2 + 1] = float(p_uvs[i].y);
		}
		cage.uv_count = int32_t(p_uvs.size());
		cage.corner_uvs = p_uv_indices.ptr();
		cage.uvs = r_uv_copy.data();
	}
	return cage;
}

} // namespace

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

AABB SubdivisionMesh::_bounding_box(const PackedVector3Array &p_positions) {
	if (p_positions.is_empty()) {
		return AABB();
	}
	const Vector3 *positions = p_positions.ptr();
	AABB box(positions[0], Vector3());
	std::mutex box_mutex;
	WorkerThreads::parallel_for(p_positions.size(), [&](int64_t p_begin, int64_t p_end) {
		AABB range_box(positions[p_begin], Vector3());
		for (int64_t i = p_begin + 1; i < p_end; i++) {
			range_box.expand_to(positions[i]);
		}
		const std::lock_guard<std::mutex> lock(box_mutex);
		box.merge_with(range_box);
	});
	return box;
}

PackedVector3Array SubdivisionMesh::_corner_positions(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices) {
	PackedVector3Array position_array;
	position_array.resize(p_indices.size());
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

bool SubdivisionMesh::_add_surface(const Array &p_triangle_arrays, const Ref<SubdivDataMesh> &p_mesh, int64_t p_format) {
	RenderingServer *rs = RenderingServer::get_singleton();
	const int32_t surface = int32_t(surface_states.size()) - 1;
	rs->mesh_add_surface_from_arrays(mesh_rid, RenderingServer::PRIMITIVE_TRIANGLES, p_triangle_arrays, Array(), Dictionary(), p_format);
	if (!_surface_added(surface, p_mesh)) {
		return false;
	}
	const PackedVector3Array positions = p_triangle_arrays[Mesh::ARRAY_VERTEX];
	SurfaceState &state = surface_states[surface];
	state.aabb = _bounding_box(positions);
	if (!_lay_out_vertices(state, p_format, positions.size())) {
		rs->mesh_surface_remove(mesh_rid, surface);
		ERR_FAIL_V_MSG(false, "The rendering server lays this surface's vertices out in a way that updates cannot write; the surface is not built.");
	}
	return true;
}

// Surface i must stay surface i of the quad mesh, so a refused surface ends
// the build.
bool SubdivisionMesh::_surface_added(int32_t p_surface, const Ref<SubdivDataMesh> &p_mesh) {
	RenderingServer *rs = RenderingServer::get_singleton();
	ERR_FAIL_COND_V_MSG(rs->mesh_get_surface_count(mesh_rid) != p_surface + 1, false, "The rendering server refused the surface; the later surfaces are not built.");
	_set_surface_material(p_surface, p_mesh);
	return true;
}

void SubdivisionMesh::_set_surface_material(int32_t p_surface, const Ref<SubdivDataMesh> &p_mesh) {
	const Ref<Material> material = p_mesh->_surface_get_material(p_surface);
	RenderingServer::get_singleton()->mesh_surface_set_material(mesh_rid, p_surface, material.is_valid() ? material->get_rid() : RID());
}

void SubdivisionMesh::update_materials(const Ref<SubdivDataMesh> &p_mesh) {
	ERR_FAIL_COND(p_mesh.is_null());
	for (int32_t s = 0; s < MIN(get_surface_count(), p_mesh->get_surface_count()); s++) {
		_set_surface_material(s, p_mesh);
	}
}

void SubdivisionMesh::_build_level_zero(const Ref<SubdivDataMesh> &p_mesh, const Vector<Array> &p_data_arrays) {
	current_level = 0;
	for (int32_t i = 0; i < p_mesh->get_surface_count(); i++) {
		const Array arrays = p_data_arrays.is_empty() ? p_mesh->generate_trimesh_arrays(i) : SubdivDataMesh::generate_trimesh_arrays_from_quad_arrays(p_data_arrays[i]);
		surface_states.emplace_back();
		if (!_add_surface(arrays, p_mesh, LEVEL_ZERO_FORMAT)) {
			surface_states.pop_back();
			return;
		}
	}
}

// Keeps a copy of the part of the surface's vertex buffer that updates write,
// with the layout the rendering server gives the format: the positions, and
// at refined levels the normal and tangent stream. Every update rewrites all
// of it before it is sent, so the copy needs no first value and the surface
// is never read back (which would stall the frame on a real GPU). A layout
// with gaps in that part keeps nothing (and returns false), so that every
// update of the surface is refused.
bool SubdivisionMesh::_lay_out_vertices(SurfaceState &r_state, int64_t p_format, int64_t p_vertex_count) {
	RenderingServer *rs = RenderingServer::get_singleton();
	r_state.vertex_count = p_vertex_count;
	const int32_t vertex_count = int32_t(p_vertex_count);
	r_state.position_stride = rs->mesh_surface_get_format_vertex_stride(p_format, vertex_count);
	r_state.position_offset = rs->mesh_surface_get_format_offset(p_format, vertex_count, RenderingServer::ARRAY_VERTEX);
	r_state.region_offset = r_state.position_offset;
	int64_t region_end = r_state.position_offset + POSITION_SIZE * p_vertex_count;
	bool gapless = r_state.position_stride == POSITION_SIZE;
	if (p_format & RenderingServer::ARRAY_FORMAT_TANGENT) {
		r_state.normal_stride = rs->mesh_surface_get_format_normal_tangent_stride(p_format, vertex_count);
		r_state.normal_offset = rs->mesh_surface_get_format_offset(p_format, vertex_count, RenderingServer::ARRAY_NORMAL);
		r_state.tangent_offset = rs->mesh_surface_get_format_offset(p_format, vertex_count, RenderingServer::ARRAY_TANGENT);
		const int64_t stream_end = r_state.normal_offset + NORMAL_TANGENT_SIZE * p_vertex_count;
		gapless = gapless && r_state.normal_stride == NORMAL_TANGENT_SIZE && r_state.tangent_offset == r_state.normal_offset + NORMAL_TANGENT_SIZE / 2 &&
				  (r_state.normal_offset == region_end || stream_end == r_state.region_offset);
		r_state.region_offset = MIN(r_state.region_offset, r_state.normal_offset);
		region_end = MAX(region_end, stream_end);
	}
	if (p_vertex_count == 0 || !gapless) {
		return false;
	}
	r_state.region.resize(region_end - r_state.region_offset);
	return true;
}

// Level 0: only the positions go back, so every other byte of the buffer
// stays as the full build left it.
void SubdivisionMesh::_write_positions(int32_t p_surface, const PackedVector3Array &p_positions) {
	RenderingServer *rs = RenderingServer::get_singleton();
	SurfaceState &state = surface_states[p_surface];
	// Counting surfaces reads nothing back from video memory.
	const bool surface_exists = p_surface < rs->mesh_get_surface_count(mesh_rid);
	ERR_FAIL_COND_MSG(!surface_exists || state.vertex_count == 0 || state.vertex_count != p_positions.size(), "The surface's vertices no longer match its quads; a full build is needed.");
	ERR_FAIL_COND_MSG(state.region.is_empty(), "The surface's vertex buffer has no room for its positions.");

	uint8_t *bytes = state.region.ptrw() + (state.position_offset - state.region_offset);
	const Vector3 *positions = p_positions.ptr();
	AABB aabb(positions[0], Vector3());
	for (int64_t i = 0; i < state.vertex_count; i++) {
		const Vector3 &position = positions[i];
		const float xyz[3] = { float(position.x), float(position.y), float(position.z) };
		memcpy(bytes + state.position_stride * i, xyz, sizeof(xyz));
		aabb.expand_to(position);
	}
	state.aabb = aabb;
	rs->mesh_surface_update_vertex_region(mesh_rid, p_surface, int32_t(state.region_offset), state.region);
}

// Level 1 and above: what one surface's update reads and writes, prepared on
// the calling thread, where the kept buffer may be written to safely.
bool SubdivisionMesh::_prepare_refined_update(int32_t p_surface, const PackedVector3Array &p_control_positions, SurfaceUpdate &r_update) {
	SurfaceState &state = surface_states[p_surface];
	ERR_FAIL_COND_V_MSG(!state.refinement, false, "The surface's vertices no longer match its quads; a full build is needed.");
	const subdiv::RefinementPlan &plan = state.refinement->plan;
	const bool surface_exists = p_surface < RenderingServer::get_singleton()->mesh_get_surface_count(mesh_rid);
	ERR_FAIL_COND_V_MSG(!surface_exists || state.vertex_count != plan.get_drawn_vertex_count() || p_control_positions.size() != plan.get_control_vertex_count(), false, "The surface's vertices no longer match its quads; a full build is needed.");
	ERR_FAIL_COND_V_MSG(state.region.is_empty() || state.normal_offset < 0, false, "The surface's vertex buffer has no room for its positions.");
	r_update.surface = p_surface;
	r_update.control = float_positions(p_control_positions, r_update.control_copy);
	r_update.layout = _vertex_layout(state);
	return true;
}

// Where the kept copy holds each part of the vertex buffer; made on the
// calling thread, where the copy may be written to safely.
subdiv::VertexBufferLayout SubdivisionMesh::_vertex_layout(SurfaceState &r_state) {
	subdiv::VertexBufferLayout layout;
	layout.bytes = r_state.region.ptrw() - r_state.region_offset;
	layout.position_offset = r_state.position_offset;
	layout.position_stride = r_state.position_stride;
	layout.normal_offset = r_state.normal_offset;
	layout.tangent_offset = r_state.tangent_offset;
	layout.normal_stride = r_state.normal_stride;
	return layout;
}

AABB SubdivisionMesh::_aabb_of(const subdiv::Box &p_box) {
	return AABB(Vector3(p_box.min[0], p_box.min[1], p_box.min[2]), Vector3(p_box.max[0] - p_box.min[0], p_box.max[1] - p_box.min[1], p_box.max[2] - p_box.min[2]));
}

// Positions, normals and tangents, all recomputed from the control positions
// through the plan kept from the full build, into the kept buffer.
void SubdivisionMesh::_evaluate_update(const SurfaceUpdate &p_update, const subdiv::RangeRunner &p_run, subdiv::Evaluation &r_evaluation) {
	SurfaceState &state = surface_states[p_update.surface];
	state.aabb = _aabb_of(state.refinement->plan.evaluate_into(p_update.control, p_run, r_evaluation, p_update.layout));
}

// Small surfaces side by side, one per thread, and big ones one after
// another, each over all threads; then one region update per surface.
void SubdivisionMesh::_update_refined_surfaces(const Vector<PackedVector3Array> &p_control_positions) {
	std::vector<SurfaceUpdate> small;
	std::vector<SurfaceUpdate> big;
	int64_t small_work = 0;
	for (int32_t s = 0; s < p_control_positions.size(); s++) {
		SurfaceUpdate update;
		if (!_prepare_refined_update(s, p_control_positions[s], update)) {
			continue;
		}
		const int64_t work = surface_states[s].vertex_count;
		if (work < SMALL_SURFACE_VERTICES) {
			small_work += work;
			small.push_back(std::move(update));
		} else {
			big.push_back(std::move(update));
		}
	}
	const auto evaluate_small = [&](int64_t p_begin, int64_t p_end) {
		for (int64_t i = p_begin; i < p_end; i++) {
			_evaluate_update(small[i], subdiv::run_in_one_pass, surface_states[small[i].surface].evaluation);
		}
	};
	if (small.size() > 1 && small_work >= SMALL_SURFACE_VERTICES) {
		WorkerThreads::run_each(int64_t(small.size()), evaluate_small);
	} else {
		evaluate_small(0, int64_t(small.size()));
	}
	if (!big.empty()) {
		_with_working_buffers([&](subdiv::Evaluation &r_evaluation) {
			for (const SurfaceUpdate &update : big) {
				_evaluate_update(update, WorkerThreads::parallel_for, r_evaluation);
			}
		});
	}

	RenderingServer *rs = RenderingServer::get_singleton();
	for (const std::vector<SurfaceUpdate> *updates : { &small, &big }) {
		for (const SurfaceUpdate &update : *updates) {
			const SurfaceState &state = surface_states[update.surface];
			rs->mesh_surface_update_vertex_region(mesh_rid, update.surface, int32_t(state.region_offset), state.region);
		}
	}
}

// The engine culls with the mesh's box, which the full build computed for the
// rest pose; a pose that leaves it would be culled while still in view.
void SubdivisionMesh::_update_custom_aabb() {
	if (surface_states.empty()) {
		RenderingServer::get_singleton()->mesh_set_custom_aabb(mesh_rid, AABB());
		return;
	}
	AABB aabb = surface_states[0].aabb;
	for (size_t i = 1; i < surface_states.size(); i++) {
		aabb.expand_to(surface_states[i].aabb.position);
		aabb.expand_to(surface_states[i].aabb.get_end());
	}
	RenderingServer::get_singleton()->mesh_set_custom_aabb(mesh_rid, aabb);
}

bool SubdivisionMesh::fits_refinement_budget(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level) {
	ERR_FAIL_COND_V(p_mesh.is_null() || p_level < 0 || p_level > MAX_LEVEL, false);
	int64_t faces = 0;
	int64_t corners = 0;
	for (int32_t i = 0; i < p_mesh->get_surface_count(); i++) {
		faces += p_mesh->surface_get_face_count(i);
		corners += p_mesh->surface_get_corner_count(i);
	}
	// The first step makes a quad at every face corner, each later one four
	// of every quad; 4^14 times the corners of any mesh that fits in memory
	// stays inside 64 bits.
	const int64_t refined_quads = p_level == 0 ? faces : corners << (2 * (p_level - 1));
	ERR_FAIL_COND_V_MSG(refined_quads > MAX_REFINED_QUADS, false,
						vformat("Level %d would refine the mesh's %d faces into %d quads, more than the %d a subdivision mesh may hold.", p_level, faces, refined_quads, MAX_REFINED_QUADS));
	return true;
}

// The refinement is made once for every mesh that draws the surface at the
// level, and the surface's vertices here, as the rendering server keeps them,
// through the same evaluation as every later update (the kept copy is the
// vertex data itself). The server then has no arrays to convert.
bool SubdivisionMesh::_build_surface(const Array &p_quad_arrays, int32_t p_level, const Ref<SubdivDataMesh> &p_mesh) {
	ERR_FAIL_COND_V_MSG(!SubdivDataMesh::has_surface_slots(p_quad_arrays), false, "Surface arrays of quad mesh corrupted, try reimporting.");
	const PackedVector3Array vertices = p_quad_arrays[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = p_quad_arrays[Mesh::ARRAY_INDEX];
	const PackedInt32Array face_sizes = SubdivDataMesh::get_face_sizes(p_quad_arrays);
	std::vector<float> uv_copy;
	subdiv::QuadCage cage = cage_of(vertices, indices, face_sizes, p_quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX], p_quad_arrays[Mesh::ARRAY_TEX_UV], uv_copy);
	ERR_FAIL_COND_V_MSG(cage.face_count == 0, false, "A surface needs at least one face to be refined.");
	ERR_FAIL_COND_V_MSG(cage.get_corner_count() > indices.size(), false, "The surface's face sizes name more corners than it has.");
	cage.uv_smooth = uv_smooth;
	cage.boundary_smooth = boundary_smooth;
	cage.limit_surface = limit_surface;

	surface_states.emplace_back();
	SurfaceState &state = surface_states.back();
	std::string error;
	state.refinement = _shared_refinement(cage, p_level, error);
	if (!state.refinement) {
		surface_states.pop_back();
		ERR_FAIL_V_MSG(false, String::utf8(error.c_str()));
	}
	const SharedRefinement &refinement = *state.refinement;
	const int32_t drawn_count = refinement.plan.get_drawn_vertex_count();
	// The part that updates write must be the whole vertex data.
	if (!_lay_out_vertices(state, REFINED_FORMAT, drawn_count) || state.region_offset != 0) {
		surface_states.pop_back();
		ERR_FAIL_V_MSG(false, "The rendering server lays refined vertices out in a way that this extension cannot write; the surface is not built.");
	}
	std::vector<float> control_copy;
	_with_working_buffers([&](subdiv::Evaluation &r_evaluation) {
		state.aabb = _aabb_of(refinement.plan.evaluate_into(float_positions(vertices, control_copy), WorkerThreads::parallel_for, r_evaluation, _vertex_layout(state)));
	});

	Dictionary surface;
	surface["primitive"] = RenderingServer::PRIMITIVE_TRIANGLES;
	surface["format"] = REFINED_FORMAT | RenderingServer::ARRAY_FLAG_FORMAT_CURRENT_VERSION;
	surface["vertex_count"] = drawn_count;
	surface["vertex_data"] = state.region;
	surface["attribute_data"] = refinement.attribute_data;
	surface["index_count"] = refinement.index_count;
	surface["index_data"] = refinement.index_data;
	surface["aabb"] = state.aabb;
	RenderingServer::get_singleton()->mesh_add_surface(mesh_rid, surface);
	if (!_surface_added(int32_t(surface_states.size()) - 1, p_mesh)) {
		surface_states.pop_back();
		return false;
	}
	return true;
}

// Through the server, which keeps the refinements that meshes share; without
// it (a script freed it), each mesh makes its own.
std::shared_ptr<const SharedRefinement> SubdivisionMesh::_shared_refinement(const subdiv::QuadCage &p_cage, int32_t p_level, std::string &r_error) {
	const SharedRefinements::Builder build = [&]() -> std::unique_ptr<SharedRefinement> {
		std::unique_ptr<SharedRefinement> refinement = std::make_unique<SharedRefinement>();
		subdiv::DrawnTopology topology;
		// One task per thread: the build's tasks are few and long.
		r_error = refinement->plan.build(p_cage, p_level, topology, WorkerThreads::run_each);
		if (!r_error.empty()) {
			return nullptr;
		}
		const int32_t drawn_count = refinement->plan.get_drawn_vertex_count();
		refinement->attribute_data = _uv_attributes(topology.uvs, drawn_count);
		refinement->index_data = _index_bytes(topology.triangles, drawn_count);
		refinement->index_count = int64_t(topology.triangles.size());
		return refinement;
	};
	SubdivisionServer *server = SubdivisionServer::get_singleton();
	if (server == nullptr) {
		return build();
	}
	return server->get_shared_refinement(subdiv::refinement_key(p_cage, p_level), build);
}

// The working buffers of big surfaces, as big as the biggest: the server's,
// one evaluation at a time, else buffers of this step's own.
void SubdivisionMesh::_with_working_buffers(const std::function<void(subdiv::Evaluation &r_evaluation)> &p_step) {
	SubdivisionServer *server = SubdivisionServer::get_singleton();
	if (server != nullptr) {
		server->with_working_buffers(p_step);
		return;
	}
	subdiv::Evaluation evaluation;
	p_step(evaluation);
}

// The refined format's attribute stream: the UVs, two floats each.
PackedByteArray SubdivisionMesh::_uv_attributes(const std::vector<float> &p_uvs, int32_t p_vertex_count) {
	RenderingServer *rs = RenderingServer::get_singleton();
	const int64_t stride = rs->mesh_surface_get_format_attribute_stride(REFINED_FORMAT, p_vertex_count);
	const int64_t offset = rs->mesh_surface_get_format_offset(REFINED_FORMAT, p_vertex_count, RenderingServer::ARRAY_TEX_UV);
	PackedByteArray bytes;
	bytes.resize(stride * p_vertex_count);
	uint8_t *out = bytes.ptrw();
	for (int64_t d = 0; d < p_vertex_count; d++) {
		memcpy(out + offset + stride * d, p_uvs.data() + d * 2, 2 * sizeof(float));
	}
	return bytes;
}

// 16-bit indices up to 65,536 vertices, as the rendering server reads them.
PackedByteArray SubdivisionMesh::_index_bytes(const std::vector<int32_t> &p_indices, int32_t p_vertex_count) {
	PackedByteArray bytes;
	if (p_vertex_count > SHORT_INDEX_VERTEX_LIMIT) {
		bytes.resize(int64_t(p_indices.size() * sizeof(int32_t)));
		memcpy(bytes.ptrw(), p_indices.data(), p_indices.size() * sizeof(int32_t));
		return bytes;
	}
	bytes.resize(int64_t(p_indices.size() * sizeof(uint16_t)));
	uint16_t *out = reinterpret_cast<uint16_t *>(bytes.ptrw());
	for (size_t i = 0; i < p_indices.size(); i++) {
		out[i] = uint16_t(p_indices[i]);
	}
	return bytes;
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
	SUBDIV_MAIN_THREAD_GUARD("SubdivisionMesh.update_subdivision");
	_update_subdivision(p_mesh, p_level, Vector<Array>());
}

void SubdivisionMesh::update_vertices(const Vector<PackedVector3Array> &p_control_positions, const Ref<SubdivDataMesh> &p_mesh) {
	ERR_FAIL_COND(p_mesh.is_null());
	ERR_FAIL_COND(p_control_positions.size() > int64_t(surface_states.size()) || p_control_positions.size() > p_mesh->get_surface_count());
	if (SubdivisionServer *server = SubdivisionServer::get_singleton()) {
		server->count_vertex_update();
	}
	if (current_level > 0) {
		_update_refined_surfaces(p_control_positions);
	} else {
		// Level 0 shows the control faces themselves, one vertex per corner.
		for (int32_t s = 0; s < p_control_positions.size(); s++) {
			const PackedInt32Array indices = p_mesh->surface_get_data_arrays(s)[Mesh::ARRAY_INDEX];
			if (_indices_in_range(indices, indices.size(), p_control_positions[s].size(), "A face corner names a vertex that the surface does not have.")) {
				_write_positions(s, _corner_positions(p_control_positions[s], indices));
			}
		}
	}
	_update_custom_aabb();
}

// The engine keeps a custom box through mesh_clear, so it is dropped here.
void SubdivisionMesh::clear() {
	RenderingServer *rs = RenderingServer::get_singleton();
	rs->mesh_clear(mesh_rid);
	rs->mesh_set_custom_aabb(mesh_rid, AABB());
	surface_states.clear();
}

int32_t SubdivisionMesh::get_surface_count() const {
	return int32_t(surface_states.size());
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

void SubdivisionMesh::set_smoothing(subdiv::UVSmooth p_uv_smooth, subdiv::BoundarySmooth p_boundary_smooth, bool p_limit_surface) {
	uv_smooth = p_uv_smooth;
	boundary_smooth = p_boundary_smooth;
	limit_surface = p_limit_surface;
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
