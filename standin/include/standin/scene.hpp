#pragma once

// A running scene for tests: a SceneTree whose root window is inside the
// tree, and the end of a frame on demand. Not part of the binding layer.

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

namespace standin {

class Scene {
	godot::SceneTree *tree = nullptr;

public:
	Scene();
	~Scene();
	Scene(const Scene &) = delete;
	Scene &operator=(const Scene &) = delete;

	godot::SceneTree *get_tree() const { return tree; }
	godot::Window *get_root() const { return tree->get_root(); }

	// What the engine does at the end of a frame: deferred calls and
	// notifications (skeleton updates among them) are delivered, then the
	// objects queued for deletion are deleted.
	void end_frame();
};

} // namespace standin
