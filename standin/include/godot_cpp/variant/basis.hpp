/*
 * Holds a 3x3 matrix for rotating and scaling vectors, stored by rows and starting as the
 * identity. Vectors are treated as columns, so a transform takes the dot product of each row with
 * the vector, and column i is where axis i ends up. Indexing gives rows; columns need their own
 * accessors.
 */
#pragma once

#include <godot_cpp/variant/quaternion.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace godot {

struct Basis {
	Vector3 rows[3] = {
		Vector3(1, 0, 0),
		Vector3(0, 1, 0),
		Vector3(0, 0, 1)
	};

	Basis() = default;
	// The arguments are rows, not axes. A quarter turn about z has rows (0, -1, 0), (1, 0, 0), (0,
	// 0, 1), and its first column (0, 1, 0) is the image of x.
	Basis(const Vector3 &p_row0, const Vector3 &p_row1, const Vector3 &p_row2) {
		rows[0] = p_row0;
		rows[1] = p_row1;
		rows[2] = p_row2;
	}
	Basis(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz) {
		set(p_xx, p_xy, p_xz, p_yx, p_yy, p_yz, p_zx, p_zy, p_zz);
	}
	explicit Basis(const Quaternion &p_quaternion) { set_quaternion(p_quaternion); }
	Basis(const Vector3 &p_axis, real_t p_angle);

	Vector3 &operator[](int p_row) { return rows[p_row]; }
	const Vector3 &operator[](int p_row) const { return rows[p_row]; }

	void set(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx, real_t p_zy, real_t p_zz) {
		rows[0] = Vector3(p_xx, p_xy, p_xz);
		rows[1] = Vector3(p_yx, p_yy, p_yz);
		rows[2] = Vector3(p_zx, p_zy, p_zz);
	}
	Vector3 get_column(int p_index) const { return Vector3(rows[0][p_index], rows[1][p_index], rows[2][p_index]); }
	void set_column(int p_index, const Vector3 &p_value) {
		rows[0][p_index] = p_value.x;
		rows[1][p_index] = p_value.y;
		rows[2][p_index] = p_value.z;
	}

	// Puts the factors on the diagonal: a scale of (2, 3, 4) takes (1, 1, 1) to (2, 3, 4).
	static Basis from_scale(const Vector3 &p_scale) { return Basis(p_scale.x, 0, 0, 0, p_scale.y, 0, 0, 0, p_scale.z); }

	real_t determinant() const;
	Basis transposed() const;
	Basis inverse() const;
	Basis orthonormalized() const;
	Basis scaled(const Vector3 &p_scale) const;
	Vector3 get_scale() const;
	bool is_orthogonal() const;
	bool is_conformal() const;
	bool is_rotation() const;

	// As in the binding layer's debug builds, refuses (with an error report)
	// a basis that is not a pure rotation and returns the identity then.
	Quaternion get_quaternion() const;
	Quaternion get_rotation_quaternion() const;
	void set_quaternion(const Quaternion &p_quaternion);

	Vector3 xform(const Vector3 &p_vector) const {
		return Vector3(rows[0].dot(p_vector), rows[1].dot(p_vector), rows[2].dot(p_vector));
	}
	// Multiplies by the transpose, which undoes xform() only if the rows are orthonormal. With a
	// uniform scale of 2, (1, 0, 0) goes to (2, 0, 0) and comes back as (4, 0, 0).
	Vector3 xform_inv(const Vector3 &p_vector) const {
		return Vector3(
			rows[0][0] * p_vector.x + rows[1][0] * p_vector.y + rows[2][0] * p_vector.z,
			rows[0][1] * p_vector.x + rows[1][1] * p_vector.y + rows[2][1] * p_vector.z,
			rows[0][2] * p_vector.x + rows[1][2] * p_vector.y + rows[2][2] * p_vector.z);
	}
	Basis operator*(const Basis &p_matrix) const;
	Vector3 operator*(const Vector3 &p_vector) const { return xform(p_vector); }
	bool operator==(const Basis &p_matrix) const;
	bool operator!=(const Basis &p_matrix) const { return !(*this == p_matrix); }
	bool is_equal_approx(const Basis &p_basis) const;
};

} // namespace godot
