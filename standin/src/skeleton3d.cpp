/*
 * Keeps a list of bones addressed by index, works out their global rests and poses from
 * parent-relative ones, and sends the results to the rendering server for the skins registered
 * here. Bone edits set dirty flags instead of computing at once. Inside the tree the first edit
 * queues a deferred notification, and _update_skeleton then recomputes the bones and uploads one
 * transform per skin bind. The getters of global transforms recompute earlier when a flag asks for
 * it. A version counter tells skin references when their mapping from binds to bones is out of
 * date.
 */
#include <godot_cpp/classes/skeleton3d.hpp>

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <algorithm>

namespace godot {

void Skeleton3D::_bind_methods() {
	ClassDB::bind_method(D_METHOD("add_bone", "name"), &Skeleton3D::add_bone);
	ClassDB::bind_method(D_METHOD("find_bone", "name"), &Skeleton3D::find_bone);
	ClassDB::bind_method(D_METHOD("get_bone_name", "bone_idx"), &Skeleton3D::get_bone_name);
	ClassDB::bind_method(D_METHOD("get_bone_parent", "bone_idx"), &Skeleton3D::get_bone_parent);
	ClassDB::bind_method(D_METHOD("set_bone_parent", "bone_idx", "parent_idx"), &Skeleton3D::set_bone_parent);
	ClassDB::bind_method(D_METHOD("get_bone_count"), &Skeleton3D::get_bone_count);
	ClassDB::bind_method(D_METHOD("get_version"), &Skeleton3D::get_version);
	ClassDB::bind_method(D_METHOD("clear_bones"), &Skeleton3D::clear_bones);
	ClassDB::bind_method(D_METHOD("get_bone_rest", "bone_idx"), &Skeleton3D::get_bone_rest);
	ClassDB::bind_method(D_METHOD("set_bone_rest", "bone_idx", "rest"), &Skeleton3D::set_bone_rest);
	ClassDB::bind_method(D_METHOD("get_bone_global_rest", "bone_idx"), &Skeleton3D::get_bone_global_rest);
	ClassDB::bind_method(D_METHOD("get_bone_pose", "bone_idx"), &Skeleton3D::get_bone_pose);
	ClassDB::bind_method(D_METHOD("set_bone_pose", "bone_idx", "pose"), &Skeleton3D::set_bone_pose);
	ClassDB::bind_method(D_METHOD("set_bone_pose_position", "bone_idx", "position"), &Skeleton3D::set_bone_pose_position);
	ClassDB::bind_method(D_METHOD("set_bone_pose_rotation", "bone_idx", "rotation"), &Skeleton3D::set_bone_pose_rotation);
	ClassDB::bind_method(D_METHOD("set_bone_pose_scale", "bone_idx", "scale"), &Skeleton3D::set_bone_pose_scale);
	ClassDB::bind_method(D_METHOD("get_bone_pose_position", "bone_idx"), &Skeleton3D::get_bone_pose_position);
	ClassDB::bind_method(D_METHOD("get_bone_pose_rotation", "bone_idx"), &Skeleton3D::get_bone_pose_rotation);
	ClassDB::bind_method(D_METHOD("get_bone_pose_scale", "bone_idx"), &Skeleton3D::get_bone_pose_scale);
	ClassDB::bind_method(D_METHOD("reset_bone_pose", "bone_idx"), &Skeleton3D::reset_bone_pose);
	ClassDB::bind_method(D_METHOD("reset_bone_poses"), &Skeleton3D::reset_bone_poses);
	ClassDB::bind_method(D_METHOD("is_bone_enabled", "bone_idx"), &Skeleton3D::is_bone_enabled);
	// DEFVAL fills the last argument, so a script call that passes just a bone index enables that
	// bone.
	ClassDB::bind_method(D_METHOD("set_bone_enabled", "bone_idx", "enabled"), &Skeleton3D::set_bone_enabled, DEFVAL(true));
	ClassDB::bind_method(D_METHOD("get_bone_global_pose", "bone_idx"), &Skeleton3D::get_bone_global_pose);
	ClassDB::bind_method(D_METHOD("set_bone_global_pose", "bone_idx", "pose"), &Skeleton3D::set_bone_global_pose);
	ClassDB::bind_method(D_METHOD("force_update_all_bone_transforms"), &Skeleton3D::force_update_all_bone_transforms);
	ClassDB::bind_method(D_METHOD("create_skin_from_rest_transforms"), &Skeleton3D::create_skin_from_rest_transforms);
	ClassDB::bind_method(D_METHOD("register_skin", "skin"), &Skeleton3D::register_skin);

	ADD_SIGNAL(MethodInfo("rest_updated"));
	ADD_SIGNAL(MethodInfo("pose_updated"));
	ADD_SIGNAL(MethodInfo("skeleton_updated"));
}

// A SkinReference can outlive the skeleton. Its back pointer is cleared here because _skin_changed
// and the SkinReference destructor both test it before calling into the node.
Skeleton3D::~Skeleton3D() {
	for (SkinReference *binding : skin_bindings) {
		binding->skeleton_node = nullptr;
	}
}

void Skeleton3D::_native_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			_force_update_all_dirty_bones();
			// Forces the full pass. Without the flag, _update_skeleton would return early for a
			// skeleton with nothing dirty, and its skins would get no upload on entering the tree.
			update_pending = true;
			_update_skeleton();
			break;
		case NOTIFICATION_UPDATE_SKELETON:
			_update_skeleton();
			break;
		default:
			break;
	}
}

