#ifndef SUBDIV_CORE_VERTEX_ENCODING_H
#define SUBDIV_CORE_VERTEX_ENCODING_H

// The engine's encoding of normals and tangents in a vertex buffer: two
// 16-bit values each, octahedral, computed step by step as the engine's
// Vector3::octahedron_encode and octahedron_tangent_encode do, so that a
// vertex written here has the bytes the engine would give it.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace subdiv {

// Both halves of the octahedron are computed and one is chosen, which keeps
// the engine's arithmetic and spares a branch the data cannot predict.
inline void octahedron_encode(const float *p_unit, float &r_x, float &r_y) {
	const float sum = std::fabs(p_unit[0]) + std::fabs(p_unit[1]) + std::fabs(p_unit[2]);
	const float x = p_unit[0] / sum;
	const float y = p_unit[1] / sum;
	const float z = p_unit[2] / sum;
	const float folded_x = (1.0f - std::fabs(y)) * (x >= 0.0f ? 1.0f : -1.0f);
	const float folded_y = (1.0f - std::fabs(x)) * (y >= 0.0f ? 1.0f : -1.0f);
	r_x = (z >= 0.0f ? x : folded_x) * 0.5f + 0.5f;
	r_y = (z >= 0.0f ? y : folded_y) * 0.5f + 0.5f;
}

// 0 to 1 onto 0 to 65535, as the engine clamps; a value that is not a number
// (the encoding of a zero vector) becomes 65535.
inline uint16_t unorm16(float p_value) {
	const float scaled = p_value * 65535;
	const float below_top = scaled <= 65535.0f ? scaled : 65535.0f;
	return uint16_t(below_top >= 0.0f ? below_top : 0.0f);
}

inline void encode_normal(const float *p_normal, uint8_t *r_bytes) {
	float x, y;
	octahedron_encode(p_normal, x, y);
	const uint16_t values[2] = { unorm16(x), unorm16(y) };
	std::memcpy(r_bytes, values, sizeof(values));
}

// p_tangent: direction and the binormal's sign.
inline void encode_tangent(const float *p_tangent, uint8_t *r_bytes) {
	float x, y;
	octahedron_encode(p_tangent, x, y);
	const float bias = 1.0f / 32767.0f;
	y = y > bias ? y : bias;
	y = y * 0.5f + 0.5f;
	y = p_tangent[3] >= 0.0f ? y : 1 - y;
	uint16_t values[2] = { unorm16(x), unorm16(y) };
	// (0, 1) and (1, 1) decode alike; the engine stores the latter.
	if (values[0] == 0 && values[1] == 65535) {
		values[0] = 65535;
	}
	std::memcpy(r_bytes, values, sizeof(values));
}

} // namespace subdiv

#endif // SUBDIV_CORE_VERTEX_ENCODING_H
