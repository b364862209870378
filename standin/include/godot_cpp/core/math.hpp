/*
 * Thin float and double wrappers over the standard math functions, plus tolerance-based
 * comparisons. The overloads keep float arguments in float precision, and the comparisons share
 * CMP_EPSILON.
 */
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cmath>

namespace godot {

#define Math_PI 3.1415926535897932384626433833
#define Math_TAU 6.2831853071795864769252867666
#define CMP_EPSILON 0.00001
#define CMP_EPSILON2 (CMP_EPSILON * CMP_EPSILON)
#define UNIT_EPSILON 0.001

namespace Math {

inline bool is_nan(double p_val) {
	return std::isnan(p_val);
}
inline bool is_nan(float p_val) {
	return std::isnan(p_val);
}
inline bool is_inf(double p_val) {
	return std::isinf(p_val);
}
inline bool is_finite(float p_val) {
	return std::isfinite(p_val);
}
inline double sqrt(double p_x) {
	return std::sqrt(p_x);
}
inline float sqrt(float p_x) {
	return std::sqrt(p_x);
}
inline double abs(double p_x) {
	return std::fabs(p_x);
}
inline float abs(float p_x) {
	return std::fabs(p_x);
}
// p_x must be greater than INT_MIN, whose negation does not fit in an int.
inline int abs(int p_x) {
	return p_x < 0 ? -p_x : p_x;
}
inline double sin(double p_x) {
	return std::sin(p_x);
}
inline float sin(float p_x) {
	return std::sin(p_x);
}
inline double cos(double p_x) {
	return std::cos(p_x);
}
inline float cos(float p_x) {
	return std::cos(p_x);
}
inline double floor(double p_x) {
	return std::floor(p_x);
}
inline float floor(float p_x) {
	return std::floor(p_x);
}
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
inline double round(double p_x) {
	return std::round(p_x);
}
inline float round(float p_x) {
	return std::round(p_x);
}

inline bool is_equal_approx(float p_a, float p_b) {
	// Needed for equal infinities, whose difference is NaN and would fail the test below.
	if (p_a == p_b) {
		return true;
	}
	// Scales with p_a only: for 1000 the tolerance is about 0.01. The minimum below keeps it
	// usable near zero.
	float tolerance = float(CMP_EPSILON) * std::fabs(p_a);
	if (tolerance < float(CMP_EPSILON)) {
		tolerance = float(CMP_EPSILON);
	}
	return std::fabs(p_a - p_b) < tolerance;
}
// Here the tolerance is absolute and is not scaled.
inline bool is_equal_approx(float p_a, float p_b, float p_tolerance) {
	return p_a == p_b || std::fabs(p_a - p_b) < p_tolerance;
}
inline bool is_zero_approx(float p_value) {
	return std::fabs(p_value) < float(CMP_EPSILON);
}

} // namespace Math
} // namespace godot
