#include "subdiv_mesh_instance_3d.h"

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/editor_interface.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/sub_viewport.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/math.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/quaternion.hpp>

#include <algorithm>
#include <vector>

#include "core/cage_deformation.h"
#include "core/index_range.h"
#include "core/level_by_distance.h"
#include "float_positions.h"
#include "main_thread.h"
#include "object_argument.h"
#include "object_callable.h"
#include "worker_threads.h"

namespace godot {

namespace {

subdiv::BonePose bone_pose_of(const Transform3D &p_transform) {
	float rows[9];
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++) {
			rows[row * 3 + column] = float(p_transform.basis[row][column]);
		}
	}
	const float origin[3] = { float(p_transform.origin.x), float(p_transform.origin.y), float(p_transform.origin.z) };
	return subdiv::make_bone_pose(rows, origin);
}

// Another array with the same slot values: the packed arrays inside are then
// copied on the node's first write, and the mesh's own arrays stay as they are.
Array working_copy(const Array &p_arrays) {
	return p_arrays.duplicate(false);
}

// A blend shape named like one of the node's own properties would take that
// property over; its weight is reachable by index only.
bool is_node_property(const StringName &p_name) {
	static const StringName script_property("script");
	return p_name == script_property ||
		   ClassDBSingleton::get_singleton()->class_get_property_getter(SubdivMeshInstance3D::get_class_static(), p_name) != StringName();
}

} // namespace

void SubdivMeshInstance3D::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_mesh", "mesh"), &SubdivMeshInstance3D::set_mesh);
	ClassDB::bind_method(D_METHOD("get_mesh"), &SubdivMeshInstance3D::get_mesh);
	ClassDB::bind_method(D_METHOD("set_subdiv_level", "level"), &SubdivMeshInstance3D::set_subdiv_level);
	ClassDB::bind_method(D_METHOD("get_subdiv_level"), &SubdivMeshInstance3D::get_subdiv_level);
	ClassDB::bind_method(D_METHOD("set_subdiv_uv_smooth", "uv_smooth"), &SubdivMeshInstance3D::set_subdiv_uv_smooth);
	ClassDB::bind_method(D_METHOD("get_subdiv_uv_smooth"), &SubdivMeshInstance3D::get_subdiv_uv_smooth);
	ClassDB::bind_method(D_METHOD("set_subdiv_boundary_smooth", "boundary_smooth"), &SubdivMeshInstance3D::set_subdiv_boundary_smooth);
	ClassDB::bind_method(D_METHOD("get_subdiv_boundary_smooth"), &SubdivMeshInstance3D::get_subdiv_boundary_smooth);
	ClassDB::bind_method(D_METHOD("set_subdiv_limit_surface", "limit_surface"), &SubdivMeshInstance3D::set_subdiv_limit_surface);
	ClassDB::bind_method(D_METHOD("is_subdiv_limit_surface"), &SubdivMeshInstance3D::is_subdiv_limit_surface);
	ClassDB::bind_method(D_METHOD("set_subdiv_lod_distances", "distances"), &SubdivMeshInstance3D::set_subdiv_lod_distances);
	ClassDB::bind_method(D_METHOD("get_subdiv_lod_distances"), &SubdivMeshInstance3D::get_subdiv_lod_distances);
	ClassDB::bind_method(D_METHOD("set_subdiv_lod_margin", "margin"), &SubdivMeshInstance3D::set_subdiv_lod_margin);
	ClassDB::bind_method(D_METHOD("get_subdiv_lod_margin"), &SubdivMeshInstance3D::get_subdiv_lod_margin);
	ClassDB::bind_method(D_METHOD("get_subdiv_drawn_level"), &SubdivMeshInstance3D::get_subdiv_drawn_level);
	ClassDB::bind_method(D_METHOD("get_blend_shape_value", "blend_shape"), &SubdivMeshInstance3D::get_blend_shape_value);
	ClassDB::bind_method(D_METHOD("set_blend_shape_value", "blend_shape", "value"), &SubdivMeshInstance3D::set_blend_shape_value);
	ClassDB::bind_method(D_METHOD("force_update_surface"), &SubdivMeshInstance3D::force_update_surface);

	ADD_PROPERTY(PropertyInfo(Variant::INT, "subdiv_level", PROPERTY_HINT_RANGE, "0,6"), "set_subdiv_level", "get_subdiv_level");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "subdiv_uv_smooth", PROPERTY_HINT_ENUM, UV_SMOOTH_HINT), "set_subdiv_uv_smooth", "get_subdiv_uv_smooth");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "subdiv_boundary_smooth", PROPERTY_HINT_ENUM, BOUNDARY_SMOOTH_HINT), "set_subdiv_boundary_smooth", "get_subdiv_boundary_smooth");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "subdiv_limit_surface"), "set_subdiv_limit_surface", "is_subdiv_limit_surface");
	ADD_GROUP("Level by Distance", "subdiv_lod_");
	ADD_PROPERTY(PropertyInfo(Variant::PACKED_FLOAT32_ARRAY, "subdiv_lod_distances"), "set_subdiv_lod_distances", "get_subdiv_lod_distances");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "subdiv_lod_margin", PROPERTY_HINT_RANGE, "0,100,0.01,or_greater,suffix:m"), "set_subdiv_lod_margin", "get_subdiv_lod_margin");
	BIND_ENUM_CONSTANT(UV_SMOOTH_NONE);
	BIND_ENUM_CONSTANT(UV_SMOOTH_KEEP_CORNERS);
	BIND_ENUM_CONSTANT(UV_SMOOTH_KEEP_CORNERS_AND_JUNCTIONS);
	BIND_ENUM_CONSTANT(UV_SMOOTH_KEEP_CORNERS_JUNCTIONS_AND_CONCAVE);
	BIND_ENUM_CONSTANT(UV_SMOOTH_KEEP_BOUNDARIES);
	BIND_ENUM_CONSTANT(UV_SMOOTH_ALL);
	BIND_ENUM_CONSTANT(BOUNDARY_SMOOTH_ALL);
	BIND_ENUM_CONSTANT(BOUNDARY_SMOOTH_KEEP_CORNERS);
}

