/*
 * Turns keys into 32-bit hashes and decides when two keys are the same. The hasher picks an
 * overload by key type; vectors chain their components, each result seeding the next, before a
 * final scramble. Hasher and comparator must agree, since a hash table finds a key only if equal
 * keys have equal hashes, and so floating-point keys get special treatment in both.
 */
#pragma once

#include <godot_cpp/core/math.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/rid.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <cstring>

namespace godot {

// Folds one word into a running hash, so the order of the words matters. The shift pairs are
// rotations, left by 15 and by 13, which lose no bits; unsigned multiplication wraps by
// definition.
inline uint32_t hash_murmur3_one_32(uint32_t p_in, uint32_t p_seed = 0x7F07C65) {
	p_in *= 0xcc9e2d51;
	p_in = (p_in << 15) | (p_in >> 17);
	p_in *= 0x1b873593;
	p_seed ^= p_in;
	p_seed = (p_seed << 13) | (p_seed >> 19);
	p_seed = p_seed * 5 + 0xe6546b64;
	return p_seed;
}

// The shifts carry high bits down and the multiplications carry low bits up, so small differences
// between keys spread over the whole word.
inline uint32_t hash_fmix32(uint32_t p_h) {
	p_h ^= p_h >> 16;
	p_h *= 0x85ebca6b;
	p_h ^= p_h >> 13;
	p_h *= 0xc2b2ae35;
	p_h ^= p_h >> 16;
	return p_h;
}

// Floats hash so that 0 and -0 meet, and every NaN meets every other NaN,
// matching the engine's default comparator for floating-point keys.
inline uint32_t hash_murmur3_one_float(float p_in, uint32_t p_seed = 0x7F07C65) {
	uint32_t bits;
	if (p_in == 0.0f) {
		bits = 0;
	} else if (Math::is_nan(p_in)) {
		bits = 0x7fc00000;
	} else {
		// Copying the bytes reads the bit pattern without breaking the aliasing rules.
		std::memcpy(&bits, &p_in, sizeof(bits));
	}
	return hash_murmur3_one_32(bits, p_seed);
}

// The low half goes in first and its result seeds the high half.
inline uint32_t hash_murmur3_one_64(uint64_t p_in, uint32_t p_seed = 0x7F07C65) {
	return hash_murmur3_one_32(uint32_t(p_in >> 32), hash_murmur3_one_32(uint32_t(p_in), p_seed));
}

struct HashMapHasherDefault {
	static uint32_t hash(const String &p_string) { return p_string.hash(); }
	// Preferred over the pointer template below, so C strings hash by their text and other
	// pointers by their address.
	static uint32_t hash(const char *p_cstr) { return String(p_cstr).hash(); }
	static uint32_t hash(const StringName &p_name) { return p_name.hash(); }
	static uint32_t hash(const NodePath &p_path) { return String(p_path).hash(); }
	static uint32_t hash(const RID &p_rid) { return hash_murmur3_one_64(uint64_t(p_rid.get_id())); }
	static uint32_t hash(uint64_t p_int) { return hash_fmix32(hash_murmur3_one_64(p_int)); }
	static uint32_t hash(int64_t p_int) { return hash(uint64_t(p_int)); }
	static uint32_t hash(uint32_t p_int) { return hash_fmix32(p_int); }
	static uint32_t hash(int32_t p_int) { return hash_fmix32(uint32_t(p_int)); }
	static uint32_t hash(float p_float) { return hash_fmix32(hash_murmur3_one_float(p_float)); }
	// Narrowing keeps equal doubles on equal hashes. 16777216.0 and 16777217.0 also share one, and
	// the comparator tells them apart.
	static uint32_t hash(double p_double) { return hash(float(p_double)); }
	static uint32_t hash(const Vector2 &p_vec) {
		uint32_t h = hash_murmur3_one_float(p_vec.x);
		h = hash_murmur3_one_float(p_vec.y, h);
		return hash_fmix32(h);
	}
	static uint32_t hash(const Vector3 &p_vec) {
		uint32_t h = hash_murmur3_one_float(p_vec.x);
		h = hash_murmur3_one_float(p_vec.y, h);
		h = hash_murmur3_one_float(p_vec.z, h);
		return hash_fmix32(h);
	}
	template <class T>
	static uint32_t hash(const T *p_pointer) { return hash(uint64_t(uintptr_t(p_pointer))); }
};

template <class T>
struct HashMapComparatorDefault {
	static bool compare(const T &p_lhs, const T &p_rhs) { return p_lhs == p_rhs; }
};

template <>
struct HashMapComparatorDefault<float> {
	// With == alone a NaN key could be stored but never found again, as NaN differs from itself.
	static bool compare(float p_lhs, float p_rhs) { return p_lhs == p_rhs || (Math::is_nan(p_lhs) && Math::is_nan(p_rhs)); }
};

template <>
struct HashMapComparatorDefault<double> {
	static bool compare(double p_lhs, double p_rhs) { return p_lhs == p_rhs || (Math::is_nan(p_lhs) && Math::is_nan(p_rhs)); }
};

template <>
struct HashMapComparatorDefault<Vector2> {
	static bool compare(const Vector2 &p_lhs, const Vector2 &p_rhs) {
		return HashMapComparatorDefault<float>::compare(p_lhs.x, p_rhs.x) && HashMapComparatorDefault<float>::compare(p_lhs.y, p_rhs.y);
	}
};

template <>
struct HashMapComparatorDefault<Vector3> {
	static bool compare(const Vector3 &p_lhs, const Vector3 &p_rhs) {
		return HashMapComparatorDefault<float>::compare(p_lhs.x, p_rhs.x) && HashMapComparatorDefault<float>::compare(p_lhs.y, p_rhs.y) && HashMapComparatorDefault<float>::compare(p_lhs.z, p_rhs.z);
	}
};

} // namespace godot
