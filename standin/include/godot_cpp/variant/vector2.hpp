/*
 * Provides a two-component vector whose x and y share memory with an indexable array. Operators
 * work per component and return new values, except for the compound assignments, which change the
 * vector in place.
 */
#pragma once

#include <godot_cpp/core/math.hpp>

namespace godot {

// A declaration is enough for a conversion operator that is only declared, so this header does not
// pull in the string header.
class String;

struct Vector2 {
	union {
		struct {
			real_t x;
			real_t y;
		};
		real_t coord[2] = { 0, 0 };
	};

	Vector2() = default;
	Vector2(real_t p_x, real_t p_y)
		: x(p_x), y(p_y) {}

	// The index is not checked; it must be 0 for x or 1 for y.
	real_t &operator[](int p_axis) { return coord[p_axis]; }
	const real_t &operator[](int p_axis) const { return coord[p_axis]; }

	Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	Vector2 operator*(real_t p_s) const { return Vector2(x * p_s, y * p_s); }
	Vector2 operator/(real_t p_s) const { return Vector2(x / p_s, y / p_s); }
	Vector2 operator-() const { return Vector2(-x, -y); }
	Vector2 &operator+=(const Vector2 &p_v) {
		x += p_v.x;
		y += p_v.y;
		return *this;
	}
	Vector2 &operator-=(const Vector2 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		return *this;
	}
	Vector2 &operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
		return *this;
	}
	bool operator==(const Vector2 &p_v) const { return x == p_v.x && y == p_v.y; }
	bool operator!=(const Vector2 &p_v) const { return !(*this == p_v); }
	// Orders by x and uses y only on a tie: (1, 5) < (2, 0) and (1, 2) < (1, 5).
	bool operator<(const Vector2 &p_v) const { return x == p_v.x ? y < p_v.y : x < p_v.x; }

	real_t dot(const Vector2 &p_v) const { return x * p_v.x + y * p_v.y; }
	real_t length() const { return Math::sqrt(x * x + y * y); }
	real_t length_squared() const { return x * x + y * y; }
	// The zero vector has no direction and comes back as zero, which avoids a division by 0.
	// Otherwise (3, 4) has squared length 25 and gives (0.6, 0.8).
	Vector2 normalized() const {
		real_t l = length_squared();
		return l == 0 ? Vector2() : *this / Math::sqrt(l);
	}
	bool is_equal_approx(const Vector2 &p_v) const { return Math::is_equal_approx(x, p_v.x) && Math::is_equal_approx(y, p_v.y); }
	operator String() const;
};

inline Vector2 operator*(real_t p_s, const Vector2 &p_v) {
	return p_v * p_s;
}

} // namespace godot
