#include "subdiv_mesh_instance_3d.h"

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/math.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/quaternion.hpp>

#include <algorithm>
#include <vector>

#include "subdivision_server.h"

namespace godot {

namespace {

// The trace method on the raw basis. The binding layer's get_quaternion
// refuses, in debug builds, a basis with scale; bones often carry scale, and
// skinning takes only their rotation.
Quaternion basis_to_quaternion(const Basis &p_basis) {
	const real_t trace = p_basis[0][0] + p_basis[1][1] + p_basis[2][2];
	real_t q[4];
	if (trace > 0.0f) {
		real_t s = Math::sqrt(trace + 1.0f);
		q[3] = s * 0.5f;
		s = 0.5f / s;
		q[0] = (p_basis[2][1] - p_basis[1][2]) * s;
		q[1] = (p_basis[0][2] - p_basis[2][0]) * s;
		q[2] = (p_basis[1][0] - p_basis[0][1]) * s;
	} else {
		const int i = p_basis[0][0] < p_basis[1][1] ? (p_basis[1][1] < p_basis[2][2] ? 2 : 1) : (p_basis[0][0] < p_basis[2][2] ? 2 : 0);
		const int j = (i + 1) % 3;
		const int k = (i + 2) % 3;
		real_t s = Math::sqrt(p_basis[i][i] - p_basis[j][j] - p_basis[k][k] + 1.0f);
		q[i] = s * 0.5f;
		s = 0.5f / s;
		q[3] = (p_basis[k][j] - p_basis[j][k]) * s;
		q[j] = (p_basis[j][i] + p_basis[i][j]) * s;
		q[k] = (p_basis[k][i] + p_basis[i][k]) * s;
	}
	return Quaternion(q[0], q[1], q[2], q[3]);
}

// The rotation of a quaternion of any length; one of length 0 (weights that
// are all 0, or quaternions that cancel) gives no rotation.
Basis rotation_of(const Quaternion &p_quaternion) {
	if (p_quaternion.length_squared() == 0.0f) {
		return Basis();
	}
	Basis rotation;
	rotation.set_quaternion(p_quaternion);
	return rotation;
}

Vector3 skin_position(const Vector3 &p_position, const int32_t *p_bones, const float *p_weights, const Transform3D *p_transforms) {
	Vector3 origin;
	Quaternion rotation(0, 0, 0, 0);
	for (int k = 0; k < 4; k++) {
		const Transform3D &transform = p_transforms[p_bones[k]];
		origin += transform.origin * p_weights[k];
		rotation += basis_to_quaternion(transform.basis) * p_weights[k];
	}
	const Basis r = rotation_of(rotation);
	return Vector3(
		(r[0][0] * p_position.x + r[0][1] * p_position.y) + r[0][2] * p_position.z + origin.x,
		(r[1][0] * p_position.x + r[1][1] * p_position.y) + r[1][2] * p_position.z + origin.y,
		(r[2][0] * p_position.x + r[2][1] * p_position.y) + r[2][2] * p_position.z + origin.z);
}

bool bones_in_range(const PackedInt32Array &p_bones, int64_t p_bone_count) {
	if (p_bones.is_empty()) {
		return true;
	}
	const int32_t *bones = p_bones.ptr();
	return std::all_of(bones, bones + p_bones.size(), [&](int32_t p_bone) { return p_bone >= 0 && p_bone < p_bone_count; });
}

// Another array with the same slot values: the packed arrays inside are then
// copied on the node's first write, and the mesh's own arrays stay as they are.
Array working_copy(const Array &p_arrays) {
	return p_arrays.duplicate(false);
}

} // namespace

void SubdivMeshInstance3D::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_mesh", "mesh"), &SubdivMeshInstance3D::set_mesh);
	ClassDB::bind_method(D_METHOD("get_mesh"), &SubdivMeshInstance3D::get_mesh);
	ClassDB::bind_method(D_METHOD("set_subdiv_level"), &SubdivMeshInstance3D::set_subdiv_level);
	ClassDB::bind_method(D_METHOD("get_subdiv_level"), &SubdivMeshInstance3D::get_subdiv_level);
	ClassDB::bind_method(D_METHOD("get_blend_shape_value", "blend_shape_idx"), &SubdivMeshInstance3D::get_blend_shape_value);
	ClassDB::bind_method(D_METHOD("set_blend_shape_value", "blend_shape_idx", "value"), &SubdivMeshInstance3D::set_blend_shape_value);
	ClassDB::bind_method(D_METHOD("_update_skinning"), &SubdivMeshInstance3D::_update_skinning);
	ClassDB::bind_method(D_METHOD("_check_mesh_instance_changes"), &SubdivMeshInstance3D::_check_mesh_instance_changes);

