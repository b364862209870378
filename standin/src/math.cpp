/*
 * Provides the out-of-line arithmetic for directions, rotations and boxes. A Basis stores rows,
 * but its axes are the columns, so the code reads columns for lengths and angles and indexes rows
 * for products. Rotations pass between Basis and Quaternion through set_quaternion() and
 * get_quaternion(); the latter expects a pure rotation, which get_rotation_quaternion() prepares
 * by removing scale, skew and mirroring. Angles are in radians.
 */
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

Vector2 Vector3::octahedron_encode() const {
	Vector3 n = *this;
	// Dividing by the sum of the absolute components projects the vector onto an octahedron, so
	// its length does not matter, but it must not be zero.
	n /= Math::abs(n.x) + Math::abs(n.y) + Math::abs(n.z);
	Vector2 o;
	if (n.z >= 0.0f) {
		o.x = n.x;
		o.y = n.y;
	} else {
		// The lower half is folded outwards over the corners of the square. Straight up, (0, 0,
		// 1), encodes to (0.5, 0.5), and straight down, (0, 0, -1), to (1, 1). Both lines read n,
		// not o, so neither sees the other's result.
		o.x = (1.0f - Math::abs(n.y)) * (n.x >= 0.0f ? 1.0f : -1.0f);
		o.y = (1.0f - Math::abs(n.x)) * (n.y >= 0.0f ? 1.0f : -1.0f);
	}
	o.x = o.x * 0.5f + 0.5f;
	o.y = o.y * 0.5f + 0.5f;
	return o;
}

Vector3 Vector3::octahedron_decode(const Vector2 &p_oct) {
	Vector2 f(p_oct.x * 2.0f - 1.0f, p_oct.y * 2.0f - 1.0f);
	Vector3 n(f.x, f.y, 1.0f - Math::abs(f.x) - Math::abs(f.y));
	// t is above zero only for points folded by the encoder, and moves x and y back towards the
	// centre. The input (1, 1) gives n = (1, 1, -1) and t = 1, hence (0, 0, -1).
	real_t t = CLAMP(-n.z, 0.0f, 1.0f);
	n.x += n.x >= 0 ? -t : t;
	n.y += n.y >= 0 ? -t : t;
	return n.normalized();
}

Quaternion::Quaternion(const Vector3 &p_axis, real_t p_angle) {
	real_t d = p_axis.length();
	// A zero axis gives an all-zero quaternion, which is not the identity rotation.
	if (d == 0) {
		x = y = z = w = 0;
		return;
	}
	real_t sin_angle = Math::sin(p_angle * 0.5f);
	// Dividing by the length lets the axis have any other length: (0, 0, 2) with an angle of pi
	// gives s = 0.5, so z = 1 and w is about 0.
	real_t s = sin_angle / d;
	x = p_axis.x * s;
	y = p_axis.y * s;
	z = p_axis.z * s;
	w = Math::cos(p_angle * 0.5f);
}

