/*
 * Creates one rendering scenario per viewport and frees it when the viewport is destroyed.
 */
#include <godot_cpp/classes/viewport.hpp>

#include <godot_cpp/classes/rendering_server.hpp>

namespace godot {

Viewport::Viewport() {
	scenario = RenderingServer::get_singleton()->scenario_create();
}

Viewport::~Viewport() {
	RenderingServer::get_singleton()->free_rid(scenario);
}

} // namespace godot
