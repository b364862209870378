/*
 * Owns one scene tree for its lifetime and forwards frame ends.
 */
#include <standin/scene.hpp>

namespace standin {

Scene::Scene()
	: tree(memnew(godot::SceneTree)) {}

Scene::~Scene() {
	memdelete(tree);
}

void Scene::end_frame() {
	tree->_end_frame();
}

} // namespace standin
