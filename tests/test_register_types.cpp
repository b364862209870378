// The extension as the engine loads it: through its entry point, level by
// level, and unloaded again.

#include "register_types.h"

#include "resources/subdiv_data_mesh.h"
#include "resources/subdiv_data_mesh_fixtures.h"
#include "subdiv_mesh_instance_3d.h"
#include "subdiv_types/subdivision_mesh.h"
#include "subdivision_server.h"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <standin/error_capture.hpp>
#include <standin/host.hpp>
#include <standin/rendering_server_probe.hpp>
#include <standin/scene.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace godot;

namespace {

// The names stay plain C strings and are turned into StringName where they are compared with the
// class table.
struct RegisteredClass {
	const char *name;
	const char *parent;
};

// In the order the engine must see them registered.
const std::vector<RegisteredClass> extension_classes = {
	{ "SubdivisionServer", "Object" },
	{ "SubdivDataMesh", "Mesh" },
	{ "SubdivMeshInstance3D", "MeshInstance3D" },
	{ "SubdivisionMesh", "RefCounted" },
	{ "GLTFQuadImporter", "Object" },
};

// The result follows the order of the engine's class list, not of the table above, so comparing it
// with the table also checks the order of registration. A class listed twice appears twice, and
// classes missing from the table are skipped.
std::vector<std::string> _registered_extension_classes() {
	std::vector<std::string> names;
	for (const StringName &name : ClassDB::get_extension_class_list()) {
		for (const RegisteredClass &registered : extension_classes) {
			if (name == StringName(registered.name)) {
				names.push_back(registered.name);
			}
		}
	}
	return names;
}

// Counting the entries, rather than asking whether the name exists, lets a singleton registered
// twice show up as 2.
int _times_listed_as_singleton(const char *p_name) {
	const PackedStringArray names = Engine::get_singleton()->get_singleton_list();
	int count = 0;
	for (int64_t i = 0; i < names.size(); i++) {
		count += names[i] == p_name ? 1 : 0;
	}
	return count;
}

// ClassDB::instantiate hands back a bare pointer that the caller must free. For a RefCounted the
// Ref takes over the first reference and its destructor drops it on return, which deletes the
// object; SubdivDataMesh and SubdivisionMesh go this way. Other objects have no count and need
// memdelete.
void _free(Object *p_object) {
	if (RefCounted *counted = Object::cast_to<RefCounted>(p_object)) {
		Ref<RefCounted> last_reference(counted);
		return;
	}
	memdelete(p_object);
}

class ExtensionLoading : public testing::Test {
protected:
	standin::Host host;

	// Tests of single classes that ran earlier in this process register
	// their classes themselves, at the core level; the extension must find
	// the class table as the engine has it before loading.
	void SetUp() override {
		ClassDB::deinitialize(MODULE_INITIALIZATION_LEVEL_CORE);
		// A class left in the table could hide one that the extension failed to register, or spoil
		// the order check. A fatal failure here keeps the test body from running.
		ASSERT_TRUE(_registered_extension_classes().empty());
	}
};

} // namespace

// One host loads and unloads twice, first up to the scene level and then up to the editor level,
// and both rounds must give the same classes.
TEST_F(ExtensionLoading, RegistersTheFiveClassesOnceInOrderWithTheirParents) {
	for (GDExtensionInitializationLevel top :
		 { GDEXTENSION_INITIALIZATION_SCENE, GDEXTENSION_INITIALIZATION_EDITOR }) {
		SCOPED_TRACE(top == GDEXTENSION_INITIALIZATION_EDITOR ? "in the editor"
															  : "in a game");
		standin::ErrorCapture capture;
		ASSERT_TRUE(host.load(&gdextension_init, top));
		EXPECT_EQ(host.get_initialization().minimum_initialization_level,
				  GDEXTENSION_INITIALIZATION_SCENE);

		std::vector<std::string> expected_order;
		for (const RegisteredClass &registered : extension_classes) {
			expected_order.push_back(registered.name);
			EXPECT_EQ(ClassDB::get_parent_class(registered.name),
					  StringName(registered.parent))
				<< registered.name;
		}
		// Comparing whole vectors checks names, order and count together: a missing, repeated or
		// swapped class makes them differ.
		EXPECT_EQ(_registered_extension_classes(), expected_order);
		EXPECT_EQ(_times_listed_as_singleton("SubdivisionServer"), 1);

		// Unloading comes before the look at the capture, so that errors raised while unloading
		// count too.
		host.unload();
		EXPECT_TRUE(_registered_extension_classes().empty());
		EXPECT_TRUE(capture.empty()) << capture.dump();
	}
}

