#include "core/refinement_plan.h"

#include <opensubdiv/far/primvarRefiner.h>

#include "core/level_table_recorder.h"
#include "core/topology_refiner.h"

#include <cmath>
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

void add_scaled(float *r_sum, const float *p_vector, float p_scale) {
	r_sum[0] += p_vector[0] * p_scale;
	r_sum[1] += p_vector[1] * p_scale;
	r_sum[2] += p_vector[2] * p_scale;
}

void subtract(const float *p_a, const float *p_b, float *r_difference) {
	r_difference[0] = p_a[0] - p_b[0];
	r_difference[1] = p_a[1] - p_b[1];
	r_difference[2] = p_a[2] - p_b[2];
}

void cross(const float *p_a, const float *p_b, float *r_cross) {
	r_cross[0] = p_a[1] * p_b[2] - p_a[2] * p_b[1];
	r_cross[1] = p_a[2] * p_b[0] - p_a[0] * p_b[2];
	r_cross[2] = p_a[0] * p_b[1] - p_a[1] * p_b[0];
}

float dot(const float *p_a, const float *p_b) {
	return p_a[0] * p_b[0] + p_a[1] * p_b[1] + p_a[2] * p_b[2];
}

// A vector of length 0 stays 0, as the engine's Vector3::normalize does.
void normalize(float *r_vector) {
	const float length_squared = dot(r_vector, r_vector);
	if (length_squared == 0.0f) {
		return;
	}
	const float length = std::sqrt(length_squared);
	r_vector[0] /= length;
	r_vector[1] /= length;
	r_vector[2] /= length;
}

