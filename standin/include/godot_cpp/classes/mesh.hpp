/*
 * Gives mesh resources a common reading interface and the numbers that describe a surface. Callers
 * use the plain public methods, which pass their arguments straight on to underscore-named
 * virtuals, so a Ref<Mesh> gets its answers from the class that was really created. The class adds
 * no data members; storing surfaces is left to derived classes such as ArrayMesh. Separately,
 * register_virtuals works on a class type at compile time and reports to ClassDB the virtuals it
 * finds declared there.
 */
#pragma once

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/typed_array.hpp>

namespace godot {

// The engine's Mesh. Its public queries are the engine's calling side of the
// virtuals: get_surface_count() asks _get_surface_count(), and so on, with
// no checks of their own. Classes that do not override a virtual answer with
// its neutral value.
class Mesh : public Resource {
	GDEXTENSION_CLASS(Mesh, Resource)

public:
	enum PrimitiveType {
		PRIMITIVE_POINTS = 0,
		PRIMITIVE_LINES = 1,
		PRIMITIVE_LINE_STRIP = 2,
		PRIMITIVE_TRIANGLES = 3,
		PRIMITIVE_TRIANGLE_STRIP = 4,
	};
	// Slots of the Array that holds one surface's data, with ARRAY_MAX as the number of slots. A
	// slot number is also the bit position of its presence flag in ArrayFormat: ARRAY_INDEX is 12
	// and ARRAY_FORMAT_INDEX is 1 << 12 = 4096. The two enums have to change together.
	enum ArrayType {
		ARRAY_VERTEX = 0,
		ARRAY_NORMAL = 1,
		ARRAY_TANGENT = 2,
		ARRAY_COLOR = 3,
		ARRAY_TEX_UV = 4,
		ARRAY_TEX_UV2 = 5,
		ARRAY_CUSTOM0 = 6,
		ARRAY_CUSTOM1 = 7,
		ARRAY_CUSTOM2 = 8,
		ARRAY_CUSTOM3 = 9,
		ARRAY_BONES = 10,
		ARRAY_WEIGHTS = 11,
		ARRAY_INDEX = 12,
		ARRAY_MAX = 13,
	};
	enum ArrayFormat : uint64_t {
		ARRAY_FORMAT_VERTEX = 1,
		ARRAY_FORMAT_NORMAL = 2,
		ARRAY_FORMAT_TANGENT = 4,
		ARRAY_FORMAT_COLOR = 8,
		ARRAY_FORMAT_TEX_UV = 16,
		ARRAY_FORMAT_TEX_UV2 = 32,
		ARRAY_FORMAT_CUSTOM0 = 64,
		ARRAY_FORMAT_CUSTOM1 = 128,
		ARRAY_FORMAT_CUSTOM2 = 256,
		ARRAY_FORMAT_CUSTOM3 = 512,
		ARRAY_FORMAT_BONES = 1024,
		ARRAY_FORMAT_WEIGHTS = 2048,
		ARRAY_FORMAT_INDEX = 4096,
		// Vertex, normal and tangent together: 1 | 2 | 4.
		ARRAY_FORMAT_BLEND_SHAPE_MASK = 7,
		// From here the format holds small numbers instead of presence flags: 3 bits for each of
		// the four custom arrays, starting right after the index bit. CUSTOM1's number is (format
		// >> 16) & 7. The last field fills bits 22 to 24, so the flags below can begin at bit 25,
		// 1 << 25 = 33554432.
		ARRAY_FORMAT_CUSTOM_BASE = 13,
		ARRAY_FORMAT_CUSTOM_BITS = 3,
		ARRAY_FORMAT_CUSTOM0_SHIFT = 13,
		ARRAY_FORMAT_CUSTOM1_SHIFT = 16,
		ARRAY_FORMAT_CUSTOM2_SHIFT = 19,
		ARRAY_FORMAT_CUSTOM3_SHIFT = 22,
		ARRAY_FORMAT_CUSTOM_MASK = 7,
		ARRAY_COMPRESS_FLAGS_BASE = 25,
		ARRAY_FLAG_USE_2D_VERTICES = 33554432,
		ARRAY_FLAG_USE_DYNAMIC_UPDATE = 67108864,
		ARRAY_FLAG_USE_8_BONE_WEIGHTS = 134217728,
		ARRAY_FLAG_USES_EMPTY_VERTEX_ARRAY = 268435456,
		ARRAY_FLAG_COMPRESS_ATTRIBUTES = 536870912,
	};
	// The mesh classes start with different modes, ArrayMesh with RELATIVE and ImporterMesh with
	// NORMALIZED, so code that moves blend shapes between them has to set the mode too.
	enum BlendShapeMode {
		BLEND_SHAPE_MODE_NORMALIZED = 0,
		BLEND_SHAPE_MODE_RELATIVE = 1,
	};

