#pragma once

#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>

#include <vector>

namespace godot {

// The engine's ArrayMesh. As in the engine, its surfaces live in the
// rendering server's mesh, which is this resource's RID, and come back
// decoded from there: positions and UVs as 32-bit floats, normals through
// their 16-bit octahedral form with a tangent made up for them, bone indices
// as 16-bit and weights as 16-bit unorm values. The stand-in rendering server
// keeps no skin data or blend shapes, so the mesh keeps those itself, in the
// engine's encoded precision.
class ArrayMesh : public Mesh {
	GDEXTENSION_CLASS(ArrayMesh, Mesh)

	struct Surface {
		uint64_t format = 0;
		int32_t vertex_count = 0;
		int32_t index_count = 0;
		PackedInt32Array bones;
		PackedFloat32Array weights;
		Array blend_shapes;
		Ref<Material> material;
		String name;
	};

	RID mesh;
	std::vector<Surface> surfaces;
	std::vector<StringName> blend_shapes;
	BlendShapeMode blend_shape_mode = BLEND_SHAPE_MODE_RELATIVE;

	static bool _read_skin(const Array &p_arrays, int32_t p_vertex_count, uint64_t p_flags, Surface &r_surface);
	bool _read_blend_shapes(const Array &p_blend_shapes, int32_t p_vertex_count, Surface &r_surface) const;

public:
	ArrayMesh();
	~ArrayMesh() override;

	void add_blend_shape(const StringName &p_name);
	int32_t get_blend_shape_count() const;
	StringName get_blend_shape_name(int32_t p_index) const;
	void set_blend_shape_name(int32_t p_index, const StringName &p_name);
	void clear_blend_shapes();
	void set_blend_shape_mode(Mesh::BlendShapeMode p_mode) { blend_shape_mode = p_mode; }
	Mesh::BlendShapeMode get_blend_shape_mode() const { return blend_shape_mode; }

	void add_surface_from_arrays(Mesh::PrimitiveType p_primitive, const Array &p_arrays, const TypedArray<Array> &p_blend_shapes = TypedArray<Array>(), const Dictionary &p_lods = Dictionary(), BitField<Mesh::ArrayFormat> p_flags = 0);
	void clear_surfaces();
	void surface_remove(int32_t p_surf_idx);
	int32_t surface_get_array_len(int32_t p_surf_idx) const;
	int32_t surface_get_array_index_len(int32_t p_surf_idx) const;
	BitField<Mesh::ArrayFormat> surface_get_format(int32_t p_surf_idx) const;
	Mesh::PrimitiveType surface_get_primitive_type(int32_t p_surf_idx) const;
	int32_t surface_find_by_name(const String &p_name) const;
	void surface_set_name(int32_t p_surf_idx, const String &p_name);
	String surface_get_name(int32_t p_surf_idx) const;

	int32_t _get_surface_count() const override;
	int32_t _surface_get_array_len(int32_t p_index) const override;
	int32_t _surface_get_array_index_len(int32_t p_index) const override;
	Array _surface_get_arrays(int32_t p_index) const override;
	TypedArray<Array> _surface_get_blend_shape_arrays(int32_t p_index) const override;
	uint32_t _surface_get_format(int32_t p_index) const override;
	uint32_t _surface_get_primitive_type(int32_t p_index) const override;
	void _surface_set_material(int32_t p_index, const Ref<Material> &p_material) override;
	Ref<Material> _surface_get_material(int32_t p_index) const override;
	int32_t _get_blend_shape_count() const override;
	StringName _get_blend_shape_name(int32_t p_index) const override;
	void _set_blend_shape_name(int32_t p_index, const StringName &p_name) override;

protected:
	RID _native_get_rid() const override { return mesh; }
	static void _bind_methods();
};

} // namespace godot
