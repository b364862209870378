/*
 * Stores an ordered list of binds, each pairing a bone, given by index or by name, with a bind
 * pose. Writes that succeed emit the changed signal, which SkinReference uses to have the skeleton
 * map and upload the skin again. The binds are not checked against a skeleton here; that happens
 * when Skeleton3D resolves them.
 */
#include <godot_cpp/classes/skin.hpp>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace godot {

void Skin::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_bind_count", "bind_count"), &Skin::set_bind_count);
	ClassDB::bind_method(D_METHOD("get_bind_count"), &Skin::get_bind_count);
	ClassDB::bind_method(D_METHOD("add_bind", "bone", "pose"), &Skin::add_bind);
	ClassDB::bind_method(D_METHOD("add_named_bind", "name", "pose"), &Skin::add_named_bind);
	ClassDB::bind_method(D_METHOD("set_bind_pose", "bind_index", "pose"), &Skin::set_bind_pose);
	ClassDB::bind_method(D_METHOD("get_bind_pose", "bind_index"), &Skin::get_bind_pose);
	ClassDB::bind_method(D_METHOD("set_bind_name", "bind_index", "name"), &Skin::set_bind_name);
	ClassDB::bind_method(D_METHOD("get_bind_name", "bind_index"), &Skin::get_bind_name);
	ClassDB::bind_method(D_METHOD("set_bind_bone", "bind_index", "bone"), &Skin::set_bind_bone);
	ClassDB::bind_method(D_METHOD("get_bind_bone", "bind_index"), &Skin::get_bind_bone);
	ClassDB::bind_method(D_METHOD("clear_binds"), &Skin::clear_binds);
}

// Shrinking drops binds from the end and growing appends default ones. A negative count is refused
// and emits nothing.
void Skin::set_bind_count(int32_t p_bind_count) {
	ERR_FAIL_COND(p_bind_count < 0);
	binds.resize(size_t(p_bind_count));
	emit_changed();
}

// The list must grow first, or the setters would reject the new index. With two binds present, the
// new index is 2 and changed is emitted three times, the first two before the bind is complete.
// SkinReference just marks work for later on each one.
void Skin::add_bind(int32_t p_bone, const Transform3D &p_pose) {
	const int32_t index = get_bind_count();
	set_bind_count(index + 1);
	set_bind_bone(index, p_bone);
	set_bind_pose(index, p_pose);
}

void Skin::add_named_bind(const String &p_name, const Transform3D &p_pose) {
	const int32_t index = get_bind_count();
	set_bind_count(index + 1);
	set_bind_name(index, p_name);
	set_bind_pose(index, p_pose);
}

void Skin::set_bind_pose(int32_t p_bind_index, const Transform3D &p_pose) {
	ERR_FAIL_INDEX(p_bind_index, get_bind_count());
	binds[p_bind_index].pose = p_pose;
	emit_changed();
}

Transform3D Skin::get_bind_pose(int32_t p_bind_index) const {
	ERR_FAIL_INDEX_V(p_bind_index, get_bind_count(), Transform3D());
	return binds[p_bind_index].pose;
}

// The bone index is left untouched. A name that is not empty takes precedence over it during
// mapping.
void Skin::set_bind_name(int32_t p_bind_index, const StringName &p_name) {
	ERR_FAIL_INDEX(p_bind_index, get_bind_count());
	binds[p_bind_index].name = p_name;
	emit_changed();
}

StringName Skin::get_bind_name(int32_t p_bind_index) const {
	ERR_FAIL_INDEX_V(p_bind_index, get_bind_count(), StringName());
	return binds[p_bind_index].name;
}

void Skin::set_bind_bone(int32_t p_bind_index, int32_t p_bone) {
	ERR_FAIL_INDEX(p_bind_index, get_bind_count());
	binds[p_bind_index].bone = p_bone;
	emit_changed();
}

int32_t Skin::get_bind_bone(int32_t p_bind_index) const {
	// A bad bind index gives -1, which the skeleton's mapping also treats as no bone.
	ERR_FAIL_INDEX_V(p_bind_index, get_bind_count(), -1);
	return binds[p_bind_index].bone;
}

void Skin::clear_binds() {
	binds.clear();
	emit_changed();
}

} // namespace godot