// Any unit vector orthogonal to p_normal, for a vertex whose UVs give no
// direction.
void any_orthogonal(const float *p_normal, float *r_tangent) {
	const float axis[3] = { std::fabs(p_normal[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(p_normal[0]) < 0.9f ? 0.0f : 1.0f, 0.0f };
	float binormal[3];
	cross(p_normal, axis, binormal);
	cross(binormal, p_normal, r_tangent);
	normalize(r_tangent);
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

// Drawn vertices are numbered in the order their corners come, quad by quad.
void RefinementPlan::_build_drawn_vertices(const std::vector<float> &p_refined_uvs, const std::vector<int32_t> &p_corner_uvs) {
	const int32_t vertex_count = get_refined_vertex_count();
	std::vector<int32_t> first_drawn(vertex_count, -1);
	std::vector<int32_t> next_drawn;
	std::vector<int32_t> drawn_uv;
	corner_drawn_vertex.resize(refined_corners.size());
	for (size_t corner = 0; corner < refined_corners.size(); corner++) {
		const int32_t vertex = refined_corners[corner];
		const int32_t uv = with_uvs ? p_corner_uvs[corner] : 0;
		int32_t drawn = first_drawn[vertex];
		while (drawn >= 0 && drawn_uv[drawn] != uv) {
			drawn = next_drawn[drawn];
		}
		if (drawn < 0) {
			drawn = int32_t(drawn_refined_vertex.size());
			drawn_refined_vertex.push_back(vertex);
			drawn_uv.push_back(uv);
			next_drawn.push_back(first_drawn[vertex]);
			first_drawn[vertex] = drawn;
		}
		corner_drawn_vertex[corner] = drawn;
	}
	drawn_uvs.assign(drawn_refined_vertex.size() * 2, 0.0f);
	if (with_uvs) {
		for (size_t drawn = 0; drawn < drawn_uv.size(); drawn++) {
			drawn_uvs[drawn * 2] = p_refined_uvs[size_t(drawn_uv[drawn]) * 2];
			drawn_uvs[drawn * 2 + 1] = p_refined_uvs[size_t(drawn_uv[drawn]) * 2 + 1];
		}
	}
	_group_corners(refined_corners, vertex_count, vertex_corner_offsets, vertex_corners);
	_group_corners(corner_drawn_vertex, get_drawn_vertex_count(), drawn_corner_offsets, drawn_corners);
}

void RefinementPlan::_group_corners(const std::vector<int32_t> &p_corner_keys, int32_t p_key_count,
									std::vector<int32_t> &r_offsets, std::vector<int32_t> &r_corners) {
	r_offsets.assign(size_t(p_key_count) + 1, 0);
	for (const int32_t key : p_corner_keys) {
		r_offsets[size_t(key) + 1]++;
	}
	for (int32_t key = 0; key < p_key_count; key++) {
		r_offsets[size_t(key) + 1] += r_offsets[key];
	}
	std::vector<int32_t> filled(r_offsets.begin(), r_offsets.end() - 1);
	r_corners.resize(p_corner_keys.size());
	for (size_t corner = 0; corner < p_corner_keys.size(); corner++) {
		r_corners[filled[p_corner_keys[corner]]++] = int32_t(corner);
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

void RefinementPlan::evaluate(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const {
	_refine_positions(p_control, p_run, r_evaluation);
	r_evaluation.quad_frames.resize(size_t(get_refined_quad_count()) * 9);
	r_evaluation.normals.resize(size_t(get_refined_vertex_count()) * 3);
	r_evaluation.tangents.resize(size_t(get_drawn_vertex_count()) * 4);
	const float *refined = r_evaluation.refined.data();
	float *frames = r_evaluation.quad_frames.data();
	float *normals = r_evaluation.normals.data();
	float *tangents = r_evaluation.tangents.data();
	p_run(get_refined_quad_count(), [&](int64_t p_begin, int64_t p_end) { _quad_frames(refined, frames, p_begin, p_end); });
	p_run(get_refined_vertex_count(), [&](int64_t p_begin, int64_t p_end) { _vertex_normals(frames, normals, p_begin, p_end); });
	p_run(get_drawn_vertex_count(), [&](int64_t p_begin, int64_t p_end) { _drawn_tangents(frames, normals, tangents, p_begin, p_end); });
}

// Level by level, through two buffers for the levels in between.
void RefinementPlan::_refine_positions(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const {
	if (level_tables.empty()) {
		r_evaluation.refined.assign(p_control, p_control + size_t(control_vertex_count) * 3);
		return;
	}
	const float *coarser = p_control;
	for (size_t k = 0; k < level_tables.size(); k++) {
		const LevelTable &table = level_tables[k];
		std::vector<float> &buffer = k + 1 == level_tables.size() ? r_evaluation.refined : (k % 2 == 0 ? r_evaluation.level_a : r_evaluation.level_b);
		buffer.resize(size_t(table.get_vertex_count()) * 3);
		float *finer = buffer.data();
		p_run(table.get_vertex_count(), [&](int64_t p_begin, int64_t p_end) { table.apply(coarser, finer, p_begin, p_end); });
		coarser = finer;
	}
}

// The UV derivatives come from the quad's diagonals: with d1 = P2 - P0,
// d2 = P3 - P1 and their UV differences, dP/du and dP/dv solve
// d1 = dP/du du1 + dP/dv dv1 and d2 = dP/du du2 + dP/dv dv2.
void RefinementPlan::_quad_frames(const float *p_refined, float *r_frames, int64_t p_begin, int64_t p_end) const {
	for (int64_t quad = p_begin; quad < p_end; quad++) {
		const int32_t *corners = refined_corners.data() + quad * 4;
		const float *p0 = p_refined + size_t(corners[0]) * 3;
		const float *p1 = p_refined + size_t(corners[1]) * 3;
		const float *p2 = p_refined + size_t(corners[2]) * 3;
		const float *p3 = p_refined + size_t(corners[3]) * 3;
		float *frame = r_frames + quad * 9;
		float to_c2[3];
		float to_c1[3];
		subtract(p0, p2, to_c2);
		subtract(p0, p1, to_c1);
		cross(to_c2, to_c1, frame);
		normalize(frame);

		const int32_t *drawn = corner_drawn_vertex.data() + quad * 4;
		const float *uv0 = drawn_uvs.data() + size_t(drawn[0]) * 2;
		const float *uv1 = drawn_uvs.data() + size_t(drawn[1]) * 2;
		const float *uv2 = drawn_uvs.data() + size_t(drawn[2]) * 2;
		const float *uv3 = drawn_uvs.data() + size_t(drawn[3]) * 2;
		const float du1 = uv2[0] - uv0[0], dv1 = uv2[1] - uv0[1];
		const float du2 = uv3[0] - uv1[0], dv2 = uv3[1] - uv1[1];
		const float determinant = du1 * dv2 - du2 * dv1;
		float *tangent = frame + 3;
		float *bitangent = frame + 6;
		tangent[0] = tangent[1] = tangent[2] = 0.0f;
		bitangent[0] = bitangent[1] = bitangent[2] = 0.0f;
		if (determinant == 0.0f) {
			continue;
		}
		float diagonal1[3];
		float diagonal2[3];
		subtract(p2, p0, diagonal1);
		subtract(p3, p1, diagonal2);
		const float inverse = 1.0f / determinant;
		add_scaled(tangent, diagonal1, dv2 * inverse);
		add_scaled(tangent, diagonal2, -dv1 * inverse);
		add_scaled(bitangent, diagonal2, du1 * inverse);
		add_scaled(bitangent, diagonal1, -du2 * inverse);
		normalize(tangent);
		normalize(bitangent);
	}
}

void RefinementPlan::_vertex_normals(const float *p_frames, float *r_normals, int64_t p_begin, int64_t p_end) const {
	for (int64_t vertex = p_begin; vertex < p_end; vertex++) {
		float *normal = r_normals + vertex * 3;
		normal[0] = normal[1] = normal[2] = 0.0f;
		for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
			add_scaled(normal, p_frames + size_t(vertex_corners[k] / 4) * 9, 1.0f);
		}
		normalize(normal);
	}
}

// The tangents of the quads around a drawn vertex that share its UV, summed,
// made orthogonal to the vertex normal. The engine's binormal points along
// -dP/dv (its V axis runs down the texture).
void RefinementPlan::_drawn_tangents(const float *p_frames, const float *p_normals, float *r_tangents, int64_t p_begin, int64_t p_end) const {
	for (int64_t drawn = p_begin; drawn < p_end; drawn++) {
		float tangent[3] = { 0.0f, 0.0f, 0.0f };
		float bitangent[3] = { 0.0f, 0.0f, 0.0f };
		for (int32_t k = drawn_corner_offsets[drawn]; k < drawn_corner_offsets[drawn + 1]; k++) {
			const float *frame = p_frames + size_t(drawn_corners[k] / 4) * 9;
			add_scaled(tangent, frame + 3, 1.0f);
			add_scaled(bitangent, frame + 6, 1.0f);
		}
		const float *normal = p_normals + size_t(drawn_refined_vertex[drawn]) * 3;
		add_scaled(tangent, normal, -dot(normal, tangent));
		normalize(tangent);
		if (dot(tangent, tangent) == 0.0f) {
			any_orthogonal(normal, tangent);
		}
		float normal_cross_tangent[3];
		cross(normal, tangent, normal_cross_tangent);
		float *out = r_tangents + drawn * 4;
		out[0] = tangent[0];
		out[1] = tangent[1];
		out[2] = tangent[2];
		// The binormal is -dP/dv: its sign against N x T.
		out[3] = dot(normal_cross_tangent, bitangent) > 0.0f ? -1.0f : 1.0f;
	}
}

size_t RefinementPlan::get_memory_size() const {
	size_t size = sizeof(*this) + level_tables.capacity() * sizeof(LevelTable);
	for (const LevelTable &table : level_tables) {
		size += table.get_memory_size();
	}
	for (const std::vector<int32_t> *indices : { &refined_corners, &corner_drawn_vertex, &drawn_refined_vertex, &vertex_corner_offsets,
												 &vertex_corners, &drawn_corner_offsets, &drawn_corners }) {
		size += indices->capacity() * sizeof(int32_t);
	}
	return size + drawn_uvs.capacity() * sizeof(float);
}

size_t Evaluation::get_memory_size() const {
	size_t size = 0;
	for (const std::vector<float> *buffer : { &refined, &normals, &tangents, &level_a, &level_b, &quad_frames }) {
		size += buffer->capacity() * sizeof(float);
	}
	return size;
}

} // namespace subdiv
