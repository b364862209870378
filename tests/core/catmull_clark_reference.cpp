/*
 * Refines a mesh by Catmull-Clark steps in double arithmetic. Each step indexes the edges and
 * faces around every vertex, then computes face points, edge points and vertex points; the last
 * two read the face points, so those come first. The new quads address the three kinds of point by
 * offset, so the order of the blocks and the offsets must change together. Adjacency is rebuilt at
 * each level, since edge numbers hold for one mesh only.
 */
#include "catmull_clark_reference.h"

#include <algorithm>
#include <map>
#include <utility>

namespace catmull_clark_reference {

namespace {

Point operator+(const Point &p_a, const Point &p_b) {
	return { p_a.x + p_b.x, p_a.y + p_b.y, p_a.z + p_b.z };
}

Point operator*(const Point &p_a, double p_s) {
	return { p_a.x * p_s, p_a.y * p_s, p_a.z * p_s };
}

UV mix(const UV &p_a, const UV &p_b) {
	return { (p_a.u + p_b.u) * 0.5, (p_a.v + p_b.v) * 0.5 };
}

UV centre(const std::vector<UV> &p_uvs) {
	UV sum;
	for (const UV &uv : p_uvs) {
		sum.u += uv.u / double(p_uvs.size());
		sum.v += uv.v / double(p_uvs.size());
	}
	return sum;
}

struct Edge {
	int a = 0;
	int b = 0;
	std::vector<int> faces;
};

// The connectivity that the three point rules need.
struct Adjacency {
	std::vector<Edge> edges;
	// Keyed with the smaller vertex first, so two faces that run along an edge in opposite
	// directions find the same entry: 4 to 1 and 1 to 4 both give (1, 4).
	std::map<std::pair<int, int>, int> edge_of_pair;
	std::vector<std::vector<int>> vertex_faces;
	std::vector<std::vector<int>> vertex_edges;

