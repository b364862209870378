// Loading a library through the stand-in host and the binding layer, with a
// library of the test's own that records the level callbacks it receives.

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/godot.hpp>
#include <standin/error_capture.hpp>
#include <standin/host.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace godot;

namespace {

// One callback as it was received, with the editor hint at that moment. The comparison operator
// lets whole sequences be checked with EXPECT_EQ.
struct LevelCall {
	bool initialize;
	ModuleInitializationLevel level;
	bool editor_hint;

	bool operator==(const LevelCall &p_other) const {
		return initialize == p_other.initialize && level == p_other.level && editor_hint == p_other.editor_hint;
	}
};

// Shared state, because the callbacks and the entry point are plain functions that get no test
// data. A test must clear the calls and set the minimum before load, since the entry point reads
// recording_minimum while loading.
std::vector<LevelCall> recorded_calls;
ModuleInitializationLevel recording_minimum = MODULE_INITIALIZATION_LEVEL_SCENE;

void _record_initialize(ModuleInitializationLevel p_level) {
	recorded_calls.push_back({ true, p_level, Engine::get_singleton()->is_editor_hint() });
}

void _record_terminate(ModuleInitializationLevel p_level) {
	recorded_calls.push_back({ false, p_level, Engine::get_singleton()->is_editor_hint() });
}

// Registers both recorders and the chosen minimum, then lets init fill r_initialization, through
// which the host makes its level calls.
GDExtensionBool _recording_entry(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);
	init_obj.register_initializer(_record_initialize);
	init_obj.register_terminator(_record_terminate);
	init_obj.set_minimum_library_initialization_level(recording_minimum);
	return init_obj.init();
}

GDExtensionBool _refusing_entry(GDExtensionInterfaceGetProcAddress, GDExtensionClassLibraryPtr, GDExtensionInitialization *) {
	return false;
}

constexpr auto CORE = MODULE_INITIALIZATION_LEVEL_CORE;
constexpr auto SERVERS = MODULE_INITIALIZATION_LEVEL_SERVERS;
constexpr auto SCENE = MODULE_INITIALIZATION_LEVEL_SCENE;
constexpr auto EDITOR = MODULE_INITIALIZATION_LEVEL_EDITOR;

// The minimum is what the library asks for, and top is the highest level the host goes up to;
// expected lists the calls of a full load and unload.
struct LevelCase {
	const char *name;
	ModuleInitializationLevel minimum;
	GDExtensionInitializationLevel top;
	std::vector<LevelCall> expected;
};

} // namespace

// Levels run from the library's minimum up to the host's top and back down. With minimum CORE and
// top SCENE that is CORE, SERVERS, SCENE, then SCENE, SERVERS, CORE: six calls. Levels below the
// minimum are skipped, and the editor hint is true only in the case that goes up to EDITOR.
TEST(StandinHost, InitializesFromTheMinimumUpAndTerminatesInReverse) {
	const std::vector<LevelCase> cases = {
		{ "game, scene minimum", SCENE, GDEXTENSION_INITIALIZATION_SCENE, { { true, SCENE, false }, { false, SCENE, false } } },
		{ "editor, scene minimum", SCENE, GDEXTENSION_INITIALIZATION_EDITOR, { { true, SCENE, true }, { true, EDITOR, true }, { false, EDITOR, true }, { false, SCENE, true } } },
		{ "game, core minimum", CORE, GDEXTENSION_INITIALIZATION_SCENE, { { true, CORE, false }, { true, SERVERS, false }, { true, SCENE, false }, { false, SCENE, false }, { false, SERVERS, false }, { false, CORE, false } } },
	};
	for (const LevelCase &level_case : cases) {
		SCOPED_TRACE(level_case.name);
		recorded_calls.clear();
		recording_minimum = level_case.minimum;
		standin::ErrorCapture capture;
		{
			standin::Host host;
			ASSERT_TRUE(host.load(&_recording_entry, level_case.top));
			EXPECT_TRUE(host.is_loaded());
			EXPECT_EQ(host.get_initialization().minimum_initialization_level, GDExtensionInitializationLevel(level_case.minimum));
			host.unload();
			EXPECT_FALSE(host.is_loaded());
		}
		EXPECT_EQ(recorded_calls, level_case.expected);
		// The hint set for an editor load must not outlast the host, or later cases would record
		// it.
		EXPECT_FALSE(Engine::get_singleton()->is_editor_hint());
		EXPECT_TRUE(capture.empty()) << capture.dump();
	}
}

