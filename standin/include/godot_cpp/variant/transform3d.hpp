/*
 * Maps points by applying the basis and then adding the origin. Products and inverses follow from
 * that order, so a new origin has to pass through a basis as well.
 */
#pragma once

#include <godot_cpp/variant/basis.hpp>

namespace godot {

struct Transform3D {
	Basis basis;
	Vector3 origin;

	Transform3D() = default;
	Transform3D(const Basis &p_basis, const Vector3 &p_origin = Vector3())
		: basis(p_basis), origin(p_origin) {}

	Vector3 xform(const Vector3 &p_vector) const { return basis.xform(p_vector) + origin; }
	Vector3 xform_inv(const Vector3 &p_vector) const { return basis.xform_inv(p_vector - origin); }
	// The right-hand transform acts first: (a * b).xform(v) equals a.xform(b.xform(v)), up to
	// rounding.
	Transform3D operator*(const Transform3D &p_transform) const {
		return Transform3D(basis * p_transform.basis, xform(p_transform.origin));
	}
	Vector3 operator*(const Vector3 &p_vector) const { return xform(p_vector); }
	Transform3D affine_inverse() const {
		// Solving p = B * v + o for v gives B^-1 * p + B^-1 * (-o), hence the negated origin goes
		// through the inverted basis.
		Basis inverse_basis = basis.inverse();
		return Transform3D(inverse_basis, inverse_basis.xform(-origin));
	}
	Transform3D inverse() const {
		// A transpose is the inverse only for an orthonormal basis; with scale or shear use
		// affine_inverse().
		Basis transposed_basis = basis.transposed();
		return Transform3D(transposed_basis, transposed_basis.xform(-origin));
	}
	// The offset is added as it stands, not turned by the basis.
	Transform3D translated(const Vector3 &p_offset) const { return Transform3D(basis, origin + p_offset); }
	bool operator==(const Transform3D &p_transform) const { return basis == p_transform.basis && origin == p_transform.origin; }
	bool operator!=(const Transform3D &p_transform) const { return !(*this == p_transform); }
	bool is_equal_approx(const Transform3D &p_transform) const {
		return basis.is_equal_approx(p_transform.basis) && origin.is_equal_approx(p_transform.origin);
	}
};

} // namespace godot
