#ifndef SUBDIV_CORE_QUAD_CAGE_H
#define SUBDIV_CORE_QUAD_CAGE_H

#include <cstdint>

namespace subdiv {

// How UVs are smoothed, as Blender's Subdivision Surface modifier names its
// choices; each is one of OpenSubdiv's face-varying interpolations.
enum class UVSmooth {
	NONE, // linear everywhere: UVs follow each face's corners
	KEEP_CORNERS,
	KEEP_CORNERS_AND_JUNCTIONS,
	KEEP_CORNERS_JUNCTIONS_AND_CONCAVE,
	KEEP_BOUNDARIES,
	ALL,
};

// How the surface's open boundary is smoothed, as Blender names it.
enum class BoundarySmooth {
	ALL,		  // boundary edges are creases, corners are smoothed along them
	KEEP_CORNERS, // corners (a vertex on two boundary edges only) stay put
};

// The topology of one cage surface as the refinement reads it: plain views
// of arrays the caller owns. Corners go around each face in order, the
// faces' corners one face after the other.
struct QuadCage {
	int32_t vertex_count = 0;
	int64_t face_count = 0;
	// The corners of each face, three or more; null when every face is a quad.
	const int32_t *face_sizes = nullptr;
	const int32_t *corner_vertices = nullptr;
	// The UV channel: one UV index per corner into uvs (two floats per UV
	// value). Without it (uv_count 0) the surface is refined without UVs.
	int32_t uv_count = 0;
	const int32_t *corner_uvs = nullptr;
	const float *uvs = nullptr;
	UVSmooth uv_smooth = UVSmooth::NONE;
	BoundarySmooth boundary_smooth = BoundarySmooth::ALL;
	// Whether the refined vertices are moved onto the limit surface, with
	// normals from its exact derivatives, as Blender's "Use Limit Surface".
	// Level 0 draws the cage itself either way.
	bool limit_surface = false;

	int32_t get_face_size(int64_t p_face) const { return face_sizes ? face_sizes[p_face] : 4; }
	int64_t get_corner_count() const {
		if (!face_sizes) {
			return face_count * 4;
		}
		int64_t corners = 0;
		for (int64_t face = 0; face < face_count; face++) {
			corners += face_sizes[face];
		}
		return corners;
	}
};

} // namespace subdiv

#endif // SUBDIV_CORE_QUAD_CAGE_H
