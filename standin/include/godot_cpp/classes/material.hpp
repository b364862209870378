#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

// A material owns a material of the rendering server, as in the engine, so
// meshes can hand its RID to the server.
class Material : public Resource {
	GDEXTENSION_CLASS(Material, Resource)

	mutable RID material_rid;

public:
	static constexpr int RENDER_PRIORITY_MAX = 127;
	static constexpr int RENDER_PRIORITY_MIN = -128;

	Material() = default;
	~Material() override;

protected:
	RID _native_get_rid() const override;
	static void _bind_methods();
};

} // namespace godot
