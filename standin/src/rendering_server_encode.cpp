// Turns the engine's mesh arrays into surface buffers the way the engine's
// rendering server does, with the engine's checks and reports. Function names
// follow the engine's, so that reports name the same functions.

#include "rendering_server_storage.h"

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/math.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cmath>
#include <cstring>

using namespace godot;
using standin::RenderingSurface;
using standin::RS;
using standin::SurfaceLayout;

namespace {

// Result of the first pass over the arrays. The buffers are sized from it before anything is
// written.
struct ArrayScan {
	uint64_t format = 0;
	int32_t vertex_count = 0;
	int32_t index_count = 0;
};

// Shared by the _set_* functions. They write through raw pointers into the surface's buffers, so
// _allocate_buffers must have sized those for this same layout and these counts. The surface is
// borrowed, not owned.
struct EncodeTarget {
	uint64_t format = 0;
	int32_t vertex_count = 0;
	int32_t index_count = 0;
	SurfaceLayout layout;
	RenderingSurface *surface = nullptr;
};

// Divides by the sum of the absolute components, which projects the vector onto an octahedron, and
// keeps only x and y, moved to 0..1. The lower half is folded outwards into the corners: (0, 0, 1)
// becomes (0.5, 0.5) and (0, 0, -1) becomes (1, 1). The length of the input does not matter, but a
// zero vector divides 0 by 0 and yields NaN, which _unorm16 then stores as 0.
Vector2 _octahedron_encode(const Vector3 &p_normal) {
	real_t length = std::fabs(p_normal.x) + std::fabs(p_normal.y) + std::fabs(p_normal.z);
	Vector3 n(p_normal.x / length, p_normal.y / length, p_normal.z / length);
	Vector2 o;
	if (n.z >= 0.0f) {
		o.x = n.x;
		o.y = n.y;
	} else {
		o.x = (1.0f - std::fabs(n.y)) * (n.x >= 0.0f ? 1.0f : -1.0f);
		o.y = (1.0f - std::fabs(n.x)) * (n.y >= 0.0f ? 1.0f : -1.0f);
	}
	return Vector2(o.x * 0.5f + 0.5f, o.y * 0.5f + 0.5f);
}

// Packs the sign into y by using only half of its range for the direction. The tangent (1, 0, 0)
// encodes to (1, 0.5), so y becomes 0.75 with a positive sign and 0.25 with a negative one. A sign
// of 0 counts as positive.
Vector2 _octahedron_tangent_encode(const Vector3 &p_tangent, float p_sign) {
	const real_t bias = 1.0f / 32767.0f;
	Vector2 res = _octahedron_encode(p_tangent);
	// Keeps y off the midpoint, where the sign would be lost. Without it, y = 0 with a positive
	// sign would become 0.5, be truncated to 32767 in 16 bits and read back as just below half,
	// which means a negative sign.
	res.y = res.y > bias ? res.y : bias;
	res.y = res.y * 0.5f + 0.5f;
	res.y = p_sign >= 0.0f ? res.y : 1 - res.y;
	return res;
}

// Clamps to 0..65535 and truncates rather than rounds, so 0.5 gives 32767.
uint16_t _unorm16(real_t p_value) {
	real_t scaled = p_value * 65535;
	// Written as a negation so that NaN ends here too, since converting NaN to an integer is
	// undefined.
	if (!(scaled > 0)) {
		return 0;
	}
	return scaled > 65535 ? 65535 : uint16_t(scaled);
}

// (1, 1) and (0, 1) decode to the same direction; the engine keeps only the first.
void _write_octahedral(uint8_t *p_dst, const Vector2 &p_encoded) {
	// The corner is tested on the stored 16-bit values, because an x below 1/65535 is also
	// truncated to 0.
	uint16_t value[2] = { _unorm16(p_encoded.x), _unorm16(p_encoded.y) };
	if (value[0] == 0 && value[1] == 65535) {
		value[0] = 65535;
	}
	memcpy(p_dst, value, 4);
}

// A zero vector stays zero instead of turning into NaN.
Vector3 _normalized(const Vector3 &p_v) {
	real_t length = std::sqrt(p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z);
	return length == 0 ? Vector3() : Vector3(p_v.x / length, p_v.y / length, p_v.z / length);
}

Vector3 _cross(const Vector3 &p_a, const Vector3 &p_b) {
	return Vector3(p_a.y * p_b.z - p_a.z * p_b.y, p_a.z * p_b.x - p_a.x * p_b.z, p_a.x * p_b.y - p_a.y * p_b.x);
}

// The engine's stand-in tangent for a surface that has normals but no tangents.
Vector3 _tangent_from_normal(const Vector3 &p_normal) {
	// Crosses a shuffled copy of the normal with the normal itself, so the result is perpendicular
	// to the normal. For the normal (0, 0, 1) the copy is (1, 0, 0) and the tangent comes out as
	// (0, -1, 0).
	return _normalized(_cross(Vector3(p_normal.z, -p_normal.x, p_normal.y), _normalized(p_normal)));
}

// Sets the vertex count that every other per-vertex array is later checked against. The array's
// type decides whether the surface is 2D, so a caller passing Vector2 vertices need not set the
// flag.
Error _scan_vertex_array(const Variant &p_vertices, uint64_t p_compress_format, ArrayScan &r_scan) {
	switch (p_vertices.get_type()) {
		case Variant::PACKED_VECTOR2_ARRAY: {
			r_scan.vertex_count = PackedVector2Array(p_vertices).size();
			r_scan.format |= RS::ARRAY_FLAG_USE_2D_VERTICES;
		} break;
		case Variant::PACKED_VECTOR3_ARRAY: {
			// A caller that asks for 2D vertices but passes 3D ones is refused, as the flag would
			// otherwise reach the format and select the 2D layout and writer.
			ERR_FAIL_COND_V(p_compress_format & RS::ARRAY_FLAG_USE_2D_VERTICES, ERR_INVALID_PARAMETER);
			r_scan.vertex_count = PackedVector3Array(p_vertices).size();
		} break;
		default: {
			ERR_FAIL_V(ERR_INVALID_DATA);
		} break;
	}
	ERR_FAIL_COND_V(r_scan.vertex_count == 0, ERR_INVALID_DATA);
	return OK;
}

bool _is_modelled(int p_array) {
	return p_array == RS::ARRAY_VERTEX || p_array == RS::ARRAY_NORMAL || p_array == RS::ARRAY_TANGENT || p_array == RS::ARRAY_TEX_UV || p_array == RS::ARRAY_TEX_UV2 || p_array == RS::ARRAY_INDEX;
}

// Collects format bits and counts without writing anything. Only the vertex array has its type
// checked here; the others are checked by their _set_* function. The caller must have made sure
// that p_arrays has all ARRAY_MAX slots, since the tangent slot is looked up directly.
Error _scan_arrays(const Array &p_arrays, uint64_t p_compress_format, ArrayScan &r_scan) {
	for (int i = 0; i < p_arrays.size(); i++) {
		const Variant &array = p_arrays[i];
		if (array.get_type() == Variant::NIL) {
			continue;
		}
		ERR_FAIL_COND_V_MSG(!_is_modelled(i), ERR_UNAVAILABLE, "The stand-in rendering server keeps no colors, custom channels, bones or weights.");
		// Bit i stands for slot i, and _surface_set_data walks the slots by the same rule.
		r_scan.format |= 1ULL << i;
		if (i == RS::ARRAY_VERTEX) {
			Error err = _scan_vertex_array(array, p_compress_format, r_scan);
			if (err != OK) {
				return err;
			}
		} else if (i == RS::ARRAY_NORMAL && p_arrays[RS::ARRAY_TANGENT].get_type() == Variant::NIL) {
			// Normals are always drawn with tangents; the engine makes them up.
			r_scan.format |= RS::ARRAY_FORMAT_TANGENT;
		} else if (i == RS::ARRAY_INDEX) {
			// Only the count is needed now, to choose the index size and the buffer length.
			// _set_indices checks the type and the values.
			r_scan.index_count = PackedInt32Array(array).size();
		}
	}
	// Vertices are required, because their count sizes all other per-vertex data.
	ERR_FAIL_COND_V((r_scan.format & RS::ARRAY_FORMAT_VERTEX) == 0, ERR_INVALID_PARAMETER);
	return OK;
}

Error _check_primitive_count(RS::PrimitiveType p_primitive, const ArrayScan &p_scan) {
	// With indices it is their number that must fit the primitive, not the number of vertices. A
	// quad with 4 vertices and 6 indices passes as triangles, while the same 4 vertices without
	// indices fail. Primitives other than triangles and lines pass with any count.
	int32_t element_count = (p_scan.format & RS::ARRAY_FORMAT_INDEX) ? p_scan.index_count : p_scan.vertex_count;
	ERR_FAIL_COND_V_MSG(p_primitive == RS::PRIMITIVE_TRIANGLES && element_count % 3 != 0, ERR_INVALID_PARAMETER, "Triangle surfaces need a multiple of 3 indices (or vertices, without indices).");
	ERR_FAIL_COND_V_MSG(p_primitive == RS::PRIMITIVE_LINES && element_count % 2 != 0, ERR_INVALID_PARAMETER, "Line surfaces need a multiple of 2 indices (or vertices, without indices).");
	return OK;
}

// Writes the positions and, for 3D vertices, gathers their bounding box. A 2D surface keeps a
// default AABB.
Error _set_vertices(const Variant &p_array, EncodeTarget &r_target) {
	uint8_t *dst = r_target.surface->vertex_data._engine_ptrw() + r_target.layout.offsets[RS::ARRAY_VERTEX];
	uint32_t stride = r_target.layout.vertex_stride;
	AABB aabb;
	if (r_target.format & RS::ARRAY_FLAG_USE_2D_VERTICES) {
		PackedVector2Array array = p_array;
		ERR_FAIL_COND_V(array.size() != r_target.vertex_count, ERR_INVALID_PARAMETER);
		for (int32_t i = 0; i < r_target.vertex_count; i++) {
			float vector[2] = { float(array[i].x), float(array[i].y) };
			memcpy(dst + i * stride, vector, sizeof(vector));
		}
	} else {
		PackedVector3Array array = p_array;
		ERR_FAIL_COND_V(array.size() != r_target.vertex_count, ERR_INVALID_PARAMETER);
		for (int32_t i = 0; i < r_target.vertex_count; i++) {
			const Vector3 &v = array[i];
			// The buffer holds 32-bit floats even where real_t is a double, so each component is
			// narrowed first.
			float vector[3] = { float(v.x), float(v.y), float(v.z) };
			memcpy(dst + i * stride, vector, sizeof(vector));
			if (i == 0) {
				// The box starts at the first vertex rather than at the origin, which might lie
				// outside the mesh. Its tiny size keeps a surface with a single point from having
				// an empty box.
				aabb = AABB(v, Vector3(CMP_EPSILON, CMP_EPSILON, CMP_EPSILON));
			} else {
				aabb.expand_to(v);
			}
		}
	}
	r_target.surface->aabb = aabb;
	return OK;
}

// The size check keeps the loop inside both the array and the buffer, which was sized from the
// vertex count alone.
Error _set_normals(const Variant &p_array, EncodeTarget &r_target) {
	ERR_FAIL_COND_V(p_array.get_type() != Variant::PACKED_VECTOR3_ARRAY, ERR_INVALID_PARAMETER);
	PackedVector3Array array = p_array;
	ERR_FAIL_COND_V(array.size() != r_target.vertex_count, ERR_INVALID_PARAMETER);
	uint8_t *dst = r_target.surface->vertex_data._engine_ptrw() + r_target.layout.offsets[RS::ARRAY_NORMAL];
	for (int32_t i = 0; i < r_target.vertex_count; i++) {
		_write_octahedral(dst + i * r_target.layout.normal_tangent_stride, _octahedron_encode(array[i]));
	}
	return OK;
}

// A template so that 32-bit and 64-bit float arrays share one loop. The caller must have checked
// that p_array holds four values per vertex: x, y, z and the sign.
template <typename T>
void _write_given_tangents(uint8_t *p_dst, uint32_t p_stride, const T &p_array, int32_t p_vertex_count) {
	for (int32_t i = 0; i < p_vertex_count; i++) {
		Vector3 tangent(real_t(p_array[i * 4 + 0]), real_t(p_array[i * 4 + 1]), real_t(p_array[i * 4 + 2]));
		_write_octahedral(p_dst + i * p_stride, _octahedron_tangent_encode(tangent, float(p_array[i * 4 + 3])));
	}
}

Error _set_tangents(const Variant &p_array, const Variant &p_normals, EncodeTarget &r_target) {
	Variant::Type type = p_array.get_type();
	// Nil is accepted because _scan_arrays sets the tangent bit when there are normals without
	// tangents. In that case the tangents are derived from p_normals with a positive sign.
	ERR_FAIL_COND_V(type != Variant::PACKED_FLOAT32_ARRAY && type != Variant::PACKED_FLOAT64_ARRAY && type != Variant::NIL, ERR_INVALID_PARAMETER);
	uint8_t *dst = r_target.surface->vertex_data._engine_ptrw() + r_target.layout.offsets[RS::ARRAY_TANGENT];
	uint32_t stride = r_target.layout.normal_tangent_stride;
	if (type == Variant::NIL) {
		PackedVector3Array normals = p_normals;
		ERR_FAIL_COND_V(normals.size() != r_target.vertex_count, ERR_INVALID_PARAMETER);
		for (int32_t i = 0; i < r_target.vertex_count; i++) {
			_write_octahedral(dst + i * stride, _octahedron_tangent_encode(_tangent_from_normal(normals[i]), 1.0f));
		}
	} else if (type == Variant::PACKED_FLOAT32_ARRAY) {
		PackedFloat32Array array = p_array;
		ERR_FAIL_COND_V(array.size() != r_target.vertex_count * 4, ERR_INVALID_PARAMETER);
		_write_given_tangents(dst, stride, array, r_target.vertex_count);
	} else {
		PackedFloat64Array array = p_array;
		ERR_FAIL_COND_V(array.size() != r_target.vertex_count * 4, ERR_INVALID_PARAMETER);
		_write_given_tangents(dst, stride, array, r_target.vertex_count);
	}
	return OK;
}

// Both UV sets are interleaved in the attribute buffer. p_slot picks the offset of the set within
// it, and the stride steps over the other set.
Error _set_uvs(const Variant &p_array, int p_slot, EncodeTarget &r_target) {
	ERR_FAIL_COND_V(p_array.get_type() != Variant::PACKED_VECTOR2_ARRAY, ERR_INVALID_PARAMETER);
	PackedVector2Array array = p_array;
	ERR_FAIL_COND_V(array.size() != r_target.vertex_count, ERR_INVALID_PARAMETER);
	uint8_t *dst = r_target.surface->attribute_data._engine_ptrw() + r_target.layout.offsets[p_slot];
	for (int32_t i = 0; i < r_target.vertex_count; i++) {
		float uv[2] = { float(array[i].x), float(array[i].y) };
		memcpy(dst + i * r_target.layout.attribute_stride, uv, sizeof(uv));
	}
	return OK;
}

Error _set_indices(const Variant &p_array, EncodeTarget &r_target) {
	ERR_FAIL_COND_V(p_array.get_type() != Variant::PACKED_INT32_ARRAY, ERR_INVALID_PARAMETER);
	PackedInt32Array indices = p_array;
	ERR_FAIL_COND_V(indices.is_empty(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(indices.size() != r_target.index_count, ERR_INVALID_PARAMETER);
	uint8_t *dst = r_target.surface->index_data._engine_ptrw();
	// The layout's index entry is the size of one index in bytes, so it selects the branch below.
	uint32_t index_size = r_target.layout.offsets[RS::ARRAY_INDEX];
	for (int32_t i = 0; i < r_target.index_count; i++) {
		// Each index is checked before it is narrowed: a negative one would turn into a large
		// unsigned value, and 65536 would become 0 in two bytes. A failure can leave the buffer
		// partly written, which does no harm because encode_surface then drops the whole surface.
		ERR_FAIL_INDEX_V(indices[i], r_target.vertex_count, ERR_INVALID_PARAMETER);
		if (index_size == 2) {
			uint16_t v = uint16_t(indices[i]);
			memcpy(dst + i * 2, &v, 2);
		} else {
			uint32_t v = uint32_t(indices[i]);
			memcpy(dst + i * 4, &v, 4);
		}
	}
	return OK;
}

// Goes by the bits of the format, not by which slots are filled, so the tangent slot is visited
// even when it is nil and has to be made up from the normals. The first error ends the walk.
Error _surface_set_data(const Array &p_arrays, EncodeTarget &r_target) {
	for (int ai = 0; ai < RS::ARRAY_MAX; ai++) {
		if (!(r_target.format & (1ULL << ai))) {
			continue;
		}
		const Variant &array = p_arrays[ai];
		Error err = OK;
		switch (ai) {
			case RS::ARRAY_VERTEX:
				err = _set_vertices(array, r_target);
				break;
			case RS::ARRAY_NORMAL:
				err = _set_normals(array, r_target);
				break;
			case RS::ARRAY_TANGENT:
				err = _set_tangents(array, p_arrays[RS::ARRAY_NORMAL], r_target);
				break;
			case RS::ARRAY_TEX_UV:
			case RS::ARRAY_TEX_UV2:
				err = _set_uvs(array, ai, r_target);
				break;
			case RS::ARRAY_INDEX:
				err = _set_indices(array, r_target);
				break;
			default:
				break;
		}
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

void _allocate_buffers(EncodeTarget &r_target) {
	const SurfaceLayout &layout = r_target.layout;
	RenderingSurface &surface = *r_target.surface;
	// Positions and the normal/tangent pairs share this buffer, hence the sum of both strides.
	// With strides of 12 and 8, three vertices take 60 bytes.
	surface.vertex_data.resize(int64_t(layout.vertex_stride + layout.normal_tangent_stride) * r_target.vertex_count);
	surface.attribute_data.resize(int64_t(layout.attribute_stride) * r_target.vertex_count);
	surface.skin_data.resize(int64_t(layout.skin_stride) * r_target.vertex_count);
	// The index entry of the layout is a size in bytes, so this is index size times count, and the
	// buffer is empty for a surface without indices.
	surface.index_data.resize(int64_t(layout.offsets[RS::ARRAY_INDEX]) * r_target.index_count);
}

Error _refuse_unmodelled(const Array &p_blend_shapes, const Dictionary &p_lods, uint64_t p_compress_format) {
	ERR_FAIL_COND_V_MSG(!p_blend_shapes.is_empty(), ERR_UNAVAILABLE, "The stand-in rendering server keeps no blend shapes.");
	ERR_FAIL_COND_V_MSG(!p_lods.is_empty(), ERR_UNAVAILABLE, "The stand-in rendering server keeps no LODs.");
	ERR_FAIL_COND_V_MSG(p_compress_format & RS::ARRAY_FLAG_COMPRESS_ATTRIBUTES, ERR_UNAVAILABLE, "The stand-in rendering server does not compress attributes.");
	return OK;
}

// The order matters: the scan gives the format and counts, these give the layout, the layout gives
// the buffer sizes, and only then can data be written. On failure r_surface may already hold
// partly filled buffers, so callers should pass a scratch surface.
Error mesh_create_surface_data_from_arrays(RenderingSurface *r_surface, RS::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, const Dictionary &p_lods, uint64_t p_compress_format) {
	ERR_FAIL_INDEX_V(p_primitive, RS::PRIMITIVE_MAX, ERR_INVALID_PARAMETER);
	// Later steps look up slots directly, such as the tangent slot while scanning, so all of them
	// must exist even if they are nil.
	ERR_FAIL_COND_V(p_arrays.size() != RS::ARRAY_MAX, ERR_INVALID_PARAMETER);
	Error err = _refuse_unmodelled(p_blend_shapes, p_lods, p_compress_format);
	if (err != OK) {
		return err;
	}
	ArrayScan scan;
	err = _scan_arrays(p_arrays, p_compress_format, scan);
	if (err != OK) {
		return err;
	}
	err = _check_primitive_count(p_primitive, scan);
	if (err != OK) {
		return err;
	}

	// The flags above the array bits come from the caller; the version is always the current one.
	const uint64_t array_mask = (1ULL << RS::ARRAY_MAX) - 1ULL;
	const uint64_t version_mask = uint64_t(RS::ARRAY_FLAG_FORMAT_VERSION_MASK) << RS::ARRAY_FLAG_FORMAT_VERSION_SHIFT;
	// Array bits in p_compress_format are dropped, so the low bits show only what the scan found.
	// Only the caller's higher flag bits are kept.
	uint64_t format = scan.format | (~array_mask & p_compress_format);
	format = (format & ~version_mask) | (uint64_t(RS::ARRAY_FLAG_FORMAT_CURRENT_VERSION) & version_mask);

	EncodeTarget target;
	target.format = format;
	target.vertex_count = scan.vertex_count;
	target.index_count = scan.index_count;
	// Uses the finished format, the same value that is stored in the surface, so that a reader can
	// compute the same layout again from the surface's format and counts.
	target.layout = standin::make_surface_layout(format, scan.vertex_count, scan.index_count);
	target.surface = r_surface;
	_allocate_buffers(target);
	err = _surface_set_data(p_arrays, target);
	// Whatever a _set_* function returned, the caller sees ERR_INVALID_DATA; the specific check
	// has already been reported where it failed.
	ERR_FAIL_COND_V_MSG(err != OK, ERR_INVALID_DATA, "Invalid array format for surface.");

	r_surface->format = format;
	r_surface->primitive = p_primitive;
	r_surface->vertex_count = scan.vertex_count;
	r_surface->index_count = scan.index_count;
	return OK;
}

} // namespace

namespace standin {

// Encodes into a local surface and assigns it only on success, so r_surface is untouched when
// false is returned. On success it is replaced as a whole, and fields that the encoder does not
// set go back to their defaults.
bool encode_surface(RenderingSurface &r_surface, RS::PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes, const Dictionary &p_lods, uint64_t p_compress_format) {
	RenderingSurface surface;
	if (mesh_create_surface_data_from_arrays(&surface, p_primitive, p_arrays, p_blend_shapes, p_lods, p_compress_format) != OK) {
		return false;
	}
	r_surface = surface;
	return true;
}

} // namespace standin