// The base class announces every new mesh through property_list_changed,
// inside the tree or not; the node checks its state each time.
SubdivMeshInstance3D::SubdivMeshInstance3D() {
	connect("property_list_changed", object_callable_mp(this, &SubdivMeshInstance3D::_check_mesh_instance_changes));
}

// Properties.

void SubdivMeshInstance3D::set_mesh(const Ref<Mesh> &p_mesh) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	if (p_mesh.is_valid()) {
		ERR_FAIL_COND_MSG(!p_mesh->is_class("SubdivDataMesh"), "This class only supports meshes of the type SubdivDataMesh.");
	}
	MeshInstance3D::set_mesh(p_mesh);
}

void SubdivMeshInstance3D::_set_mesh_property(const Variant &p_value) {
	Object *object = object_argument(p_value, "The mesh property");
	if (object == nullptr && p_value.get_type() != Variant::NIL) {
		return;
	}
	Mesh *mesh = Object::cast_to<Mesh>(object);
	ERR_FAIL_COND_MSG(object && !mesh, "This class only supports meshes of the type SubdivDataMesh.");
	set_mesh(Ref<Mesh>(mesh));
}

Ref<SubdivDataMesh> SubdivMeshInstance3D::get_mesh() const {
	return MeshInstance3D::get_mesh();
}

// A level the mesh cannot be refined to is refused, and the node keeps its
// level and what it shows.
void SubdivMeshInstance3D::set_subdiv_level(int32_t p_level) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	ERR_FAIL_COND(p_level < 0);
	ERR_FAIL_COND(p_level > SubdivisionMesh::MAX_LEVEL);
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_valid() && !SubdivisionMesh::fits_refinement_budget(mesh, p_level)) {
		return;
	}
	subdiv_level = p_level;
	if (!is_inside_tree()) {
		return;
	}
	_update_subdiv();
}

int32_t SubdivMeshInstance3D::get_subdiv_level() const {
	return subdiv_level;
}

void SubdivMeshInstance3D::set_subdiv_uv_smooth(UVSmooth p_uv_smooth) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	ERR_FAIL_COND_MSG(p_uv_smooth < UV_SMOOTH_NONE || p_uv_smooth > UV_SMOOTH_ALL, vformat("UV smoothing %d is none of the six choices (0 to 5).", int64_t(p_uv_smooth)));
	_set_smoothing(p_uv_smooth, subdiv_boundary_smooth, subdiv_limit_surface);
}

SubdivMeshInstance3D::UVSmooth SubdivMeshInstance3D::get_subdiv_uv_smooth() const {
	return subdiv_uv_smooth;
}

void SubdivMeshInstance3D::set_subdiv_boundary_smooth(BoundarySmooth p_boundary_smooth) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	ERR_FAIL_COND_MSG(p_boundary_smooth < BOUNDARY_SMOOTH_ALL || p_boundary_smooth > BOUNDARY_SMOOTH_KEEP_CORNERS, vformat("Boundary smoothing %d is neither of the two choices (0 or 1).", int64_t(p_boundary_smooth)));
	_set_smoothing(subdiv_uv_smooth, p_boundary_smooth, subdiv_limit_surface);
}

void SubdivMeshInstance3D::set_subdiv_limit_surface(bool p_limit_surface) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	_set_smoothing(subdiv_uv_smooth, subdiv_boundary_smooth, p_limit_surface);
}

bool SubdivMeshInstance3D::is_subdiv_limit_surface() const {
	return subdiv_limit_surface;
}

// Level 0 draws the cage itself, which none of the choices changes.
void SubdivMeshInstance3D::_set_smoothing(UVSmooth p_uv_smooth, BoundarySmooth p_boundary_smooth, bool p_limit_surface) {
	if (p_uv_smooth == subdiv_uv_smooth && p_boundary_smooth == subdiv_boundary_smooth && p_limit_surface == subdiv_limit_surface) {
		return;
	}
	subdiv_uv_smooth = p_uv_smooth;
	subdiv_boundary_smooth = p_boundary_smooth;
	subdiv_limit_surface = p_limit_surface;
	if (is_inside_tree() && get_subdiv_drawn_level() > 0) {
		_update_subdiv();
	}
}

SubdivMeshInstance3D::BoundarySmooth SubdivMeshInstance3D::get_subdiv_boundary_smooth() const {
	return subdiv_boundary_smooth;
}

// Level by distance.

