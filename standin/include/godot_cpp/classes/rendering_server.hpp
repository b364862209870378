/*
 * Declares the calls and constants for building meshes, skeletons, scenarios and instances on the
 * server. Objects are named by RIDs: a create call returns one, later calls take it, and free_rid
 * gives it up. Mesh data goes in as an Array indexed by ArrayType, and the surface format packs
 * the arrays present, the encoding of custom channels and further flags into one 64-bit value. A
 * skinned draw joins the parts: an instance gets a mesh as its base, a scenario to appear in and a
 * skeleton to deform it.
 */
#ifndef GODOT_CPP_RENDERING_SERVER_HPP
#define GODOT_CPP_RENDERING_SERVER_HPP

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <cstdint>

namespace godot {

// The engine's rendering server as far as meshes, materials, skeletons and
// instances go. Surfaces are stored in the engine's own buffer layout, so what
// a caller reads back is what the engine would draw.
class RenderingServer : public Object {
	// No _bind_methods is declared in this class, so the macro's address comparison finds the
	// inherited one and initialize_class does not call it again. The macro ends in private:, hence
	// the access label that follows.
	GDEXTENSION_CLASS(RenderingServer, Object)

public:
	// Each value before ARRAY_MAX is both a slot in a surface's Array and the bit position of its
	// presence flag in ArrayFormat: ARRAY_BONES is 10 and ARRAY_FORMAT_BONES is 1 << 10 = 1024.
	// Renumbering one enum alone breaks that pairing.
	enum ArrayType {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_CUSTOM0 = 6,
		ARRAY_CUSTOM1 = 7,
		ARRAY_CUSTOM2 = 8,
		ARRAY_CUSTOM3 = 9,
		ARRAY_BONES = 10,
		ARRAY_WEIGHTS = 11,
		ARRAY_INDEX = 12,
		ARRAY_MAX = 13,
	};

	// The encodings 0 to 7 exactly fill the 3-bit field that ArrayFormat keeps for each custom
	// channel; a ninth would not fit.
	enum ArrayCustomFormat {
		ARRAY_CUSTOM_RGBA8_UNORM = 0,
		ARRAY_CUSTOM_RGBA8_SNORM = 1,
		ARRAY_CUSTOM_RG_HALF = 2,
		ARRAY_CUSTOM_RGBA_HALF = 3,
		ARRAY_CUSTOM_R_FLOAT = 4,
		ARRAY_CUSTOM_RG_FLOAT = 5,
		ARRAY_CUSTOM_RGB_FLOAT = 6,
		ARRAY_CUSTOM_RGBA_FLOAT = 7,
		ARRAY_CUSTOM_MAX = 8,
	};

	// Bits 0 to 12 are presence flags, bits 13 to 24 hold four 3-bit custom encodings, further
	// flags start at bit 25 and the version starts at bit 35, which is why the underlying type has
	// to be 64 bits wide.
	enum ArrayFormat : uint64_t {
		ARRAY_FORMAT_VERTEX = 1,
		ARRAY_FORMAT_NORMAL = 2,
		ARRAY_FORMAT_TANGENT = 4,
		ARRAY_FORMAT_COLOR = 8,
		ARRAY_FORMAT_TEX_UV = 16,
		ARRAY_FORMAT_TEX_UV2 = 32,
		ARRAY_FORMAT_CUSTOM0 = 64,
		ARRAY_FORMAT_CUSTOM1 = 128,
		ARRAY_FORMAT_CUSTOM2 = 256,
		ARRAY_FORMAT_CUSTOM3 = 512,
		ARRAY_FORMAT_BONES = 1024,
		ARRAY_FORMAT_WEIGHTS = 2048,
		ARRAY_FORMAT_INDEX = 4096,
		// The vertex, normal and tangent bits together (1 + 2 + 4), the arrays that a blend shape
		// can change.
		ARRAY_FORMAT_BLEND_SHAPE_MASK = 7,
		ARRAY_FORMAT_CUSTOM_BASE = 13,
		ARRAY_FORMAT_CUSTOM_BITS = 3,
		ARRAY_FORMAT_CUSTOM0_SHIFT = 13,
		// For custom channel 1 as ARRAY_CUSTOM_RGBA_FLOAT, the field is 7 << 16 = 458752, and with
		// the presence bit 128 the format is 458880. Reading it back is (458880 >> 16) & 7 = 7.
		ARRAY_FORMAT_CUSTOM1_SHIFT = 16,
		ARRAY_FORMAT_CUSTOM2_SHIFT = 19,
		ARRAY_FORMAT_CUSTOM3_SHIFT = 22,
		ARRAY_FORMAT_CUSTOM_MASK = 7,
		// The first bit after the custom fields: 13 + 4 channels x 3 bits = 25.
		// ARRAY_FLAG_USE_2D_VERTICES is 1 << 25.
		ARRAY_COMPRESS_FLAGS_BASE = 25,
		ARRAY_FLAG_USE_2D_VERTICES = 33554432,
		ARRAY_FLAG_USE_DYNAMIC_UPDATE = 67108864,
		ARRAY_FLAG_USE_8_BONE_WEIGHTS = 134217728,
		ARRAY_FLAG_USES_EMPTY_VERTEX_ARRAY = 268435456,
		ARRAY_FLAG_COMPRESS_ATTRIBUTES = 536870912,
		ARRAY_FLAG_FORMAT_VERSION_BASE = 35,
		ARRAY_FLAG_FORMAT_VERSION_SHIFT = 35,
		ARRAY_FLAG_FORMAT_VERSION_1 = 0,
		ARRAY_FLAG_FORMAT_VERSION_2 = 34359738368,
		ARRAY_FLAG_FORMAT_CURRENT_VERSION = 34359738368,
		// Applies after the shift, not before: (34359738368 >> 35) & 255 = 1 for version 2. The
		// stored number is one less than the number in the constant's name.
		ARRAY_FLAG_FORMAT_VERSION_MASK = 255,
	};

