/*
 * Flattens a cage and a level into one byte string: eight 64-bit fields, then the arrays they
 * measure. Values are copied as they lie in memory, so UVs match by their bits.
 */
#include "core/refinement_key.h"

namespace subdiv {

namespace {

void append(std::string &r_key, const void *p_bytes, size_t p_size) {
	if (p_size > 0) {
		r_key.append(static_cast<const char *>(p_bytes), p_size);
	}
}

template <typename T>
void append_value(std::string &r_key, const T &p_value) {
	append(r_key, &p_value, sizeof(T));
}

} // namespace

// The counts go first, so that the arrays after them cannot be read in
// another split; cages without face sizes are all quads.
std::string refinement_key(const QuadCage &p_cage, int32_t p_level) {
	// The same test as the plan's build, so a cage with incomplete UV data is keyed as one without
	// UVs.
	const bool uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	const int64_t corners = p_cage.get_corner_count();
	const int64_t face_sizes = p_cage.face_sizes ? p_cage.face_count : 0;
	const int32_t uv_count = uvs ? p_cage.uv_count : 0;
	std::string key;
	// One quad without UVs takes 64 + 16 = 80 bytes.
	key.reserve(sizeof(int64_t) * 8 + size_t(corners) * (uvs ? 8 : 4) + size_t(face_sizes) * 4 + size_t(uv_count) * 8);
	append_value(key, int64_t(p_level));
	append_value(key, int64_t(p_cage.uv_smooth));
	append_value(key, int64_t(p_cage.boundary_smooth));
	// Level 0 draws the cage itself, so there both settings of the flag give one key.
	append_value(key, int64_t(p_cage.limit_surface && p_level > 0));
	append_value(key, int64_t(p_cage.vertex_count));
	append_value(key, p_cage.face_count);
	// Zero when there is no size array: quads listed as 4s get another key than quads left
	// unlisted.
	append_value(key, face_sizes);
	append_value(key, int64_t(uv_count));
	append(key, p_cage.face_sizes, size_t(face_sizes) * sizeof(int32_t));
	append(key, p_cage.corner_vertices, size_t(corners) * sizeof(int32_t));
	if (uvs) {
		append(key, p_cage.corner_uvs, size_t(corners) * sizeof(int32_t));
		append(key, p_cage.uvs, size_t(uv_count) * 2 * sizeof(float));
	}
	return key;
}

} // namespace subdiv
