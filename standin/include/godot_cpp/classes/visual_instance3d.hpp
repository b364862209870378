#pragma once

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/variant/rid.hpp>

namespace godot {

// A node drawn through a rendering-server instance of its own, made when the
// node is made and freed with it. The instance is in the scenario of the
// node's viewport while the node is in the tree, and follows its visibility.
class VisualInstance3D : public Node3D {
	GDEXTENSION_CLASS(VisualInstance3D, Node3D)

	RID instance;
	RID base;

	void _update_visibility();

protected:
	static void _bind_methods();
	void _native_notification(int p_what) override;

public:
	void set_base(const RID &p_base);
	RID get_base() const { return base; }
	RID get_instance() const { return instance; }

	VisualInstance3D();
	~VisualInstance3D() override;
};

} // namespace godot
