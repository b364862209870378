#pragma once

// Test-side views of what the stand-in rendering server holds: the surfaces
// decoded from the buffers the engine would draw, the state of instances, and
// the RIDs still allocated. Not part of the binding layer.

#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// One surface as the engine would draw it. Arrays the surface does not have
// are empty; tangents hold four floats per vertex (direction, then sign).
struct DecodedSurface {
	uint64_t format = 0;
	int64_t primitive = 0;
	int32_t vertex_count = 0;
	int32_t index_count = 0;
	godot::PackedVector3Array positions;
	godot::PackedVector3Array normals;
	godot::PackedFloat32Array tangents;
	godot::PackedVector2Array uvs;
	godot::PackedInt32Array indices;
	godot::RID material;
};

// Decodes a Dictionary as mesh_get_surface returns it.
DecodedSurface decode_surface(const godot::Dictionary &p_surface);
// Decodes surface p_surface of a rendering-server mesh, through mesh_get_surface.
DecodedSurface decode_surface(const godot::RID &p_mesh, int32_t p_surface);

// The octahedral encodings of the vertex buffer, as stored: two 16-bit unorm values.
godot::Vector3 octahedron_decode(uint16_t p_x, uint16_t p_y);

// How many times mesh_get_surface was called since the process started; a
// real GPU stalls for each call to read the surface back.
uint64_t rendering_server_surface_reads();
// How many bytes mesh_surface_update_vertex_region was given since the process
// started, including updates refused for running past the end.
uint64_t rendering_server_vertex_region_bytes();

// The box the engine culls a mesh with: its custom box when one is set, else
// the union of its surfaces' boxes (an empty box for a mesh without surfaces).
godot::AABB mesh_culling_aabb(const godot::RID &p_mesh);

struct InstanceState {
	bool exists = false;
	godot::RID base;
	godot::RID skeleton;
	godot::RID scenario;
	godot::Transform3D transform;
	bool visible = false;
};

InstanceState inspect_instance(const godot::RID &p_instance);

// "Mesh", "Material", "Skeleton", "Scenario", "Instance", or "" for an RID
// that the server does not hold.
std::string rid_type(const godot::RID &p_rid);
bool rid_is_live(const godot::RID &p_rid);
// Every RID still allocated, in allocation order.
std::vector<godot::RID> live_rids();
// The RIDs still allocated of one type ("Mesh", ...), or of all types for "".
size_t live_rid_count(const std::string &p_type = "");

} // namespace standin
