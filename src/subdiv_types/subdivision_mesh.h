#ifndef SUBDIVISION_MESH_H
#define SUBDIVISION_MESH_H

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/templates/vector.hpp>
#include <godot_cpp/variant/aabb.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <opensubdiv/far/topologyRefiner.h>

#include "resources/subdiv_data_mesh.h"

namespace godot {

// Owns one rendering-server mesh and fills it with the Catmull-Clark
// refinement of a quad mesh's surfaces at one level.
class SubdivisionMesh : public RefCounted {
	GDCLASS(SubdivisionMesh, RefCounted);

public:
	// OpenSubdiv holds the refinement level in four bits.
	static constexpr int32_t MAX_LEVEL = 15;
	// The most refined quads a build makes, all surfaces together: about
	// 0.9 GB of working memory at the peak of a build, far beyond what a
	// frame can draw. Each level multiplies a mesh's quads by four.
	static constexpr int64_t MAX_REFINED_QUADS = int64_t(1) << 21;

	// The resource the last accepted full build came from; the instance node
	// compares it with its mesh to see whether the mesh was replaced.
	RID source_mesh_rid;

protected:
	// One surface's control data while it is subdivided. After refinement the
	// positions, the UVs and their counts cover every level, control level first.
	struct SubdivData {
		PackedVector3Array vertex_array;
		PackedVector3Array normal_array;
		PackedVector2Array uv_array;
		PackedInt32Array uv_index_array;
		PackedInt32Array index_array;
		int32_t face_count = 0;
		int32_t vertex_count = 0;
		int32_t uv_count = 0;

		explicit SubdivData(const Array &p_quad_arrays);
		SubdivData(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices);
	};

	// OpenSubdiv interpolates these in place, inside the engine arrays' own
	// memory, so each has exactly the layout of the vector it overlays.
	struct Vertex {
		real_t x, y, z;

		void Clear(void * = nullptr);
		void AddWithWeight(const Vertex &p_src, float p_weight);
	};

	struct VertexUV {
		real_t u, v;

		void Clear(void * = nullptr);
		void AddWithWeight(const VertexUV &p_src, float p_weight);
	};

	static_assert(sizeof(Vertex) == sizeof(Vector3), "Vertex must overlay a Vector3.");
	static_assert(sizeof(VertexUV) == sizeof(Vector2), "VertexUV must overlay a Vector2.");

	// What the vertex-only update needs of one surface, read back once when the
	// full build adds it: reading a surface on a real GPU stalls the frame, and
	// the update runs on every pose change. The region is the part of the vertex
	// buffer from the first position to the end of the last one, as the full
	// build left it; with the positions in a stream of their own it holds
	// nothing else. The box is the surface's as the last update or full build
	// left it.
	struct SurfacePositions {
		PackedByteArray region;
		int64_t region_offset = 0;
		int64_t stride = 0;
		int64_t vertex_count = 0;
		AABB aabb;
	};

	RID mesh_rid;
	int32_t current_level = 0;
	bool owned_by_node = false;
	Vector<int64_t> subdiv_vertex_count;
	Vector<int64_t> subdiv_index_count;
	Vector<SurfacePositions> surface_positions;

	static void _bind_methods();

	static bool _indices_in_range(const PackedInt32Array &p_indices, int64_t p_used, int64_t p_bound, const char *p_message);
	static OpenSubdiv::Far::TopologyRefiner *_create_topology_refiner(SubdivData *p_data, int32_t p_level, int32_t p_channel_count);
	static void _create_subdivision_vertices(SubdivData *p_data, OpenSubdiv::Far::TopologyRefiner *p_refiner, int32_t p_level, bool p_with_uvs);
	static void _create_subdivision_faces(const SubdivData &p_data, OpenSubdiv::Far::TopologyRefiner *p_refiner, int32_t p_level, bool p_with_uvs, Array &r_out);
	static PackedVector3Array _calculate_smooth_normals(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices);
	static Array _create_triangle_arrays(const PackedInt32Array &p_indices, const PackedInt32Array &p_uv_indices, const PackedVector3Array &p_vertices, const PackedVector2Array &p_uvs, const PackedVector3Array &p_normals);
	static Array _refine_quads(SubdivData *p_data, OpenSubdiv::Far::TopologyRefiner *p_refiner, int32_t p_level, bool p_with_uvs);
	static PackedVector3Array _corner_positions(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices);

private:
	bool _add_surface(const Array &p_triangle_arrays, const Ref<SubdivDataMesh> &p_mesh);
	void _build_level_zero(const Ref<SubdivDataMesh> &p_mesh, const Vector<Array> &p_data_arrays);
	void _keep_surface_positions(int32_t p_surface);
	void _write_positions(int32_t p_surface, const PackedVector3Array &p_positions);
	void _update_custom_aabb();
	bool _build_surface(const Array &p_quad_arrays, int32_t p_level, const Ref<SubdivDataMesh> &p_mesh);

public:
	RID get_rid() const;
	int32_t get_current_level() const;
	void set_owned_by_node(bool p_owned);
	bool is_owned_by_node() const;

	// Reports and returns false when the mesh refined to the level would hold
	// more than MAX_REFINED_QUADS.
	static bool fits_refinement_budget(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level);

	void _update_subdivision(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level, const Vector<Array> &p_data_arrays);
	void update_subdivision(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level);
	void update_subdivision_vertices(int32_t p_surface, const PackedVector3Array &p_vertex_array, const PackedInt32Array &p_index_array);
	void clear();

	int64_t surface_get_vertex_array_size(int32_t p_surface) const;
	int64_t surface_get_index_array_size(int32_t p_surface) const;

	SubdivisionMesh();
	~SubdivisionMesh();
};

} // namespace godot

#endif // SUBDIVISION_MESH_H
