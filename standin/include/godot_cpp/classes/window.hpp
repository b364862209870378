#pragma once

#include <godot_cpp/classes/viewport.hpp>

namespace godot {

// The scene tree's root is a window, as in the engine.
class Window : public Viewport {
	GDEXTENSION_CLASS(Window, Viewport)
};

} // namespace godot
