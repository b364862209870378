#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

// The engine's abstract main loop; SceneTree is the one the stand-in runs.
class MainLoop : public Object {
	GDEXTENSION_CLASS(MainLoop, Object)
};

} // namespace godot
