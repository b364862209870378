// Buffer layout of surfaces as current engines make it: the vertex buffer holds
// every position first and then the normal-and-tangent stream; colours, UVs and
// custom channels share the attribute buffer; bones and weights the skin buffer.

#include "rendering_server_storage.h"

#include <godot_cpp/core/error_macros.hpp>

namespace {

using standin::RS;
using standin::SurfaceLayout;

// Each custom channel has its own bit field in the format, found by its distance from
// ARRAY_CUSTOM0. The sizes are bytes per vertex: four half floats or two floats make 8, three
// floats 12.
uint32_t _custom_element_size(uint64_t p_format, int p_array) {
	uint64_t shift = RS::ARRAY_FORMAT_CUSTOM_BASE + RS::ARRAY_FORMAT_CUSTOM_BITS * (p_array - RS::ARRAY_CUSTOM0);
	switch ((p_format >> shift) & RS::ARRAY_FORMAT_CUSTOM_MASK) {
		case RS::ARRAY_CUSTOM_RGBA_HALF:
		case RS::ARRAY_CUSTOM_RG_FLOAT:
			return 8;
		case RS::ARRAY_CUSTOM_RGB_FLOAT:
			return 12;
		case RS::ARRAY_CUSTOM_RGBA_FLOAT:
			return 16;
		default:
			return 4;
	}
}

// Gives the bytes one array adds to each vertex of its stream. make_surface_layout sums these into
// strides, so a wrong size here shifts every later array in the same stream.
uint32_t _element_size(uint64_t p_format, int p_array) {
	bool compressed = p_format & RS::ARRAY_FLAG_COMPRESS_ATTRIBUTES;
	uint32_t bone_count = (p_format & RS::ARRAY_FLAG_USE_8_BONE_WEIGHTS) ? 8 : 4;
	switch (p_array) {
		case RS::ARRAY_VERTEX:
			// Tested before the 2D flag, so a compressed position takes 8 bytes in either case.
			if (compressed) {
				return 8;
			}
			return (p_format & RS::ARRAY_FLAG_USE_2D_VERTICES) ? 8 : 12;
		case RS::ARRAY_NORMAL:
		case RS::ARRAY_COLOR:
			return 4;
		case RS::ARRAY_TANGENT:
			// A compressed tangent adds no bytes, so the normal-and-tangent stride is 4 instead of
			// 8.
			return compressed ? 0 : 4;
		case RS::ARRAY_TEX_UV:
		case RS::ARRAY_TEX_UV2:
			return compressed ? 4 : 8;
		case RS::ARRAY_BONES:
		case RS::ARRAY_WEIGHTS:
			// Two bytes for each bone index or weight: 8 bytes with four bones, 16 with eight.
			return 2 * bone_count;
		default:
			return _custom_element_size(p_format, p_array);
	}
}

// Only the first array of each stream is named; the others stay in the current one. This relies on
// the order of the array constants: tangent follows normal, UVs and custom channels follow colour,
// and weights follow bones.
uint32_t *_stream_of(SurfaceLayout &r_layout, int p_array, uint32_t *p_current) {
	switch (p_array) {
		case RS::ARRAY_VERTEX:
			return &r_layout.vertex_stride;
		case RS::ARRAY_NORMAL:
			return &r_layout.normal_tangent_stride;
		case RS::ARRAY_COLOR:
			return &r_layout.attribute_stride;
		case RS::ARRAY_BONES:
			return &r_layout.skin_stride;
		default:
			return p_current;
	}
}

// Indices are 16-bit while every vertex can be addressed by one.
uint32_t _index_size(int32_t p_vertex_count) {
	// 65535 vertices still give 2-byte indices, 65536 give 4. A count of zero also gives 4.
	return (p_vertex_count >= (1 << 16) || p_vertex_count == 0) ? 4 : 2;
}

} // namespace

namespace godot {

uint32_t RenderingServer::mesh_surface_get_format_offset(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count, int32_t p_array_index) const {
	ERR_FAIL_INDEX_V(p_array_index, ARRAY_MAX, 0);
	// The index count of 1 only has to be positive: with 0, a format that includes indices would
	// print an error and lose its index size.
	return standin::make_surface_layout(uint64_t(int64_t(p_format)), p_vertex_count, 1).offsets[p_array_index];
}

uint32_t RenderingServer::mesh_surface_get_format_vertex_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const {
	return standin::make_surface_layout(uint64_t(int64_t(p_format)), p_vertex_count, 1).vertex_stride;
}

uint32_t RenderingServer::mesh_surface_get_format_normal_tangent_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const {
	return standin::make_surface_layout(uint64_t(int64_t(p_format)), p_vertex_count, 1).normal_tangent_stride;
}

uint32_t RenderingServer::mesh_surface_get_format_attribute_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const {
	return standin::make_surface_layout(uint64_t(int64_t(p_format)), p_vertex_count, 1).attribute_stride;
}

uint32_t RenderingServer::mesh_surface_get_format_skin_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const {
	return standin::make_surface_layout(uint64_t(int64_t(p_format)), p_vertex_count, 1).skin_stride;
}

uint32_t RenderingServer::mesh_surface_get_format_index_stride(BitField<RenderingServer::ArrayFormat> p_format, int32_t p_vertex_count) const {
	// The index slot of offsets holds the size of one index, not a position in a buffer.
	return standin::make_surface_layout(uint64_t(int64_t(p_format)), p_vertex_count, 1).offsets[ARRAY_INDEX];
}

} // namespace godot

namespace standin {

// Walks the arrays in order, giving each the current stride as its offset and then growing that
// stride. For 100 uncompressed 3D vertices with normal, tangent and UV, the position stride is 12,
// the normal starts at 1200, the tangent at 1204, and the UV at 0 of the attribute buffer.
SurfaceLayout make_surface_layout(uint64_t p_format, int32_t p_vertex_count, int32_t p_index_count) {
	SurfaceLayout layout;
	uint32_t *stream = nullptr;
	for (int i = 0; i < RS::ARRAY_MAX; i++) {
		// Must run before the skip below: a surface with UVs but no colour still has to switch to
		// the attribute stream at the colour slot.
		stream = _stream_of(layout, i, stream);
		if (!(p_format & (1ULL << i))) {
			continue;
		}
		if (i == RS::ARRAY_INDEX) {
			if (p_index_count <= 0) {
				ERR_PRINT("index_array_len==NO_INDEX_ARRAY");
				continue;
			}
			layout.offsets[i] = _index_size(p_vertex_count);
			continue;
		}
		layout.offsets[i] = *stream;
		if (i == RS::ARRAY_NORMAL || i == RS::ARRAY_TANGENT) {
			// The normal-and-tangent stream follows every position in the same buffer.
			layout.offsets[i] += layout.vertex_stride * uint32_t(p_vertex_count);
		}
		*stream += _element_size(p_format, i);
	}
	return layout;
}

} // namespace standin
