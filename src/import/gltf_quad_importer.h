#ifndef GLTF_QUAD_IMPORTER_H
#define GLTF_QUAD_IMPORTER_H

#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/skin.hpp>
#include <godot_cpp/templates/vector.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class Animation;
class AnimationMixer;
class ImporterMeshInstance3D;
class MeshInstance3D;
class Node;
class Node3D;
class SubdivDataMesh;
class SubdivMeshInstance3D;

// Turns the triangle meshes of a glTF import, where every quad arrives as two
// triangles, back into quad meshes, and swaps the imported mesh nodes for
// subdivided instance nodes that show what the old nodes showed.
class GLTFQuadImporter : public Object {
	GDCLASS(GLTFQuadImporter, Object);

public:
	// One triangle surface as the engine hands it out. A surface without
	// indices gets 0, 1, 2, ... so that both kinds are read alike.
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
		// The file's own normal at every corner, in the order of the indices.
		PackedVector3Array corner_normal_array;
		PackedVector2Array uv_array;
		PackedInt32Array index_array;
		PackedInt32Array bones_array;
		PackedFloat32Array weights_array;
	};

	// The conversion steps keep no state, so they are usable without an object.
	static QuadSurfaceData _remove_duplicate_vertices(const SurfaceVertexArrays &p_surface);
	static bool _merge_to_quads(QuadSurfaceData &r_surface, PackedInt32Array &r_face_sizes);
	static PackedInt32Array _generate_uv_index_array(PackedVector2Array &r_uv_array);
	static Array generate_quad_mesh_arrays(const SurfaceVertexArrays &p_surface);
	static Array _generate_packed_blend_shapes(const Array &p_blend_shape_arrays, const PackedInt32Array &p_index_array, const PackedVector3Array &p_vertex_array, bool p_relative);

	SubdivMeshInstance3D *convert_meshinstance_to_quad(const Variant &p_node);
	SubdivMeshInstance3D *convert_importer_meshinstance_to_quad(const Variant &p_node);

protected:
	static void _bind_methods();

private:
	static int64_t _referenced_vertex_count(const PackedInt32Array &p_index_array, int64_t p_vertex_count);
	static bool _can_read_surface(const SurfaceVertexArrays &p_surface);
	static PackedVector3Array _level_zero_normals(const QuadSurfaceData &p_surface);
	static PackedVector3Array _face_normals(const PackedInt32Array &p_index_array, const PackedVector3Array &p_positions);
	static bool _add_quad_surface(const Ref<SubdivDataMesh> &p_quad_mesh, const Array &p_surface_arrays, const Array &p_blend_shape_arrays, bool p_relative, const Ref<Material> &p_material, const String &p_name, const String &p_description);
	static String _describe(Node *p_node);
	static bool _bones_within_skin(Array &r_surface_arrays, const Ref<Skin> &p_skin);
	static SubdivMeshInstance3D *_new_subdiv_instance(const Ref<SubdivDataMesh> &p_mesh, const NodePath &p_skeleton_path, const Ref<Skin> &p_skin);
	static void _carry_over_node(Node3D *p_old_node, SubdivMeshInstance3D *p_new_node);
	static void _carry_over_geometry(MeshInstance3D *p_old_node, SubdivMeshInstance3D *p_new_node);
	static void _carry_over_importer_geometry(ImporterMeshInstance3D *p_old_node, SubdivMeshInstance3D *p_new_node);
	static void _carry_over_surface_materials(MeshInstance3D *p_old_node, SubdivMeshInstance3D *p_new_node);
	static void _replace(Node3D *p_old_node, SubdivMeshInstance3D *p_new_node);
	static void _retarget_blend_shape_tracks(SubdivMeshInstance3D *p_node);
	static void _collect_mixers(Node *p_node, Vector<AnimationMixer *> &r_mixers);
	static void _retarget_animation(const Ref<Animation> &p_animation, Node *p_root, SubdivMeshInstance3D *p_node);
};

} // namespace godot

#endif // GLTF_QUAD_IMPORTER_H
