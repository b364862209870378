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

// Pairs triangles into quads where the file's own order makes them one, and
// leaves the others alone (r_partners[t] is -1 for a lone triangle). Blender
// writes each face's triangles one after the other, a quad's two cut along a
// diagonal from its first corner, (0, 1, 2) and (0, 2, 3), or from its last,
// (0, 1, 3) and (1, 2, 3); the engine's import turns each triangle's winding
// by swapping its last two corners, and these are read as it hands them out.
// Two consecutive triangles whose corners run that way are a quad. A file
// whose order pairs fewer than three quarters of its triangles so says
// nothing by its order (other exporters' halves meet that way by chance):
// its triangles pair as pair_triangles pairs them when that covers them all,
// and as the order paired them otherwise.
void pair_faces(const int32_t *p_triangles, int64_t p_triangle_count, const float *p_positions, std::vector<int32_t> &r_partners);

// Whether a triangle is given twice, with its corners in any order: half of
// no quad and no face of its own, yet either copy would pair with a
// neighbour and make a quad the surface does not have.
bool has_repeated_triangle(const int32_t *p_triangles, int64_t p_triangle_count);

// The corners two triangles have in common.
int shared_corner_count(const int32_t *p_first, const int32_t *p_second);

// The faces of a pairing, in the order of their first triangles: a quad as
// four entries of p_triangles, a lone triangle as its own three, so that the caller can take what it keeps per
// triangle corner (UVs) from the same entries. Each quad goes round like its
// first triangle: from that triangle's own corner along its edges, then
// through the second triangle's own corner; the shared corners are the
// second triangle's entries. r_face_sizes, when given, gets each face's size.
std::vector<int64_t> face_corner_entries(const int32_t *p_triangles, const std::vector<int32_t> &p_partners, std::vector<int32_t> *r_face_sizes = nullptr);

} // namespace subdiv

#endif // SUBDIV_CORE_TRIANGLE_PAIRING_H