	int edge(int p_a, int p_b) const {
		return edge_of_pair.at({ std::min(p_a, p_b), std::max(p_a, p_b) });
	}
};

Adjacency build_adjacency(const Mesh &p_mesh) {
	Adjacency adjacency;
	adjacency.vertex_faces.resize(p_mesh.points.size());
	adjacency.vertex_edges.resize(p_mesh.points.size());
	for (int f = 0; f < int(p_mesh.faces.size()); f++) {
		const std::vector<int> &face = p_mesh.faces[f];
		for (size_t i = 0; i < face.size(); i++) {
			const int a = face[i];
			const int b = face[(i + 1) % face.size()];
			adjacency.vertex_faces[a].push_back(f);
			const std::pair<int, int> key(std::min(a, b), std::max(a, b));
			auto found = adjacency.edge_of_pair.find(key);
			if (found == adjacency.edge_of_pair.end()) {
				const int index = int(adjacency.edges.size());
				adjacency.edges.push_back({ a, b, {} });
				found = adjacency.edge_of_pair.emplace(key, index).first;
				adjacency.vertex_edges[a].push_back(index);
				adjacency.vertex_edges[b].push_back(index);
			}
			adjacency.edges[found->second].faces.push_back(f);
		}
	}
	return adjacency;
}

std::vector<Point> face_points(const Mesh &p_mesh) {
	std::vector<Point> points;
	for (const std::vector<int> &face : p_mesh.faces) {
		Point sum;
		for (int corner : face) {
			sum = sum + p_mesh.points[corner];
		}
		points.push_back(sum * (1.0 / double(face.size())));
	}
	return points;
}

std::vector<Point> edge_points(const Mesh &p_mesh, const Adjacency &p_adjacency, const std::vector<Point> &p_face_points) {
	std::vector<Point> points;
	for (const Edge &edge : p_adjacency.edges) {
		const Point ends = p_mesh.points[edge.a] + p_mesh.points[edge.b];
		// An edge with one face is on the boundary and takes its midpoint. Any other edge gives a
		// quarter each to its two ends and two face points, which expects exactly two faces there.
		if (edge.faces.size() == 1) {
			points.push_back(ends * 0.5);
		} else {
			points.push_back((ends + p_face_points[edge.faces[0]] + p_face_points[edge.faces[1]]) * 0.25);
		}
	}
	return points;
}

Point boundary_vertex_point(const Mesh &p_mesh, const Adjacency &p_adjacency, int p_vertex) {
	// The weights 6 + 1 + 1 match the divisor 8 only when two boundary edges meet at the vertex;
	// its interior edges are skipped.
	Point sum = p_mesh.points[p_vertex] * 6.0;
	for (int e : p_adjacency.vertex_edges[p_vertex]) {
		const Edge &edge = p_adjacency.edges[e];
		if (edge.faces.size() == 1) {
			sum = sum + p_mesh.points[edge.a == p_vertex ? edge.b : edge.a];
		}
	}
	return sum * (1.0 / 8.0);
}

Point interior_vertex_point(const Mesh &p_mesh, const Adjacency &p_adjacency, const std::vector<Point> &p_face_points, int p_vertex) {
	const std::vector<int> &edges = p_adjacency.vertex_edges[p_vertex];
	const double n = double(edges.size());
	Point neighbours;
	for (int e : edges) {
		const Edge &edge = p_adjacency.edges[e];
		neighbours = neighbours + p_mesh.points[edge.a == p_vertex ? edge.b : edge.a];
	}
	Point faces;
	for (int f : p_adjacency.vertex_faces[p_vertex]) {
		faces = faces + p_face_points[f];
	}
	// With n = 4 the vertex keeps weight 2/4, and the four neighbours and four face points get
	// 1/16 each, 8/16 together, so the weights sum to 1.
	return p_mesh.points[p_vertex] * ((n - 2.0) / n) + (neighbours + faces) * (1.0 / (n * n));
}

bool is_on_boundary(const Adjacency &p_adjacency, int p_vertex) {
	for (int e : p_adjacency.vertex_edges[p_vertex]) {
		if (p_adjacency.edges[e].faces.size() == 1) {
			return true;
		}
	}
	return false;
}

std::vector<Point> vertex_points(const Mesh &p_mesh, const Adjacency &p_adjacency, const std::vector<Point> &p_face_points) {
	std::vector<Point> points;
	for (int v = 0; v < int(p_mesh.points.size()); v++) {
		// A vertex in no face is copied. This keeps vertex indices valid in the refined mesh and
		// avoids dividing by n = 0 in the interior rule.
		if (p_adjacency.vertex_edges[v].empty()) {
			points.push_back(p_mesh.points[v]);
		} else if (is_on_boundary(p_adjacency, v)) {
			points.push_back(boundary_vertex_point(p_mesh, p_adjacency, v));
		} else {
			points.push_back(interior_vertex_point(p_mesh, p_adjacency, p_face_points, v));
		}
	}
	return points;
}

} // namespace

Mesh refine(const Mesh &p_mesh) {
	const Adjacency adjacency = build_adjacency(p_mesh);
	const std::vector<Point> faces = face_points(p_mesh);
	const std::vector<Point> edges = edge_points(p_mesh, adjacency, faces);

	// Refined points: vertex points, then edge points, then face points.
	Mesh refined;
	refined.points = vertex_points(p_mesh, adjacency, faces);
	// A 2 x 2 grid of quads has 9 vertices, 12 edges and 4 faces, which gives edge_base 9,
	// face_base 21 and 25 points in all.
	const int edge_base = int(refined.points.size());
	refined.points.insert(refined.points.end(), edges.begin(), edges.end());
	const int face_base = int(refined.points.size());
	refined.points.insert(refined.points.end(), faces.begin(), faces.end());

	const bool with_uvs = !p_mesh.corner_uvs.empty();
	for (int f = 0; f < int(p_mesh.faces.size()); f++) {
		const std::vector<int> &face = p_mesh.faces[f];
		const size_t size = face.size();
		for (size_t i = 0; i < size; i++) {
			const size_t next = (i + 1) % size;
			// Adding size before subtracting keeps the unsigned index from wrapping at corner 0:
			// in a quad, (0 + 4 - 1) % 4 = 3.
			const size_t previous = (i + size - 1) % size;
			refined.faces.push_back({ face[i], edge_base + adjacency.edge(face[i], face[next]), face_base + f,
									  edge_base + adjacency.edge(face[previous], face[i]) });
			if (with_uvs) {
				const std::vector<UV> &uvs = p_mesh.corner_uvs[f];
				refined.corner_uvs.push_back({ uvs[i], mix(uvs[i], uvs[next]), centre(uvs), mix(uvs[previous], uvs[i]) });
			}
		}
	}
	return refined;
}

// Zero or fewer levels return a copy. A pentagon becomes 5 quads at level 1 and 20 at level 2.
Mesh refine(const Mesh &p_mesh, int p_levels) {
	Mesh mesh = p_mesh;
	for (int level = 0; level < p_levels; level++) {
		mesh = refine(mesh);
	}
	return mesh;
}

} // namespace catmull_clark_reference