	enum PrimitiveType {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_TRIANGLES = 3,
		PRIMITIVE_TRIANGLE_STRIP = 4,
		PRIMITIVE_MAX = 5,
	};

	static const int NO_INDEX_ARRAY = -1;
	static const int ARRAY_WEIGHTS_SIZE = 4;
	static const int MAX_MESH_SURFACES = 256;
	// Matches ARRAY_CUSTOM0 to ARRAY_CUSTOM3. A fifth channel would run its 3 bits into the flags
	// that start at bit 25.
	static const int ARRAY_CUSTOM_COUNT = 4;

	static RenderingServer *get_singleton();

	RID material_create();

	RID mesh_create();
	// Gives a byte offset within the buffer that holds the array, to be combined with the matching
	// stride: element i starts at offset + i * stride. The vertex count matters because normals
	// and tangents are laid out after the block of all positions.
	uint32_t mesh_surface_get_format_offset(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count, int32_t p_array_index) const;
	uint32_t mesh_surface_get_format_vertex_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const;
	// Normal and tangent are interleaved with each other, so they share a stride separate from the
	// position's.
	uint32_t mesh_surface_get_format_normal_tangent_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const;
	uint32_t mesh_surface_get_format_attribute_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const;
	uint32_t mesh_surface_get_format_skin_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const;
	uint32_t mesh_surface_get_format_index_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const;
	// The encoding of custom channels comes in through p_compress_format. With the default 0 each
	// custom field reads as ARRAY_CUSTOM_RGBA8_UNORM, so float channels need their field set.
	void mesh_add_surface_from_arrays(const RID &p_mesh, RenderingServer::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes = Array(), const Dictionary &p_lods = Dictionary(), BitField<RenderingServer::ArrayFormat> p_compress_format = 0);
	int32_t mesh_get_blend_shape_count(const RID &p_mesh) const;
	void mesh_surface_set_material(const RID &p_mesh, int32_t p_surface, const RID &p_material);
	RID mesh_surface_get_material(const RID &p_mesh, int32_t p_surface) const;
	Dictionary mesh_get_surface(const RID &p_mesh, int32_t p_surface);
	Array mesh_surface_get_arrays(const RID &p_mesh, int32_t p_surface) const;
	int32_t mesh_get_surface_count(const RID &p_mesh) const;
	void mesh_surface_remove(const RID &p_mesh, int32_t p_surface);
	void mesh_clear(const RID &p_mesh);
	// p_offset counts bytes, and p_data holds raw bytes already in the surface's layout.
	// Positions, normals and tangents belong to this buffer; colours, UVs and custom channels go
	// through the attribute call below.
	void mesh_surface_update_vertex_region(const RID &p_mesh, int32_t p_surface, int32_t p_offset, const PackedByteArray &p_data);
	void mesh_surface_update_attribute_region(const RID &p_mesh, int32_t p_surface, int32_t p_offset, const PackedByteArray &p_data);
	void mesh_set_custom_aabb(const RID &p_mesh, const AABB &p_aabb);
	AABB mesh_get_custom_aabb(const RID &p_mesh) const;

	RID skeleton_create();
	// Sets the bone count, so it comes before the per-bone calls, whose index has to lie below
	// p_bones.
	void skeleton_allocate_data(const RID &p_skeleton, int32_t p_bones, bool p_is_2d_skeleton = false);
	int32_t skeleton_get_bone_count(const RID &p_skeleton) const;
	void skeleton_bone_set_transform(const RID &p_skeleton, int32_t p_bone, const Transform3D &p_transform);
	Transform3D skeleton_bone_get_transform(const RID &p_skeleton, int32_t p_bone) const;

	RID scenario_create();

	// Combines instance_create, instance_set_base and instance_set_scenario in one call.
	RID instance_create2(const RID &p_base, const RID &p_scenario);
	RID instance_create();
	void instance_set_base(const RID &p_instance, const RID &p_base);
	void instance_set_scenario(const RID &p_instance, const RID &p_scenario);
	void instance_set_transform(const RID &p_instance, const Transform3D &p_transform);
	void instance_set_visible(const RID &p_instance, bool p_visible);
	void instance_attach_skeleton(const RID &p_instance, const RID &p_skeleton);

	// One call serves the different kinds of RID created above. A RID is a plain handle without a
	// count, so copying it keeps nothing alive and its owner has to free it explicitly.
	void free_rid(const RID &p_rid);
};

} // namespace godot

// These casts let bound methods take and return the enums through Variant. ArrayFormat uses the
// bitfield form because its values are ORed together, matching the BitField parameters above.
VARIANT_ENUM_CAST(RenderingServer::ArrayType);
VARIANT_ENUM_CAST(RenderingServer::ArrayCustomFormat);
VARIANT_BITFIELD_CAST(RenderingServer::ArrayFormat);
VARIANT_ENUM_CAST(RenderingServer::PrimitiveType);

#endif // GODOT_CPP_RENDERING_SERVER_HPP