// No unload is called here; the terminate call has to come from the destructor at the end of the
// inner scope.
TEST(StandinHost, AHostStillHoldingALibraryUnloadsItWhenDestroyed) {
	recorded_calls.clear();
	recording_minimum = SCENE;
	{
		standin::Host host;
		ASSERT_TRUE(host.load(&_recording_entry));
	}
	const std::vector<LevelCall> expected = { { true, SCENE, false }, { false, SCENE, false } };
	EXPECT_EQ(recorded_calls, expected);

	// A second load shows that the destructor also released the binding. Its own initialize call
	// is recorded after the comparison above and does not disturb it.
	standin::Host again;
	EXPECT_TRUE(again.load(&_recording_entry)) << "the binding must be free for the next library";
}

TEST(StandinHost, AnEntryPointThatRefusesLeavesNothingLoaded) {
	standin::ErrorCapture capture;
	standin::Host host;
	EXPECT_FALSE(host.load(&_refusing_entry));
	EXPECT_FALSE(host.is_loaded());
	EXPECT_TRUE(host.get_initialized_levels().empty());
	EXPECT_TRUE(capture.has("GDExtension initialization function 'gdextension_init' returned an error.")) << capture.dump();
}

namespace {

// The minor version that _offered_version reports. It is a global because the lookup functions
// take only a name, so it must be set before init.
uint32_t offered_minor = 3;

void _offered_version(GDExtensionGodotVersion *r_version) {
	*r_version = { 4, offered_minor, 0, "Godot Engine v4.x" };
}

// Answers one name and gives null for the others, so the accepted case shows that init needs no
// other function to succeed.
GDExtensionInterfaceFunctionPtr _lookup_with_version(const char *p_name) {
	return std::strcmp(p_name, "get_godot_version") == 0 ? reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&_offered_version) : nullptr;
}

GDExtensionInterfaceFunctionPtr _lookup_nothing(const char *) {
	return nullptr;
}

} // namespace

// Minor version 3 is accepted, 2 is refused as too old, and a lookup that cannot provide
// get_godot_version at all is refused with an error of its own.
TEST(StandinHost, TheBindingRefusesEnginesOlderThanItsOwnVersion) {
	struct VersionCase {
		GDExtensionInterfaceGetProcAddress lookup;
		uint32_t minor;
		bool accepted;
		const char *error;
	};
	const std::vector<VersionCase> cases = {
		{ &_lookup_with_version, 3, true, "" },
		{ &_lookup_with_version, 2, false, "Cannot load a GDExtension built for Godot 4.3 using an older version of Godot" },
		{ &_lookup_nothing, 3, false, "Unable to load GDExtension interface function get_godot_version()" },
	};
	for (const VersionCase &version_case : cases) {
		SCOPED_TRACE(version_case.minor);
		offered_minor = version_case.minor;
		standin::ErrorCapture capture;
		GDExtensionInitialization initialization = {};
		auto *init_data = new GDExtensionBinding::InitData();
		init_data->minimum_initialization_level = GDEXTENSION_INITIALIZATION_SCENE;
		const bool accepted = GDExtensionBinding::init(version_case.lookup, nullptr, &initialization, init_data);
		EXPECT_EQ(accepted, version_case.accepted);
		// Only an accepted init has filled in deinitialize, so the refused cases must not call it.
		if (accepted) {
			// Releases the binding again, as the engine's unloading would.
			initialization.deinitialize(initialization.userdata, GDEXTENSION_INITIALIZATION_SCENE);
			EXPECT_TRUE(capture.empty()) << capture.dump();
		} else {
			EXPECT_TRUE(capture.has("", version_case.error)) << capture.dump();
		}
	}
}
