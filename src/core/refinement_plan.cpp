#include "core/refinement_plan.h"

#include <opensubdiv/far/primvarRefiner.h>

#include "core/level_table_recorder.h"
#include "core/topology_refiner.h"

#include <exception>
#include <memory>

using namespace OpenSubdiv;

namespace subdiv {

namespace {

struct UV {
	float u, v;

	void Clear(void * = nullptr) { u = v = 0.0f; }
	void AddWithWeight(const UV &p_src, float p_weight) {
		u += p_weight * p_src.u;
		v += p_weight * p_src.v;
	}
};

bool indices_in_range(const int32_t *p_indices, int64_t p_count, int32_t p_bound) {
	for (int64_t i = 0; i < p_count; i++) {
		if (p_indices[i] < 0 || p_indices[i] >= p_bound) {
			return false;
		}
	}
	return true;
}

} // namespace

void RefinementPlan::_clear() {
	*this = RefinementPlan();
}

std::string RefinementPlan::build(const QuadCage &p_cage, int32_t p_level) {
	_clear();
	if (!indices_in_range(p_cage.corner_vertices, p_cage.quad_count * 4, p_cage.vertex_count)) {
		return "A quad corner names a vertex that the surface does not have.";
	}
	const bool uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	if (uvs && !indices_in_range(p_cage.corner_uvs, p_cage.quad_count * 4, p_cage.uv_count)) {
		return "A quad corner names a UV that the surface does not have.";
	}
	std::vector<float> refined_uvs;
	std::vector<int32_t> corner_uvs;
	try {
		const std::string error = _build_refinement(p_cage, p_level, refined_uvs, corner_uvs);
		if (!error.empty()) {
			_clear();
			return error;
		}
		_build_drawn_vertices(refined_uvs, corner_uvs);
	} catch (const std::exception &e) {
		_clear();
		return std::string("The surface could not be refined: ") + e.what() + ".";
	}
	return std::string();
}

int32_t RefinementPlan::get_refined_vertex_count() const {
	return level_tables.empty() ? control_vertex_count : level_tables.back().get_vertex_count();
}

std::string RefinementPlan::_build_refinement(const QuadCage &p_cage, int32_t p_level, std::vector<float> &r_refined_uvs,
											  std::vector<int32_t> &r_corner_uvs) {
	level = p_level;
	control_vertex_count = p_cage.vertex_count;
	with_uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	if (p_level == 0) {
		refined_corners.assign(p_cage.corner_vertices, p_cage.corner_vertices + p_cage.quad_count * 4);
		if (with_uvs) {
			r_refined_uvs.assign(p_cage.uvs, p_cage.uvs + size_t(p_cage.uv_count) * 2);
			r_corner_uvs.assign(p_cage.corner_uvs, p_cage.corner_uvs + p_cage.quad_count * 4);
		}
		return std::string();
	}

	const std::unique_ptr<Far::TopologyRefiner> refiner = create_topology_refiner(p_cage, with_uvs);
	if (!refiner) {
		return "Refiner couldn't be created, numVertsPerFace array likely lost.";
	}
	Far::TopologyRefiner::UniformOptions uniform_options(p_level);
	uniform_options.orderVerticesFromFacesFirst = false;
	uniform_options.fullTopologyInLastLevel = true;
	refiner->RefineUniform(uniform_options);
	level_tables = record_level_tables(*refiner);

	const Far::TopologyLevel &last = refiner->GetLevel(p_level);
	refined_corners.resize(size_t(last.GetNumFaces()) * 4);
	if (with_uvs) {
		r_corner_uvs.resize(refined_corners.size());
	}
	for (int face = 0; face < last.GetNumFaces(); face++) {
		const Far::ConstIndexArray corners = last.GetFaceVertices(face);
		if (corners.size() != 4) {
			return "Faces need to be quads.";
		}
		for (int corner = 0; corner < 4; corner++) {
			refined_corners[size_t(face) * 4 + corner] = corners[corner];
		}
		if (with_uvs) {
			const Far::ConstIndexArray face_uvs = last.GetFaceFVarValues(face, 0);
			for (int corner = 0; corner < 4; corner++) {
				r_corner_uvs[size_t(face) * 4 + corner] = face_uvs[corner];
			}
		}
	}
	if (!with_uvs) {
		return std::string();
	}
	// UVs do not move with a pose: refined once, level by level.
	const Far::PrimvarRefiner primvar_refiner(*refiner);
	std::vector<UV> source(reinterpret_cast<const UV *>(p_cage.uvs), reinterpret_cast<const UV *>(p_cage.uvs) + p_cage.uv_count);
	for (int32_t step = 1; step <= p_level; step++) {
		std::vector<UV> refined(refiner->GetLevel(step).GetNumFVarValues(0));
		const UV *from = source.data();
		UV *to = refined.data();
		primvar_refiner.InterpolateFaceVarying(step, from, to, 0);
		source.swap(refined);
	}
	r_refined_uvs.resize(source.size() * 2);
	for (size_t i = 0; i < source.size(); i++) {
		r_refined_uvs[i * 2] = source[i].u;
		r_refined_uvs[i * 2 + 1] = source[i].v;
	}
	return std::string();
}

// Drawn vertices are numbered by refined vertex, and those of one refined
// vertex in the order their first corners come.
void RefinementPlan::_build_drawn_vertices(const std::vector<float> &p_refined_uvs, const std::vector<int32_t> &p_corner_uvs) {
	const int32_t vertex_count = get_refined_vertex_count();
	// The distinct pairs of vertex and UV, found corner by corner.
	std::vector<int32_t> first_found(vertex_count, -1);
	std::vector<int32_t> next_found;
	std::vector<int32_t> found_vertex;
	std::vector<int32_t> found_uv;
	std::vector<int32_t> corner_found(refined_corners.size());
	for (size_t corner = 0; corner < refined_corners.size(); corner++) {
		const int32_t vertex = refined_corners[corner];
		const int32_t uv = with_uvs ? p_corner_uvs[corner] : 0;
		int32_t found = first_found[vertex];
		while (found >= 0 && found_uv[found] != uv) {
			found = next_found[found];
		}
		if (found < 0) {
			found = int32_t(found_vertex.size());
			found_vertex.push_back(vertex);
			found_uv.push_back(uv);
			next_found.push_back(first_found[vertex]);
			first_found[vertex] = found;
		}
		corner_found[corner] = found;
	}

	refined_first_drawn.assign(size_t(vertex_count) + 1, 0);
	for (const int32_t vertex : found_vertex) {
		refined_first_drawn[size_t(vertex) + 1]++;
	}
	for (int32_t vertex = 0; vertex < vertex_count; vertex++) {
		refined_first_drawn[size_t(vertex) + 1] += refined_first_drawn[vertex];
	}
	std::vector<int32_t> next_drawn(refined_first_drawn.begin(), refined_first_drawn.end() - 1);
	std::vector<int32_t> drawn_of_found(found_vertex.size());
	drawn_refined_vertex.resize(found_vertex.size());
	drawn_uvs.assign(found_vertex.size() * 2, 0.0f);
	for (size_t found = 0; found < found_vertex.size(); found++) {
		const int32_t drawn = next_drawn[found_vertex[found]]++;
		drawn_of_found[found] = drawn;
		drawn_refined_vertex[drawn] = found_vertex[found];
		if (with_uvs) {
			drawn_uvs[size_t(drawn) * 2] = p_refined_uvs[size_t(found_uv[found]) * 2];
			drawn_uvs[size_t(drawn) * 2 + 1] = p_refined_uvs[size_t(found_uv[found]) * 2 + 1];
		}
	}
	corner_drawn_vertex.resize(refined_corners.size());
	for (size_t corner = 0; corner < refined_corners.size(); corner++) {
		corner_drawn_vertex[corner] = drawn_of_found[corner_found[corner]];
	}
	_group_drawn_corners();
}

void RefinementPlan::_group_drawn_corners() {
	const int32_t drawn_count = get_drawn_vertex_count();
	drawn_corner_offsets.assign(size_t(drawn_count) + 1, 0);
	for (const int32_t drawn : corner_drawn_vertex) {
		drawn_corner_offsets[size_t(drawn) + 1]++;
	}
	for (int32_t drawn = 0; drawn < drawn_count; drawn++) {
		drawn_corner_offsets[size_t(drawn) + 1] += drawn_corner_offsets[drawn];
	}
	std::vector<int32_t> filled(drawn_corner_offsets.begin(), drawn_corner_offsets.end() - 1);
	drawn_corners.resize(corner_drawn_vertex.size());
	for (size_t corner = 0; corner < corner_drawn_vertex.size(); corner++) {
		drawn_corners[filled[corner_drawn_vertex[corner]]++] = int32_t(corner);
	}
}

std::vector<int32_t> RefinementPlan::make_triangle_indices() const {
	static constexpr int SPLIT[6] = { 0, 1, 3, 1, 2, 3 };
	std::vector<int32_t> indices(refined_corners.size() / 4 * 6);
	for (size_t quad = 0; quad < refined_corners.size() / 4; quad++) {
		for (int k = 0; k < 6; k++) {
			indices[quad * 6 + k] = corner_drawn_vertex[quad * 4 + SPLIT[k]];
		}
	}
	return indices;
}

size_t RefinementPlan::get_memory_size() const {
	size_t size = sizeof(*this) + level_tables.capacity() * sizeof(LevelTable);
	for (const LevelTable &table : level_tables) {
		size += table.get_memory_size();
	}
	for (const std::vector<int32_t> *indices : { &refined_corners, &corner_drawn_vertex, &drawn_refined_vertex, &refined_first_drawn,
												 &drawn_corner_offsets, &drawn_corners }) {
		size += indices->capacity() * sizeof(int32_t);
	}
	return size + drawn_uvs.capacity() * sizeof(float);
}

} // namespace subdiv
