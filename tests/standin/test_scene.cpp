// The scene behaviours of the stand-in engine that the node tests rely on:
// notification order, paths, replacement, deletion at the end of a frame,
// visibility and the mesh node's rendering instance.

#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>
#include <standin/scene.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace godot;

namespace {

// Every SceneProbe in the process writes here, so the entries show the order of events across
// nodes. Tests compare the whole vector, which is why they clear it again right before the step
// they want to look at.
std::vector<std::string> scene_log;

// Logs "name:event" for the notifications that tests look at.
class SceneProbe : public Node3D {
	GDCLASS(SceneProbe, Node3D)

protected:
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("on_signal"), &SceneProbe::on_signal);
	}
	// The switch picks the event text, and the line is written with the name the node has at that
	// moment. A probe named "A" that enters the tree logs "A:enter", so a probe must be named
	// before it goes into a tree.
	void _notification(int p_what) {
		const char *event = nullptr;
		switch (p_what) {
			case NOTIFICATION_ENTER_TREE:
				event = "enter";
				break;
			case NOTIFICATION_READY:
				event = "ready";
				break;
			case NOTIFICATION_EXIT_TREE:
				event = "exit";
				break;
			// Other notifications are left out, otherwise the exact comparisons with a Log would
			// fail on entries no test expects.
			default:
				return;
		}
		scene_log.push_back(std::string(String(get_name()).utf8().get_data()) + ":" + event);
	}

public:
	int signals = 0;
	// Bound by name in _bind_methods, which is what lets Callable(listener, "on_signal") reach it.
	void on_signal() { signals++; }
};

// The probe comes back without a parent. It belongs to the caller until it is added below a node
// that will delete it.
SceneProbe *make_probe(const char *p_name) {
	SceneProbe *probe = memnew(SceneProbe);
	probe->set_name(p_name);
	return probe;
}

class SceneTest : public testing::Test {
protected:
	static void SetUpTestSuite() {
		// Class registration lasts longer than the suite object, so a repeated suite setup must
		// not register the class twice.
		if (!ClassDB::class_exists("SceneProbe")) {
			ClassDB::register_class<SceneProbe>();
		}
	}
	void SetUp() override { scene_log.clear(); }

