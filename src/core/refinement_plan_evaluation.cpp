// The evaluation of a refinement plan: what runs at every pose.

#include "core/refinement_plan.h"

#include "core/vector_math.h"
#include "core/vertex_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace subdiv {

namespace {

// Work goes in chunks of this many quads or vertices, one step at a time:
// the items of a step are independent of one another, so the processor
// overlaps their long chains of dependent arithmetic, and a chunk's results
// are written out in one go, since stores that miss the cache, between the
// arithmetic, hold it up far longer.
constexpr int64_t CHUNK = 64;

// Any unit vector orthogonal to p_normal, for a vertex whose UVs give no
// direction.
void any_orthogonal(const float *p_normal, float *r_tangent) {
	// The helper axis is X unless the normal lies close to X, then Y, so the cross product does
	// not shrink towards zero. For the normal (1, 0, 0) the axis is (0, 1, 0), the binormal (0, 0,
	// 1) and the tangent (0, 1, 0): the axis projected into the tangent plane.
	const float axis[3] = { std::fabs(p_normal[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(p_normal[0]) < 0.9f ? 0.0f : 1.0f, 0.0f };
	float binormal[3];
	cross(p_normal, axis, binormal);
	cross(binormal, p_normal, r_tangent);
	normalize(r_tangent);
}

// The tangent: the summed tangents of the quads around a drawn vertex that
// share its UV, made orthogonal to the vertex normal, and the sign.
void drawn_tangent(const float *p_sum, const float *p_normal, float p_sign, float *r_tangent) {
	float tangent[3] = { p_sum[0], p_sum[1], p_sum[2] };
	// Removing the part along the normal needs p_normal to have unit length. With the sum (1, 0,
	// 1) and the normal (0, 0, 1) the dot product is 1 and (1, 0, 0) remains.
	add_scaled(tangent, p_normal, -dot(p_normal, tangent));
	normalize(tangent);
	// Zero length remains when no quad here has a UV direction, when their tangents cancel, or
	// when the sum runs along the normal.
	if (dot(tangent, tangent) == 0.0f) {
		any_orthogonal(p_normal, tangent);
	}
	r_tangent[0] = tangent[0];
	r_tangent[1] = tangent[1];
	r_tangent[2] = tangent[2];
	r_tangent[3] = p_sign;
}

// A chunk of drawn vertices is staged, then written out.
struct BufferOutput {
	// Three position floats, then the encoded normal at byte 12 and the encoded tangent at byte
	// 16.
	static constexpr int64_t STAGED_BYTES = 12 + 4 + 4;

	const VertexBufferLayout &layout;
	Box box;
	std::vector<uint8_t> staged;
	int64_t chunk_first = 0;

	explicit BufferOutput(const VertexBufferLayout &p_layout) : layout(p_layout) {}

	void begin_chunk(int64_t p_first, int64_t p_count) {
		chunk_first = p_first;
		// The size must match the chunk exactly, since end_chunk takes its vertex count from it:
		// 70 vertices give 1400 bytes, and 1400 / 20 is 70 again.
		staged.resize(size_t(p_count * STAGED_BYTES));
	}
	void write(int64_t p_drawn, const float *p_position, const float *p_normal, const float *p_tangent) {
		// p_drawn is the number in the whole surface, so the chunk's first number is taken off; it
		// must lie within the chunk begun last.
		uint8_t *vertex = staged.data() + (p_drawn - chunk_first) * STAGED_BYTES;
		std::memcpy(vertex, p_position, 3 * sizeof(float));
		encode_normal(p_normal, vertex + 12);
		encode_tangent(p_tangent, vertex + 16);
		box.expand_to(p_position);
	}
	void end_chunk() {
		const int64_t count = int64_t(staged.size()) / STAGED_BYTES;
		for (int64_t i = 0; i < count; i++) {
			const int64_t drawn = chunk_first + i;
			const uint8_t *vertex = staged.data() + i * STAGED_BYTES;
			// Positions have a stride of their own, while normals and tangents share normal_stride
			// and differ only in offset. Places follow from the drawn vertex's number, so ranges
			// with different vertices write to different bytes.
			std::memcpy(layout.bytes + layout.position_offset + layout.position_stride * drawn, vertex, 12);
			std::memcpy(layout.bytes + layout.normal_offset + layout.normal_stride * drawn, vertex + 12, 4);
			std::memcpy(layout.bytes + layout.tangent_offset + layout.normal_stride * drawn, vertex + 16, 4);
		}
	}
};

} // namespace

void Box::expand_to(const float *p_point) {
	for (int axis = 0; axis < 3; axis++) {
		// The starting infinities give way to the first finite point on both sides, so no flag for
		// an empty box is needed.
		min[axis] = p_point[axis] < min[axis] ? p_point[axis] : min[axis];
		max[axis] = p_point[axis] > max[axis] ? p_point[axis] : max[axis];
	}
}

void Box::merge(const Box &p_box) {
	expand_to(p_box.min);
	expand_to(p_box.max);
}

Box RefinementPlan::evaluate_into(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation, const VertexBufferLayout &p_layout) const {
	// The quad frames must all be finished before the vertices start, because a vertex at the edge
	// of a range also reads quads that another range computed.
	_refine_with_quad_frames(p_control, p_run, r_evaluation);
	Box box;
	std::mutex box_mutex;
	p_run(get_refined_vertex_count(), [&](int64_t p_begin, int64_t p_end) {
		const Box range_box = _drawn_vertices(r_evaluation, p_layout, p_begin, p_end);
		// Ranges may end on several threads at once, and the box is the one result they share.
		// Minima and maxima do not depend on the order of merging.
		const std::lock_guard<std::mutex> lock(box_mutex);
		box.merge(range_box);
	});
	return box;
}

void RefinementPlan::_refine_with_quad_frames(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const {
	_refine_positions(p_control, p_run, r_evaluation);
	_limit_positions(p_run, r_evaluation);
	// Sized before the run, so that the ranges write into storage that no longer moves.
	r_evaluation.quad_frames.resize(size_t(get_refined_quad_count()) * Evaluation::QUAD_FRAME_FLOATS);
	p_run(get_refined_quad_count(), [&](int64_t p_begin, int64_t p_end) { _quad_frames(r_evaluation, p_begin, p_end); });
}

// Level by level, each level's face points first, into one buffer that
// holds every level after the control cage.
void RefinementPlan::_refine_positions(const float *p_control, const RangeRunner &p_run, Evaluation &r_evaluation) const {
	// The sum covers the cage and all levels. A cube refined twice has 8 + 26 + 98 = 132 vertices,
	// so 396 floats.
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
		// The face points get a run of their own, and p_run returns only when it is complete, so
		// the level's other rows can build on them. The second run counts from 0 and is shifted:
		// with 6 face points among 26 vertices, its range [0, 20) means rows 6 to 25.
		p_run(face_points, [&](int64_t p_begin, int64_t p_end) { table.apply(levels, p_begin, p_end); });
		p_run(table.get_vertex_count() - face_points, [&](int64_t p_begin, int64_t p_end) { table.apply(levels, face_points + p_begin, face_points + p_end); });
		coarser_offset += size_t(table.coarser_count) * 3;
	}
	// The offset has now passed each coarser level: 24 and then 102 floats for the cube refined
	// twice. Without tables it stays 0 and the refined vertices are the copied cage.
	r_evaluation.refined_offset = coarser_offset;
}

// The quads' frames then come from the limit positions, so that the tangents
// follow the surface drawn.
void RefinementPlan::_limit_positions(const RangeRunner &p_run, Evaluation &r_evaluation) const {
	if (limit_tables.is_empty()) {
		// Emptiness is what get_refined and _drawn_vertices test, so results left from a plan with
		// limit tables must go, or they would be drawn in place of the levels.
		r_evaluation.limit_positions.clear();
		r_evaluation.limit_derivatives[0].clear();
		r_evaluation.limit_derivatives[1].clear();
		return;
	}
	const size_t floats = size_t(refined_vertex_count) * 3;
	const float *refined = r_evaluation.levels.data() + r_evaluation.refined_offset;
	const std::pair<const LevelTable *, std::vector<float> *> outputs[3] = {
		{ &limit_tables.positions, &r_evaluation.limit_positions },
		{ &limit_tables.first_derivatives, &r_evaluation.limit_derivatives[0] },
		{ &limit_tables.second_derivatives, &r_evaluation.limit_derivatives[1] },
	};
	for (const auto &output : outputs) {
		output.second->resize(floats);
	}
	// One run serves the three tables, as each reads only the last level and writes its own
	// buffer.
	p_run(refined_vertex_count, [&](int64_t p_begin, int64_t p_end) {
		for (const auto &output : outputs) {
			output.first->apply(refined, output.second->data(), p_begin, p_end);
		}
	});
}

void RefinementPlan::_limit_normal(const Evaluation &p_evaluation, int64_t p_vertex, const float *p_side, float *r_normal) const {
	cross(p_evaluation.limit_derivatives[0].data() + p_vertex * 3, p_evaluation.limit_derivatives[1].data() + p_vertex * 3, r_normal);
	normalize(r_normal);
	// Parallel or vanishing derivatives span no plane, so the averaged normal stands in. Otherwise
	// the cross product may face either way, and p_side decides: (0, 0, -1) against a side of (0,
	// 0, 1) is flipped.
	if (dot(r_normal, r_normal) == 0.0f) {
		std::copy(p_side, p_side + 3, r_normal);
	} else if (dot(r_normal, p_side) < 0.0f) {
		r_normal[0] = -r_normal[0];
		r_normal[1] = -r_normal[1];
		r_normal[2] = -r_normal[2];
	}
}

void RefinementPlan::_quad_frames(Evaluation &r_evaluation, int64_t p_begin, int64_t p_end) const {
	constexpr int FRAME = Evaluation::QUAD_FRAME_FLOATS;
	const float *refined = r_evaluation.get_refined();
	float frames[CHUNK * FRAME];
	for (int64_t chunk = p_begin; chunk < p_end; chunk += CHUNK) {
		// Chunks count from p_begin and the last may be short: the range [0, 100) gives 64 quads
		// and then 36.
		const int64_t chunk_end = std::min(chunk + CHUNK, p_end);
		for (int64_t quad = chunk; quad < chunk_end; quad++) {
			_quad_frame(refined, quad, frames + (quad - chunk) * FRAME);
		}
		std::copy(frames, frames + (chunk_end - chunk) * FRAME, r_evaluation.quad_frames.data() + chunk * FRAME);
	}
}

void RefinementPlan::_quad_frame(const float *p_refined, int64_t p_quad, float *r_frame) const {
	const int32_t *corners = refined_corners.data() + p_quad * 4;
	const float *p0 = p_refined + size_t(corners[0]) * 3;
	const float *p1 = p_refined + size_t(corners[1]) * 3;
	const float *p2 = p_refined + size_t(corners[2]) * 3;
	const float *p3 = p_refined + size_t(corners[3]) * 3;
	float to_c2[3];
	float to_c1[3];
	subtract(p0, p2, to_c2);
	subtract(p0, p1, to_c1);
	float frame[Evaluation::QUAD_FRAME_FLOATS];
	// This equals (P2 - P0) x (P1 - P0), the normal of a clockwise front face. Corner 3 takes no
	// part, so a triangle that repeats its last corner still gets its normal.
	cross(to_c2, to_c1, frame);
	normalize(frame);

	const float *terms = quad_uv_terms.data() + p_quad * 2;
	float diagonal1[3];
	float diagonal2[3];
	subtract(p2, p0, diagonal1);
	subtract(p3, p1, diagonal2);
	for (int axis = 0; axis < 3; axis++) {
		// For a unit square whose UVs equal its x and y, the terms are (0.5, -0.5) and the
		// diagonals (1, 1) and (-1, 1), which gives (1, 0), the direction of u. Zero terms give a
		// zero tangent, which adds nothing to the sums at the vertices.
		frame[3 + axis] = diagonal1[axis] * terms[0] + diagonal2[axis] * terms[1];
	}
	normalize(frame + 3);
	std::copy(frame, frame + Evaluation::QUAD_FRAME_FLOATS, r_frame);
}

// The tangents of the quads at a drawn vertex, summed.
void RefinementPlan::_sum_quad_tangents(const float *p_quad_frames, int32_t p_drawn, float *r_sum) const {
	float sum[3] = {};
	for (int32_t k = drawn_corner_offsets[p_drawn]; k < drawn_corner_offsets[p_drawn + 1]; k++) {
		// Corner c belongs to quad c / 4, and the tangent follows the three floats of the normal:
		// corner 13 is in quad 3, whose tangent starts at float 21.
		add_scaled(sum, p_quad_frames + size_t(drawn_corners[k] / 4) * Evaluation::QUAD_FRAME_FLOATS + 3, 1.0f);
	}
	std::copy(sum, sum + 3, r_sum);
}

// The normal of a refined vertex comes from all the quads around, even where
// a UV seam splits it into several drawn vertices.
Box RefinementPlan::_drawn_vertices(const Evaluation &p_evaluation, const VertexBufferLayout &p_layout, int64_t p_begin, int64_t p_end) const {
	BufferOutput output(p_layout);
	const float *quad_frames = p_evaluation.quad_frames.data();
	const bool limit_on = !p_evaluation.limit_positions.empty();
	// Normals are kept per refined vertex, counted from the chunk's start, but tangents per drawn
	// vertex, counted from first_drawn.
	float normals[CHUNK * 3];
	std::vector<float> tangents;
	for (int64_t chunk = p_begin; chunk < p_end; chunk += CHUNK) {
		const int64_t chunk_end = std::min(chunk + CHUNK, p_end);
		const int32_t first_drawn = refined_first_drawn[chunk];
		for (int64_t vertex = chunk; vertex < chunk_end; vertex++) {
			float normal[3] = { 0.0f, 0.0f, 0.0f };
			// The corners of a refined vertex's drawn vertices lie one after another, so one span
			// covers them all. If it is drawn as 10 and 11, with corner offsets 30, 32 and 34, the
			// loop visits entries 30 to 33.
			for (int32_t k = drawn_corner_offsets[refined_first_drawn[vertex]]; k < drawn_corner_offsets[refined_first_drawn[vertex + 1]]; k++) {
				add_scaled(normal, quad_frames + size_t(drawn_corners[k] / 4) * Evaluation::QUAD_FRAME_FLOATS, 1.0f);
			}
			normalize(normal);
			if (limit_on) {
				_limit_normal(p_evaluation, vertex, normal, normals + (vertex - chunk) * 3);
			} else {
				std::copy(normal, normal + 3, normals + (vertex - chunk) * 3);
			}
		}
		// Seams make the number of drawn vertices vary: 64 refined vertices of which 3 are split
		// in two need 67 tangents. The extra last entry of refined_first_drawn keeps chunk_end
		// valid at the end of the surface.
		tangents.resize(size_t(refined_first_drawn[chunk_end] - first_drawn) * 4);
		for (int64_t vertex = chunk; vertex < chunk_end; vertex++) {
			for (int32_t drawn = refined_first_drawn[vertex]; drawn < refined_first_drawn[vertex + 1]; drawn++) {
				float sum[3];
				_sum_quad_tangents(quad_frames, drawn, sum);
				// Drawn vertices split from one refined vertex share its normal, but each sums
				// only the quads on its own side of the seam.
				drawn_tangent(sum, normals + (vertex - chunk) * 3, drawn_tangent_signs[drawn], tangents.data() + size_t(drawn - first_drawn) * 4);
			}
		}
		output.begin_chunk(first_drawn, refined_first_drawn[chunk_end] - first_drawn);
		for (int64_t vertex = chunk; vertex < chunk_end; vertex++) {
			const float *position = p_evaluation.get_refined() + vertex * 3;
			for (int32_t drawn = refined_first_drawn[vertex]; drawn < refined_first_drawn[vertex + 1]; drawn++) {
				output.write(drawn, position, normals + (vertex - chunk) * 3, tangents.data() + size_t(drawn - first_drawn) * 4);
			}
		}
		output.end_chunk();
	}
	return output.box;
}

size_t Evaluation::get_memory_size() const {
	size_t size = 0;
	for (const std::vector<float> *buffer : { &levels, &quad_frames, &limit_positions, &limit_derivatives[0], &limit_derivatives[1] }) {
		// Capacity counts rather than size, since a buffer that was cleared or shrunk keeps its
		// memory.
		size += buffer->capacity() * sizeof(float);
	}
	return size;
}

} // namespace subdiv
