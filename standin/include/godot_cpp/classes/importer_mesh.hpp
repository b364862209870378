#pragma once

#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/resource.hpp>

#include <vector>

namespace godot {

// The engine's ImporterMesh: the mesh that the scene import works on before
// it becomes an ArrayMesh. It keeps the arrays it is given as they are (no
// encoding), with the engine's few checks, and answers with the same arrays.
class ImporterMesh : public Resource {
	GDEXTENSION_CLASS(ImporterMesh, Resource)

	struct Surface {
		Mesh::PrimitiveType primitive = Mesh::PRIMITIVE_TRIANGLES;
		Array arrays;
		std::vector<Array> blend_shapes;
		Dictionary lods;
		Ref<Material> material;
		String name;
		uint64_t flags = 0;
	};

	std::vector<Surface> surfaces;
	std::vector<String> blend_shapes;
	Mesh::BlendShapeMode blend_shape_mode = Mesh::BLEND_SHAPE_MODE_NORMALIZED;
	Ref<ArrayMesh> mesh;

public:
	void add_blend_shape(const String &p_name);
	int32_t get_blend_shape_count() const;
	String get_blend_shape_name(int32_t p_blend_shape_idx) const;
	void set_blend_shape_mode(Mesh::BlendShapeMode p_mode) { blend_shape_mode = p_mode; }
	Mesh::BlendShapeMode get_blend_shape_mode() const { return blend_shape_mode; }

	void add_surface(Mesh::PrimitiveType p_primitive, const Array &p_arrays, const TypedArray<Array> &p_blend_shapes = TypedArray<Array>(), const Dictionary &p_lods = Dictionary(), const Ref<Material> &p_material = Ref<Material>(), const String &p_name = String(), uint64_t p_flags = 0);
	int32_t get_surface_count() const;
	Mesh::PrimitiveType get_surface_primitive_type(int32_t p_surface_idx);
	String get_surface_name(int32_t p_surface_idx) const;
	Array get_surface_arrays(int32_t p_surface_idx) const;
	Array get_surface_blend_shape_arrays(int32_t p_surface_idx, int32_t p_blend_shape_idx) const;
	Ref<Material> get_surface_material(int32_t p_surface_idx) const;
	uint64_t get_surface_format(int32_t p_surface_idx) const;
	void set_surface_name(int32_t p_surface_idx, const String &p_name);
	void set_surface_material(int32_t p_surface_idx, const Ref<Material> &p_material);
	// The ArrayMesh the import makes of this mesh: the same surfaces, encoded.
	// It is made once and kept until the surfaces change.
	Ref<ArrayMesh> get_mesh(const Ref<ArrayMesh> &p_base_mesh = Ref<ArrayMesh>());
	void clear();

protected:
	static void _bind_methods();
};

} // namespace godot