	// gtest builds a new fixture object for each test, so each test starts with its own scene and
	// an empty root.
	standin::Scene scene;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(SceneTest, EnterTreeParentFirstReadyOnceAfterChildren) {
	SceneProbe *a = make_probe("A");
	SceneProbe *b = make_probe("B");
	// The whole subtree is put together outside the tree. Nothing is logged until A is added to
	// the root, so one add_child yields the complete sequence.
	a->add_child(b);
	b->add_child(make_probe("D"));
	a->add_child(make_probe("C"));

	scene.get_root()->add_child(a);
	// Entering runs parent first and in child order, while ready runs children first. D is
	// therefore ready before B, and A comes last, after C.
	EXPECT_EQ(scene_log, (Log{ "A:enter", "B:enter", "D:enter", "C:enter", "D:ready", "B:ready", "C:ready", "A:ready" }));
	EXPECT_TRUE(b->is_inside_tree());
	EXPECT_TRUE(b->is_node_ready());

	scene_log.clear();
	scene.get_root()->remove_child(a);
	// Leaving is the mirror image of entering: the last child goes first and each child goes
	// before its parent, hence C, then D and B, then A.
	EXPECT_EQ(scene_log, (Log{ "C:exit", "D:exit", "B:exit", "A:exit" }));
	EXPECT_FALSE(b->is_inside_tree());

	scene_log.clear();
	scene.get_root()->add_child(a);
	// Ready is sent once in a node's life unless it is requested again, so the second entry logs
	// only the enter events.
	EXPECT_EQ(scene_log, (Log{ "A:enter", "B:enter", "D:enter", "C:enter" }));
}

TEST_F(SceneTest, GetNodeFollowsRelativePathsAndReportsMissingNodes) {
	SceneProbe *a = make_probe("A");
	SceneProbe *b = make_probe("B");
	SceneProbe *d = make_probe("D");
	scene.get_root()->add_child(a);
	a->add_child(b);
	b->add_child(d);

	EXPECT_EQ(a->get_node<Node>("B/D"), d);
	// From D the first ".." is B and the second is A.
	EXPECT_EQ(d->get_node<Node>("../.."), a);
	EXPECT_EQ(d->get_node<Node>("."), d);
	EXPECT_EQ(d->get_node<Node>("/root/A/B"), b);
	EXPECT_EQ(String(d->get_path()), "/root/A/B/D");

	// Made after the lookups that succeed, so the count below covers just the two failing ones.
	standin::ErrorCapture capture;
	EXPECT_EQ(a->get_node<Node>("B/X"), nullptr);
	EXPECT_TRUE(capture.has("", "Node not found: \"B/X\" (relative to \"/root/A\").")) << capture.dump();
	EXPECT_EQ(a->get_node_or_null("X"), nullptr);
	// get_node reports a missing node and get_node_or_null stays silent, so the second miss leaves
	// the count at 1.
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(SceneTest, SiblingNamesStayUnique) {
	Node *root = scene.get_root();
	root->add_child(make_probe("Twin"));
	SceneProbe *second = make_probe("Twin");
	// The second argument asks for a readable name, so the clash is settled with a number. Without
	// it, a clash or a missing name gives a generated "@Class@" name, as for the unnamed probe
	// below.
	root->add_child(second, true);
	EXPECT_EQ(String(second->get_name()), "Twin2");
	SceneProbe *unnamed = memnew(SceneProbe);
	root->add_child(unnamed);
	EXPECT_TRUE(String(unnamed->get_name()).begins_with("@SceneProbe@"));
	// Renaming under a parent goes through the same uniqueness check. "Twin" and "Twin2" are
	// taken, so the next free name is "Twin3".
	unnamed->set_name("Twin");
	EXPECT_EQ(String(unnamed->get_name()), "Twin3");
}

TEST_F(SceneTest, ReplaceByTakesThePlaceChildrenAndOwnerButNotGroups) {
	Node *root = scene.get_root();
	SceneProbe *owner = make_probe("Owner");
	root->add_child(owner);
	SceneProbe *first = make_probe("First");
	SceneProbe *old_node = make_probe("Old");
	SceneProbe *last = make_probe("Last");
	SceneProbe *grandchild = make_probe("Grandchild");
	for (SceneProbe *child : { first, old_node, last }) {
		owner->add_child(child);
		// An owner has to be an ancestor of the node it owns, so the child is added first.
		child->set_owner(owner);
	}
	old_node->add_child(grandchild);
	grandchild->set_owner(owner);
	old_node->add_to_group("kept_only_if_asked");

	SceneProbe *replacement = make_probe("New");
	scene_log.clear();
	old_node->replace_by(replacement);

	EXPECT_EQ(owner->get_child_count(), 3);
	EXPECT_EQ(owner->get_child(1), replacement);
	EXPECT_FALSE(old_node->is_inside_tree());
	EXPECT_EQ(old_node->get_parent(), nullptr);
	EXPECT_EQ(grandchild->get_parent(), replacement);
	EXPECT_EQ(replacement->get_owner(), owner);
	EXPECT_EQ(grandchild->get_owner(), owner);
	EXPECT_FALSE(replacement->is_in_group("kept_only_if_asked"));
	// Old's subtree leaves first, then New enters and gets ready while it has no children, and
	// only then does Grandchild move over. Grandchild logs no second ready because it was ready
	// before the swap.
	EXPECT_EQ(scene_log, (Log{ "Grandchild:exit", "Old:exit", "New:enter", "New:ready", "Grandchild:enter" }));

	SceneProbe *grouped = make_probe("Grouped");
	replacement->add_to_group("kept");
	// Passing true carries the groups over, unlike the call above.
	replacement->replace_by(grouped, true);
	EXPECT_TRUE(grouped->is_in_group("kept"));
	// replace_by takes the old node out of the tree but does not delete it. Both replaced nodes
	// are outside the scene now, so the test has to free them.
	memdelete(old_node);
	memdelete(replacement);
}

TEST_F(SceneTest, QueueFreeDeletesAtTheEndOfTheFrame) {
	SceneProbe *inside = make_probe("Inside");
	SceneProbe *child = make_probe("Child");
	scene.get_root()->add_child(inside);
	inside->add_child(child);
	SceneProbe *outside = make_probe("Outside");
	// The ids are read while the nodes are alive. After end_frame the pointers dangle, and only a
	// lookup by id can show that the objects are gone.
	const uint64_t ids[] = { inside->get_instance_id(), child->get_instance_id(), outside->get_instance_id() };

	inside->queue_free();
	outside->queue_free();
	EXPECT_TRUE(inside->is_queued_for_deletion());
	// queue_free only marks the node, which stays in the tree until the frame ends.
	EXPECT_TRUE(inside->is_inside_tree());
	scene_log.clear();

	scene.end_frame();
	for (uint64_t id : ids) {
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	}
	// Outside was deleted too but never entered the tree, so it has no exit entry.
	EXPECT_EQ(scene_log, (Log{ "Child:exit", "Inside:exit" }));
	EXPECT_EQ(scene.get_root()->get_child_count(), 0);
}

TEST_F(SceneTest, RenderingInstanceFollowsTreeAndVisibility) {
	SceneProbe *parent = make_probe("Parent");
	MeshInstance3D *mesh_node = memnew(MeshInstance3D);
	parent->add_child(mesh_node);
	// Kept in a local because the last check needs the RID after the node has been deleted.
	const RID instance = mesh_node->get_instance();
	ASSERT_TRUE(standin::inspect_instance(instance).exists);
	// The instance exists from the node's creation, but it has no scenario before the node enters
	// a tree.
	EXPECT_FALSE(standin::inspect_instance(instance).scenario.is_valid());

	scene.get_root()->add_child(parent);
	EXPECT_TRUE(standin::inspect_instance(instance).scenario.is_valid());
	EXPECT_TRUE(standin::inspect_instance(instance).visible);

	parent->hide();
	// is_visible is the node's own flag and ignores the hidden parent. The rendering instance
	// follows is_visible_in_tree.
	EXPECT_TRUE(mesh_node->is_visible());
	EXPECT_FALSE(mesh_node->is_visible_in_tree());
	EXPECT_FALSE(standin::inspect_instance(instance).visible);

	scene.get_root()->remove_child(parent);
	EXPECT_FALSE(standin::inspect_instance(instance).scenario.is_valid());
	// Deleting the parent deletes its child mesh_node as well, and with it the rendering instance.
	memdelete(parent);
	EXPECT_FALSE(standin::inspect_instance(instance).exists);
}

// The engine points the instance at the mesh's own RID, which is empty for a
// mesh that made no rendering-server mesh, and announces the property list.
TEST_F(SceneTest, SetMeshPointsTheInstanceAtTheMeshRidThenEmits) {
	MeshInstance3D *mesh_node = memnew(MeshInstance3D);
	scene.get_root()->add_child(mesh_node);
	SceneProbe *listener = make_probe("Listener");
	scene.get_root()->add_child(listener);
	mesh_node->connect("property_list_changed", Callable(listener, "on_signal"));
	const RID placeholder = RenderingServer::get_singleton()->mesh_create();
	// Gives the node a valid base first, so that the empty base after set_mesh proves that the
	// call replaced it.
	mesh_node->set_base(placeholder);

	Ref<Mesh> mesh;
	mesh.instantiate();
	mesh_node->set_mesh(mesh);
	EXPECT_EQ(listener->signals, 1);
	EXPECT_FALSE(mesh_node->get_base().is_valid());
	EXPECT_FALSE(standin::inspect_instance(mesh_node->get_instance()).base.is_valid());

	// Setting the mesh that is already set changes nothing and emits nothing, so the count stays
	// at 1.
	mesh_node->set_mesh(mesh);
	EXPECT_EQ(listener->signals, 1);
	RenderingServer::get_singleton()->free_rid(placeholder);
}
