#ifndef SUBDIV_CORE_QUAD_CAGE_H
#define SUBDIV_CORE_QUAD_CAGE_H

#include <cstdint>

namespace subdiv {

// The topology of one quad surface as the refinement reads it: plain views of
// arrays the caller owns. Corners go around each quad in order, four per quad.
struct QuadCage {
	int32_t vertex_count = 0;
	int64_t quad_count = 0;
	const int32_t *corner_vertices = nullptr;
	// The UV channel: one UV index per corner into uvs (two floats per UV
	// value). Without it (uv_count 0) the surface is refined without UVs.
	int32_t uv_count = 0;
	const int32_t *corner_uvs = nullptr;
	const float *uvs = nullptr;
};

} // namespace subdiv

#endif // SUBDIV_CORE_QUAD_CAGE_H
