// The engine's singleton registry as extensions and scripts use it.

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace godot;

namespace {

// Counts matches instead of stopping at the first, so that a name listed twice shows up as 2 and a
// missing one as 0.
int _listed(const char *p_name) {
	const PackedStringArray names = Engine::get_singleton()->get_singleton_list();
	int count = 0;
	for (int64_t i = 0; i < names.size(); i++) {
		count += names[i] == p_name ? 1 : 0;
	}
	return count;
}

} // namespace

TEST(StandinEngine, RegisteredSingletonsAreListedAndReachableUntilRemoved) {
	Engine *engine = Engine::get_singleton();
	Object *object = memnew(Object);
	standin::ErrorCapture capture;

	engine->register_singleton("ProbeServer", object);
	EXPECT_TRUE(engine->has_singleton("ProbeServer"));
	EXPECT_EQ(engine->get_singleton("ProbeServer"), object);
	EXPECT_EQ(_listed("ProbeServer"), 1);
	// The same lookup by method name, the way scripts reach it; the result arrives as a Variant
	// and is converted back to an object pointer.
	EXPECT_EQ(engine->call("get_singleton", StringName("ProbeServer")).operator Object *(), object);

	engine->unregister_singleton("ProbeServer");
	EXPECT_FALSE(engine->has_singleton("ProbeServer"));
	EXPECT_EQ(_listed("ProbeServer"), 0);
	EXPECT_TRUE(capture.empty()) << capture.dump();

	// This lookup reports an error on purpose, so it has to follow the check that the capture is
	// empty.
	EXPECT_EQ(engine->get_singleton("ProbeServer"), nullptr);
	EXPECT_TRUE(capture.has("", "Failed to retrieve non-existent singleton 'ProbeServer'.")) << capture.dump();
	memdelete(object);
}

TEST(StandinEngine, RefusesWhatTheEngineRefuses) {
	Engine *engine = Engine::get_singleton();
	Object *object = memnew(Object);
	standin::ErrorCapture capture;

	engine->register_singleton("ProbeServer", object);
	// Registering a name again is refused even with the same object, and the list keeps a single
	// entry.
	engine->register_singleton("ProbeServer", object);
	EXPECT_TRUE(capture.has("", "Singleton already registered: ProbeServer")) << capture.dump();
	EXPECT_EQ(_listed("ProbeServer"), 1);

	engine->register_singleton("Probe Server", object);
	EXPECT_TRUE(capture.has("", "Singleton name is not a valid identifier: Probe Server")) << capture.dump();
	EXPECT_FALSE(engine->has_singleton("Probe Server"));

	// Singletons of the engine itself cannot be removed by this call, and "Engine" stays reachable
	// afterwards.
	engine->unregister_singleton("Engine");
	EXPECT_TRUE(capture.has("", "Attempt to remove non-user created singleton: Engine")) << capture.dump();
	EXPECT_EQ(engine->get_singleton("Engine"), engine);

	// The first call removes the entry and the second finds nothing to remove, which is reported.
	engine->unregister_singleton("ProbeServer");
	engine->unregister_singleton("ProbeServer");
	EXPECT_TRUE(capture.has("", "Attempt to remove unregistered singleton: ProbeServer")) << capture.dump();
	memdelete(object);
}

// The registry still has the name after the object is gone. A lookup must notice this and give
// null with an error instead of the dangling pointer.
TEST(StandinEngine, ASingletonFreedWhileRegisteredIsReportedNotHandedOut) {
	Engine *engine = Engine::get_singleton();
	standin::ErrorCapture capture;
	Object *object = memnew(Object);
	engine->register_singleton("ProbeServer", object);
	memdelete(object);

	EXPECT_EQ(engine->get_singleton("ProbeServer"), nullptr);
	EXPECT_TRUE(capture.has("", "refers to an object that was freed while registered")) << capture.dump();
	// The entry outlives its object, so it is removed here to leave the name free for other tests.
	engine->unregister_singleton("ProbeServer");
}