// Bones.

int32_t Skeleton3D::add_bone(const String &p_name) {
	// Names must be free of the two characters that NodePath splits on. A refused or duplicate
	// name adds nothing and returns -1.
	ERR_FAIL_COND_V_MSG(p_name.is_empty() || p_name.contains(":") || p_name.contains("/"), -1, "Bone name cannot be empty or contain ':' or '/'.");
	ERR_FAIL_COND_V(find_bone(p_name) != -1, -1);
	Bone bone;
	bone.name = p_name;
	bones.push_back(bone);
	process_order_dirty = true;
	// The new bone may carry a name that a skin bind could not find before, so the version moves
	// on and _update_skin resolves the binds again.
	version++;
	rest_dirty = true;
	_make_dirty();
	return int32_t(bones.size()) - 1;
}

// Linear search with an exact match. add_bone refuses duplicates, so at most one bone can match;
// -1 means there is none.
int32_t Skeleton3D::find_bone(const String &p_name) const {
	for (size_t i = 0; i < bones.size(); i++) {
		if (bones[i].name == p_name) {
			return int32_t(i);
		}
	}
	return -1;
}

String Skeleton3D::get_bone_name(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), "");
	return bones[p_bone_idx].name;
}

int32_t Skeleton3D::get_bone_parent(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), -1);
	return bones[p_bone_idx].parent;
}

// The parent may be an index that has no bone yet: the upper limit is checked later, in
// _update_process_order. The version stays as it is, because a new parent changes neither the
// names nor the indices that skin binds resolve to.
void Skeleton3D::set_bone_parent(int32_t p_bone_idx, int32_t p_parent_idx) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	ERR_FAIL_COND(p_parent_idx != -1 && (p_parent_idx < 0));
	ERR_FAIL_COND(p_bone_idx == p_parent_idx);
	bones[p_bone_idx].parent = p_parent_idx;
	process_order_dirty = true;
	rest_dirty = true;
	_make_dirty();
}

void Skeleton3D::clear_bones() {
	bones.clear();
	process_order_dirty = true;
	// Indices held in skin mappings no longer refer to anything, so the binds must be resolved
	// again.
	version++;
	_make_dirty();
}

// Rests and poses.

Transform3D Skeleton3D::get_bone_rest(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), Transform3D());
	return bones[p_bone_idx].rest;
}

void Skeleton3D::set_bone_rest(int32_t p_bone_idx, const Transform3D &p_rest) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	bones[p_bone_idx].rest = p_rest;
	rest_dirty = true;
	_make_dirty();
}

Transform3D Skeleton3D::get_bone_global_rest(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), Transform3D());
	// The recomputation refreshes rests and poses together and can emit signals, even though this
	// getter is const.
	if (rest_dirty) {
		const_cast<Skeleton3D *>(this)->force_update_all_bone_transforms();
	}
	return bones[p_bone_idx].global_rest;
}

// The basis is rotation times scale, so a point is scaled along the bone's own axes first, then
// rotated, then moved by the position.
Transform3D Skeleton3D::_pose_of(const Bone &p_bone) const {
	return Transform3D(Basis(p_bone.pose_rotation) * Basis::from_scale(p_bone.pose_scale), p_bone.pose_position);
}

