#pragma once

// What the stand-in rendering server holds, shared by its source files and the
// test-side inspection helpers. Not part of the binding layer.

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace standin {

using RS = godot::RenderingServer;

struct RenderingSurface {
	uint64_t format = 0;
	RS::PrimitiveType primitive = RS::PRIMITIVE_MAX;
	godot::PackedByteArray vertex_data;
	godot::PackedByteArray attribute_data;
	godot::PackedByteArray skin_data;
	godot::PackedByteArray index_data;
	int32_t vertex_count = 0;
	int32_t index_count = 0;
	godot::AABB aabb;
	godot::RID material;
};

struct RenderingMesh {
	std::vector<RenderingSurface> surfaces;
	// An empty box means none: the engine then culls with the surfaces' boxes.
	godot::AABB custom_aabb;
};

struct RenderingMaterial {};

struct RenderingScenario {};

// Bone transforms are kept as the engine keeps them: twelve floats per bone,
// rows of the basis with the origin, zero until a transform is set.
struct RenderingSkeleton {
	int32_t size = 0;
	bool use_2d = false;
	std::vector<float> data;
};

struct RenderingInstance {
	godot::RID base;
	godot::RID skeleton;
	godot::RID scenario;
	godot::Transform3D transform;
	bool visible = true;
};

// One owner per kind of object, as the engine's RID owners are; at exit each
// reports the objects still allocated, as the engine does.
template <typename T>
class RenderingOwner {
public:
	explicit RenderingOwner(const char *p_description)
		: description(p_description) {}

	void report_leaks() const {
		if (!items.empty()) {
			fprintf(stderr, "ERROR: %d RID allocations of type '%s' were leaked at exit.\n", int(items.size()), description);
		}
	}

	void add(const godot::RID &p_rid) { items[uint64_t(p_rid.get_id())] = T(); }
	T *get_or_null(const godot::RID &p_rid) {
		auto found = items.find(uint64_t(p_rid.get_id()));
		return found == items.end() ? nullptr : &found->second;
	}
	bool owns(const godot::RID &p_rid) const { return items.count(uint64_t(p_rid.get_id())) > 0; }
	bool free(const godot::RID &p_rid) { return items.erase(uint64_t(p_rid.get_id())) > 0; }
	const char *get_description() const { return description; }
	size_t count() const { return items.size(); }

	template <typename F>
	void for_each(F p_function) {
		for (auto &item : items) {
			p_function(item.second);
		}
	}
	void append_rids(std::vector<godot::RID> &r_rids) const {
		for (const auto &item : items) {
			r_rids.push_back(make_rid(item.first));
		}
	}

private:
	const char *description;
	std::map<uint64_t, T> items;
};

struct RenderingStorage {
	uint64_t last_id = 0;
	RenderingOwner<RenderingMesh> meshes{ "Mesh" };
	RenderingOwner<RenderingMaterial> materials{ "Material" };
	RenderingOwner<RenderingSkeleton> skeletons{ "Skeleton" };
	RenderingOwner<RenderingScenario> scenarios{ "Scenario" };
	RenderingOwner<RenderingInstance> instances{ "Instance" };

	// Ids are never reused, so a freed RID stays unknown for good.
	template <typename T>
	godot::RID allocate(RenderingOwner<T> &p_owner) {
		godot::RID rid = make_rid(++last_id);
		p_owner.add(rid);
		return rid;
	}
};

// Lives until the process ends, so that objects released by other static
// destructors can still free their RIDs; leaks are reported after those.
RenderingStorage &rendering_storage();

// The byte layout of a surface's buffers for a format and vertex count, as the
// engine computes it.
struct SurfaceLayout {
	uint32_t offsets[RS::ARRAY_MAX] = {};
	uint32_t vertex_stride = 0;
	uint32_t normal_tangent_stride = 0;
	uint32_t attribute_stride = 0;
	uint32_t skin_stride = 0;
};

SurfaceLayout make_surface_layout(uint64_t p_format, int32_t p_vertex_count, int32_t p_index_count);

// Encodes the engine's mesh arrays into a surface; returns false after
// reporting what it cannot encode.
bool encode_surface(RenderingSurface &r_surface, RS::PrimitiveType p_primitive, const godot::Array &p_arrays, const godot::Array &p_blend_shapes, const godot::Dictionary &p_lods, uint64_t p_compress_format);

// The engine's mesh arrays decoded from a surface's buffers.
godot::Array decode_surface_buffers(uint64_t p_format, int32_t p_vertex_count, const godot::PackedByteArray &p_vertex_data, const godot::PackedByteArray &p_attribute_data, int32_t p_index_count, const godot::PackedByteArray &p_index_data);

} // namespace standin
