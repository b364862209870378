// Skeletons, scenarios and instances of the rendering server, with the
// engine's reports for unknown RIDs and bones.

#include "rendering_server_storage.h"

#include <godot_cpp/core/error_macros.hpp>

namespace godot {

namespace {

// Lays the matrix out row by row, each basis row followed by that axis of the origin, so an origin
// of (5, 6, 7) lands in floats 3, 7 and 11. The caller must supply room for twelve floats.
// _load_transform reads the same order, so the two must change together.
void _store_transform(float *r_data, const Transform3D &p_transform) {
	for (int row = 0; row < 3; row++) {
		r_data[row * 4 + 0] = p_transform.basis.rows[row][0];
		r_data[row * 4 + 1] = p_transform.basis.rows[row][1];
		r_data[row * 4 + 2] = p_transform.basis.rows[row][2];
		r_data[row * 4 + 3] = p_transform.origin[row];
	}
}

Transform3D _load_transform(const float *p_data) {
	Transform3D transform;
	for (int row = 0; row < 3; row++) {
		transform.basis.rows[row][0] = p_data[row * 4 + 0];
		transform.basis.rows[row][1] = p_data[row * 4 + 1];
		transform.basis.rows[row][2] = p_data[row * 4 + 2];
		transform.origin[row] = p_data[row * 4 + 3];
	}
	return transform;
}

// The engine's dependency tracking of a skeleton: it must exist when attached.
void skeleton_update_dependency(const RID &p_skeleton) {
	standin::RenderingSkeleton *skeleton = standin::rendering_storage().skeletons.get_or_null(p_skeleton);
	ERR_FAIL_NULL(skeleton);
}

} // namespace

RID RenderingServer::skeleton_create() {
	standin::RenderingStorage &storage = standin::rendering_storage();
	// The id comes from one counter shared by all owners, so a skeleton's RID can never also name
	// a mesh or an instance.
	return storage.allocate(storage.skeletons);
}

void RenderingServer::skeleton_allocate_data(const RID &p_skeleton, int32_t p_bones, bool p_is_2d_skeleton) {
	standin::RenderingSkeleton *skeleton = standin::rendering_storage().skeletons.get_or_null(p_skeleton);
	ERR_FAIL_NULL(skeleton);
	ERR_FAIL_COND(p_bones < 0);
	// A repeated call with the same count and kind keeps the bone transforms already set; a change
	// in either one resets them all below.
	if (skeleton->size == p_bones && skeleton->use_2d == p_is_2d_skeleton) {
		return;
	}
	skeleton->size = p_bones;
	skeleton->use_2d = p_is_2d_skeleton;
	// A 2D bone takes 8 floats and a 3D bone 12, so 3 bones need 24 or 36. The assign overwrites
	// every float, because old values would be read with the wrong stride once the kind changes.
	skeleton->data.assign(size_t(p_bones) * (p_is_2d_skeleton ? 8 : 12), 0.0f);
}

int32_t RenderingServer::skeleton_get_bone_count(const RID &p_skeleton) const {
	standin::RenderingSkeleton *skeleton = standin::rendering_storage().skeletons.get_or_null(p_skeleton);
	ERR_FAIL_NULL_V(skeleton, 0);
	return skeleton->size;
}

void RenderingServer::skeleton_bone_set_transform(const RID &p_skeleton, int32_t p_bone, const Transform3D &p_transform) {
	standin::RenderingSkeleton *skeleton = standin::rendering_storage().skeletons.get_or_null(p_skeleton);
	ERR_FAIL_NULL(skeleton);
	ERR_FAIL_INDEX(p_bone, skeleton->size);
	// A 2D skeleton has only 8 floats per bone. With two such bones the buffer holds 16 floats,
	// and writing bone 1 at the 3D stride would touch floats 12 to 23.
	ERR_FAIL_COND(skeleton->use_2d);
	_store_transform(skeleton->data.data() + p_bone * 12, p_transform);
}

// Failures return a default transform, which is the identity. A bone that was allocated but never
// set reads back as all zeros instead, so the two cases can be told apart.
Transform3D RenderingServer::skeleton_bone_get_transform(const RID &p_skeleton, int32_t p_bone) const {
	standin::RenderingSkeleton *skeleton = standin::rendering_storage().skeletons.get_or_null(p_skeleton);
	ERR_FAIL_NULL_V(skeleton, Transform3D());
	ERR_FAIL_INDEX_V(p_bone, skeleton->size, Transform3D());
	ERR_FAIL_COND_V(skeleton->use_2d, Transform3D());
	return _load_transform(skeleton->data.data() + p_bone * 12);
}

RID RenderingServer::scenario_create() {
	standin::RenderingStorage &storage = standin::rendering_storage();
	return storage.allocate(storage.scenarios);
}

// The setters do the checking: a base or scenario they refuse is left null, and the new instance
// is still returned for the caller to free.
RID RenderingServer::instance_create2(const RID &p_base, const RID &p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

RID RenderingServer::instance_create() {
	standin::RenderingStorage &storage = standin::rendering_storage();
	return storage.allocate(storage.instances);
}

// Only meshes are modelled as bases; anything else is an unknown base type to
// the engine's culling, which then leaves the instance without a base.
void RenderingServer::instance_set_base(const RID &p_instance, const RID &p_base) {
	standin::RenderingStorage &storage = standin::rendering_storage();
	standin::RenderingInstance *instance = storage.instances.get_or_null(p_instance);
	ERR_FAIL_NULL(instance);
	// Cleared before the checks, so a null or refused base detaches the old one instead of leaving
	// it in place.
	instance->base = RID();
	if (p_base.is_null()) {
		return;
	}
	if (!storage.meshes.owns(p_base)) {
		// Printed only the first time this line is reached in the process; later refusals are
		// silent, though they still leave the base null.
		ERR_PRINT_ONCE("unimplemented base type encountered in renderer scene cull");
		return;
	}
	instance->base = p_base;
}

void RenderingServer::instance_set_scenario(const RID &p_instance, const RID &p_scenario) {
	standin::RenderingStorage &storage = standin::rendering_storage();
	standin::RenderingInstance *instance = storage.instances.get_or_null(p_instance);
	ERR_FAIL_NULL(instance);
	// As with the base, the old scenario is dropped first, so an unknown RID ends with no
	// scenario.
	instance->scenario = RID();
	if (p_scenario.is_null()) {
		return;
	}
	standin::RenderingScenario *scenario = storage.scenarios.get_or_null(p_scenario);
	ERR_FAIL_NULL(scenario);
	instance->scenario = p_scenario;
}

void RenderingServer::instance_set_transform(const RID &p_instance, const Transform3D &p_transform) {
	standin::RenderingInstance *instance = standin::rendering_storage().instances.get_or_null(p_instance);
	ERR_FAIL_NULL(instance);
	instance->transform = p_transform;
}

void RenderingServer::instance_set_visible(const RID &p_instance, bool p_visible) {
	standin::RenderingInstance *instance = standin::rendering_storage().instances.get_or_null(p_instance);
	ERR_FAIL_NULL(instance);
	instance->visible = p_visible;
}

// As in the engine, an RID that is no skeleton is reported but still kept.
void RenderingServer::instance_attach_skeleton(const RID &p_instance, const RID &p_skeleton) {
	standin::RenderingInstance *instance = standin::rendering_storage().instances.get_or_null(p_instance);
	ERR_FAIL_NULL(instance);
	// Attaching the same RID again does nothing, so an unknown skeleton is reported on the first
	// attach and not on repeats.
	if (instance->skeleton == p_skeleton) {
		return;
	}
	instance->skeleton = p_skeleton;
	// A null RID detaches the skeleton and is no error, so it skips the lookup and its report.
	if (p_skeleton.is_valid()) {
		skeleton_update_dependency(p_skeleton);
	}
}

} // namespace godot
