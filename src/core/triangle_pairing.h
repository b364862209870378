#ifndef SUBDIV_CORE_TRIANGLE_PAIRING_H
#define SUBDIV_CORE_TRIANGLE_PAIRING_H

// Finds the two triangles that each quad of a triangulated quad surface was
// split into. Triangles are given by welded vertex indices, three each, and
// none has two corners at one vertex; positions are 3 floats per vertex.

#include <cstdint>
#include <vector>

namespace subdiv {

// Pairs triangle 2k with 2k + 1 when every such pair shares an edge, as most
// exporters write quads; otherwise pairs triangles across shared edges,
// whatever their order. r_partners[t] is the triangle that t forms a quad
// with. False when no pairing covers every triangle, or when a triangle is
// given twice.
bool pair_triangles(const int32_t *p_triangles, int64_t p_triangle_count, const float *p_positions, std::vector<int32_t> &r_partners);

// The corners two triangles have in common.
int shared_corner_count(const int32_t *p_first, const int32_t *p_second);

// The quads of a pairing, in the order of their first triangles, as four
// entries of p_triangles each, so that the caller can take what it keeps per
// triangle corner (UVs) from the same entries. Each quad goes round like its
// first triangle: from that triangle's own corner along its edges, then
// through the second triangle's own corner; the shared corners are the
// second triangle's entries.
std::vector<int64_t> quad_corner_entries(const int32_t *p_triangles, const std::vector<int32_t> &p_partners);

} // namespace subdiv

#endif // SUBDIV_CORE_TRIANGLE_PAIRING_H
