#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/rid.hpp>

namespace godot {

class VisualInstance3D;

// A viewport with its own 3D world: the rendering-server scenario that the
// visual instances below it are drawn in.
class Viewport : public Node {
	GDEXTENSION_CLASS(Viewport, Node)

	friend class VisualInstance3D;

	RID scenario;

public:
	Viewport();
	~Viewport() override;
};

} // namespace godot