Transform3D Skeleton3D::get_bone_pose(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), Transform3D());
	return _pose_of(bones[p_bone_idx]);
}

// Outside the tree a pose change marks nothing, as in the engine.
void Skeleton3D::set_bone_pose(int32_t p_bone_idx, const Transform3D &p_pose) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	Bone &bone = bones[p_bone_idx];
	bone.pose_position = p_pose.origin;
	// The pose is stored as position, rotation and scale, which cannot express shear. A sheared
	// basis therefore does not read back exactly from get_bone_pose.
	bone.pose_rotation = p_pose.basis.get_rotation_quaternion();
	bone.pose_scale = p_pose.basis.get_scale();
	if (is_inside_tree()) {
		_make_dirty();
	}
}

void Skeleton3D::set_bone_pose_position(int32_t p_bone_idx, const Vector3 &p_position) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	bones[p_bone_idx].pose_position = p_position;
	if (is_inside_tree()) {
		_make_dirty();
	}
}

void Skeleton3D::set_bone_pose_rotation(int32_t p_bone_idx, const Quaternion &p_rotation) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	bones[p_bone_idx].pose_rotation = p_rotation;
	if (is_inside_tree()) {
		_make_dirty();
	}
}

void Skeleton3D::set_bone_pose_scale(int32_t p_bone_idx, const Vector3 &p_scale) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	bones[p_bone_idx].pose_scale = p_scale;
	if (is_inside_tree()) {
		_make_dirty();
	}
}

Vector3 Skeleton3D::get_bone_pose_position(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), Vector3());
	return bones[p_bone_idx].pose_position;
}

Quaternion Skeleton3D::get_bone_pose_rotation(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), Quaternion());
	return bones[p_bone_idx].pose_rotation;
}

Vector3 Skeleton3D::get_bone_pose_scale(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), Vector3());
	return bones[p_bone_idx].pose_scale;
}

void Skeleton3D::reset_bone_pose(int32_t p_bone_idx) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	// Going through set_bone_pose splits the rest into its three parts and applies the same dirty
	// rule as other pose changes.
	set_bone_pose(p_bone_idx, bones[p_bone_idx].rest);
}

void Skeleton3D::reset_bone_poses() {
	for (int32_t i = 0; i < get_bone_count(); i++) {
		reset_bone_pose(i);
	}
}

bool Skeleton3D::is_bone_enabled(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), false);
	return bones[p_bone_idx].enabled;
}

// Disabling a bone keeps its stored pose. _update_bone_tree uses the rest in its place until the
// bone is enabled again.
void Skeleton3D::set_bone_enabled(int32_t p_bone_idx, bool p_enabled) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	bones[p_bone_idx].enabled = p_enabled;
	_make_dirty();
}

// Recomputes when the dirty flag is set, otherwise returns the stored result. A pose set outside
// the tree does not set that flag by itself, so it shows here after the next recomputation.
Transform3D Skeleton3D::get_bone_global_pose(int32_t p_bone_idx) const {
	ERR_FAIL_INDEX_V(p_bone_idx, get_bone_count(), Transform3D());
	const_cast<Skeleton3D *>(this)->_force_update_all_dirty_bones();
	return bones[p_bone_idx].global_pose;
}

// Turns a global target into a pose relative to the parent by undoing the parent's global pose.
// With an unrotated, unscaled parent at (1, 0, 0) and a target at (3, 0, 0), the stored position
// becomes (2, 0, 0). A bone without a parent takes the target as it is.
void Skeleton3D::set_bone_global_pose(int32_t p_bone_idx, const Transform3D &p_pose) {
	ERR_FAIL_INDEX(p_bone_idx, get_bone_count());
	const int32_t parent = bones[p_bone_idx].parent;
	const Transform3D parent_global = parent >= 0 ? get_bone_global_pose(parent) : Transform3D();
	set_bone_pose(p_bone_idx, parent_global.affine_inverse() * p_pose);
}

// Global transforms.

