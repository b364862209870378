#ifndef SUBDIV_DATA_MESH_H
#define SUBDIV_DATA_MESH_H

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/triangle_mesh.hpp>
#include <godot_cpp/templates/vector.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <atomic>

namespace godot {

// A mesh of cage surfaces, mostly quads, also triangles and n-gons. It keeps
// the control cage that subdivision refines and shows the engine a plain
// triangle form of its faces, also as a rendering-server mesh of its own, so
// that any mesh node can draw it.
//
// The mesh owns what it stores: every reader indexes the arrays per corner
// without checks of its own, so what it keeps is what it checked, in
// containers that no caller holds.
class SubdivDataMesh : public Mesh {
	GDCLASS(SubdivDataMesh, Mesh);

public:
	// Surface arrays carry the engine's 13 mesh array slots plus the
	// per-corner index into the UV array, because UVs are per face corner,
	// and the number of corners of each face. Arrays of ARRAY_FACE_SIZES
	// slots (every file saved before faces of other sizes) hold quads only,
	// as do arrays whose face sizes slot is empty.
	static constexpr int ARRAY_UV_INDEX = 13;
	static constexpr int ARRAY_FACE_SIZES = 14;
	static constexpr int ARRAY_MAX = 15;

	struct Surface {
		Array arrays;
		Array blend_shape_data;
		Ref<Material> material;
		String name;
	};

private:
	Vector<Surface> surfaces;
	Array blend_shapes;
	RID rendering_mesh;
	// The box of the control cage, which holds the refined surface at every
	// level (a Catmull-Clark surface lies inside its cage's convex hull).
	AABB cage_aabb;
	// The engine keeps the faces it once made of a mesh (for its shapes, its
	// gizmos and picking) and lets only its own mesh classes drop them; this
	// mesh holds that same object once the engine may have made it, and
	// rebuilds it whenever its surfaces change.
	mutable Ref<TriangleMesh> engine_faces;
	// The engine makes its faces from the triangle form, so until it has
	// been asked for, the engine has none to rebuild.
	mutable std::atomic<bool> triangle_form_read{ false };

	// Counts the content changes that a drawn form of the mesh depends on
	// (not a material or a surface's name).
	uint64_t content_version = 0;

	static bool _validate_slots(const Array &p_arrays);
	static bool _validate_faces(const Array &p_arrays);
	static bool _validate_skin(const Array &p_arrays, int64_t p_vertex_count);
	static Array _faces_to_triangles(const Array &p_arrays);
	static Variant _owned_slot(const Variant &p_value, int p_slot);
	static Array _owned_arrays(const Array &p_arrays);
	static Dictionary _surface_to_dictionary(const Surface &p_surface);
	int64_t _expected_blend_shape_count() const;
	bool _check_blend_shape_name(const StringName &p_name) const;
	static bool _check_stored_form(const Dictionary &p_data);
	static bool _material_of(const Variant &p_value, const String &p_what, Ref<Material> &r_material);
	bool _append_surface(const Array &p_arrays, const Array &p_blend_shapes, const Ref<Material> &p_material, const String &p_name);
	void _add_stored_surface(const Dictionary &s, int64_t p_index);
	void _clear_content();
	void _add_rendering_surface(int64_t p_surface);
	void _rebuild_rendering_mesh();
	PackedVector3Array _faces() const;
	void _rebuild_engine_faces();
	void _announce_change();
	void _surfaces_changed();
	void _update_cage_aabb();

protected:
	static void _bind_methods();

public:
	void add_surface(const Array &p_arrays, const Array &p_blend_shapes, const Variant &p_material, const String &p_name);
	Array surface_get_data_arrays(int p_index) const;
	Array surface_get_cage_arrays(int p_surface) const;
	Array surface_get_cage_blend_shape_arrays(int p_surface) const;
	Array surface_get_blend_shape_data_arrays(int64_t surface_index) const;
	Array surface_get_single_blend_shape_data_array(int64_t surface_index, int64_t blend_shape_idx) const;
	int64_t get_blend_shape_data_count() const;
	int surface_get_length(int p_surface) const;
	int64_t surface_get_face_count(int p_surface) const;
	int64_t surface_get_corner_count(int p_surface) const;
	String surface_get_name(int p_surface) const;
	void surface_set_name(int p_surface, const String &p_name);
	void add_blend_shape(const StringName &p_name);
	int64_t get_blend_shape_count() const;
	StringName get_blend_shape_name(int64_t p_index) const;
	void set_blend_shape_name(int64_t p_index, const StringName &p_name);
	uint64_t get_content_version() const;
	void clear();

	Array generate_trimesh_arrays(int p_surface) const;
	static Array generate_trimesh_arrays_from_quad_arrays(const Array &quad_arrays);
	// The size of every face of surface arrays; empty when all are quads.
	static PackedInt32Array get_face_sizes(const Array &p_arrays);
	// Whether surface arrays have as many slots as they may: those of
	// before, without face sizes, or those of now.
	static bool has_surface_slots(const Array &p_arrays);
	// Whether the normals of surface arrays are one per face corner (drawn
	// at level 0 only) rather than one per vertex.
	static bool has_corner_normals(const Array &p_arrays);

	int32_t _get_surface_count() const override;
	int32_t _surface_get_array_len(int32_t index) const override;
	int32_t _surface_get_array_index_len(int32_t index) const override;
	Array _surface_get_arrays(int32_t index) const override;
	TypedArray<Array> _surface_get_blend_shape_arrays(int32_t index) const override;
	Dictionary _surface_get_lods(int32_t index) const override;
	uint32_t _surface_get_format(int32_t index) const override;
	uint32_t _surface_get_primitive_type(int32_t index) const override;
	void _surface_set_material(int32_t index, const Ref<Material> &p_material) override;
	Ref<Material> _surface_get_material(int32_t index) const override;
	int32_t _get_blend_shape_count() const override;
	StringName _get_blend_shape_name(int32_t index) const override;
	void _set_blend_shape_name(int32_t index, const StringName &p_name) override;
	AABB _get_aabb() const override;
	RID _get_rid() const override;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &data);

	SubdivDataMesh();
	~SubdivDataMesh();
};

} // namespace godot

#endif // SUBDIV_DATA_MESH_H
