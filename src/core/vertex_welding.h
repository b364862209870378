#ifndef SUBDIV_CORE_VERTEX_WELDING_H
#define SUBDIV_CORE_VERTEX_WELDING_H

// Welding the vertices of an imported triangle surface, so that vertices the
// exporter split for their normals or UVs meet again while vertices of the
// model that merely touch stay apart. Positions and offsets are 3 floats per
// vertex.

#include <cstdint>
#include <vector>

namespace subdiv {

struct VertexWelding {
	// Per entry of the index array, the welded vertex it reaches.
	std::vector<int32_t> corner_vertices;
	// Per welded vertex, numbered in the order in which the index array first
	// reaches its position, the source vertex that reached it first: the one
	// whose attributes the welded vertex keeps.
	std::vector<int32_t> source_vertices;
};

// Two vertices weld when their positions are equal as the engine's hash maps
// compare them (component by component as floats, so 0 and -0 weld, and NaN
// welds with NaN; nothing nearer than equal welds) and a side of a triangle
// at one runs where a side at the other runs: that is how a split shows, as
// the exporter cuts a vertex's triangles apart along their sides. Vertices
// that only touch at a point stay apart. The indices are read as triangles,
// three each (a last incomplete one has no sides), and must name vertices of
// p_positions.
VertexWelding weld_vertices(const int32_t *p_indices, int64_t p_index_count, const float *p_positions);

// How far a blend shape moves each of p_welded_count welded vertices: the
// value at its source vertex, which is the offset already for a shape in
// relative mode, and otherwise the shaped position, less the rest position.
void welded_shape_offsets(const float *p_shape_values, const float *p_rest_positions, const int32_t *p_source_vertices,
						  int64_t p_welded_count, bool p_relative, float *r_offsets);

} // namespace subdiv

#endif // SUBDIV_CORE_VERTEX_WELDING_H
