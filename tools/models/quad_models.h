#pragma once

// Built-in quad models for the demo tool and the benchmarks.

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/math.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

#include "resources/subdiv_data_mesh.h"

#include <cmath>

namespace quad_models {

// A closed torus of p_rings x p_segments quads as quad surface arrays. Positions
// and normals are shared where the surface wraps around; the UVs are not, so
// the texture has its seams there, as an artist's torus would.
inline godot::Array make_torus_arrays(int p_rings, int p_segments, float p_radius = 1.0f, float p_tube_radius = 0.35f) {
	using namespace godot;
	PackedVector3Array vertices;
	PackedVector3Array normals;
	PackedVector2Array uvs;
	PackedInt32Array indices;
	PackedInt32Array uv_indices;

	for (int ring = 0; ring < p_rings; ring++) {
		const float theta = float(Math_TAU) * float(ring) / float(p_rings);
		for (int segment = 0; segment < p_segments; segment++) {
			const float phi = float(Math_TAU) * float(segment) / float(p_segments);
			const Vector3 outward(std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta));
			const Vector3 centre(p_radius * std::cos(theta), 0.0f, p_radius * std::sin(theta));
			vertices.push_back(centre + outward * p_tube_radius);
			normals.push_back(outward);
		}
	}
	for (int ring = 0; ring <= p_rings; ring++) {
		for (int segment = 0; segment <= p_segments; segment++) {
			uvs.push_back(Vector2(float(ring) / float(p_rings), float(segment) / float(p_segments)));
		}
	}

	// Corners run (ring, segment), (ring + 1, segment), (ring + 1, segment + 1),
	// (ring, segment + 1): clockwise seen from outside, the engine's front face.
	const int ring_steps[4] = { 0, 1, 1, 0 };
	const int segment_steps[4] = { 0, 0, 1, 1 };
	for (int ring = 0; ring < p_rings; ring++) {
		for (int segment = 0; segment < p_segments; segment++) {
			for (int corner = 0; corner < 4; corner++) {
				const int r = ring + ring_steps[corner];
				const int s = segment + segment_steps[corner];
				indices.push_back((r % p_rings) * p_segments + (s % p_segments));
				uv_indices.push_back(r * (p_segments + 1) + s);
			}
		}
	}

	Array arrays;
	arrays.resize(SubdivDataMesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_TEX_UV] = uvs;
	arrays[Mesh::ARRAY_INDEX] = indices;
	arrays[SubdivDataMesh::ARRAY_UV_INDEX] = uv_indices;
	return arrays;
}

inline godot::Ref<godot::SubdivDataMesh> make_torus_mesh(int p_rings, int p_segments) {
	godot::Ref<godot::SubdivDataMesh> mesh;
	mesh.instantiate();
	mesh->add_surface(make_torus_arrays(p_rings, p_segments), godot::Array(), godot::Ref<godot::Material>(), "torus");
	return mesh;
}

} // namespace quad_models
