// The evaluation of a refinement plan: what runs at every pose.

#include "core/refinement_plan.h"

#include "core/vector_math.h"
#include "core/vertex_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace subdiv {

namespace {

// Any unit vector orthogonal to p_normal, for a vertex whose UVs give no
// direction.
void any_orthogonal(const float *p_normal, float *r_tangent) {
	const float axis[3] = { std::fabs(p_normal[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(p_normal[0]) < 0.9f ? 0.0f : 1.0f, 0.0f };
	float binormal[3];
	cross(p_normal, axis, binormal);
	cross(binormal, p_normal, r_tangent);
	normalize(r_tangent);
}

struct FloatOutput {
	float *normals;
	float *tangents;

	void write(int64_t p_drawn, const float *, const float *p_normal, const float *p_tangent) {
		std::memcpy(normals + p_drawn * 3, p_normal, 3 * sizeof(float));
		std::memcpy(tangents + p_drawn * 4, p_tangent, 4 * sizeof(float));
	}
};

struct BufferOutput {
	const VertexBufferLayout &layout;
	Box box;

	void write(int64_t p_drawn, const float *p_position, const float *p_normal, const float *p_tangent) {
		std::memcpy(layout.bytes + layout.position_offset + layout.position_stride * p_drawn, p_position, 3 * sizeof(float));
		encode_normal(p_normal, layout.bytes + layout.normal_offset + layout.normal_stride * p_drawn);
		encode_tangent(p_tangent, layout.bytes + layout.tangent_offset + layout.normal_stride * p_drawn);
		box.expand_to(p_position);
	}
};

} // namespace

void Box::expand_to(const float *p_point) {
	for (int axis = 0; axis < 3; axis++) {
		min[axis] = p_point[axis] < min[axis] ? p_point[axis] : min[axis];
		max[axis] = p_point[axis] > max[axis] ? p_point[axis] : max[axis];
	}
}

void Box::merge(const Box &p_box) {
	expand_to(p_box.min);
	expand_to(p_box.max);
}

void RefinementPlan::evaluate(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation, DrawnArrays &r_drawn) const {
	_refine_with_quad_frames(p_control, p_run, r_evaluation);
	r_drawn.normals.resize(size_t(get_drawn_vertex_count()) * 3);
	r_drawn.tangents.resize(size_t(get_drawn_vertex_count()) * 4);
	p_run(get_refined_vertex_count(), [&](int64_t p_begin, int64_t p_end) {
		FloatOutput output{ r_drawn.normals.data(), r_drawn.tangents.data() };
		_drawn_vertices(r_evaluation, output, p_begin, p_end);
	});
}

Box RefinementPlan::evaluate_into(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation, const VertexBufferLayout &p_layout) const {
	_refine_with_quad_frames(p_control, p_run, r_evaluation);
	Box box;
	std::mutex box_mutex;
	p_run(get_refined_vertex_count(), [&](int64_t p_begin, int64_t p_end) {
		BufferOutput output{ p_layout, Box() };
		_drawn_vertices(r_evaluation, output, p_begin, p_end);
		const std::lock_guard<std::mutex> lock(box_mutex);
		box.merge(output.box);
	});
	return box;
}

void RefinementPlan::_refine_with_quad_frames(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const {
	_refine_positions(p_control, p_run, r_evaluation);
	r_evaluation.quad_normals.resize(size_t(get_refined_quad_count()) * 3);
	r_evaluation.quad_tangents.resize(size_t(get_refined_quad_count()) * 6);
	p_run(get_refined_quad_count(), [&](int64_t p_begin, int64_t p_end) { _quad_frames(r_evaluation, p_begin, p_end); });
}

// Level by level, each level's face points first, into one buffer that
// holds every level after the control cage.
void RefinementPlan::_refine_positions(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const {
	size_t vertex_count = size_t(control_vertex_count);
	for (const LevelTable &table : level_tables) {
		vertex_count += size_t(table.get_vertex_count());
	}
	r_evaluation.levels.resize(vertex_count * 3);
	std::copy(p_control, p_control + size_t(control_vertex_count) * 3, r_evaluation.levels.begin());
	size_t coarser_offset = 0;
	for (const LevelTable &table : level_tables) {
		float *levels = r_evaluation.levels.data() + coarser_offset;
		const int64_t face_points = table.face_point_count;
		p_run(face_points, [&](int64_t p_begin, int64_t p_end) { table.apply(levels, p_begin, p_end); });
		p_run(table.get_vertex_count() - face_points, [&](int64_t p_begin, int64_t p_end) { table.apply(levels, face_points + p_begin, face_points + p_end); });
		coarser_offset += size_t(table.coarser_count) * 3;
	}
	r_evaluation.refined_offset = coarser_offset;
}

// The UV derivatives come from the quad's diagonals: with d1 = P2 - P0,
// d2 = P3 - P1 and their UV differences, dP/du and dP/dv solve
// d1 = dP/du du1 + dP/dv dv1 and d2 = dP/du du2 + dP/dv dv2.
void RefinementPlan::_quad_frames(Evaluation &r_evaluation, int64_t p_begin, int64_t p_end) const {
	const float *refined = r_evaluation.get_refined();
	for (int64_t quad = p_begin; quad < p_end; quad++) {
		const int32_t *corners = refined_corners.data() + quad * 4;
		const float *p0 = refined + size_t(corners[0]) * 3;
		const float *p1 = refined + size_t(corners[1]) * 3;
		const float *p2 = refined + size_t(corners[2]) * 3;
		const float *p3 = refined + size_t(corners[3]) * 3;
		float *normal = r_evaluation.quad_normals.data() + quad * 3;
		float to_c2[3];
		float to_c1[3];
		subtract(p0, p2, to_c2);
		subtract(p0, p1, to_c1);
		cross(to_c2, to_c1, normal);
		normalize(normal);

		const int32_t *drawn = corner_drawn_vertex.data() + quad * 4;
		const float *uv0 = drawn_uvs.data() + size_t(drawn[0]) * 2;
		const float *uv1 = drawn_uvs.data() + size_t(drawn[1]) * 2;
		const float *uv2 = drawn_uvs.data() + size_t(drawn[2]) * 2;
		const float *uv3 = drawn_uvs.data() + size_t(drawn[3]) * 2;
		const float du1 = uv2[0] - uv0[0], dv1 = uv2[1] - uv0[1];
		const float du2 = uv3[0] - uv1[0], dv2 = uv3[1] - uv1[1];
		const float determinant = du1 * dv2 - du2 * dv1;
		float *tangent = r_evaluation.quad_tangents.data() + quad * 6;
		float *bitangent = tangent + 3;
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

// The tangents of the quads around a drawn vertex that share its UV, summed,
// made orthogonal to the vertex normal. The engine's binormal points along
// -dP/dv (its V axis runs down the texture).
void RefinementPlan::_drawn_tangent(const float *p_quad_tangents, const float *p_normal, int32_t p_drawn, float *r_tangent) const {
	float tangent[3] = { 0.0f, 0.0f, 0.0f };
	float bitangent[3] = { 0.0f, 0.0f, 0.0f };
	for (int32_t k = drawn_corner_offsets[p_drawn]; k < drawn_corner_offsets[p_drawn + 1]; k++) {
		const float *quad_tangent = p_quad_tangents + size_t(drawn_corners[k] / 4) * 6;
		add_scaled(tangent, quad_tangent, 1.0f);
		add_scaled(bitangent, quad_tangent + 3, 1.0f);
	}
	add_scaled(tangent, p_normal, -dot(p_normal, tangent));
	normalize(tangent);
	if (dot(tangent, tangent) == 0.0f) {
		any_orthogonal(p_normal, tangent);
	}
	float normal_cross_tangent[3];
	cross(p_normal, tangent, normal_cross_tangent);
	r_tangent[0] = tangent[0];
	r_tangent[1] = tangent[1];
	r_tangent[2] = tangent[2];
	// The binormal is -dP/dv: its sign against N x T.
	r_tangent[3] = dot(normal_cross_tangent, bitangent) > 0.0f ? -1.0f : 1.0f;
}

template <class Output>
void RefinementPlan::_drawn_vertices(const Evaluation &p_evaluation, Output &p_output, int64_t p_begin, int64_t p_end) const {
	const float *quad_normals = p_evaluation.quad_normals.data();
	const float *quad_tangents = p_evaluation.quad_tangents.data();
	for (int64_t vertex = p_begin; vertex < p_end; vertex++) {
		const int32_t first = refined_first_drawn[vertex];
		const int32_t end = refined_first_drawn[vertex + 1];
		float normal[3] = { 0.0f, 0.0f, 0.0f };
		for (int32_t k = drawn_corner_offsets[first]; k < drawn_corner_offsets[end]; k++) {
			add_scaled(normal, quad_normals + size_t(drawn_corners[k] / 4) * 3, 1.0f);
		}
		normalize(normal);
		const float *position = p_evaluation.get_refined() + vertex * 3;
		for (int32_t drawn = first; drawn < end; drawn++) {
			float tangent[4];
			_drawn_tangent(quad_tangents, normal, drawn, tangent);
			p_output.write(drawn, position, normal, tangent);
		}
	}
}

size_t Evaluation::get_memory_size() const {
	size_t size = 0;
	for (const std::vector<float> *buffer : { &levels, &quad_normals, &quad_tangents }) {
		size += buffer->capacity() * sizeof(float);
	}
	return size;
}

} // namespace subdiv
