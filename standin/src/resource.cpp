/*
 * Registers the methods, properties and signal of resources and ties a material to its server
 * object. That object is made on the first request for its RID and freed with the material.
 */
#include <godot_cpp/classes/material.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Resource::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_name", "name"), &Resource::set_name);
	ClassDB::bind_method(D_METHOD("get_name"), &Resource::get_name);
	ClassDB::bind_method(D_METHOD("set_path", "path"), &Resource::set_path);
	ClassDB::bind_method(D_METHOD("get_path"), &Resource::get_path);
	ClassDB::bind_method(D_METHOD("get_rid"), &Resource::get_rid);
	ClassDB::bind_method(D_METHOD("emit_changed"), &Resource::emit_changed);
	// Comes after the bindings above, because a property names its setter and getter and both must
	// already be registered.
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "resource_name"), "set_name", "get_name");
	// Editor usage alone shows the path without storing it as a property.
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "resource_path", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_path", "get_path");
	ClassDB::add_signal(get_class_static(), MethodInfo("changed"));
}

void Material::_bind_methods() {}

RID Material::_native_get_rid() const {
	if (!material_rid.is_valid()) {
		material_rid = RenderingServer::get_singleton()->material_create();
	}
	return material_rid;
}

Material::~Material() {
	// A material whose RID was never requested has nothing to free.
	if (material_rid.is_valid()) {
		RenderingServer::get_singleton()->free_rid(material_rid);
	}
}

} // namespace godot