// Each distance lowers the level by one more step beyond it; ascending, so
// that the steps follow one another outwards.
void SubdivMeshInstance3D::set_subdiv_lod_distances(const PackedFloat32Array &p_distances) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	for (int64_t i = 0; i < p_distances.size(); i++) {
		ERR_FAIL_COND_MSG(!Math::is_finite(p_distances[i]) || p_distances[i] < 0.0f,
						  vformat("The level-of-detail distance %s at index %d is not a finite distance of 0 or more.", p_distances[i], i));
		ERR_FAIL_COND_MSG(i > 0 && p_distances[i] < p_distances[i - 1],
						  vformat("The level-of-detail distances must ascend; %s at index %d is below %s before it.", p_distances[i], i, p_distances[i - 1]));
	}
	subdiv_lod_distances = p_distances.duplicate();
	_update_internal_processing();
	if (subdiv_lod_distances.is_empty()) {
		_set_lod_drop(0);
		return;
	}
	_update_level_by_distance();
}

PackedFloat32Array SubdivMeshInstance3D::get_subdiv_lod_distances() const {
	return subdiv_lod_distances;
}

void SubdivMeshInstance3D::set_subdiv_lod_margin(float p_margin) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	ERR_FAIL_COND_MSG(!Math::is_finite(p_margin) || p_margin < 0.0f, vformat("The level-of-detail margin %s is not a finite distance of 0 or more.", p_margin));
	subdiv_lod_margin = p_margin;
}

float SubdivMeshInstance3D::get_subdiv_lod_margin() const {
	return subdiv_lod_margin;
}

int32_t SubdivMeshInstance3D::get_subdiv_drawn_level() const {
	return MAX(0, subdiv_level - lod_drop);
}

void SubdivMeshInstance3D::_update_internal_processing() {
	set_process_internal(!get_skeleton_path().is_empty() || !subdiv_lod_distances.is_empty());
}

// A hidden node keeps its level until it shows.
void SubdivMeshInstance3D::_update_level_by_distance() {
	if (subdiv_lod_distances.is_empty() || !is_inside_tree() || !is_visible_in_tree()) {
		return;
	}
	_set_lod_drop(_lod_drop_now());
}

// Only a change of the drawn level builds: steps below level 0 change nothing.
void SubdivMeshInstance3D::_set_lod_drop(int32_t p_drop) {
	const int32_t drawn_level = get_subdiv_drawn_level();
	lod_drop = p_drop;
	if (is_inside_tree() && get_subdiv_drawn_level() != drawn_level) {
		_update_subdiv();
	}
}

// Measured as the engine measures visibility ranges: from the camera to the
// centre of the node's box in the world. Without a camera the node keeps the
// level it draws.
int32_t SubdivMeshInstance3D::_lod_drop_now() const {
	const Camera3D *camera = _lod_camera();
	if (camera == nullptr) {
		return lod_drop;
	}
	const Vector3 centre = get_global_transform().xform(get_aabb().get_center());
	const float distance = float(camera->get_global_position().distance_to(centre));
	return subdiv::level_drop(subdiv_lod_distances.ptr(), int32_t(subdiv_lod_distances.size()), subdiv_lod_margin, lod_drop, distance);
}

// In the editor the scene is seen through the editor's first 3D view, not
// through a camera of the scene.
Camera3D *SubdivMeshInstance3D::_lod_camera() const {
	if (Engine::get_singleton()->is_editor_hint()) {
		EditorInterface *editor = EditorInterface::get_singleton();
		SubViewport *view = editor ? editor->get_editor_viewport_3d(0) : nullptr;
		return view ? view->get_camera_3d() : nullptr;
	}
	Viewport *viewport = get_viewport();
	return viewport ? viewport->get_camera_3d() : nullptr;
}

// The engine asks the extension before its own properties, so the skeleton
// path is seen here whenever it is set as a property (inspector, scene file,
// animation, script assignment).
bool SubdivMeshInstance3D::_set(const StringName &p_name, const Variant &p_value) {
	static const StringName skeleton_property("skeleton");
	static const StringName mesh_property("mesh");
	static const StringName skin_property("skin");
	if (p_name == skeleton_property) {
		SUBDIV_NODE_MAIN_THREAD_GUARD_V(true);
		ERR_FAIL_COND_V_MSG(p_value.get_type() != Variant::NODE_PATH && p_value.get_type() != Variant::STRING && p_value.get_type() != Variant::STRING_NAME, true,
							"The skeleton property needs a NodePath; it was given a value of type " + Variant::get_type_name(p_value.get_type()) + ".");
		set_skeleton_path(p_value);
		_check_skeleton();
		return true;
	}
	// The base class's own setter would take any mesh.
	if (p_name == mesh_property) {
		_set_mesh_property(p_value);
		return true;
	}
	if (p_name == skin_property) {
		SUBDIV_NODE_MAIN_THREAD_GUARD_V(true);
		const bool no_skin = p_value.get_type() == Variant::NIL || (p_value.get_type() == Variant::OBJECT && Object::cast_to<Object>(p_value) == nullptr);
		ERR_FAIL_COND_V_MSG(!no_skin && !Object::cast_to<Skin>(p_value), true,
							"The skin property needs a Skin; it was given a value of type " + Variant::get_type_name(p_value.get_type()) + ".");
		set_skin(p_value);
		_check_skeleton();
		return true;
	}
	bool legacy = false;
	const StringName shape_name = _weight_name(p_name, legacy);
	const int32_t index = _blend_shape_index(shape_name);
	if (index >= 0) {
		ERR_FAIL_COND_V_MSG(p_value.get_type() != Variant::FLOAT && p_value.get_type() != Variant::INT, true,
							vformat("The weight of the blend shape \"%s\" needs a number; it was given a value of type %s.", p_name, Variant::get_type_name(p_value.get_type())));
		set_blend_shape_value(index, float(p_value));
		return true;
	}
	const bool weight = p_value.get_type() == Variant::FLOAT || p_value.get_type() == Variant::INT;
	if (get_mesh().is_null() && weight && !shape_name.is_empty()) {
		SUBDIV_NODE_MAIN_THREAD_GUARD_V(true);
		pending_weights[shape_name] = p_value;
		return true;
	}
	return false;
}

