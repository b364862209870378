/*
 * Lets tests look at what the rendering server holds, without changing its objects. Surfaces are
 * decoded from the server's dictionary into typed arrays, while boxes, instances and RIDs are read
 * straight from the shared storage. The RID helpers build on each other: rid_type asks each owner
 * in turn, and both liveness and the count by type rest on its answer.
 */
#include <standin/rendering_server_probe.hpp>

#include "rendering_server_storage.h"

#include <algorithm>

using namespace godot;

namespace standin {

namespace {

template <typename T>
T _slot(const Array &p_arrays, int p_slot) {
	return p_arrays[p_slot];
}

} // namespace

DecodedSurface decode_surface(const Dictionary &p_surface) {
	DecodedSurface decoded;
	decoded.format = uint64_t(int64_t(p_surface.get("format", 0)));
	// The defaults matter because the dictionary leaves out absent parts: a surface without
	// indices has neither index key and decodes with a count of 0.
	decoded.primitive = int64_t(p_surface.get("primitive", int64_t(RS::PRIMITIVE_MAX)));
	decoded.vertex_count = int32_t(int64_t(p_surface.get("vertex_count", 0)));
	decoded.index_count = int32_t(int64_t(p_surface.get("index_count", 0)));
	decoded.material = p_surface.get("material", RID());
	Array arrays = decode_surface_buffers(decoded.format, decoded.vertex_count, p_surface.get("vertex_data", PackedByteArray()), p_surface.get("attribute_data", PackedByteArray()), decoded.index_count, p_surface.get("index_data", PackedByteArray()));
	decoded.positions = _slot<PackedVector3Array>(arrays, RS::ARRAY_VERTEX);
	decoded.normals = _slot<PackedVector3Array>(arrays, RS::ARRAY_NORMAL);
	decoded.tangents = _slot<PackedFloat32Array>(arrays, RS::ARRAY_TANGENT);
	decoded.uvs = _slot<PackedVector2Array>(arrays, RS::ARRAY_TEX_UV);
	decoded.indices = _slot<PackedInt32Array>(arrays, RS::ARRAY_INDEX);
	return decoded;
}

DecodedSurface decode_surface(const RID &p_mesh, int32_t p_surface) {
	// Goes through the server's public call, so each use adds one to the surface read count.
	// Decode a dictionary already at hand when that count is being measured.
	return decode_surface(RS::get_singleton()->mesh_get_surface(p_mesh, p_surface));
}

AABB mesh_culling_aabb(const RID &p_mesh) {
	RenderingMesh *mesh = rendering_storage().meshes.get_or_null(p_mesh);
	if (mesh == nullptr) {
		return AABB();
	}
	// A custom box that is not empty wins outright; the surfaces are not merged into it.
	if (mesh->custom_aabb != AABB()) {
		return mesh->custom_aabb;
	}
	AABB aabb;
	for (size_t i = 0; i < mesh->surfaces.size(); i++) {
		const AABB &surface = mesh->surfaces[i].aabb;
		// The first box is taken as it is. Growing a default box instead would pull in the origin,
		// turning a span of 5 to 6 into 0 to 6.
		if (i == 0) {
			aabb = surface;
			continue;
		}
		// Two opposite corners are enough to make an axis-aligned box cover another.
		aabb.expand_to(surface.position);
		aabb.expand_to(surface.get_end());
	}
	return aabb;
}

InstanceState inspect_instance(const RID &p_instance) {
	InstanceState state;
	RenderingInstance *instance = rendering_storage().instances.get_or_null(p_instance);
	// An unknown RID returns the state as constructed; exists is set only after this check.
	if (instance == nullptr) {
		return state;
	}
	state.exists = true;
	state.base = instance->base;
	state.skeleton = instance->skeleton;
	state.scenario = instance->scenario;
	state.transform = instance->transform;
	state.visible = instance->visible;
	return state;
}

// Returns the owner's description, such as "Mesh", or an empty string for a null, freed or unknown
// RID. Ids are unique across owners, so the order of the tests does not affect the answer.
std::string rid_type(const RID &p_rid) {
	RenderingStorage &storage = rendering_storage();
	if (storage.meshes.owns(p_rid)) {
		return storage.meshes.get_description();
	}
	if (storage.materials.owns(p_rid)) {
		return storage.materials.get_description();
	}
	if (storage.skeletons.owns(p_rid)) {
		return storage.skeletons.get_description();
	}
	if (storage.scenarios.owns(p_rid)) {
		return storage.scenarios.get_description();
	}
	if (storage.instances.owns(p_rid)) {
		return storage.instances.get_description();
	}
	return "";
}

bool rid_is_live(const RID &p_rid) {
	return !rid_type(p_rid).empty();
}

std::vector<RID> live_rids() {
	RenderingStorage &storage = rendering_storage();
	std::vector<RID> rids;
	storage.meshes.append_rids(rids);
	storage.materials.append_rids(rids);
	storage.skeletons.append_rids(rids);
	storage.scenarios.append_rids(rids);
	storage.instances.append_rids(rids);
	// The owners were appended one kind after another; sorting puts all RIDs in a single order.
	std::sort(rids.begin(), rids.end());
	return rids;
}

size_t live_rid_count(const std::string &p_type) {
	size_t count = 0;
	for (const RID &rid : live_rids()) {
		// An empty type counts every live RID.
		if (p_type.empty() || rid_type(rid) == p_type) {
			count++;
		}
	}
	return count;
}

} // namespace standin
