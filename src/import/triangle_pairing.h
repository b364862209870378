#ifndef TRIANGLE_PAIRING_H
#define TRIANGLE_PAIRING_H

#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <vector>

namespace godot {

// Finds the two triangles that each quad of a triangulated quad surface was
// split into. Triangles are given by welded vertex indices, three each, and
// none has two corners at one vertex.
class TrianglePairing {
public:
	// Pairs triangle 2k with 2k + 1 when every such pair shares an edge, as
	// most exporters write quads; otherwise pairs triangles across shared
	// edges, whatever their order. r_partners[t] is the triangle that t
	// forms a quad with. False when no pairing covers every triangle.
	static bool pair_triangles(const int32_t *p_triangles, int64_t p_triangle_count, const Vector3 *p_positions, std::vector<int32_t> &r_partners);

	// The corners two triangles have in common.
	static int shared_corner_count(const int32_t *p_first, const int32_t *p_second);

private:
	static bool _pair_consecutively(const int32_t *p_triangles, int64_t p_triangle_count, std::vector<int32_t> &r_partners);
	static bool _pair_across_edges(const int32_t *p_triangles, int64_t p_triangle_count, const Vector3 *p_positions, std::vector<int32_t> &r_partners);
};

} // namespace godot

#endif // TRIANGLE_PAIRING_H
