#ifndef TESTS_IMPORT_TRIANGLE_PAIRS_H
#define TESTS_IMPORT_TRIANGLE_PAIRS_H

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <gtest/gtest.h>

namespace import_test {

// Quad surface arrays of two quads side by side, (P0, P1, P4, P3) and
// (P1, P2, P5, P4), with skin data, a UV seam along P1-P4 and the same UV at
// P3 and P5.
godot::Array seamed_strip();

// A triangle surface in the engine's 13-slot mesh array layout, with slots
// left nil where the given array is empty (no indices: a plain triangle list).
godot::Array engine_surface(const godot::PackedVector3Array &p_vertices, const godot::PackedVector3Array &p_normals, const godot::PackedVector2Array &p_uvs, const godot::PackedInt32Array &p_indices, const godot::PackedInt32Array &p_bones = {}, const godot::PackedFloat32Array &p_weights = {});

// The triangle surface that the engine's glTF import makes of a quad model:
// one vertex per distinct (control vertex, UV) corner, so UV seams split
// vertices, and each quad (c0, c1, c2, c3) as the consecutive triangles
// (c0, c2, c3), (c0, c1, c2) - a fan split by the exporter, flipped to the
// engine's winding by the import.
godot::Array quads_to_triangle_pairs(const godot::Array &p_quad_arrays);

// The engine's blend-shape arrays for that triangle surface: per blend shape,
// the shaped position of every triangle-surface vertex.
godot::Array blend_shapes_to_triangle_pairs(const godot::Array &p_quad_arrays, const godot::Array &p_blend_shape_data);

// Whether p_converted holds the quads of p_original in the same order, each
// up to a rotation of its corners, with the same position, normal, UV, bones
// and weights at every corner. Vertex and UV numbering may differ.
// Normals and weights may differ by p_tolerance, for meshes that the engine
// stores quantized.
::testing::AssertionResult same_quads_up_to_rotation(const godot::Array &p_converted, const godot::Array &p_original, float p_tolerance = 0.0f);

} // namespace import_test

#endif // TESTS_IMPORT_TRIANGLE_PAIRS_H
