#pragma once

// A plain, independent Catmull-Clark subdivision of quad meshes, used to check
// the refined surfaces that come out of OpenSubdiv. Boundaries follow the
// "edges only" rule: boundary edges are creases (edge point = midpoint, vertex
// point = (6v + a + b) / 8 along the boundary), corners are not pinned. UVs are
// face-varying and interpolated linearly inside each quad.

#include <array>
#include <vector>

namespace catmull_clark_reference {

struct Point {
	double x = 0.0;
	double y = 0.0;
	double z = 0.0;
};

struct UV {
	double u = 0.0;
	double v = 0.0;
};

struct QuadMesh {
	std::vector<Point> points;
	std::vector<std::array<int, 4>> quads;
	// One UV per corner of each quad, parallel to `quads`; empty without UVs.
	std::vector<std::array<UV, 4>> corner_uvs;
};

// One refinement step. Child quad 4f + i of face f lies at corner i of f and
// runs (vertex point, point of edge i, face point, point of edge i - 1), so
// every child keeps its parent's winding.
QuadMesh refine(const QuadMesh &p_mesh);

QuadMesh refine(const QuadMesh &p_mesh, int p_levels);

} // namespace catmull_clark_reference
