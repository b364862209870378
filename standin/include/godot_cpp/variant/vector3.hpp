/*
 * Provides a three-component vector whose named fields share memory with an indexable array. The
 * geometric methods build on a few basics: length() on length_squared(), normalized() on
 * normalize(), and distance_to() and lerp() on the difference of two vectors. Exact operators
 * compare bit-for-value, while the approx methods allow for rounding.
 */
#pragma once

#include <godot_cpp/core/math.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

class String;

struct Vector3 {
	// The values 0, 1 and 2 match the positions in coord, so an Axis can serve as the index for
	// operator[].
	enum Axis {
		AXIS_X,
		AXIS_Y,
		AXIS_Z,
	};

	union {
		struct {
			real_t x;
			real_t y;
			real_t z;
		};
		real_t coord[3] = { 0, 0, 0 };
	};

	Vector3() = default;
	Vector3(real_t p_x, real_t p_y, real_t p_z)
		: x(p_x), y(p_y), z(p_z) {}

	real_t &operator[](int p_axis) { return coord[p_axis]; }
	const real_t &operator[](int p_axis) const { return coord[p_axis]; }

	Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	// Multiplies component by component, as in scaling per axis; use dot() or cross() for the
	// other products.
	Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	Vector3 operator*(real_t p_s) const { return Vector3(x * p_s, y * p_s, z * p_s); }
	Vector3 operator/(real_t p_s) const { return Vector3(x / p_s, y / p_s, z / p_s); }
	Vector3 operator-() const { return Vector3(-x, -y, -z); }
	Vector3 &operator+=(const Vector3 &p_v) {
		x += p_v.x;
		y += p_v.y;
		z += p_v.z;
		return *this;
	}
	Vector3 &operator-=(const Vector3 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		z -= p_v.z;
		return *this;
	}
	Vector3 &operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
		z *= p_s;
		return *this;
	}
	Vector3 &operator/=(real_t p_s) {
		x /= p_s;
		y /= p_s;
		z /= p_s;
		return *this;
	}
	bool operator==(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	bool operator!=(const Vector3 &p_v) const { return !(*this == p_v); }
	bool operator<(const Vector3 &p_v) const {
		// Later components count only while the earlier ones tie: (1, 2, 9) < (1, 3, 0) is decided
		// by y. This makes the order agree with the exact operator==.
		if (x == p_v.x) {
			return y == p_v.y ? z < p_v.z : y < p_v.y;
		}
		return x < p_v.x;
	}

	real_t dot(const Vector3 &p_v) const { return x * p_v.x + y * p_v.y + z * p_v.z; }
	// The order of the operands matters, as swapping them flips the sign: (1, 0, 0) cross (0, 1,
	// 0) gives (0, 0, 1).
	Vector3 cross(const Vector3 &p_v) const {
		return Vector3(y * p_v.z - z * p_v.y, z * p_v.x - x * p_v.z, x * p_v.y - y * p_v.x);
	}
	real_t length_squared() const { return x * x + y * y + z * z; }
	real_t length() const { return Math::sqrt(length_squared()); }
	// Works in place. The test for 0 keeps a zero vector at zero instead of dividing by 0; (0, 3,
	// 4) has squared length 25 and becomes (0, 0.6, 0.8).
	void normalize() {
		real_t l = length_squared();
		if (l == 0) {
			x = y = z = 0;
		} else {
			*this /= Math::sqrt(l);
		}
	}
	Vector3 normalized() const {
		Vector3 v = *this;
		v.normalize();
		return v;
	}
	// Tests the squared length, which saves the square root and is 1 exactly when the length is 1.
	bool is_normalized() const { return Math::is_equal_approx(length_squared(), 1.0f, float(UNIT_EPSILON)); }
	Vector3 abs() const { return Vector3(Math::abs(x), Math::abs(y), Math::abs(z)); }
	real_t distance_to(const Vector3 &p_to) const { return (p_to - *this).length(); }
	// The weight is not clamped: 0 gives this vector, 1 gives p_to up to rounding, and 1.5 goes
	// beyond it. From 2 to 6, a weight of 0.25 gives 3.
	Vector3 lerp(const Vector3 &p_to, real_t p_weight) const { return *this + (p_to - *this) * p_weight; }
	bool is_equal_approx(const Vector3 &p_v) const {
		return Math::is_equal_approx(x, p_v.x) && Math::is_equal_approx(y, p_v.y) && Math::is_equal_approx(z, p_v.z);
	}
	bool is_zero_approx() const { return Math::is_zero_approx(x) && Math::is_zero_approx(y) && Math::is_zero_approx(z); }

	// Unit vector to the octahedral square [0, 1]^2, as the engine packs normals.
	Vector2 octahedron_encode() const;
	static Vector3 octahedron_decode(const Vector2 &p_oct);

	operator String() const;
};

// Allows the scalar on the left, which a member operator cannot offer.
inline Vector3 operator*(real_t p_s, const Vector3 &p_v) {
	return p_v * p_s;
}

} // namespace godot