void Skeleton3D::_update_process_order() {
	if (!process_order_dirty) {
		return;
	}
	const int32_t count = get_bone_count();
	parentless_bones.clear();
	child_bones.assign(size_t(count), std::vector<int32_t>());
	for (int32_t i = 0; i < count; i++) {
		// With two bones, a parent of 5 is reported and replaced by -1, so the bone becomes a
		// root. This also keeps the child_bones index below within range.
		if (bones[i].parent >= count) {
			ERR_PRINT("Bone " + itos(i) + " has invalid parent: " + itos(bones[i].parent));
			bones[i].parent = -1;
		}
		if (bones[i].parent == -1) {
			parentless_bones.push_back(i);
		} else {
			child_bones[bones[i].parent].push_back(i);
		}
	}
	process_order_dirty = false;
}

// Parents before children. Bones on a cycle of parents have no parentless
// ancestor and are never reached, as in the engine.
void Skeleton3D::_update_bone_tree(int32_t p_root) {
	std::vector<int32_t> pending{ p_root };
	while (!pending.empty()) {
		const int32_t index = pending.back();
		pending.pop_back();
		Bone &bone = bones[index];
		const Bone *parent = bone.parent >= 0 ? &bones[bone.parent] : nullptr;
		// A disabled bone still passes its transform on to its children, with the rest standing in
		// for the pose.
		const Transform3D local = bone.enabled ? _pose_of(bone) : bone.rest;
		bone.global_rest = parent ? parent->global_rest * bone.rest : bone.rest;
		bone.global_pose = parent ? parent->global_pose * local : local;
		pending.insert(pending.end(), child_bones[index].begin(), child_bones[index].end());
	}
}

// Recomputes the bones reachable from the roots whether or not dirty is set. Callers that want to
// skip needless work use _force_update_all_dirty_bones.
void Skeleton3D::force_update_all_bone_transforms() {
	_update_process_order();
	for (int32_t root : parentless_bones) {
		_update_bone_tree(root);
	}
	const bool rests_changed = rest_dirty;
	// Cleared before the signal, so a handler that calls get_bone_global_rest reads the new values
	// instead of starting another pass.
	rest_dirty = false;
	if (rests_changed) {
		emit_signal("rest_updated");
	}
	dirty = false;
	// During _update_skeleton the pass stays silent, so listeners to pose_updated are not called
	// from inside the upload phase.
	if (updating) {
		return;
	}
	emit_signal("pose_updated");
}

void Skeleton3D::_force_update_all_dirty_bones() {
	if (dirty) {
		force_update_all_bone_transforms();
	}
}

// Joins many edits into one deferred update. The first edit sets dirty and queues the
// notification, and a second returns at the first test. If a getter then clears dirty, a third
// edit sets it again but queues nothing, because update_pending is still true.
void Skeleton3D::_make_dirty() {
	if (dirty) {
		return;
	}
	dirty = true;
	if (!is_inside_tree()) {
		return;
	}
	if (!update_pending && !updating) {
		notify_deferred_thread_group(NOTIFICATION_UPDATE_SKELETON);
	}
	update_pending = true;
}

void Skeleton3D::_update_skeleton() {
	_force_update_all_dirty_bones();
	if (!update_pending) {
		return;
	}
	// While this is set, _make_dirty queues no notification and a forced recomputation emits no
	// pose_updated.
	updating = true;
	emit_signal("skeleton_updated");
	// Looping over a copy keeps the iterators valid if skin_bindings changes during the loop.
	const std::vector<SkinReference *> bindings = skin_bindings;
	for (SkinReference *binding : bindings) {
		_update_skin(binding);
	}
	updating = false;
	update_pending = false;
}

// Skins.

Ref<Skin> Skeleton3D::create_skin_from_rest_transforms() {
	Ref<Skin> skin;
	skin.instantiate();
	skin->set_bind_count(get_bone_count());
	_update_process_order();
	for (int32_t root : parentless_bones) {
		std::vector<int32_t> pending{ root };
		while (!pending.empty()) {
			const int32_t index = pending.back();
			pending.pop_back();
			Bone &bone = bones[index];
			bone.global_rest = bone.parent >= 0 ? bones[bone.parent].global_rest * bone.rest : bone.rest;
			pending.insert(pending.end(), child_bones[index].begin(), child_bones[index].end());
		}
	}
	for (int32_t i = 0; i < get_bone_count(); i++) {
		skin->set_bind_bone(i, i);
		// The inverse rest cancels the bone's global pose when the bone is at rest. A bone resting
		// at (0, 2, 0) gets a bind at (0, -2, 0), and their product is the identity, so the mesh
		// stays undeformed.
		skin->set_bind_pose(i, bones[i].global_rest.affine_inverse());
	}
	return skin;
}

