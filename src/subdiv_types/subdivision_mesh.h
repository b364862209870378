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

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/refinement_plan.h"
#include "subdiv_types/shared_refinements.h"

#include "resources/subdiv_data_mesh.h"

namespace godot {

// Owns one rendering-server mesh and fills it with the Catmull-Clark
// refinement of a cage mesh's surfaces at one level.
class SubdivisionMesh : public RefCounted {
	GDCLASS(SubdivisionMesh, RefCounted);

public:
	// OpenSubdiv holds the refinement level in four bits.
	static constexpr int32_t MAX_LEVEL = 15;
	// The most refined quads a build makes, all surfaces together: about
	// 0.9 GB of working memory at the peak of a build, far beyond what a
	// frame can draw. Each level multiplies a mesh's quads by four.
	static constexpr int64_t MAX_REFINED_QUADS = int64_t(1) << 21;

protected:
	// What a pose update of one surface needs, kept from the full build: at
	// level 1 and above the refinement (shared with every mesh that draws the
	// same surface at the same level) and this mesh's own copy of the surface's whole
	// vertex buffer (positions, then the normal and tangent stream) with its
	// layout, rewritten in place and sent in one region update; at level 0,
	// which draws the control quads with their own normals, only the
	// positions. The box is the surface's as the last update or full build
	// left it.
	struct SurfaceState {
		std::shared_ptr<const SharedRefinement> refinement;
		PackedByteArray region;
		int64_t region_offset = 0;
		int64_t position_offset = 0;
		int64_t position_stride = 0;
		int64_t normal_offset = -1;
		int64_t tangent_offset = -1;
		int64_t normal_stride = 0;
		int64_t vertex_count = 0;
		AABB aabb;
		// A small surface's own working buffers, so that small surfaces can be
		// updated side by side; big ones share the server's.
		subdiv::Evaluation evaluation;
	};

	RID mesh_rid;
	int32_t current_level = 0;
	subdiv::UVSmooth uv_smooth = subdiv::UVSmooth::NONE;
	subdiv::BoundarySmooth boundary_smooth = subdiv::BoundarySmooth::ALL;
	bool limit_surface = false;
	bool owned_by_node = false;
	std::vector<SurfaceState> surface_states;

	static void _bind_methods();

	static bool _indices_in_range(const PackedInt32Array &p_indices, int64_t p_used, int64_t p_bound, const char *p_message);
	static AABB _bounding_box(const PackedVector3Array &p_positions);
	static PackedVector3Array _corner_positions(const PackedVector3Array &p_vertices, const PackedInt32Array &p_indices);

private:
	// What one surface's update reads and writes.
	struct SurfaceUpdate {
		int32_t surface = 0;
		const float *control = nullptr;
		std::vector<float> control_copy;
		subdiv::VertexBufferLayout layout;
	};

	bool _add_surface(const Array &p_triangle_arrays, const Ref<SubdivDataMesh> &p_mesh, int64_t p_format);
	bool _surface_added(int32_t p_surface, const Ref<SubdivDataMesh> &p_mesh);
	void _set_surface_material(int32_t p_surface, const Ref<SubdivDataMesh> &p_mesh);
	void _build_level_zero(const Ref<SubdivDataMesh> &p_mesh, const Vector<Array> &p_data_arrays);
	static bool _lay_out_vertices(SurfaceState &r_state, int64_t p_format, int64_t p_vertex_count);
	static subdiv::VertexBufferLayout _vertex_layout(SurfaceState &r_state);
	static AABB _aabb_of(const subdiv::Box &p_box);
	static PackedByteArray _uv_attributes(const std::vector<float> &p_uvs, int32_t p_vertex_count);
	static PackedByteArray _index_bytes(const std::vector<int32_t> &p_indices, int32_t p_vertex_count);
	void _write_positions(int32_t p_surface, const PackedVector3Array &p_positions);
	bool _prepare_refined_update(int32_t p_surface, const PackedVector3Array &p_control_positions, SurfaceUpdate &r_update);
	void _evaluate_update(const SurfaceUpdate &p_update, const subdiv::RangeRunner &p_run, subdiv::Evaluation &r_evaluation);
	void _update_refined_surfaces(const Vector<PackedVector3Array> &p_control_positions);
	void _update_custom_aabb();
	bool _build_surface(const Array &p_quad_arrays, int32_t p_level, const Ref<SubdivDataMesh> &p_mesh);
	static std::shared_ptr<const SharedRefinement> _shared_refinement(const subdiv::QuadCage &p_cage, int32_t p_level, std::string &r_error);
	static void _with_working_buffers(const std::function<void(subdiv::Evaluation &r_evaluation)> &p_step);

public:
	RID get_rid() const;
	int32_t get_current_level() const;
	void set_owned_by_node(bool p_owned);
	// How the next full builds smooth UVs and the open boundary, and whether
	// they place the vertices on the limit surface.
	void set_smoothing(subdiv::UVSmooth p_uv_smooth, subdiv::BoundarySmooth p_boundary_smooth, bool p_limit_surface);
	bool is_owned_by_node() const;

	// Reports and returns false when the mesh refined to the level would hold
	// more than MAX_REFINED_QUADS.
	static bool fits_refinement_budget(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level);

	void _update_subdivision(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level, const Vector<Array> &p_data_arrays);
	void update_subdivision(const Ref<SubdivDataMesh> &p_mesh, int32_t p_level);
	// New control positions for the surfaces from the first, one array per
	// surface of p_mesh (the mesh the last full build was made from).
	void update_vertices(const Vector<PackedVector3Array> &p_control_positions, const Ref<SubdivDataMesh> &p_mesh);
	void clear();
	// Gives each built surface the material its surface of p_mesh has now.
	void update_materials(const Ref<SubdivDataMesh> &p_mesh);

	int32_t get_surface_count() const;

	SubdivisionMesh();
	~SubdivisionMesh();
};

} // namespace godot

#endif // SUBDIVISION_MESH_H
