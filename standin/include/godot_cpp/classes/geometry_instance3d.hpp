#pragma once

#include <godot_cpp/classes/visual_instance3d.hpp>

namespace godot {

// The engine's base of drawn geometry; its material and shadow settings are
// not used by this project.
class GeometryInstance3D : public VisualInstance3D {
	GDEXTENSION_CLASS(GeometryInstance3D, VisualInstance3D)
};

} // namespace godot