// Registering the same skin twice returns the existing reference, so a skin has one render
// skeleton per Skeleton3D. A null skin gives a null reference.
Ref<SkinReference> Skeleton3D::register_skin(const Ref<Skin> &p_skin) {
	ERR_FAIL_COND_V(p_skin.is_null(), Ref<SkinReference>());
	for (SkinReference *binding : skin_bindings) {
		if (binding->skin == p_skin) {
			return Ref<SkinReference>(binding);
		}
	}
	Ref<SkinReference> skin_ref;
	skin_ref.instantiate();
	skin_ref->skeleton_node = this;
	skin_ref->skeleton = RenderingServer::get_singleton()->skeleton_create();
	skin_ref->skin = p_skin;
	// The list holds a plain pointer and does not keep the reference alive. The caller must hold
	// the returned Ref; when the last one goes, the destructor takes the entry out.
	skin_bindings.push_back(skin_ref.ptr());
	p_skin->connect("changed", Callable(skin_ref.ptr(), "_skin_changed"));
	_make_dirty();
	return skin_ref;
}

void Skeleton3D::_unregister_skin_reference(SkinReference *p_skin_ref) {
	skin_bindings.erase(std::remove(skin_bindings.begin(), skin_bindings.end(), p_skin_ref), skin_bindings.end());
}

// Resolves each bind to a bone index. A name wins over an index, and a bind that cannot be
// resolved is reported and falls back to bone 0. With three bones, an unnamed bind to bone 7 maps
// to 0.
void Skeleton3D::_map_skin_bones(SkinReference *p_skin_ref) {
	const Ref<Skin> &skin = p_skin_ref->skin;
	for (int32_t i = 0; i < p_skin_ref->bind_count; i++) {
		const StringName bind_name = skin->get_bind_name(i);
		const int32_t bind_bone = skin->get_bind_bone(i);
		int32_t bone = 0;
		if (!bind_name.is_empty()) {
			bone = find_bone(bind_name);
			if (bone < 0) {
				ERR_PRINT("Skin bind #" + itos(i) + " contains named bind '" + String(bind_name) + "' but Skeleton3D has no bone by that name.");
				bone = 0;
			}
		} else if (bind_bone >= 0) {
			bone = bind_bone;
			if (bone >= get_bone_count()) {
				ERR_PRINT("Skin bind #" + itos(i) + " contains bone index bind: " + itos(bone) + " , which is greater than the skeleton bone count: " + itos(get_bone_count()) + ".");
				bone = 0;
			}
		} else {
			ERR_PRINT("Skin bind #" + itos(i) + " does not contain a name nor a bone index.");
		}
		p_skin_ref->skin_bone_indices[i] = bone;
	}
}

void Skeleton3D::_update_skin(SkinReference *p_skin_ref) {
	RenderingServer *rs = RenderingServer::get_singleton();
	const Ref<Skin> &skin = p_skin_ref->skin;
	const int32_t bind_count = skin->get_bind_count();
	// Storage on the server must match the bind count before transforms are written. The index
	// list is resized with it, and the version reset marks the mapping as stale.
	if (p_skin_ref->bind_count != bind_count) {
		rs->skeleton_allocate_data(p_skin_ref->skeleton, bind_count);
		p_skin_ref->bind_count = bind_count;
		p_skin_ref->skin_bone_indices.assign(size_t(bind_count), 0);
		p_skin_ref->skeleton_version = 0;
	}
	if (p_skin_ref->skeleton_version != version) {
		_map_skin_bones(p_skin_ref);
		p_skin_ref->skeleton_version = version;
	}
	for (int32_t i = 0; i < bind_count; i++) {
		const int32_t bone = p_skin_ref->skin_bone_indices[i];
		// Covers a skeleton without bones, where even the fallback index 0 is out of range and the
		// bind is skipped.
		ERR_CONTINUE(bone >= get_bone_count());
		rs->skeleton_bone_set_transform(p_skin_ref->skeleton, i, bones[bone].global_pose * skin->get_bind_pose(i));
	}
}

} // namespace godot
