#pragma once

// A plain, independent Catmull-Clark subdivision of meshes with faces of any
// size, used to check the refined surfaces that come out of OpenSubdiv. Boundaries follow the
// "edges only" rule: boundary edges are creases (edge point = midpoint, vertex
// point = (6v + a + b) / 8 along the boundary), corners are not pinned. UVs are
// face-varying and interpolated linearly inside each face (a face point takes
// the mean of its face's corners).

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

struct Mesh {
	std::vector<Point> points;
	// The corners of each face, three or more.
	std::vector<std::vector<int>> faces;
	// One UV per corner of each face, parallel to `faces`; empty without UVs.
	std::vector<std::vector<UV>> corner_uvs;
};

// One refinement step: every face of n corners becomes n quads. The child
// quad at corner i of a face runs (vertex point, point of edge i, face point,
// point of edge i - 1), so every child keeps its parent's winding; the
// children follow their parents' order.
Mesh refine(const Mesh &p_mesh);

Mesh refine(const Mesh &p_mesh, int p_levels);

} // namespace catmull_clark_reference
