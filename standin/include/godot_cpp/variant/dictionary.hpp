#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdint>
#include <memory>

namespace godot {

class Variant;
class Array;
struct DictionaryData;

// The engine's Dictionary: a shared handle that keeps its keys in insertion
// order. String and StringName keys with the same text are the same key.
class Dictionary {
	std::shared_ptr<DictionaryData> data;

	DictionaryData &_data();

public:
	Dictionary();
	Dictionary(const Dictionary &p_from) = default;
	Dictionary &operator=(const Dictionary &p_from) = default;
	~Dictionary();

	int64_t size() const;
	bool is_empty() const { return size() == 0; }
	void clear();
	bool has(const Variant &p_key) const;
	bool has_all(const Array &p_keys) const;
	bool erase(const Variant &p_key);
	Array keys() const;
	Array values() const;
	Variant get(const Variant &p_key, const Variant &p_default) const;
	bool set(const Variant &p_key, const Variant &p_value);
	void merge(const Dictionary &p_dictionary, bool p_overwrite = false);
	Dictionary duplicate(bool p_deep = false) const;
	void make_read_only();
	bool is_read_only() const;
	uint32_t hash() const;

	// Inserts a nil value under a missing key, as the engine does.
	Variant &operator[](const Variant &p_key);
	const Variant &operator[](const Variant &p_key) const;
	bool operator==(const Dictionary &p_other) const;
	bool operator!=(const Dictionary &p_other) const { return !(*this == p_other); }

	const void *_id() const { return data.get(); }
};

} // namespace godot