bool SubdivMeshInstance3D::_get(const StringName &p_name, Variant &r_ret) const {
	bool legacy = false;
	const StringName shape_name = _weight_name(p_name, legacy);
	const int32_t index = _blend_shape_index(shape_name);
	if (index < 0 && get_mesh().is_null() && !legacy && pending_weights.has(shape_name)) {
		r_ret = pending_weights[shape_name];
		return true;
	}
	if (index < 0) {
		return false;
	}
	r_ret = get_blend_shape_value(index);
	return true;
}

// The inspector offers quad meshes only for the base class's mesh property.
void SubdivMeshInstance3D::_validate_property(PropertyInfo &p_property) const {
	static const StringName mesh_property("mesh");
	if (p_property.name == mesh_property) {
		p_property.hint_string = SubdivDataMesh::get_class_static();
	}
}

// Scenes saved before weights had their prefix name them bare; those names
// are still read, unless the node has a property of that name.
StringName SubdivMeshInstance3D::_weight_name(const StringName &p_property, bool &r_legacy) {
	const String property = p_property;
	r_legacy = !property.begins_with(BLEND_SHAPE_PREFIX);
	if (!r_legacy) {
		return property.substr(String(BLEND_SHAPE_PREFIX).length());
	}
	return is_node_property(p_property) ? StringName() : p_property;
}

void SubdivMeshInstance3D::_get_property_list(List<PropertyInfo> *p_list) const {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null()) {
		return;
	}
	std::vector<String> names;
	for (int32_t k = 0; k < mesh->get_blend_shape_data_count(); k++) {
		names.push_back(String(mesh->_get_blend_shape_name(k)));
	}
	std::sort(names.begin(), names.end());
	names.erase(std::unique(names.begin(), names.end()), names.end());
	for (const String &name : names) {
		p_list->push_back(PropertyInfo(Variant::FLOAT, String(BLEND_SHAPE_PREFIX) + name, PROPERTY_HINT_RANGE, "-1,1,0.00001"));
	}
}

// Notifications and the change check.

void SubdivMeshInstance3D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_update_on_tree_entry();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			_update_level_by_distance();
			if (cage_moved && is_visible_in_tree()) {
				_queue_surface_update();
			}
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
			_check_skeleton();
			_update_level_by_distance();
			break;
		default:
			break;
	}
}

void SubdivMeshInstance3D::_update_on_tree_entry() {
	applying_changes = true;
	_resolve_skeleton_path();
	_init_cached_data_array();
	lod_drop = subdiv_lod_distances.is_empty() ? 0 : _lod_drop_now();
	_update_subdiv();
	_point_instance_at_subdivision();
	update_gizmos();
	applying_changes = false;
	notify_property_list_changed();
}

// The node's own emissions while it applies a change would enter the check
// again before the change is complete; the outer run covers them.
void SubdivMeshInstance3D::_check_mesh_instance_changes() {
	if (applying_changes) {
		return;
	}
	// Outside the tree nothing is built; the weights meet their mesh.
	if (!is_inside_tree()) {
		_sync_blend_shape_values();
		return;
	}
	applying_changes = true;
	_apply_changes();
	applying_changes = false;
}

void SubdivMeshInstance3D::_apply_changes() {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null() || mesh->get_instance_id() != source_mesh_id) {
		_init_cached_data_array();
		_update_subdiv();
		return;
	}
	_check_skeleton();
}

// The mesh's data was replaced in place (new surfaces, a new stored form).
void SubdivMeshInstance3D::_on_mesh_changed() {
	if (!is_inside_tree() || applying_changes) {
		return;
	}
	// A mesh may be edited on a worker thread; the node follows on the main one.
	if (!is_main_thread()) {
		object_callable_mp(this, &SubdivMeshInstance3D::_on_mesh_changed).call_deferred();
		return;
	}
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (_is_built_from(mesh)) {
		subdiv_mesh->update_materials(mesh);
		return;
	}
	applying_changes = true;
	blend_shape_mesh_id = 0;
	_init_cached_data_array();
	_update_subdiv();
	applying_changes = false;
	notify_property_list_changed();
}

void SubdivMeshInstance3D::_follow_mesh_changes(const Ref<SubdivDataMesh> &p_mesh) {
	const uint64_t mesh_id = p_mesh.is_valid() ? uint64_t(p_mesh->get_instance_id()) : 0;
	if (mesh_id == followed_mesh_id) {
		return;
	}
	const Callable on_changed = object_callable_mp(this, &SubdivMeshInstance3D::_on_mesh_changed);
	Object *followed = ObjectDB::get_instance(followed_mesh_id);
	if (followed && followed->is_connected("changed", on_changed)) {
		followed->disconnect("changed", on_changed);
	}
	followed_mesh_id = mesh_id;
	if (p_mesh.is_valid()) {
		p_mesh->connect("changed", on_changed);
	}
}

