/*
 * Registers a chain of three probe classes derived from Resource and checks how their objects
 * behave when driven by name: class table lookup, notifications, properties, calls, signals and
 * reference counts. The fixture registers the chain once, parents before children, because the
 * tests look the classes up or instantiate them. The probes record calls in public fields and in
 * one shared notifications list, which the tests compare with what they asked for. Expected errors
 * are read from an ErrorCapture created shortly before the call that should fail.
 */
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace godot;

namespace {

// Shared by every probe instance in the process, so a test must clear it before it counts entries.
std::vector<String> notifications;

class ProbeBase : public Resource {
	GDCLASS(ProbeBase, Resource)

protected:
	static void _bind_methods() {
		ClassDB::bind_method(D_METHOD("set_level", "level"), &ProbeBase::set_level);
		ClassDB::bind_method(D_METHOD("get_level"), &ProbeBase::get_level);
		ClassDB::bind_method(D_METHOD("ping"), &ProbeBase::ping);
		ADD_PROPERTY(PropertyInfo(Variant::INT, "level", PROPERTY_HINT_RANGE, "0,6"), "set_level", "get_level");
		// A group is stored as one more property record. It has to stay after level, because the
		// class table test expects properties.back() to be the group.
		ADD_GROUP("Extras", "");
	}
	// Does not forward to Resource, and the derived handler does not forward here: the binding
	// walks the chain itself, so a forwarded call would log "base" twice.
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POSTINITIALIZE) {
			notifications.push_back("base");
		}
	}

public:
	int level = 0;
	int pings = 0;
	void set_level(int p_level) { level = p_level; }
	int get_level() const { return level; }
	void ping() { pings++; }
};

class ProbeDerived : public ProbeBase {
	GDCLASS(ProbeDerived, ProbeBase)

protected:
	static void _bind_methods() {}
	// True claims the name. False leaves it unhandled, which is how "level" on a ProbeDerived
	// still reaches its registered setter.
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (p_name == StringName("dynamic")) {
			dynamic = p_value;
			return true;
		}
		return false;
	}
	bool _get(const StringName &p_name, Variant &r_value) const {
		if (p_name == StringName("dynamic")) {
			r_value = dynamic;
			return true;
		}
		return false;
	}
	// Answering _set and _get does not list a property; this entry is what makes "dynamic" appear
	// in get_property_list().
	void _get_property_list(List<PropertyInfo> *p_list) const {
		p_list->push_back(PropertyInfo(Variant::FLOAT, "dynamic"));
	}
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POSTINITIALIZE) {
			notifications.push_back("derived");
		}
	}

public:
	float dynamic = 0.0f;
	// Stays 0 when ProbeBase's setter runs directly, so it tells which of the two setters was
	// reached.
	int derived_level_calls = 0;
	// Hides the base's setter under the same bound name.
	void set_level(int p_level) {
		derived_level_calls++;
		ProbeBase::set_level(p_level);
	}
};

class ProbeRebinding : public ProbeDerived {
	GDCLASS(ProbeRebinding, ProbeDerived)

protected:
	static void _bind_methods() {
		// The pointer resolves to ProbeDerived's setter, as this class declares none. Binding it
		// again changes what a call by name finds, but not the setter the level property was
		// registered with.
		ClassDB::bind_method(D_METHOD("set_level", "level"), &ProbeRebinding::set_level);
	}
};

class StandinObjects : public testing::Test {
protected:
	static void SetUpTestSuite() {
		// The class table outlives the suite, so a repeated run in the same process must not
		// register the classes again.
		if (!ClassDB::class_exists("ProbeBase")) {
			ClassDB::register_class<ProbeBase>();
			ClassDB::register_class<ProbeDerived>();
			ClassDB::register_class<ProbeRebinding>();
		}
	}
};

} // namespace

