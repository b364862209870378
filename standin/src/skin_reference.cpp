/*
 * Ties one skin to one skeleton and owns the render skeleton that receives their combined
 * transforms. It passes changes of the skin on to the node, and its destructor undoes what
 * register_skin set up.
 */
#include <godot_cpp/classes/skin_reference.hpp>

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/skeleton3d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void SkinReference::_bind_methods() {
	ClassDB::bind_method(D_METHOD("get_skeleton"), &SkinReference::get_skeleton);
	ClassDB::bind_method(D_METHOD("get_skin"), &SkinReference::get_skin);
	ClassDB::bind_method(D_METHOD("_skin_changed"), &SkinReference::_skin_changed);
}

// A changed skin is mapped to the bones again at the skeleton's next update.
void SkinReference::_skin_changed() {
	if (skeleton_node) {
		skeleton_node->_make_dirty();
	}
	// Forces a new mapping even when the bind count is unchanged, as after a renamed bind.
	skeleton_version = 0;
}

SkinReference::~SkinReference() {
	if (skeleton_node) {
		skeleton_node->_unregister_skin_reference(this);
	}
	if (skin.is_valid()) {
		skin->disconnect("changed", Callable(this, "_skin_changed"));
	}
	RenderingServer::get_singleton()->free_rid(skeleton);
}

} // namespace godot