// The subdivision update.

// Draws the current pose when the node has a skin, so callers need not skin
// again. A mesh too big for the level is not drawn.
void SubdivMeshInstance3D::_update_subdiv() {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	_follow_mesh_changes(mesh);
	if (mesh.is_null() || !SubdivisionMesh::fits_refinement_budget(mesh, get_subdiv_drawn_level())) {
		// Drawn empty: the base class would otherwise show the mesh's own quads.
		if (subdiv_mesh.is_null() && mesh.is_valid()) {
			subdiv_mesh.instantiate();
			subdiv_mesh->set_owned_by_node(true);
		}
		if (subdiv_mesh.is_valid()) {
			subdiv_mesh->clear();
		}
		source_mesh_id = mesh.is_valid() ? uint64_t(mesh->get_instance_id()) : 0;
		built_content_version = mesh.is_valid() ? mesh->get_content_version() : 0;
		_point_instance_at_subdivision();
		return;
	}
	// A full build draws the weights and the pose as they are now.
	_apply_pending_weights();
	cage_moved = false;
	const Vector<Array> posed = _posed_data_arrays(mesh);
	_build_subdivision(mesh, posed.is_empty() ? cached_data_array : posed);
	source_mesh_id = mesh->get_instance_id();
	built_content_version = mesh->get_content_version();
	_point_instance_at_subdivision();
	if (skin_ref.is_valid() && posed.is_empty()) {
		_queue_surface_update();
	}
}

// A change of the mesh that leaves its content as the last build saw it
// (a material, a surface's name) needs no new build.
bool SubdivMeshInstance3D::_is_built_from(const Ref<SubdivDataMesh> &p_mesh) const {
	return subdiv_mesh.is_valid() && p_mesh.is_valid() && source_mesh_id == uint64_t(p_mesh->get_instance_id()) &&
		   built_content_version == p_mesh->get_content_version();
}

// The cage as the skeleton poses it now, one set of arrays per surface, for
// a full build that draws the pose at once instead of a skinning pass after
// it. Empty when the node cannot skin now (no skin, hidden, its skeleton
// gone or moved): the build then draws the cage and the skinning pass
// follows, which deals with those. As in a skinning pass, a surface that
// cannot be skinned ends it: it and those after it keep their cage.
Vector<Array> SubdivMeshInstance3D::_posed_data_arrays(const Ref<SubdivDataMesh> &p_mesh) {
	Vector<Array> posed;
	if (skin_ref.is_null() || skinning || !is_visible_in_tree() || !_skeleton_is_current()) {
		return posed;
	}
	skinning = true;
	std::vector<subdiv::BonePose> bones;
	const Vector<PackedVector3Array> skinned = _read_bone_poses(bones) ? _skinned_positions(bones) : Vector<PackedVector3Array>();
	for (int32_t s = 0; s < p_mesh->get_surface_count(); s++) {
		Array arrays = _get_cached_data_array(s).duplicate();
		if (s < skinned.size()) {
			arrays[Mesh::ARRAY_VERTEX] = skinned[s];
		}
		posed.push_back(arrays);
	}
	skinning = false;
	return posed;
}

// Built from the mesh's own arrays, unless the node's working copy
// (p_data_arrays) has moved from them.
void SubdivMeshInstance3D::_build_subdivision(const Ref<SubdivDataMesh> &p_mesh, const Vector<Array> &p_data_arrays) {
	if (subdiv_mesh.is_null()) {
		subdiv_mesh.instantiate();
		subdiv_mesh->set_owned_by_node(true);
	}
	subdiv_mesh->set_smoothing(subdiv::UVSmooth(subdiv_uv_smooth), subdiv::BoundarySmooth(subdiv_boundary_smooth), subdiv_limit_surface);
	subdiv_mesh->_update_subdivision(p_mesh, get_subdiv_drawn_level(), p_data_arrays);
}

// The base class points the instance at the mesh's own RID whenever the mesh
// is set, which holds the unrefined quads; the node draws its SubdivisionMesh
// instead, from its first build inside the tree on. A new base
// drops the instance's per-surface materials, so the overrides go again.
void SubdivMeshInstance3D::_point_instance_at_subdivision() {
	if (!is_inside_tree() || subdiv_mesh.is_null() || get_base() == subdiv_mesh->get_rid()) {
		return;
	}
	set_base(subdiv_mesh->get_rid());
	RenderingServer *rs = RenderingServer::get_singleton();
	const int32_t surface_count = rs->mesh_get_surface_count(subdiv_mesh->get_rid());
	for (int32_t i = 0; i < MIN(surface_count, get_surface_override_material_count()); i++) {
		const Ref<Material> material = get_surface_override_material(i);
		if (material.is_valid()) {
			rs->instance_set_surface_override_material(get_instance(), i, material->get_rid());
		}
	}
}

// The working arrays and the weights.

void SubdivMeshInstance3D::_init_cached_data_array() {
	cached_data_array.clear();
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null()) {
		return;
	}
	for (int32_t i = 0; i < mesh->get_surface_count(); i++) {
		cached_data_array.push_back(working_copy(mesh->surface_get_data_arrays(i)));
	}
	_sync_blend_shape_values();
	weights_changed = false;
	_apply_blend_shapes(mesh);
	notify_property_list_changed();
}

