#ifndef SUBDIV_BENCHMARKS_CAGE_FILE_H
#define SUBDIV_BENCHMARKS_CAGE_FILE_H

// The control cage that the engine benchmark writes (benchmarks/project), as
// the programs beside it read it.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/quad_cage.h"

namespace subdiv_benchmark {

struct Point {
	float x, y, z;
	void Clear(void * = nullptr) { x = y = z = 0.0f; }
	void AddWithWeight(const Point &p_src, float p_weight) {
		x += p_weight * p_src.x;
		y += p_weight * p_src.y;
		z += p_weight * p_src.z;
	}
};

// Two floats and nothing else, so that an array of them is an array of floats.
struct TexCoord {
	float u, v;
	void Clear(void * = nullptr) { u = v = 0.0f; }
	void AddWithWeight(const TexCoord &p_src, float p_weight) {
		u += p_weight * p_src.u;
		v += p_weight * p_src.v;
	}
};

struct Cage {
	std::vector<Point> points;
	std::vector<int> indices;
	std::vector<TexCoord> uvs;
	std::vector<int> uv_indices;
	std::vector<int> verts_per_face;
};

static_assert(sizeof(TexCoord) == 2 * sizeof(float), "A cage's UVs are read as floats.");

inline bool read_cage(const std::string &p_path, Cage &r_cage) {
	std::ifstream file(p_path);
	std::string magic, vertices_word, quads_word, uvs_word;
	int version = 0, vertex_count = 0, quad_count = 0, uv_count = 0;
	file >> magic >> version >> vertices_word >> vertex_count >> quads_word >> quad_count >> uvs_word >> uv_count;
	if (!file || magic != "subdiv-cage" || version != 1 || vertex_count <= 0 || quad_count <= 0 || uv_count <= 0) {
		std::fprintf(stderr, "%s is not a cage file of the engine benchmark.\n", p_path.c_str());
		return false;
	}
	r_cage.points.resize(vertex_count);
	for (Point &p : r_cage.points) {
		file >> p.x >> p.y >> p.z;
	}
	r_cage.indices.resize(4 * size_t(quad_count));
	for (int &index : r_cage.indices) {
		file >> index;
	}
	r_cage.uvs.resize(uv_count);
	for (TexCoord &uv : r_cage.uvs) {
		file >> uv.u >> uv.v;
	}
	r_cage.uv_indices.resize(4 * size_t(quad_count));
	for (int &index : r_cage.uv_indices) {
		file >> index;
	}
	if (!file) {
		std::fprintf(stderr, "%s ends early.\n", p_path.c_str());
		return false;
	}
	const auto out_of = [](const std::vector<int> &p_list, int p_bound) {
		return std::any_of(p_list.begin(), p_list.end(), [&](int p_index) { return p_index < 0 || p_index >= p_bound; });
	};
	if (out_of(r_cage.indices, vertex_count) || out_of(r_cage.uv_indices, uv_count)) {
		std::fprintf(stderr, "%s names a vertex or a UV that it does not have.\n", p_path.c_str());
		return false;
	}
	r_cage.verts_per_face.assign(quad_count, 4);
	return true;
}

// The cage as the extension's core reads it: views of the cage's arrays
// (a UV is two floats, as the core takes them).
inline subdiv::QuadCage quad_cage_view(const Cage &p_cage) {
	subdiv::QuadCage cage;
	cage.vertex_count = int32_t(p_cage.points.size());
	cage.face_count = int64_t(p_cage.verts_per_face.size());
	cage.corner_vertices = p_cage.indices.data();
	cage.uv_count = int32_t(p_cage.uvs.size());
	cage.corner_uvs = p_cage.uv_indices.data();
	cage.uvs = reinterpret_cast<const float *>(p_cage.uvs.data());
	return cage;
}

} // namespace subdiv_benchmark

#endif // SUBDIV_BENCHMARKS_CAGE_FILE_H
