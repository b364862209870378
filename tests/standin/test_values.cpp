#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/templates/hash_map.hpp>
#include <godot_cpp/templates/vector.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <standin/error_capture.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace godot;

namespace {

// The macro puts the source text of the condition and the enclosing function's name into the
// error. Renaming p_level or this function therefore changes the texts that the test expects.
int _checked_level(int p_level) {
	ERR_FAIL_COND_V(p_level < 0, -1);
	return p_level;
}

void _checked_index(int p_index) {
	Vector<int> surfaces = { 1, 2 };
	// Both argument expressions are quoted along with their values, so 5 against two elements
	// reads "p_index = 5" and "surfaces.size() = 2".
	ERR_FAIL_INDEX(p_index, surfaces.size());
}

} // namespace

TEST(StandinErrors, MacrosReportTheEngineTexts) {
	standin::ErrorCapture capture;
	EXPECT_EQ(_checked_level(-1), -1);
	_checked_index(5);
	ASSERT_EQ(capture.count(), 2u) << capture.dump();
	EXPECT_EQ(capture.errors()[0].error, "Condition \"p_level < 0\" is true. Returning: -1");
	EXPECT_EQ(capture.errors()[0].function, "_checked_level");
	EXPECT_EQ(capture.errors()[1].error, "Index p_index = 5 is out of bounds (surfaces.size() = 2).");
}

TEST(StandinValues, NonArrayValuesReadAsEmptyArrays) {
	const Variant values[] = { Variant(), Variant(3), Variant("text"), Variant(Dictionary()) };
	for (const Variant &value : values) {
		EXPECT_EQ(PackedVector3Array(value).size(), 0);
		EXPECT_EQ(PackedInt32Array(value).size(), 0);
		EXPECT_EQ(Array(value).size(), 0);
	}
	Variant from_array = Array::make(1, 2, 3);
	EXPECT_EQ(PackedInt32Array(from_array), PackedInt32Array({ 1, 2, 3 }));
	EXPECT_EQ(Variant(PackedVector3Array()).get_type(), Variant::PACKED_VECTOR3_ARRAY);
	EXPECT_EQ(Variant(Dictionary()).get_type(), 27);
}

TEST(StandinValues, ArraysAndDictionariesAreSharedHandles) {
	Array a;
	a.resize(2);
	Array b = a;
	// Copying an Array copies the handle, so the write through b shows in a. Only duplicate gives
	// c its own storage.
	b[0] = 7;
	EXPECT_EQ(int(a[0]), 7);
	Array c = a.duplicate();
	c[0] = 8;
	EXPECT_EQ(int(a[0]), 7);

	Dictionary d;
	d["z"] = 1;
	d[StringName("a")] = 2;
	Dictionary e = d;
	e["z"] = 3;
	EXPECT_EQ(int(d["z"]), 3);
	// Keys keep insertion order, so "z" stays first although "a" sorts before it. String and
	// StringName keys with the same text are one key.
	EXPECT_EQ(String(d.keys()[0]), "z");
	EXPECT_TRUE(d.has(StringName("z")));
	EXPECT_TRUE(d.has("a"));
	EXPECT_EQ(d.size(), 2);
}

TEST(StandinValues, PackedArraysCopyOnWrite) {
	PackedVector3Array a = { Vector3(1, 2, 3) };
	PackedVector3Array b = a;
	EXPECT_EQ(a._buffer_id(), b._buffer_id());
	// ptrw asks for write access, and that is the moment b gets its own buffer.
	b.ptrw()[0] = Vector3(4, 5, 6);
	EXPECT_NE(a._buffer_id(), b._buffer_id());
	EXPECT_EQ(a[0], Vector3(1, 2, 3));

	Array slots;
	slots.push_back(a);
	PackedVector3Array read = slots[0];
	// What is read from an Array slot behaves as a copy. To change the stored array, the edited
	// one must be put back.
	read.set(0, Vector3());
	EXPECT_EQ(PackedVector3Array(slots[0])[0], Vector3(1, 2, 3));
}

TEST(StandinValues, HashMapKeysCompareExactlyWithZeroAndNaNRules) {
	HashMap<Vector3, int> map;
	map.insert(Vector3(0, 1, 2), 1);
	EXPECT_TRUE(map.has(Vector3(-0.0f, 1, 2)));
	map.insert(Vector3(NAN, 0, 0), 2);
	EXPECT_TRUE(map.has(Vector3(NAN, 0, 0)));
	// Zero matches negative zero and NaN matches NaN, but there is no tolerance: the next float
	// above 0 is another key.
	EXPECT_FALSE(map.has(Vector3(std::nextafter(0.0f, 1.0f), 1, 2)));
	map.insert(Vector3(5, 5, 5), 3);
	int order[3];
	int i = 0;
	for (const KeyValue<Vector3, int> &entry : map) {
		order[i++] = entry.value;
	}
	EXPECT_EQ(order[0], 1);
	EXPECT_EQ(order[2], 3);
}

TEST(StandinValues, StringNamesCompareByIdentityNotText) {
	StringName a("Blink");
	EXPECT_EQ(a, StringName(String("Blink")));
	EXPECT_TRUE(String("Blink") < String("Smile"));
	EXPECT_TRUE(a == "Blink");
}

TEST(StandinValues, BasisToQuaternionRefusesScaledBases) {
	standin::ErrorCapture capture;
	Basis scaled = Basis::from_scale(Vector3(2, 2, 2));
	// A scaled basis yields the identity quaternion along with the error, so scale has to be
	// removed before the conversion.
	EXPECT_EQ(scaled.get_quaternion(), Quaternion());
	EXPECT_TRUE(capture.has("Condition \"!is_rotation()\" is true.", "Basis must be normalized"));
	capture.clear();
	Basis rotation(Vector3(0, 1, 0), 0.5f);
	Quaternion q = rotation.get_quaternion();
	EXPECT_TRUE(capture.empty());
	EXPECT_TRUE(Basis(q).is_equal_approx(rotation));
}