// Weights set before the node has seen its mesh (by the scene loader, by
// duplicate(), by a script) are kept for it; a mesh with another number of
// blend shapes starts from weights of 0.
void SubdivMeshInstance3D::_sync_blend_shape_values() {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	const uint64_t mesh_id = mesh.is_valid() ? uint64_t(mesh->get_instance_id()) : 0;
	if (mesh_id == blend_shape_mesh_id && (mesh.is_null() || blend_shape_values.size() == mesh->get_blend_shape_data_count())) {
		return;
	}
	blend_shape_mesh_id = mesh_id;
	const int64_t count = mesh.is_valid() ? mesh->get_blend_shape_data_count() : 0;
	if (count != blend_shape_values.size()) {
		blend_shape_values.clear();
		blend_shape_values.resize(count);
		blend_shape_values.fill(0.0f);
	}
	for (int32_t k = 0; k < count; k++) {
		const StringName name = mesh->_get_blend_shape_name(k);
		if (pending_weights.has(name)) {
			const float weight = pending_weights[name];
			blend_shape_values.write[k] = Math::is_finite(weight) ? weight : 0.0f;
		}
	}
	if (mesh.is_valid()) {
		pending_weights.clear();
	}
}

int32_t SubdivMeshInstance3D::_blend_shape_index(const StringName &p_name) const {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null() || p_name.is_empty()) {
		return -1;
	}
	for (int32_t k = 0; k < mesh->get_blend_shape_data_count(); k++) {
		if (mesh->_get_blend_shape_name(k) == p_name) {
			return k;
		}
	}
	return -1;
}

// Every weight change recomputes the positions from the mesh's base positions,
// so that no weight leaves a trace once it is set back.
void SubdivMeshInstance3D::_apply_blend_shapes(const Ref<SubdivDataMesh> &p_mesh) {
	for (int32_t s = 0; s < cached_data_array.size(); s++) {
		const Array blend_shapes = p_mesh->surface_get_blend_shape_data_arrays(s);
		if (blend_shapes.is_empty()) {
			continue; // A surface without blend shapes does not move.
		}
		PackedVector3Array positions = p_mesh->surface_get_data_arrays(s)[Mesh::ARRAY_VERTEX];
		for (int32_t k = 0; k < blend_shape_values.size() && k < blend_shapes.size(); k++) {
			const float weight = blend_shape_values[k];
			const PackedVector3Array offsets = Array(blend_shapes[k])[Mesh::ARRAY_VERTEX];
			if (weight == 0.0f) {
				continue;
			}
			ERR_CONTINUE_MSG(offsets.size() != positions.size(), "A blend shape of the surface does not have one offset per vertex.");
			std::vector<float> offset_copy;
			const float *offset = float_positions(offsets, offset_copy);
			move_float_positions(positions, [&](float *p_positions) { subdiv::add_blend_shape(offset, weight, p_positions, positions.size()); });
		}
		Array data = cached_data_array[s];
		data[Mesh::ARRAY_VERTEX] = positions;
	}
}

float SubdivMeshInstance3D::get_blend_shape_value(int32_t p_blend_shape) const {
	ERR_FAIL_COND_V(get_mesh().is_null(), 0.0);
	const Ref<SubdivDataMesh> mesh = get_mesh();
	ERR_FAIL_INDEX_V(p_blend_shape, mesh->get_blend_shape_data_count(), 0.0);
	// Weights of a mesh not yet seen are all 0.
	return p_blend_shape < blend_shape_values.size() && blend_shape_mesh_id == uint64_t(mesh->get_instance_id()) ? blend_shape_values[p_blend_shape] : 0.0f;
}

// Outside the tree the weight is only stored; the next build of the cache
// applies it. Inside, the weights set within a frame are applied together,
// once, before the frame is drawn.
void SubdivMeshInstance3D::set_blend_shape_value(int32_t p_blend_shape, float p_value) {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	ERR_FAIL_COND(get_mesh().is_null());
	_sync_blend_shape_values();
	ERR_FAIL_INDEX(p_blend_shape, (int)blend_shape_values.size());
	ERR_FAIL_COND_MSG(!Math::is_finite(p_value), "A blend-shape weight must be a finite number.");
	blend_shape_values.write[p_blend_shape] = p_value;
	weights_changed = true;
	if (!is_inside_tree() || cached_data_array.is_empty()) {
		return;
	}
	_queue_surface_update();
}

void SubdivMeshInstance3D::_apply_pending_weights() {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (!weights_changed || mesh.is_null() || cached_data_array.is_empty()) {
		return;
	}
	weights_changed = false;
	_apply_blend_shapes(mesh);
}

// Every change of the weights or the pose within a frame only marks the
// cage as moved; the node evaluates once, just before the frame is drawn. A
// hidden node waits until it shows.
void SubdivMeshInstance3D::_queue_surface_update() {
	cage_moved = true;
	if (update_queued || !is_visible_in_tree()) {
		return;
	}
	update_queued = true;
	RenderingServer::get_singleton()->connect("frame_pre_draw", object_callable_mp(this, &SubdivMeshInstance3D::_on_frame_pre_draw), CONNECT_ONE_SHOT);
}

void SubdivMeshInstance3D::_on_frame_pre_draw() {
	update_queued = false;
	force_update_surface();
}