// The order matters: the product rotates by p_q first and by this quaternion second.
Quaternion Quaternion::operator*(const Quaternion &p_q) const {
	return Quaternion(
		w * p_q.x + x * p_q.w + y * p_q.z - z * p_q.y,
		w * p_q.y + y * p_q.w + z * p_q.x - x * p_q.z,
		w * p_q.z + z * p_q.w + x * p_q.y - y * p_q.x,
		w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
}

Vector3 Quaternion::xform(const Vector3 &p_v) const {
	Vector3 u(x, y, z);
	Vector3 uv = u.cross(p_v);
	// Rotates without building a matrix, but the formula holds only for a unit quaternion. With z
	// = 1 and w = 0, a half turn, (1, 0, 0) becomes (-1, 0, 0).
	return p_v + ((uv * w) + u.cross(uv)) * 2.0f;
}

Basis::Basis(const Vector3 &p_axis, real_t p_angle) {
	set_quaternion(Quaternion(p_axis.normalized(), p_angle));
}

real_t Basis::determinant() const {
	return rows[0][0] * (rows[1][1] * rows[2][2] - rows[2][1] * rows[1][2]) -
		   rows[1][0] * (rows[0][1] * rows[2][2] - rows[2][1] * rows[0][2]) +
		   rows[2][0] * (rows[0][1] * rows[1][2] - rows[1][1] * rows[0][2]);
}

Basis Basis::transposed() const {
	return Basis(get_column(0), get_column(1), get_column(2));
}

Basis Basis::inverse() const {
	// These cofactors serve twice: for the determinant, and as the first column of the inverse
	// before scaling.
	real_t co[3] = {
		rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1],
		rows[1][2] * rows[2][0] - rows[1][0] * rows[2][2],
		rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]
	};
	real_t det = rows[0][0] * co[0] + rows[0][1] * co[1] + rows[0][2] * co[2];
	ERR_FAIL_COND_V(det == 0, Basis());
	real_t s = 1.0f / det;
	return Basis(co[0] * s, (rows[0][2] * rows[2][1] - rows[0][1] * rows[2][2]) * s, (rows[0][1] * rows[1][2] - rows[0][2] * rows[1][1]) * s,
				 co[1] * s, (rows[0][0] * rows[2][2] - rows[0][2] * rows[2][0]) * s, (rows[0][2] * rows[1][0] - rows[0][0] * rows[1][2]) * s,
				 co[2] * s, (rows[0][1] * rows[2][0] - rows[0][0] * rows[2][1]) * s, (rows[0][0] * rows[1][1] - rows[0][1] * rows[1][0]) * s);
}

Basis Basis::orthonormalized() const {
	Vector3 x_axis = get_column(0);
	Vector3 y_axis = get_column(1);
	Vector3 z_axis = get_column(2);
	x_axis.normalize();
	// Gram-Schmidt: x keeps its direction, y loses its part along x, and z its parts along both.
	// With x = (1, 0, 0), a y of (1, 1, 0) becomes (0, 1, 0). Handedness survives, so a mirrored
	// basis stays mirrored.
	y_axis = y_axis - x_axis * x_axis.dot(y_axis);
	y_axis.normalize();
	z_axis = z_axis - x_axis * x_axis.dot(z_axis) - y_axis * y_axis.dot(z_axis);
	z_axis.normalize();
	Basis result;
	result.set_column(0, x_axis);
	result.set_column(1, y_axis);
	result.set_column(2, z_axis);
	return result;
}

Basis Basis::scaled(const Vector3 &p_scale) const {
	return from_scale(p_scale) * *this;
}

Vector3 Basis::get_scale() const {
	// A negative determinant shows that the basis mirrors, but not along which axis, so all three
	// signs flip: a scale of (-1, 2, 3) reads back as (-1, -2, -3).
	real_t sign = determinant() < 0 ? -1.0f : 1.0f;
	return Vector3(get_column(0).length(), get_column(1).length(), get_column(2).length()) * sign;
}

bool Basis::is_orthogonal() const {
	const Vector3 x_axis = get_column(0);
	const Vector3 y_axis = get_column(1);
	const Vector3 z_axis = get_column(2);
	return Math::is_zero_approx(x_axis.dot(y_axis)) && Math::is_zero_approx(x_axis.dot(z_axis)) && Math::is_zero_approx(y_axis.dot(z_axis));
}

bool Basis::is_conformal() const {
	const real_t x_len = get_column(0).length_squared();
	return is_orthogonal() && Math::is_equal_approx(x_len, get_column(1).length_squared()) && Math::is_equal_approx(x_len, get_column(2).length_squared());
}

bool Basis::is_rotation() const {
	// Equal axis lengths still allow uniform scale and mirroring; the determinant excludes both,
	// being 8 for a scale of 2 and -1 for a mirror.
	return is_conformal() && Math::is_equal_approx(determinant(), 1.0f, float(UNIT_EPSILON));
}

