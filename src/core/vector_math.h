/*
 * Small vector operations on arrays of three consecutive floats, with vector results written
 * through the caller's pointer.
 */
#ifndef SUBDIV_CORE_VECTOR_MATH_H
#define SUBDIV_CORE_VECTOR_MATH_H

// Three-float vectors as the core stores them, in plain arrays.

#include <cmath>

namespace subdiv {

// Accumulates, so r_sum must hold a starting value: (1, 0, 0) plus (0, 2, 0) scaled by 0.5 gives
// (1, 1, 0).
inline void add_scaled(float *r_sum, const float *p_vector, float p_scale) {
	r_sum[0] += p_vector[0] * p_scale;
	r_sum[1] += p_vector[1] * p_scale;
	r_sum[2] += p_vector[2] * p_scale;
}

inline void subtract(const float *p_a, const float *p_b, float *r_difference) {
	r_difference[0] = p_a[0] - p_b[0];
	r_difference[1] = p_a[1] - p_b[1];
	r_difference[2] = p_a[2] - p_b[2];
}

// r_cross must not overlap an input, since later lines still read components the first would
// overwrite. X cross Y gives +Z; swapping the inputs flips the sign.
inline void cross(const float *p_a, const float *p_b, float *r_cross) {
	r_cross[0] = p_a[1] * p_b[2] - p_a[2] * p_b[1];
	r_cross[1] = p_a[2] * p_b[0] - p_a[0] * p_b[2];
	r_cross[2] = p_a[0] * p_b[1] - p_a[1] * p_b[0];
}

inline float dot(const float *p_a, const float *p_b) {
	return p_a[0] * p_b[0] + p_a[1] * p_b[1] + p_a[2] * p_b[2];
}

// A vector of length 0 stays 0, as the engine's Vector3::normalize does.
inline void normalize(float *r_vector) {
	const float length_squared = dot(r_vector, r_vector);
	// Squares that underflow to 0 also stop here, leaving a tiny vector unscaled.
	if (length_squared == 0.0f) {
		return;
	}
	const float inverse_length = 1.0f / std::sqrt(length_squared);
	r_vector[0] *= inverse_length;
	r_vector[1] *= inverse_length;
	r_vector[2] *= inverse_length;
}

} // namespace subdiv

#endif // SUBDIV_CORE_VECTOR_MATH_H