// A hidden node, or one outside the tree, keeps the change for when it shows.
void SubdivMeshInstance3D::force_update_surface() {
	SUBDIV_NODE_MAIN_THREAD_GUARD;
	if (!cage_moved || !is_inside_tree() || !is_visible_in_tree()) {
		return;
	}
	cage_moved = false;
	// The mesh went since the change: nothing is drawn.
	if (get_mesh().is_null()) {
		return;
	}
	_apply_pending_weights();
	_update_moved_cage();
}

// Moved control positions need no new topology: the vertex update of the
// last full build takes them, through the skinning pass when there is one.
void SubdivMeshInstance3D::_update_moved_cage() {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	const bool built = subdiv_mesh.is_valid() && source_mesh_id == uint64_t(mesh->get_instance_id()) &&
					   subdiv_mesh->get_current_level() == get_subdiv_drawn_level() && subdiv_mesh->get_surface_count() == mesh->get_surface_count();
	if (!built) {
		_update_subdiv();
		return;
	}
	if (skin_ref.is_valid()) {
		_skin_cage();
		return;
	}
	Vector<PackedVector3Array> blended;
	for (int32_t s = 0; s < cached_data_array.size(); s++) {
		blended.push_back(Array(cached_data_array[s])[Mesh::ARRAY_VERTEX]);
	}
	_update_subdiv_mesh_vertices(blended);
}

Array SubdivMeshInstance3D::_get_cached_data_array(int32_t p_surface) const {
	if (!cached_data_array.is_empty()) {
		ERR_FAIL_INDEX_V(p_surface, cached_data_array.size(), Array());
		return cached_data_array[p_surface];
	}
	const Ref<SubdivDataMesh> mesh = get_mesh();
	return mesh.is_valid() ? mesh->surface_get_data_arrays(p_surface) : Array();
}

void SubdivMeshInstance3D::_update_subdiv_mesh_vertices(const Vector<PackedVector3Array> &p_control_positions) {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null() || subdiv_mesh.is_null()) {
		return;
	}
	for (int32_t s = 0; s < p_control_positions.size(); s++) {
		ERR_FAIL_COND(s >= mesh->get_surface_count() || p_control_positions[s].size() != mesh->surface_get_length(s));
	}
	subdiv_mesh->update_vertices(p_control_positions, mesh);
}

// Skinning.

void SubdivMeshInstance3D::_resolve_skeleton_path() {
	const NodePath skeleton_path = get_skeleton_path();
	// Kept also when empty: a cleared path is then seen once, not at every check.
	resolved_skeleton_path = skeleton_path;
	Skeleton3D *skeleton = skeleton_path.is_empty() ? nullptr : Object::cast_to<Skeleton3D>(get_node_or_null(skeleton_path));
	skin_ref = skeleton ? _register_skin(skeleton) : Ref<SkinReference>();
	skeleton_id = skin_ref.is_valid() ? uint64_t(skeleton->get_instance_id()) : 0;
	RenderingServer::get_singleton()->instance_attach_skeleton(get_instance(), skin_ref.is_valid() ? skin_ref->get_skeleton() : RID());
	// While a path is set, the node looks once per frame whether it still
	// names the same skeleton: a skeleton can be freed, replaced or renamed
	// without a word to the nodes that follow it.
	_update_internal_processing();
	if (skin_ref.is_null()) {
		return;
	}
	const Callable on_pose_updated = object_callable_mp(this, &SubdivMeshInstance3D::_on_pose_updated);
	if (!skeleton->is_connected("pose_updated", on_pose_updated)) {
		skeleton->connect("pose_updated", on_pose_updated);
	}
}

// A new skeleton (another path, or another node at the same path) is
// resolved and skinned with at once; without one the cage shows unskinned.
void SubdivMeshInstance3D::_check_skeleton() {
	if (!is_inside_tree()) {
		return;
	}
	const NodePath skeleton_path = get_skeleton_path();
	Node *skeleton = skeleton_path.is_empty() ? nullptr : get_node_or_null(skeleton_path);
	const uint64_t found_id = Object::cast_to<Skeleton3D>(skeleton) ? uint64_t(skeleton->get_instance_id()) : 0;
	const Ref<Skin> skin = get_skin();
	const uint64_t found_skin_id = skin.is_valid() ? uint64_t(skin->get_instance_id()) : 0;
	if (skeleton_path == resolved_skeleton_path && found_id == skeleton_id && (found_id == 0 || found_skin_id == skin_id)) {
		return;
	}
	Skeleton3D *previous = Object::cast_to<Skeleton3D>(ObjectDB::get_instance(skeleton_id));
	const Callable on_pose_updated = object_callable_mp(this, &SubdivMeshInstance3D::_on_pose_updated);
	if (previous && previous->is_connected("pose_updated", on_pose_updated)) {
		previous->disconnect("pose_updated", on_pose_updated);
	}
	_resolve_skeleton_path();
	if (skin_ref.is_valid()) {
		cage_moved = true;
		force_update_surface();
	} else {
		_update_subdiv();
	}
}

