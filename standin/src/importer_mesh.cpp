/*
 * Collects surfaces and blend shapes in plain lists and converts them to an ArrayMesh on demand.
 * Blend shape names come first, then the surfaces, each carrying one array set per declared shape.
 * get_mesh() builds the result once and keeps it in mesh; adding a surface, changing a surface's
 * name or material, or clearing drops that cached mesh so that the next call builds it again.
 * Accessors check their index and return a default value after reporting an error.
 */
#include <godot_cpp/classes/importer_mesh.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>

namespace godot {

void ImporterMesh::add_blend_shape(const String &p_name) {
	// Each stored surface has exactly as many shape arrays as there are names, so a name added
	// later would leave earlier surfaces one short.
	ERR_FAIL_COND(!surfaces.empty());
	blend_shapes.push_back(p_name);
}

int32_t ImporterMesh::get_blend_shape_count() const {
	return int32_t(blend_shapes.size());
}

String ImporterMesh::get_blend_shape_name(int32_t p_blend_shape_idx) const {
	ERR_FAIL_INDEX_V(p_blend_shape_idx, int32_t(blend_shapes.size()), String());
	return blend_shapes[p_blend_shape_idx];
}

void ImporterMesh::add_surface(Mesh::PrimitiveType p_primitive, const Array &p_arrays, const TypedArray<Array> &p_blend_shapes, const Dictionary &p_lods, const Ref<Material> &p_material, const String &p_name, uint64_t p_flags) {
	// With two declared blend shapes, exactly two array sets must be passed; with none, the list
	// must be empty.
	ERR_FAIL_COND(p_blend_shapes.size() != int64_t(blend_shapes.size()));
	ERR_FAIL_COND(p_arrays.size() != Mesh::ARRAY_MAX);
	// The surface is assembled in a local and stored only at the end, so a check that fails
	// halfway leaves the surface list as it was.
	Surface s;
	s.primitive = p_primitive;
	s.arrays = p_arrays;
	s.name = p_name;
	s.flags = p_flags;
	const PackedVector3Array vertex_array = p_arrays[Mesh::ARRAY_VERTEX];
	const int64_t vertex_count = vertex_array.size();
	ERR_FAIL_COND(vertex_count == 0);
	for (int64_t i = 0; i < p_blend_shapes.size(); i++) {
		const Array bsdata = p_blend_shapes[i];
		ERR_FAIL_COND(bsdata.size() != Mesh::ARRAY_MAX);
		const PackedVector3Array vertex_data = bsdata[Mesh::ARRAY_VERTEX];
		// Blend shapes pair with the base vertices by position: a base of 24 vertices needs 24 in
		// every shape.
		ERR_FAIL_COND(vertex_data.size() != vertex_count);
		s.blend_shapes.push_back(bsdata);
	}
	s.lods = p_lods;
	s.material = p_material;
	surfaces.push_back(s);
	// The cached mesh lacks the new surface, so it is released here; callers that still hold a
	// reference keep the old mesh.
	mesh.unref();
}

int32_t ImporterMesh::get_surface_count() const {
	return int32_t(surfaces.size());
}

Mesh::PrimitiveType ImporterMesh::get_surface_primitive_type(int32_t p_surface_idx) {
	// A bad index also yields PRIMITIVE_TRIANGLES, so the return value alone does not tell an
	// error from a triangle surface.
	ERR_FAIL_INDEX_V(p_surface_idx, int32_t(surfaces.size()), Mesh::PRIMITIVE_TRIANGLES);
	return surfaces[p_surface_idx].primitive;
}

String ImporterMesh::get_surface_name(int32_t p_surface_idx) const {
	ERR_FAIL_INDEX_V(p_surface_idx, int32_t(surfaces.size()), String());
	return surfaces[p_surface_idx].name;
}

Array ImporterMesh::get_surface_arrays(int32_t p_surface_idx) const {
	ERR_FAIL_INDEX_V(p_surface_idx, int32_t(surfaces.size()), Array());
	return surfaces[p_surface_idx].arrays;
}

Array ImporterMesh::get_surface_blend_shape_arrays(int32_t p_surface_idx, int32_t p_blend_shape_idx) const {
	ERR_FAIL_INDEX_V(p_surface_idx, int32_t(surfaces.size()), Array());
	const std::vector<Array> &shapes = surfaces[p_surface_idx].blend_shapes;
	ERR_FAIL_INDEX_V(p_blend_shape_idx, int32_t(shapes.size()), Array());
	return shapes[p_blend_shape_idx];
}

Ref<Material> ImporterMesh::get_surface_material(int32_t p_surface_idx) const {
	ERR_FAIL_INDEX_V(p_surface_idx, int32_t(surfaces.size()), Ref<Material>());
	return surfaces[p_surface_idx].material;
}

uint64_t ImporterMesh::get_surface_format(int32_t p_surface_idx) const {
	ERR_FAIL_INDEX_V(p_surface_idx, int32_t(surfaces.size()), 0);
	// These are the flags given to add_surface(), handed back unchanged; nothing is derived from
	// the arrays. Zero can therefore mean either no flags or a bad index.
	return surfaces[p_surface_idx].flags;
}

void ImporterMesh::set_surface_name(int32_t p_surface_idx, const String &p_name) {
	ERR_FAIL_INDEX(p_surface_idx, int32_t(surfaces.size()));
	surfaces[p_surface_idx].name = p_name;
	mesh.unref();
}

void ImporterMesh::set_surface_material(int32_t p_surface_idx, const Ref<Material> &p_material) {
	ERR_FAIL_INDEX(p_surface_idx, int32_t(surfaces.size()));
	surfaces[p_surface_idx].material = p_material;
	mesh.unref();
}

// Once a mesh is cached, p_base_mesh is ignored and the cached one is returned. Otherwise a valid
// base mesh is filled in place and becomes the cache itself, not a copy; a null one is replaced by
// a new ArrayMesh. Nothing the base mesh already contains is removed here.
Ref<ArrayMesh> ImporterMesh::get_mesh(const Ref<ArrayMesh> &p_base_mesh) {
	if (mesh.is_valid()) {
		return mesh;
	}
	mesh = p_base_mesh;
	if (mesh.is_null()) {
		mesh.instantiate();
	}
	mesh->set_name(get_name());
	// Names go in before the surfaces, because an ArrayMesh accepts new blend shapes only while it
	// has no surfaces.
	for (const String &name : blend_shapes) {
		mesh->add_blend_shape(name);
	}
	mesh->set_blend_shape_mode(blend_shape_mode);
	for (const Surface &surface : surfaces) {
		TypedArray<Array> shapes;
		for (const Array &shape : surface.blend_shapes) {
			shapes.push_back(shape);
		}
		mesh->add_surface_from_arrays(surface.primitive, surface.arrays, shapes, surface.lods, int64_t(surface.flags));
		// A new surface is appended, so its index is the count minus one. Taking it from the mesh
		// rather than from the loop keeps it right when the base mesh started with surfaces: after
		// two existing ones, the first added here is 2.
		const int32_t added = mesh->get_surface_count() - 1;
		if (surface.material.is_valid()) {
			mesh->surface_set_material(added, surface.material);
		}
		if (!surface.name.is_empty()) {
			mesh->surface_set_name(added, surface.name);
		}
	}
	return mesh;
}

void ImporterMesh::clear() {
	surfaces.clear();
	blend_shapes.clear();
	// Only this object's reference goes away; a mesh handed out earlier lives on with its other
	// holders.
	mesh.unref();
}

void ImporterMesh::_bind_methods() {
	ClassDB::bind_method(D_METHOD("add_blend_shape", "name"), &ImporterMesh::add_blend_shape);
	ClassDB::bind_method(D_METHOD("get_blend_shape_count"), &ImporterMesh::get_blend_shape_count);
	ClassDB::bind_method(D_METHOD("get_blend_shape_name", "blend_shape_idx"), &ImporterMesh::get_blend_shape_name);
	ClassDB::bind_method(D_METHOD("get_surface_count"), &ImporterMesh::get_surface_count);
	ClassDB::bind_method(D_METHOD("get_surface_name", "surface_idx"), &ImporterMesh::get_surface_name);
	ClassDB::bind_method(D_METHOD("get_surface_arrays", "surface_idx"), &ImporterMesh::get_surface_arrays);
	ClassDB::bind_method(D_METHOD("get_surface_blend_shape_arrays", "surface_idx", "blend_shape_idx"), &ImporterMesh::get_surface_blend_shape_arrays);
	ClassDB::bind_method(D_METHOD("get_surface_material", "surface_idx"), &ImporterMesh::get_surface_material);
	ClassDB::bind_method(D_METHOD("get_surface_format", "surface_idx"), &ImporterMesh::get_surface_format);
	ClassDB::bind_method(D_METHOD("clear"), &ImporterMesh::clear);
}

} // namespace godot