Quaternion Basis::get_quaternion() const {
#ifdef MATH_CHECKS
	ERR_FAIL_COND_V_MSG(!is_rotation(), Quaternion(), "Basis must be normalized in order to be casted to a Quaternion. Use get_rotation_quaternion() or call orthonormalized() if the Basis contains linearly independent vectors.");
#endif
	const real_t trace = rows[0][0] + rows[1][1] + rows[2][2];
	real_t q[4];
	if (trace > 0.0f) {
		real_t s = Math::sqrt(trace + 1.0f);
		q[3] = s * 0.5f;
		s = 0.5f / s;
		q[0] = (rows[2][1] - rows[1][2]) * s;
		q[1] = (rows[0][2] - rows[2][0]) * s;
		q[2] = (rows[1][0] - rows[0][1]) * s;
	} else {
		// With no positive trace, w may be close to zero and unfit as a divisor, so the largest
		// diagonal entry picks the component to solve first. A half turn about z has the diagonal
		// (-1, -1, 1): i = 2, s = 2 and q[2] = 1.
		int i = rows[0][0] < rows[1][1] ? (rows[1][1] < rows[2][2] ? 2 : 1) : (rows[0][0] < rows[2][2] ? 2 : 0);
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;
		real_t s = Math::sqrt(rows[i][i] - rows[j][j] - rows[k][k] + 1.0f);
		q[i] = s * 0.5f;
		s = 0.5f / s;
		q[3] = (rows[k][j] - rows[j][k]) * s;
		q[j] = (rows[j][i] + rows[i][j]) * s;
		q[k] = (rows[k][i] + rows[i][k]) * s;
	}
	return Quaternion(q[0], q[1], q[2], q[3]);
}

Quaternion Basis::get_rotation_quaternion() const {
	Basis m = orthonormalized();
	if (m.determinant() < 0) {
		// Negating all three axes changes the determinant's sign and leaves a proper rotation,
		// matching the sign convention of get_scale().
		m = m * from_scale(Vector3(-1, -1, -1));
	}
	return m.get_quaternion();
}

void Basis::set_quaternion(const Quaternion &p_q) {
	const real_t d = p_q.length_squared();
	// Dividing by the squared length makes the result independent of the quaternion's length; only
	// a zero quaternion is ruled out.
	const real_t s = 2.0f / d;
	const real_t xs = p_q.x * s, ys = p_q.y * s, zs = p_q.z * s;
	const real_t wx = p_q.w * xs, wy = p_q.w * ys, wz = p_q.w * zs;
	const real_t xx = p_q.x * xs, xy = p_q.x * ys, xz = p_q.x * zs;
	const real_t yy = p_q.y * ys, yz = p_q.y * zs, zz = p_q.z * zs;
	set(1.0f - (yy + zz), xy - wz, xz + wy,
		xy + wz, 1.0f - (xx + zz), yz - wx,
		xz - wy, yz + wx, 1.0f - (xx + yy));
}

Basis Basis::operator*(const Basis &p_m) const {
	Basis r;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			r.rows[i][j] = rows[i][0] * p_m.rows[0][j] + rows[i][1] * p_m.rows[1][j] + rows[i][2] * p_m.rows[2][j];
		}
	}
	return r;
}

bool Basis::operator==(const Basis &p_m) const {
	return rows[0] == p_m.rows[0] && rows[1] == p_m.rows[1] && rows[2] == p_m.rows[2];
}

bool Basis::is_equal_approx(const Basis &p_m) const {
	return rows[0].is_equal_approx(p_m.rows[0]) && rows[1].is_equal_approx(p_m.rows[1]) && rows[2].is_equal_approx(p_m.rows[2]);
}

// Works on the two corners, since moving the start alone would shift the far side too. A unit box
// at the origin expanded to (2, -1, 0.5) gets position (0, -1, 0) and size (2, 2, 1). The size
// should not be negative on entry. To enclose a set of points, start with the position at one of
// them, or the box's initial position is included as well.
void AABB::expand_to(const Vector3 &p_point) {
	Vector3 begin = position;
	Vector3 end = position + size;
	for (int i = 0; i < 3; i++) {
		begin[i] = MIN(begin[i], p_point[i]);
		end[i] = MAX(end[i], p_point[i]);
	}
	position = begin;
	size = end - begin;
}

} // namespace godot