TEST_F(StandinObjects, ClassTableRecordsWhatBindingRegisters) {
	const ClassDB::ClassInfo *info = ClassDB::get_class_info("ProbeBase");
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->parent_name, StringName("Resource"));
	ASSERT_NE(info->find_method("set_level"), nullptr);
	EXPECT_EQ(info->find_method("set_level")->argument_names[0], StringName("level"));
	const ClassDB::PropertyRecord *level = info->find_property("level");
	ASSERT_NE(level, nullptr);
	EXPECT_EQ(level->info.hint_string, "0,6");
	EXPECT_EQ(info->properties.back().info.usage, uint32_t(PROPERTY_USAGE_GROUP));
	EXPECT_TRUE(ClassDB::is_parent_class("ProbeDerived", "RefCounted"));
}

TEST_F(StandinObjects, NotificationsReachEveryClassOfTheChainBaseFirst) {
	notifications.clear();
	Ref<ProbeDerived> probe;
	probe.instantiate();
	ASSERT_EQ(notifications.size(), 2u);
	EXPECT_EQ(notifications[0], "base");
	EXPECT_EQ(notifications[1], "derived");
}

TEST_F(StandinObjects, PropertiesAndCallsByName) {
	Ref<ProbeDerived> probe;
	probe.instantiate();
	probe->set("level", 4);
	EXPECT_EQ(int(probe->get("level")), 4);
	probe->set("dynamic", 0.5);
	EXPECT_FLOAT_EQ(probe->dynamic, 0.5f);
	probe->call("ping");
	EXPECT_EQ(probe->pings, 1);
	EXPECT_TRUE(probe->is_class("Resource"));
	EXPECT_FALSE(probe->is_class("Node"));
	TypedArray<Dictionary> list = probe->get_property_list();
	bool found = false;
	for (int64_t i = 0; i < list.size(); i++) {
		found = found || Dictionary(list[i])["name"] == Variant("dynamic");
	}
	EXPECT_TRUE(found);

	standin::ErrorCapture capture;
	probe->call("missing");
	EXPECT_TRUE(capture.has("", "Method not found."));
}

TEST_F(StandinObjects, VariantsHoldReferencesAndForgetFreedObjects) {
	ProbeBase *raw = memnew(ProbeBase);
	const uint64_t id = raw->get_instance_id();
	{
		// The Variant takes the first reference and the Ref the second. Both go at the closing
		// brace, which frees the object; after that only the id may be used, not raw.
		Variant held = raw;
		EXPECT_EQ(raw->get_reference_count(), 1);
		Ref<ProbeBase> ref = held;
		EXPECT_EQ(raw->get_reference_count(), 2);
	}
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

	// A plain Object has no reference count, so the Variant does not own it: it needs memdelete,
	// and the Variant then converts to null instead of a dangling pointer.
	Object *plain = memnew(Object);
	Variant weak = plain;
	memdelete(plain);
	EXPECT_EQ(weak.operator Object *(), nullptr);
}

TEST_F(StandinObjects, SignalsCallDirectlyAndRefuseDuplicates) {
	Ref<ProbeBase> probe;
	probe.instantiate();
	Callable ping(probe.ptr(), "ping");
	EXPECT_EQ(probe->connect("property_list_changed", ping), OK);
	// The signal runs ping before this call returns, so the count can be checked on the next line.
	probe->notify_property_list_changed();
	EXPECT_EQ(probe->pings, 1);
	standin::ErrorCapture capture;
	EXPECT_EQ(probe->connect("property_list_changed", ping), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has("", "is already connected"));
	EXPECT_EQ(probe->connect("no_such_signal", ping), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(probe->is_connected("property_list_changed", ping));
}

TEST_F(StandinObjects, PropertiesCallTheSetterOfTheClassThatRegisteredThem) {
	Ref<ProbeRebinding> probe;
	probe.instantiate();
	// The property goes through ProbeBase::set_level: level becomes 2 and the derived counter
	// stays 0. Only the call by name below raises it to 1.
	probe->set("level", 2);
	EXPECT_EQ(probe->level, 2);
	EXPECT_EQ(probe->derived_level_calls, 0);
	probe->call("set_level", 3);
	EXPECT_EQ(probe->derived_level_calls, 1);
}
