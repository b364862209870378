/*
 * Represents a rotation as four numbers that can be reached by name or by index, since both views
 * share the same memory. Sums and scaling work per component, and the length functions all build
 * on dot().
 */
#pragma once

#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct Quaternion {
	union {
		struct {
			real_t x;
			real_t y;
			real_t z;
			real_t w;
		};
		// The default is the identity rotation, with w = 1 at index 3.
		real_t components[4] = { 0, 0, 0, 1.0 };
	};

	Quaternion() = default;
	Quaternion(real_t p_x, real_t p_y, real_t p_z, real_t p_w)
		: x(p_x), y(p_y), z(p_z), w(p_w) {}
	Quaternion(const Vector3 &p_axis, real_t p_angle);

	real_t &operator[](int p_idx) { return components[p_idx]; }
	const real_t &operator[](int p_idx) const { return components[p_idx]; }

	Quaternion operator+(const Quaternion &p_q) const { return Quaternion(x + p_q.x, y + p_q.y, z + p_q.z, w + p_q.w); }
	Quaternion operator-(const Quaternion &p_q) const { return Quaternion(x - p_q.x, y - p_q.y, z - p_q.z, w - p_q.w); }
	Quaternion operator-() const { return Quaternion(-x, -y, -z, -w); }
	Quaternion operator*(real_t p_s) const { return Quaternion(x * p_s, y * p_s, z * p_s, w * p_s); }
	Quaternion operator/(real_t p_s) const { return Quaternion(x / p_s, y / p_s, z / p_s, w / p_s); }
	Quaternion operator*(const Quaternion &p_q) const;
	Quaternion &operator+=(const Quaternion &p_q) {
		x += p_q.x;
		y += p_q.y;
		z += p_q.z;
		w += p_q.w;
		return *this;
	}
	// Exact comparison per component: q and -q describe the same rotation but compare unequal.
	bool operator==(const Quaternion &p_q) const { return x == p_q.x && y == p_q.y && z == p_q.z && w == p_q.w; }
	bool operator!=(const Quaternion &p_q) const { return !(*this == p_q); }

	real_t dot(const Quaternion &p_q) const { return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w; }
	real_t length_squared() const { return dot(*this); }
	real_t length() const { return Math::sqrt(length_squared()); }
	// The length must not be zero. For example, (0, 0, 3, 4) has length 5 and gives (0, 0, 0.6,
	// 0.8).
	Quaternion normalized() const { return *this / length(); }
	// The squared length is enough, because it is 1 exactly when the length is 1.
	bool is_normalized() const { return Math::is_equal_approx(length_squared(), 1.0f, float(UNIT_EPSILON)); }
	// This is the conjugate, which equals the inverse only at unit length, so normalize first.
	Quaternion inverse() const { return Quaternion(-x, -y, -z, w); }
	Vector3 xform(const Vector3 &p_v) const;
	bool is_equal_approx(const Quaternion &p_q) const {
		return Math::is_equal_approx(x, p_q.x) && Math::is_equal_approx(y, p_q.y) && Math::is_equal_approx(z, p_q.z) && Math::is_equal_approx(w, p_q.w);
	}
};

inline Quaternion operator*(real_t p_s, const Quaternion &p_q) {
	return p_q * p_s;
}

} // namespace godot