// The node's skin, as the engine uses it: its bind poses, and binds that
// name their bones by name or by index. Without one, a skin is made once,
// from the rest pose of the first skeleton found, and registered with every
// later one.
Ref<SkinReference> SubdivMeshInstance3D::_register_skin(Skeleton3D *p_skeleton) {
	const Ref<Skin> skin = get_skin();
	skin_id = skin.is_valid() ? uint64_t(skin->get_instance_id()) : 0;
	if (skin.is_valid()) {
		return p_skeleton->register_skin(skin);
	}
	if (registered_skin.is_valid()) {
		return p_skeleton->register_skin(registered_skin);
	}
	Ref<SkinReference> new_skin_ref = p_skeleton->register_skin(p_skeleton->create_skin_from_rest_transforms());
	registered_skin = new_skin_ref->get_skin();
	notify_property_list_changed();
	return new_skin_ref;
}

// Reading a bone may make the skeleton emit "pose_updated" inside a pass,
// which needs no further pass.
void SubdivMeshInstance3D::_on_pose_updated() {
	if (skin_ref.is_valid() && !skinning) {
		_queue_surface_update();
	}
}

void SubdivMeshInstance3D::_skin_cage() {
	if (skin_ref.is_null() || skinning) {
		return;
	}
	// A freed or replaced skeleton is noticed here too, before its bones are read.
	if (!_skeleton_is_current()) {
		_check_skeleton();
		return;
	}
	skinning = true;
	std::vector<subdiv::BonePose> bones;
	if (_read_bone_poses(bones)) {
		_update_subdiv_mesh_vertices(_skinned_positions(bones));
	}
	skinning = false;
}

bool SubdivMeshInstance3D::_skeleton_is_current() {
	return ObjectDB::get_instance(skeleton_id) && get_skeleton_path() == resolved_skeleton_path;
}

// The transforms that the engine writes to the skin's rendering-server
// skeleton, global pose x bind pose per bind, taken from the skeleton itself:
// the engine emits "pose_updated" before it writes them, so the server still
// holds the previous pose while the signal runs.
bool SubdivMeshInstance3D::_read_bone_poses(std::vector<subdiv::BonePose> &r_bones) const {
	const Skeleton3D *skeleton = Object::cast_to<Skeleton3D>(ObjectDB::get_instance(skeleton_id));
	ERR_FAIL_NULL_V_MSG(skeleton, false, "The skeleton that the skin was registered with no longer exists.");
	const Ref<Skin> skin = skin_ref->get_skin();
	const int32_t num_bones = skin->get_bind_count();
	// A skeleton without bones moves nothing.
	if (num_bones == 0) {
		return false;
	}
	r_bones.resize(num_bones);
	for (int32_t i = 0; i < num_bones; i++) {
		const StringName bind_name = skin->get_bind_name(i);
		const int32_t bone = bind_name.is_empty() ? skin->get_bind_bone(i) : skeleton->find_bone(bind_name);
		ERR_FAIL_INDEX_V_MSG(bone, skeleton->get_bone_count(), false, "A bind of the skin has no bone in the skeleton.");
		r_bones[i] = bone_pose_of(skeleton->get_bone_global_pose(bone) * skin->get_bind_pose(i));
	}
	return true;
}

// A surface that cannot be skinned ends the pass: the positions of those
// before it.
Vector<PackedVector3Array> SubdivMeshInstance3D::_skinned_positions(const std::vector<subdiv::BonePose> &p_bones) {
	Vector<PackedVector3Array> skinned;
	const Ref<SubdivDataMesh> mesh = get_mesh();
	for (int32_t s = 0; mesh.is_valid() && s < mesh->get_surface_count(); s++) {
		PackedVector3Array positions;
		if (!_skin_surface(s, p_bones, positions)) {
			break;
		}
		skinned.push_back(positions);
	}
	return skinned;
}

// The skinned positions go to the subdivision mesh only; the cache keeps the
// blended, unskinned cage that every pass starts from.
bool SubdivMeshInstance3D::_skin_surface(int32_t p_surface, const std::vector<subdiv::BonePose> &p_bones, PackedVector3Array &r_positions) {
	const Array data = _get_cached_data_array(p_surface);
	if (!SubdivDataMesh::has_surface_slots(data)) {
		return false;
	}
	PackedVector3Array vertex_array = data[Mesh::ARRAY_VERTEX];
	const PackedInt32Array bones_array = data[Mesh::ARRAY_BONES];
	const PackedFloat32Array weights_array = data[Mesh::ARRAY_WEIGHTS];
	// A surface without skin data stays as it is, as the engine draws one.
	if (bones_array.is_empty() && weights_array.is_empty()) {
		r_positions = vertex_array;
		return true;
	}
	ERR_FAIL_COND_V_MSG(bones_array.size() != weights_array.size() || bones_array.size() != vertex_array.size() * 4, false, "The surface's skin data does not have four bones and four weights per control vertex.");
	const int32_t *bones = bones_array.is_empty() ? nullptr : bones_array.ptr();
	ERR_FAIL_COND_V_MSG(!subdiv::indices_in_range(bones, bones_array.size(), int32_t(p_bones.size())), false, "A vertex names a bone that the skin does not have.");
	const float *weights = weights_array.is_empty() ? nullptr : weights_array.ptr();
	move_float_positions(vertex_array, [&](float *p_positions) {
		WorkerThreads::parallel_for(vertex_array.size(), [&](int64_t p_begin, int64_t p_end) {
			subdiv::skin_positions(p_bones.data(), bones, weights, p_positions, p_begin, p_end);
		});
	});
	r_positions = vertex_array;
	return true;
}

} // namespace godot
