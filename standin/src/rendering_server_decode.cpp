// Reads surface buffers back into the engine's mesh arrays, as the engine's
// mesh_surface_get_arrays does: octahedral normals and tangents are decoded,
// indices widened to 32 bits. Reads never go past a buffer's end: a short
// buffer yields no array for the slot it cannot fill.

#include "rendering_server_storage.h"

#include <standin/rendering_server_probe.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <cmath>
#include <cstring>

using namespace godot;
using standin::RS;
using standin::SurfaceLayout;

namespace {

// What each reader below needs besides the bytes. The layout must be the one computed from this
// same format and vertex count, because the readers take their offsets and strides from it.
struct DecodeSource {
	uint64_t format = 0;
	int32_t vertex_count = 0;
	SurfaceLayout layout;
};

// Maps both inputs from 0..1 to -1..1 and takes z as what remains of 1 after |x| and |y|. A
// negative z means the point lies in the folded outer corners, which hold the lower half of the
// sphere. For example (0.5, 0.5) gives (0, 0, 1), while (1, 1) gives z = -1, t = 1 and so (0, 0,
// -1).
Vector3 _octahedron_decode(real_t p_x, real_t p_y) {
	real_t fx = p_x * 2.0f - 1.0f;
	real_t fy = p_y * 2.0f - 1.0f;
	Vector3 n(fx, fy, 1.0f - std::fabs(fx) - std::fabs(fy));
	// This is -z clamped to 0..1. It is 0 for the upper half, so x and y are only pulled back
	// towards the axis when z is negative.
	real_t t = -n.z < 0.0f ? 0.0f : (-n.z > 1.0f ? 1.0f : -n.z);
	n.x += n.x >= 0 ? -t : t;
	n.y += n.y >= 0 ? -t : t;
	real_t length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
	return length == 0 ? Vector3() : Vector3(n.x / length, n.y / length, n.z / length);
}

// Copies the bytes out because the source need not be aligned for 16-bit reads. Dividing by 65535
// maps the largest stored value to exactly 1.
void _read_unorm_pair(const uint8_t *p_src, real_t &r_x, real_t &r_y) {
	uint16_t value[2];
	memcpy(value, p_src, 4);
	r_x = value[0] / 65535.0f;
	r_y = value[1] / 65535.0f;
}

// Whether every element (p_size bytes at p_offset + i * p_stride) lies inside p_buffer.
bool _fits(const PackedByteArray &p_buffer, uint32_t p_offset, uint32_t p_stride, uint32_t p_size, int32_t p_count) {
	// Without elements nothing is read, and the formula below would otherwise work with a negative
	// index.
	if (p_count <= 0) {
		return true;
	}
	// The last element needs only its own p_size bytes, not a full stride, so interleaved data may
	// end right after it. With offset 4, stride 8, size 4 and 3 elements, 4 + 16 + 4 = 24 bytes
	// are enough. The sum is done in 64 bits so that large counts do not wrap.
	return int64_t(p_offset) + int64_t(p_stride) * (p_count - 1) + p_size <= p_buffer.size();
}

Variant _vertices(const DecodeSource &p_source, const PackedByteArray &p_data) {
	uint32_t offset = p_source.layout.offsets[RS::ARRAY_VERTEX];
	uint32_t stride = p_source.layout.vertex_stride;
	// The flag decides both the bytes checked per vertex and the type returned: a
	// PackedVector2Array for 2D, a PackedVector3Array otherwise.
	bool is_2d = p_source.format & RS::ARRAY_FLAG_USE_2D_VERTICES;
	ERR_FAIL_COND_V(!_fits(p_data, offset, stride, is_2d ? 8 : 12, p_source.vertex_count), Variant());
	const uint8_t *src = p_data._engine_ptr() + offset;
	if (is_2d) {
		PackedVector2Array vertices;
		vertices.resize(p_source.vertex_count);
		for (int32_t i = 0; i < p_source.vertex_count; i++) {
			float v[2];
			memcpy(v, src + i * stride, sizeof(v));
			vertices.set(i, Vector2(v[0], v[1]));
		}
		return vertices;
	}
	PackedVector3Array vertices;
	vertices.resize(p_source.vertex_count);
	for (int32_t i = 0; i < p_source.vertex_count; i++) {
		float v[3];
		memcpy(v, src + i * stride, sizeof(v));
		vertices.set(i, Vector3(v[0], v[1], v[2]));
	}
	return vertices;
}

// Normals live in the same buffer as the positions but advance by their own stride, which they
// share with the tangents.
Variant _normals(const DecodeSource &p_source, const PackedByteArray &p_data) {
	uint32_t offset = p_source.layout.offsets[RS::ARRAY_NORMAL];
	uint32_t stride = p_source.layout.normal_tangent_stride;
	ERR_FAIL_COND_V(!_fits(p_data, offset, stride, 4, p_source.vertex_count), Variant());
	PackedVector3Array normals;
	normals.resize(p_source.vertex_count);
	for (int32_t i = 0; i < p_source.vertex_count; i++) {
		real_t x, y;
		_read_unorm_pair(p_data._engine_ptr() + offset + i * stride, x, y);
		normals.set(i, _octahedron_decode(x, y));
	}
	return normals;
}

// Returns four floats per vertex: the direction, then the sign that was packed into the stored y.
Variant _tangents(const DecodeSource &p_source, const PackedByteArray &p_data) {
	uint32_t offset = p_source.layout.offsets[RS::ARRAY_TANGENT];
	uint32_t stride = p_source.layout.normal_tangent_stride;
	ERR_FAIL_COND_V(!_fits(p_data, offset, stride, 4, p_source.vertex_count), Variant());
	PackedFloat32Array tangents;
	tangents.resize(int64_t(p_source.vertex_count) * 4);
	for (int32_t i = 0; i < p_source.vertex_count; i++) {
		real_t x, y;
		_read_unorm_pair(p_data._engine_ptr() + offset + i * stride, x, y);
		// The upper half of y means a positive sign and the lower half a negative one, mirrored
		// around 0.5. So y = 0.75 and y = 0.25 both unfold to 0.5 and give the same direction,
		// with signs 1 and -1.
		real_t folded = y * 2 - 1;
		Vector3 tangent = _octahedron_decode(x, std::fabs(folded));
		tangents.set(i * 4 + 0, tangent.x);
		tangents.set(i * 4 + 1, tangent.y);
		tangents.set(i * 4 + 2, tangent.z);
		tangents.set(i * 4 + 3, folded >= 0.0f ? 1.0f : -1.0f);
	}
	return tangents;
}

// Serves both UV sets: p_slot only selects the starting offset, and the two advance through the
// attribute buffer by the same stride.
Variant _uvs(const DecodeSource &p_source, const PackedByteArray &p_data, int p_slot) {
	uint32_t offset = p_source.layout.offsets[p_slot];
	uint32_t stride = p_source.layout.attribute_stride;
	ERR_FAIL_COND_V(!_fits(p_data, offset, stride, 8, p_source.vertex_count), Variant());
	PackedVector2Array uvs;
	uvs.resize(p_source.vertex_count);
	for (int32_t i = 0; i < p_source.vertex_count; i++) {
		float uv[2];
		memcpy(uv, p_data._engine_ptr() + offset + i * stride, sizeof(uv));
		uvs.set(i, Vector2(uv[0], uv[1]));
	}
	return uvs;
}

Variant _indices(const DecodeSource &p_source, int32_t p_index_count, const PackedByteArray &p_data) {
	// For the index slot the layout keeps the size of one index in bytes, not an offset. It
	// therefore serves as both stride and element size in the check below.
	uint32_t index_size = p_source.layout.offsets[RS::ARRAY_INDEX];
	ERR_FAIL_COND_V(index_size == 0 || !_fits(p_data, 0, index_size, index_size, p_index_count), Variant());
	PackedInt32Array indices;
	indices.resize(p_index_count);
	for (int32_t i = 0; i < p_index_count; i++) {
		if (index_size == 2) {
			uint16_t v;
			memcpy(&v, p_data._engine_ptr() + i * 2, 2);
			indices.set(i, v);
		} else {
			uint32_t v;
			memcpy(&v, p_data._engine_ptr() + i * 4, 4);
			indices.set(i, int32_t(v));
		}
	}
	return indices;
}

} // namespace