	int32_t get_surface_count() const { return _get_surface_count(); }
	Array surface_get_arrays(int32_t p_surf_idx) const { return _surface_get_arrays(p_surf_idx); }
	TypedArray<Array> surface_get_blend_shape_arrays(int32_t p_surf_idx) const { return _surface_get_blend_shape_arrays(p_surf_idx); }
	void surface_set_material(int32_t p_surf_idx, const Ref<Material> &p_material) { _surface_set_material(p_surf_idx, p_material); }
	Ref<Material> surface_get_material(int32_t p_surf_idx) const { return _surface_get_material(p_surf_idx); }
	AABB get_aabb() const { return _get_aabb(); }

	virtual int32_t _get_surface_count() const { return 0; }
	virtual int32_t _surface_get_array_len(int32_t) const { return 0; }
	virtual int32_t _surface_get_array_index_len(int32_t) const { return 0; }
	virtual Array _surface_get_arrays(int32_t) const { return Array(); }
	virtual TypedArray<Array> _surface_get_blend_shape_arrays(int32_t) const { return TypedArray<Array>(); }
	virtual Dictionary _surface_get_lods(int32_t) const { return Dictionary(); }
	virtual uint32_t _surface_get_format(int32_t) const { return 0; }
	// The fallback 0 equals PRIMITIVE_POINTS, so a class with triangle surfaces has to override
	// this one as well.
	virtual uint32_t _surface_get_primitive_type(int32_t) const { return 0; }
	// Without an override the material is dropped silently, and the getter below goes on returning
	// a null Ref.
	virtual void _surface_set_material(int32_t, const Ref<Material> &) {}
	virtual Ref<Material> _surface_get_material(int32_t) const { return Ref<Material>(); }
	virtual int32_t _get_blend_shape_count() const { return 0; }
	virtual StringName _get_blend_shape_name(int32_t) const { return StringName(); }
	virtual void _set_blend_shape_name(int32_t, const StringName &) {}
	virtual AABB _get_aabb() const { return AABB(); }

	// Records, in the engine's order, which of Mesh's virtuals a class
	// overrides, as the binding layer registers them.
	template <class T, class B>
	static void register_virtuals() {
		Resource::register_virtuals<T, B>();
// The test is if constexpr, so a virtual that T does not declare generates no call. #m_name turns
// the method's name into the string that is registered, which keeps the two from drifting apart.
#define STANDIN_MESH_VIRTUAL(m_name, m_type)                            \
	if constexpr (STANDIN_DECLARES(T, m_name, m_type)) {                \
		ClassDB::_add_virtual_override(T::get_class_static(), #m_name); \
	}
		STANDIN_MESH_VIRTUAL(_get_surface_count, int32_t(T::*)() const)
		STANDIN_MESH_VIRTUAL(_surface_get_array_len, int32_t(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_surface_get_array_index_len, int32_t(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_surface_get_arrays, Array(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_surface_get_blend_shape_arrays, TypedArray<Array>(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_surface_get_lods, Dictionary(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_surface_get_format, uint32_t(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_surface_get_primitive_type, uint32_t(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_surface_set_material, void(T::*)(int32_t, const Ref<Material> &))
		STANDIN_MESH_VIRTUAL(_surface_get_material, Ref<Material>(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_get_blend_shape_count, int32_t(T::*)() const)
		STANDIN_MESH_VIRTUAL(_get_blend_shape_name, StringName(T::*)(int32_t) const)
		STANDIN_MESH_VIRTUAL(_set_blend_shape_name, void(T::*)(int32_t, const StringName &))
		STANDIN_MESH_VIRTUAL(_get_aabb, AABB(T::*)() const)
#undef STANDIN_MESH_VIRTUAL
	}

protected:
	static void _bind_methods();
};

} // namespace godot