	ADD_PROPERTY(PropertyInfo(Variant::INT, "subdiv_level", PROPERTY_HINT_RANGE, "0,6"), "set_subdiv_level", "get_subdiv_level");
	ADD_GROUP("Blend Shapes", "");
}

SubdivMeshInstance3D::~SubdivMeshInstance3D() {
	_destroy_subdivision_mesh();
}

// The server needs none of its state to destroy a subdivision mesh; after the
// extension's termination there is no server, and the node lets the mesh go
// itself, as the server would.
void SubdivMeshInstance3D::_destroy_subdivision_mesh() {
	if (!subdiv_mesh) {
		return;
	}
	SubdivisionServer *subdivision_server = SubdivisionServer::get_singleton();
	if (subdivision_server) {
		subdivision_server->destroy_subdivision_mesh(subdiv_mesh);
	} else {
		Ref<SubdivisionMesh> last_reference(subdiv_mesh);
		last_reference.unref();
	}
	subdiv_mesh = nullptr;
}

// Properties.

void SubdivMeshInstance3D::set_mesh(const Ref<Mesh> &p_mesh) {
	if (p_mesh.is_valid()) {
		ERR_FAIL_COND_MSG(!p_mesh->is_class("SubdivDataMesh"), "This class only supports meshes of the type SubdivDataMesh.");
	}
	MeshInstance3D::set_mesh(p_mesh);
}

Ref<SubdivDataMesh> SubdivMeshInstance3D::get_mesh() const {
	return MeshInstance3D::get_mesh();
}

void SubdivMeshInstance3D::set_subdiv_level(int32_t p_level) {
	ERR_FAIL_COND(p_level < 0);
	subdiv_level = p_level;
	if (!is_inside_tree()) {
		return;
	}
	_update_subdiv();
}

int32_t SubdivMeshInstance3D::get_subdiv_level() const {
	return subdiv_level;
}

bool SubdivMeshInstance3D::_set(const StringName &p_name, const Variant &p_value) {
	const int32_t *index = blend_shape_indices.getptr(p_name);
	if (!get_instance().is_valid() || !index) {
		return false;
	}
	set_blend_shape_value(*index, float(p_value));
	return true;
}

bool SubdivMeshInstance3D::_get(const StringName &p_name, Variant &r_ret) const {
	const int32_t *index = blend_shape_indices.getptr(p_name);
	if (!get_instance().is_valid() || !index) {
		return false;
	}
	r_ret = get_blend_shape_value(*index);
	return true;
}

void SubdivMeshInstance3D::_get_property_list(List<PropertyInfo> *p_list) const {
	std::vector<String> names;
	for (const KeyValue<StringName, int32_t> &entry : blend_shape_indices) {
		names.push_back(String(entry.key));
	}
	std::sort(names.begin(), names.end());
	for (const String &name : names) {
		p_list->push_back(PropertyInfo(Variant::FLOAT, name, PROPERTY_HINT_RANGE, "-1,1,0.00001"));
	}
}

// Notifications and the change check.

void SubdivMeshInstance3D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_update_on_tree_entry();
			break;
		case NOTIFICATION_READY:
			connect("property_list_changed", Callable(this, "_check_mesh_instance_changes"), 0);
			break;
		default:
			break;
	}
}

void SubdivMeshInstance3D::_update_on_tree_entry() {
	applying_changes = true;
	_resolve_skeleton_path();
	_init_cached_data_array();
	_update_subdiv();
	set_base(subdiv_mesh ? subdiv_mesh->get_rid() : RID());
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
	if (resolved_skeleton_path == get_skeleton_path()) {
		return;
	}
	_resolve_skeleton_path();
	// Without a skeleton the cage shows unskinned again.
	if (skin_ref.is_valid()) {
		_update_skinning();
	} else {
		_update_subdiv();
	}
}