namespace standin {

Vector3 octahedron_decode(uint16_t p_x, uint16_t p_y) {
	return _octahedron_decode(p_x / 65535.0f, p_y / 65535.0f);
}

Array decode_surface_buffers(uint64_t p_format, int32_t p_vertex_count, const PackedByteArray &p_vertex_data, const PackedByteArray &p_attribute_data, int32_t p_index_count, const PackedByteArray &p_index_data) {
	DecodeSource source;
	source.format = p_format;
	source.vertex_count = p_vertex_count;
	// The layout is asked for at least one index, but _indices still receives the real count.
	source.layout = make_surface_layout(p_format, p_vertex_count, p_index_count > 0 ? p_index_count : 1);

	Array arrays;
	// Slots whose format bit is not set stay nil.
	arrays.resize(RS::ARRAY_MAX);
	if (p_format & RS::ARRAY_FORMAT_VERTEX) {
		arrays[RS::ARRAY_VERTEX] = _vertices(source, p_vertex_data);
	}
	if (p_format & RS::ARRAY_FORMAT_NORMAL) {
		arrays[RS::ARRAY_NORMAL] = _normals(source, p_vertex_data);
	}
	if (p_format & RS::ARRAY_FORMAT_TANGENT) {
		arrays[RS::ARRAY_TANGENT] = _tangents(source, p_vertex_data);
	}
	if (p_format & RS::ARRAY_FORMAT_TEX_UV) {
		arrays[RS::ARRAY_TEX_UV] = _uvs(source, p_attribute_data, RS::ARRAY_TEX_UV);
	}
	if (p_format & RS::ARRAY_FORMAT_TEX_UV2) {
		arrays[RS::ARRAY_TEX_UV2] = _uvs(source, p_attribute_data, RS::ARRAY_TEX_UV2);
	}
	if (p_format & RS::ARRAY_FORMAT_INDEX) {
		arrays[RS::ARRAY_INDEX] = _indices(source, p_index_count, p_index_data);
	}
	return arrays;
}

} // namespace standin
