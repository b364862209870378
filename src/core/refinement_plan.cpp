#include "core/refinement_plan.h"

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/stencilTable.h>
#include <opensubdiv/far/stencilTableFactory.h>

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
		const std::string error = _build_stencils(p_cage, p_level, refined_uvs, corner_uvs);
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

std::string RefinementPlan::_build_stencils(const QuadCage &p_cage, int32_t p_level, std::vector<float> &r_refined_uvs,
											std::vector<int32_t> &r_corner_uvs) {
	level = p_level;
	control_vertex_count = p_cage.vertex_count;
	with_uvs = p_cage.uv_count > 0 && p_cage.corner_uvs && p_cage.uvs;
	if (p_level == 0) {
		// The control cage itself: each vertex its own stencil.
		stencil_offsets.resize(size_t(p_cage.vertex_count) + 1);
		stencil_sources.resize(p_cage.vertex_count);
		stencil_weights.assign(p_cage.vertex_count, 1.0f);
		for (int32_t i = 0; i <= p_cage.vertex_count; i++) {
			stencil_offsets[i] = i;
			if (i < p_cage.vertex_count) {
				stencil_sources[i] = i;
			}
		}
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

	// The float factory itself: the plain one's result is a downcast of the
	// same object, which the undefined-behaviour sanitizer rightly refuses.
	Far::StencilTableFactoryReal<float>::Options stencil_options;
	stencil_options.generateOffsets = true;
	stencil_options.generateIntermediateLevels = false;
	stencil_options.maxLevel = unsigned(p_level);
	const std::unique_ptr<const Far::StencilTableReal<float>> stencils(Far::StencilTableFactoryReal<float>::Create(*refiner, stencil_options));
	const int stencil_count = stencils->GetNumStencils();
	stencil_offsets.resize(size_t(stencil_count) + 1);
	for (int i = 0; i < stencil_count; i++) {
		stencil_offsets[i] = stencils->GetOffsets()[i];
	}
	stencil_offsets[stencil_count] = int32_t(stencils->GetControlIndices().size());
	stencil_sources.assign(stencils->GetControlIndices().begin(), stencils->GetControlIndices().end());
	stencil_weights.assign(stencils->GetWeights().begin(), stencils->GetWeights().end());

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

void RefinementPlan::refine_positions(const float *p_control, float *r_refined, int32_t p_begin, int32_t p_end) const {
	for (int32_t i = p_begin; i < p_end; i++) {
		float sum[3] = { 0.0f, 0.0f, 0.0f };
		for (int32_t j = stencil_offsets[i]; j < stencil_offsets[i + 1]; j++) {
			add_scaled(sum, p_control + size_t(stencil_sources[j]) * 3, stencil_weights[j]);
		}
		r_refined[size_t(i) * 3] = sum[0];
		r_refined[size_t(i) * 3 + 1] = sum[1];
		r_refined[size_t(i) * 3 + 2] = sum[2];
	}
}

void RefinementPlan::quad_normals(const float *p_refined, float *r_quad_normals, int64_t p_begin, int64_t p_end) const {
	for (int64_t quad = p_begin; quad < p_end; quad++) {
		const int32_t *corners = refined_corners.data() + quad * 4;
		const float *p0 = p_refined + size_t(corners[0]) * 3;
		float to_c2[3];
		float to_c1[3];
		subtract(p0, p_refined + size_t(corners[2]) * 3, to_c2);
		subtract(p0, p_refined + size_t(corners[1]) * 3, to_c1);
		float *normal = r_quad_normals + quad * 3;
		cross(to_c2, to_c1, normal);
		normalize(normal);
	}
}

void RefinementPlan::vertex_normals(const float *p_quad_normals, float *r_normals, int32_t p_begin, int32_t p_end) const {
	for (int32_t vertex = p_begin; vertex < p_end; vertex++) {
		float *normal = r_normals + size_t(vertex) * 3;
		normal[0] = normal[1] = normal[2] = 0.0f;
		for (int32_t k = vertex_corner_offsets[vertex]; k < vertex_corner_offsets[vertex + 1]; k++) {
			add_scaled(normal, p_quad_normals + size_t(vertex_corners[k] / 4) * 3, 1.0f);
		}
		normalize(normal);
	}
}

// Each corner contributes the UV directions of the triangle it spans with its
// two neighbours: dP/du is the tangent, dP/dv the bitangent. The engine's
// binormal points along -dP/dv (its V axis runs down the texture).
void RefinementPlan::drawn_tangents(const float *p_refined, const float *p_normals, float *r_tangents, int32_t p_begin, int32_t p_end) const {
	for (int32_t drawn = p_begin; drawn < p_end; drawn++) {
		float tangent[3] = { 0.0f, 0.0f, 0.0f };
		float bitangent[3] = { 0.0f, 0.0f, 0.0f };
		for (int32_t k = drawn_corner_offsets[drawn]; k < drawn_corner_offsets[drawn + 1]; k++) {
			const int32_t corner = drawn_corners[k];
			const int32_t quad_start = corner & ~3;
			const int32_t next = quad_start + ((corner + 1) & 3);
			const int32_t previous = quad_start + ((corner + 3) & 3);
			const float *p = p_refined + size_t(refined_corners[corner]) * 3;
			float edge1[3];
			float edge2[3];
			subtract(p_refined + size_t(refined_corners[next]) * 3, p, edge1);
			subtract(p_refined + size_t(refined_corners[previous]) * 3, p, edge2);
			const float *uv = drawn_uvs.data() + size_t(drawn) * 2;
			const float *uv1 = drawn_uvs.data() + size_t(corner_drawn_vertex[next]) * 2;
			const float *uv2 = drawn_uvs.data() + size_t(corner_drawn_vertex[previous]) * 2;
			const float du1 = uv1[0] - uv[0], dv1 = uv1[1] - uv[1];
			const float du2 = uv2[0] - uv[0], dv2 = uv2[1] - uv[1];
			const float determinant = du1 * dv2 - du2 * dv1;
			if (determinant == 0.0f) {
				continue;
			}
			float corner_tangent[3] = { 0.0f, 0.0f, 0.0f };
			float corner_bitangent[3] = { 0.0f, 0.0f, 0.0f };
			add_scaled(corner_tangent, edge1, dv2 / determinant);
			add_scaled(corner_tangent, edge2, -dv1 / determinant);
			add_scaled(corner_bitangent, edge2, du1 / determinant);
			add_scaled(corner_bitangent, edge1, -du2 / determinant);
			normalize(corner_tangent);
			normalize(corner_bitangent);
			add_scaled(tangent, corner_tangent, 1.0f);
			add_scaled(bitangent, corner_bitangent, 1.0f);
		}
		const float *normal = p_normals + size_t(drawn_refined_vertex[drawn]) * 3;
		add_scaled(tangent, normal, -dot(normal, tangent));
		normalize(tangent);
		if (dot(tangent, tangent) == 0.0f) {
			any_orthogonal(normal, tangent);
		}
		float normal_cross_tangent[3];
		cross(normal, tangent, normal_cross_tangent);
		float *out = r_tangents + size_t(drawn) * 4;
		out[0] = tangent[0];
		out[1] = tangent[1];
		out[2] = tangent[2];
		// The binormal is -dP/dv: its sign against N x T.
		out[3] = dot(normal_cross_tangent, bitangent) > 0.0f ? -1.0f : 1.0f;
	}
}

size_t RefinementPlan::get_memory_size() const {
	return sizeof(*this) + stencil_offsets.capacity() * sizeof(int32_t) + stencil_sources.capacity() * sizeof(int32_t) +
		   stencil_weights.capacity() * sizeof(float) + refined_corners.capacity() * sizeof(int32_t) +
		   corner_drawn_vertex.capacity() * sizeof(int32_t) + drawn_refined_vertex.capacity() * sizeof(int32_t) +
		   drawn_uvs.capacity() * sizeof(float) + vertex_corner_offsets.capacity() * sizeof(int32_t) +
		   vertex_corners.capacity() * sizeof(int32_t) + drawn_corner_offsets.capacity() * sizeof(int32_t) +
		   drawn_corners.capacity() * sizeof(int32_t);
}

} // namespace subdiv