// The subdivision update.

// Ends with the skinning pass when the node has a skin, so callers need not
// skin again.
void SubdivMeshInstance3D::_update_subdiv() {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null()) {
		if (subdiv_mesh) {
			subdiv_mesh->clear();
		}
		source_mesh_id = 0;
		_point_instance_at_subdivision();
		return;
	}
	if (subdiv_mesh) {
		subdiv_mesh->_update_subdivision(mesh, subdiv_level, cached_data_array);
	} else {
		_create_subdivision_mesh(mesh);
		if (!subdiv_mesh) {
			return;
		}
	}
	source_mesh_id = mesh->get_instance_id();
	_point_instance_at_subdivision();
	if (skin_ref.is_valid()) {
		_update_skinning();
	}
}

void SubdivMeshInstance3D::_create_subdivision_mesh(const Ref<SubdivDataMesh> &p_mesh) {
	SubdivisionServer *subdivision_server = SubdivisionServer::get_singleton();
	ERR_FAIL_COND(!subdivision_server);
	subdiv_mesh = Object::cast_to<SubdivisionMesh>(subdivision_server->create_subdivision_mesh(p_mesh, subdiv_level));
}

// The base class points the instance at the mesh's own RID whenever the mesh
// is set, which is empty for a SubdivDataMesh; the node draws its
// SubdivisionMesh instead, from its first build inside the tree on.
void SubdivMeshInstance3D::_point_instance_at_subdivision() {
	if (!is_inside_tree() || !subdiv_mesh) {
		return;
	}
	if (get_base() != subdiv_mesh->get_rid()) {
		set_base(subdiv_mesh->get_rid());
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
	if (mesh->get_blend_shape_data_count() != int64_t(blend_shape_indices.size())) {
		_rebuild_blend_shape_map(mesh);
	} else {
		_apply_kept_weights(mesh);
	}
	notify_property_list_changed();
}

void SubdivMeshInstance3D::_rebuild_blend_shape_map(const Ref<SubdivDataMesh> &p_mesh) {
	blend_shape_indices.clear();
	blend_shape_values.clear();
	const int64_t count = p_mesh->get_blend_shape_data_count();
	for (int32_t k = 0; k < count; k++) {
		blend_shape_indices[p_mesh->_get_blend_shape_name(k)] = k;
		blend_shape_values.push_back(0.0f);
	}
}

// The cache starts again from the mesh's base positions; the weights kept
// from before are applied to them so that positions and weights agree.
void SubdivMeshInstance3D::_apply_kept_weights(const Ref<SubdivDataMesh> &p_mesh) {
	for (int32_t k = 0; k < blend_shape_values.size(); k++) {
		if (blend_shape_values[k] == 0.0f) {
			continue;
		}
		for (int32_t s = 0; s < cached_data_array.size(); s++) {
			if (_blend_shape_fits(p_mesh, k, s)) {
				_move_by_blend_shape(p_mesh, k, s, blend_shape_values[k]);
			}
		}
	}
}

bool SubdivMeshInstance3D::_blend_shape_fits(const Ref<SubdivDataMesh> &p_mesh, int32_t p_blend_shape, int32_t p_surface) const {
	ERR_FAIL_INDEX_V(p_surface, cached_data_array.size(), false);
	if (p_mesh->surface_get_blend_shape_data_arrays(p_surface).is_empty()) {
		return true; // A surface without blend shapes does not move.
	}
	const Array blend_shape_data = p_mesh->surface_get_single_blend_shape_data_array(p_surface, p_blend_shape);
	if (blend_shape_data.size() != SubdivDataMesh::ARRAY_MAX) {
		return false; // The mesh has reported it.
	}
	const PackedVector3Array blend_shape_vertex_offsets = blend_shape_data[Mesh::ARRAY_VERTEX];
	const PackedVector3Array surface_vertex_array = cached_data_array[p_surface][Mesh::ARRAY_VERTEX];
	ERR_FAIL_COND_V(surface_vertex_array.size() != blend_shape_vertex_offsets.size(), false);
	return true;
}

void SubdivMeshInstance3D::_move_by_blend_shape(const Ref<SubdivDataMesh> &p_mesh, int32_t p_blend_shape, int32_t p_surface, float p_delta) {
	if (p_mesh->surface_get_blend_shape_data_arrays(p_surface).is_empty()) {
		return;
	}
	const PackedVector3Array offsets = p_mesh->surface_get_single_blend_shape_data_array(p_surface, p_blend_shape)[Mesh::ARRAY_VERTEX];
	Array data = cached_data_array[p_surface];
	PackedVector3Array positions = data[Mesh::ARRAY_VERTEX];
	const Vector3 *offset = offsets.ptr();
	Vector3 *position = positions.ptrw();
	for (int64_t j = 0; j < positions.size(); j++) {
		position[j] = offset[j] * p_delta + position[j];
	}
	data[Mesh::ARRAY_VERTEX] = positions;
}

float SubdivMeshInstance3D::get_blend_shape_value(int32_t p_blend_shape) const {
	ERR_FAIL_COND_V(get_mesh().is_null(), 0.0);
	ERR_FAIL_INDEX_V(p_blend_shape, (int)blend_shape_values.size(), 0.0);
	return blend_shape_values[p_blend_shape];
}

// A weight moves the positions by the change of the weight. Outside the tree
// it is only stored; the next build of the cache applies it. A weight that
// some surface cannot take is applied to none.
void SubdivMeshInstance3D::set_blend_shape_value(int32_t p_blend_shape, float p_value) {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	ERR_FAIL_COND(get_mesh().is_null());
	ERR_FAIL_INDEX(p_blend_shape, (int)blend_shape_values.size());
	const float previous = blend_shape_values[p_blend_shape];
	blend_shape_values.write[p_blend_shape] = p_value;
	if (!is_inside_tree()) {
		return;
	}
	ERR_FAIL_COND(!cached_data_array.size());
	for (int32_t s = 0; s < mesh->get_surface_count(); s++) {
		if (!_blend_shape_fits(mesh, p_blend_shape, s)) {
			blend_shape_values.write[p_blend_shape] = previous;
			return;
		}
	}
	const float delta = p_value - previous;
	for (int32_t s = 0; s < mesh->get_surface_count(); s++) {
		_move_by_blend_shape(mesh, p_blend_shape, s, delta);
	}
	_update_subdiv();
}

Array SubdivMeshInstance3D::_get_cached_data_array(int32_t p_surface) const {
	if (!cached_data_array.is_empty()) {
		ERR_FAIL_INDEX_V(p_surface, cached_data_array.size(), Array());
		return cached_data_array[p_surface];
	}
	const Ref<SubdivDataMesh> mesh = get_mesh();
	return mesh.is_valid() ? mesh->surface_get_data_arrays(p_surface) : Array();
}

void SubdivMeshInstance3D::_update_subdiv_mesh_vertices(int32_t p_surface, const PackedVector3Array &vertex_array) {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null() || !subdiv_mesh) {
		return;
	}
	ERR_FAIL_COND(vertex_array.size() != get_mesh()->surface_get_length(p_surface));
	const PackedInt32Array index_array = mesh->surface_get_data_arrays(p_surface)[Mesh::ARRAY_INDEX];
	subdiv_mesh->update_subdivision_vertices(p_surface, vertex_array, index_array);
}

