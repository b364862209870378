#ifndef GLTF_QUAD_IMPORTER_H
#define GLTF_QUAD_IMPORTER_H

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

namespace godot {

class Node;
class SubdivDataMesh;

// Turns the triangle meshes of a glTF import, where every quad arrives as two
// consecutive triangles, back into quad meshes, and swaps the imported mesh
// nodes for subdivided instance nodes.
class GLTFQuadImporter : public Object {
	GDCLASS(GLTFQuadImporter, Object);

public:
	// One triangle surface as the engine hands it out.
	struct SurfaceVertexArrays {
		PackedVector3Array vertex_array;
		PackedVector3Array normal_array;
		PackedInt32Array index_array;
		PackedVector2Array uv_array;
		PackedInt32Array bones_array;
		PackedFloat32Array weights_array;

		SurfaceVertexArrays() = default;
		explicit SurfaceVertexArrays(const Array &p_mesh_arrays);
	};

	// One surface on its way from welded triangles to quads.
	struct QuadSurfaceData {
		PackedVector3Array vertex_array;
		PackedVector3Array normal_array;
		PackedVector2Array uv_array;
		PackedInt32Array index_array;
		PackedInt32Array bones_array;
		PackedFloat32Array weights_array;
	};

	// The conversion steps keep no state, so they are usable without an object.
	// Where a parameter lacks the p_ prefix, its name is part of an error report.
	static QuadSurfaceData _remove_duplicate_vertices(const SurfaceVertexArrays &p_surface);
	static void _merge_to_quads(PackedInt32Array &index_array, PackedVector2Array &uv_array);
	static PackedInt32Array _generate_uv_index_array(PackedVector2Array &r_uv_array);
	static Array generate_quad_mesh_arrays(const SurfaceVertexArrays &surface);
	static Array _generate_packed_blend_shapes(const Array &p_blend_shape_arrays, const PackedInt32Array &p_index_array, const PackedVector3Array &p_vertex_array);

	void convert_meshinstance_to_quad(Object *p_meshinstance_object);
	void convert_importer_meshinstance_to_quad(Object *p_meshinstance_object);

protected:
	static void _bind_methods();

private:
	static int64_t _referenced_vertex_count(const PackedInt32Array &p_index_array, int64_t p_vertex_count);
	static bool _can_read_surface(const SurfaceVertexArrays &p_surface);
	static void _replace_with_subdiv_instance(Node *p_old_node, const Ref<SubdivDataMesh> &p_mesh, const NodePath &p_skeleton_path, const Ref<Skin> &p_skin);
};

} // namespace godot

#endif // GLTF_QUAD_IMPORTER_H