TEST_F(ExtensionLoading, TheServerIsTheEngineSingletonOnlyWhileLoaded) {
	ASSERT_TRUE(host.load(&gdextension_init));
	SubdivisionServer *server = SubdivisionServer::get_singleton();
	ASSERT_NE(server, nullptr);
	EXPECT_EQ(Engine::get_singleton()->get_singleton("SubdivisionServer"),
			  server);
	EXPECT_TRUE(server->is_class("SubdivisionServer"));
	// The id is saved while the server is alive. After unloading, the pointer may dangle, but
	// looking up an id in ObjectDB touches no freed memory.
	const uint64_t server_id = server->get_instance_id();

	host.unload();
	EXPECT_EQ(SubdivisionServer::get_singleton(), nullptr);
	EXPECT_FALSE(Engine::get_singleton()->has_singleton("SubdivisionServer"));
	EXPECT_EQ(_times_listed_as_singleton("SubdivisionServer"), 0);
	EXPECT_EQ(ObjectDB::get_instance(server_id), nullptr)
		<< "the server must be freed, not only forgotten";
}

TEST_F(ExtensionLoading, EveryClassIsCreatableByNameWhileLoaded) {
	ASSERT_TRUE(host.load(&gdextension_init));
	standin::ErrorCapture capture;
	for (const RegisteredClass &registered : extension_classes) {
		SCOPED_TRACE(registered.name);
		EXPECT_TRUE(ClassDB::can_instantiate(registered.name));
		// For "SubdivisionServer" this makes a second instance beside the live singleton, and
		// creating and freeing it must raise no error either.
		Object *object = ClassDB::instantiate(registered.name);
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(object->get_class(), registered.name);
		_free(object);
	}
	EXPECT_TRUE(capture.empty()) << capture.dump();

	host.unload();
	for (const RegisteredClass &registered : extension_classes) {
		EXPECT_FALSE(ClassDB::class_exists(registered.name)) << registered.name;
	}
}

TEST_F(ExtensionLoading, LoadsAgainAfterUnloadingWithItsMethodsBound) {
	ASSERT_TRUE(host.load(&gdextension_init));
	// The first round leaves behind whatever static state unloading does not reset; the second
	// load must work in spite of it and, as the capture checks, without an error.
	host.unload();
	standin::ErrorCapture capture;
	ASSERT_TRUE(host.load(&gdextension_init));

	EXPECT_NE(SubdivisionServer::get_singleton(), nullptr);
	EXPECT_EQ(Engine::get_singleton()->get_singleton("SubdivisionServer"),
			  SubdivisionServer::get_singleton());
	// A class can be registered without its methods, so one binding per class is looked up as a
	// sample: two methods and a property.
	EXPECT_NE(
		ClassDB::find_method("SubdivisionServer", "create_subdivision_mesh"),
		nullptr);
	EXPECT_NE(ClassDB::find_method("SubdivDataMesh", "add_surface"), nullptr);
	EXPECT_NE(ClassDB::find_property("SubdivMeshInstance3D", "subdiv_level"),
			  nullptr);
	EXPECT_TRUE(capture.empty()) << capture.dump();
}

TEST_F(ExtensionLoading, LeavesNoRenderingServerResourceBehind) {
	standin::Scene scene;
	// The snapshot is taken after the scene exists, so the scene's own resources do not count as
	// left behind.
	const std::vector<RID> before = standin::live_rids();
	const size_t meshes_before = standin::live_rid_count("Mesh");
	ASSERT_TRUE(host.load(&gdextension_init));
	{
		// This block ends before the unload, because the mesh is of an extension class and its
		// last reference must go while that class is still registered.
		Ref<SubdivDataMesh> mesh;
		mesh.instantiate();
		mesh->add_surface(subdiv_test::two_quad_arrays(), Array(), Ref<Material>(),
						  "quads");

		SubdivisionServer *server = SubdivisionServer::get_singleton();
		server->destroy_subdivision_mesh(server->create_subdivision_mesh(mesh, 2));

		SubdivMeshInstance3D *node = memnew(SubdivMeshInstance3D);
		node->set_mesh(mesh);
		node->set_subdiv_level(1);
		scene.get_root()->add_child(node);
		scene.end_frame();
		// Without this check the test would also pass if the node had made nothing at all, since
		// then there would be nothing to leave behind.
		ASSERT_GT(standin::live_rid_count("Mesh"), meshes_before)
			<< "the node shows its mesh through the rendering server";
		scene.get_root()->remove_child(node);
		memdelete(node);
	}
	host.unload();

	std::vector<std::string> left;
	// RIDs are compared one by one rather than by number, so a freed old RID cannot make up for a
	// new one that stayed.
	for (const RID &rid : standin::live_rids()) {
		if (std::find(before.begin(), before.end(), rid) == before.end()) {
			left.push_back(standin::rid_type(rid));
		}
	}
	// The streamed text is evaluated only on failure, when the vector has at least one entry, so
	// front() is valid there.
	EXPECT_TRUE(left.empty())
		<< left.size() << " RIDs left, the first a " << left.front();
}