// Skinning.

void SubdivMeshInstance3D::_resolve_skeleton_path() {
	const NodePath skeleton_path = get_skeleton_path();
	// Kept also when empty: a cleared path is then seen once, not at every check.
	resolved_skeleton_path = skeleton_path;
	Skeleton3D *skeleton = skeleton_path.is_empty() ? nullptr : get_node<Skeleton3D>(skeleton_path);
	skin_ref = skeleton ? _register_skin(skeleton) : Ref<SkinReference>();
	skeleton_id = skin_ref.is_valid() ? skeleton->get_instance_id() : 0;
	RenderingServer::get_singleton()->instance_attach_skeleton(get_instance(), skin_ref.is_valid() ? skin_ref->get_skeleton() : RID());
	if (skin_ref.is_null()) {
		return;
	}
	const Callable update_skinning(this, "_update_skinning");
	if (!skeleton->is_connected("pose_updated", update_skinning)) {
		skeleton->connect("pose_updated", update_skinning, 0);
	}
}

// The skin is made once, from the first skeleton found, and registered with
// every later one.
Ref<SkinReference> SubdivMeshInstance3D::_register_skin(Skeleton3D *p_skeleton) {
	if (registered_skin.is_valid()) {
		return p_skeleton->register_skin(registered_skin);
	}
	Ref<SkinReference> new_skin_ref = p_skeleton->register_skin(p_skeleton->create_skin_from_rest_transforms());
	registered_skin = new_skin_ref->get_skin();
	notify_property_list_changed();
	return new_skin_ref;
}

void SubdivMeshInstance3D::_update_skinning() {
	ERR_FAIL_COND(!is_visible());
	ERR_FAIL_COND(skin_ref.is_null());
	if (skinning) {
		return;
	}
	skinning = true;
	Vector<Transform3D> transforms;
	if (_read_bone_transforms(transforms)) {
		_skin_surfaces(transforms);
	}
	skinning = false;
}

// The transforms that the engine writes to the skin's rendering-server
// skeleton, global pose x bind pose per bind, taken from the skeleton itself:
// the engine emits "pose_updated" before it writes them, so the server still
// holds the previous pose while the signal runs.
bool SubdivMeshInstance3D::_read_bone_transforms(Vector<Transform3D> &r_transforms) const {
	const Skeleton3D *skeleton = Object::cast_to<Skeleton3D>(ObjectDB::get_instance(skeleton_id));
	ERR_FAIL_NULL_V_MSG(skeleton, false, "The skeleton that the skin was registered with no longer exists.");
	const Ref<Skin> skin = skin_ref->get_skin();
	const int32_t num_bones = skin->get_bind_count();
	ERR_FAIL_COND_V(num_bones <= 0, false);
	r_transforms.resize(num_bones);
	for (int32_t i = 0; i < num_bones; i++) {
		const StringName bind_name = skin->get_bind_name(i);
		const int32_t bone = bind_name.is_empty() ? skin->get_bind_bone(i) : skeleton->find_bone(bind_name);
		ERR_FAIL_INDEX_V_MSG(bone, skeleton->get_bone_count(), false, "A bind of the skin has no bone in the skeleton.");
		r_transforms.write[i] = skeleton->get_bone_global_pose(bone) * skin->get_bind_pose(i);
	}
	return true;
}

void SubdivMeshInstance3D::_skin_surfaces(const Vector<Transform3D> &p_transforms) {
	const Ref<SubdivDataMesh> mesh = get_mesh();
	if (mesh.is_null()) {
		return;
	}
	for (int32_t s = 0; s < mesh->get_surface_count(); s++) {
		if (!_skin_surface(s, p_transforms)) {
			return;
		}
	}
}

// The skinned positions go to the subdivision mesh only; the cache keeps the
// blended, unskinned cage that every pass starts from.
bool SubdivMeshInstance3D::_skin_surface(int32_t p_surface, const Vector<Transform3D> &p_transforms) {
	const Array data = _get_cached_data_array(p_surface);
	if (data.size() != SubdivDataMesh::ARRAY_MAX) {
		return false;
	}
	PackedVector3Array vertex_array = data[Mesh::ARRAY_VERTEX];
	const PackedInt32Array bones_array = data[Mesh::ARRAY_BONES];
	const PackedFloat32Array weights_array = data[Mesh::ARRAY_WEIGHTS];
	ERR_FAIL_COND_V(bones_array.size() != weights_array.size() || bones_array.size() != vertex_array.size() * 4, false);
	ERR_FAIL_COND_V_MSG(!bones_in_range(bones_array, p_transforms.size()), false, "A vertex names a bone that the skin does not have.");
	const int32_t *bones = bones_array.ptr();
	const float *weights = weights_array.ptr();
	const Transform3D *transforms = p_transforms.ptr();
	Vector3 *positions = vertex_array.ptrw();
	for (int64_t j = 0; j < vertex_array.size(); j++) {
		positions[j] = skin_position(positions[j], bones + 4 * j, weights + 4 * j, transforms);
	}
	_update_subdiv_mesh_vertices(p_surface, vertex_array);
	return true;
}

} // namespace godot
