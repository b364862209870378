/*
 * Maps keys to values and walks them in the order they were first inserted. The pairs live in a
 * linked list, and an unordered index maps each key to its list position: lookups go through the
 * index, walks through the list. The two must change together, or a lookup would miss an entry or
 * follow a dangling position. Iterators and value pointers lead into list nodes, so later
 * insertions leave them valid and they end only when their own entry is removed.
 */
#pragma once

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/templates/hashfuncs.hpp>

#include <list>
#include <unordered_map>

namespace godot {

template <class K, class V>
struct KeyValue {
	// The index holds its own copy of the key, so a key changed here would no longer match the one
	// used for lookup.
	const K key;
	V value;

	KeyValue(const K &p_key, const V &p_value)
		: key(p_key), value(p_value) {}
};

// The engine's HashMap: keys hashed and compared by the given policies,
// iteration in insertion order.
template <class K, class V, class Hasher = HashMapHasherDefault, class Comparator = HashMapComparatorDefault<K>>
class HashMap {
	using Entries = std::list<KeyValue<K, V>>;

	struct Hash {
		size_t operator()(const K &p_key) const { return Hasher::hash(p_key); }
	};
	struct Equal {
		bool operator()(const K &p_a, const K &p_b) const { return Comparator::compare(p_a, p_b); }
	};

	Entries entries;
	std::unordered_map<K, typename Entries::iterator, Hash, Equal> index;

public:
	class Iterator {
		friend class HashMap;
		typename Entries::iterator it;
		typename Entries::iterator end_it;

	public:
		Iterator() = default;
		Iterator(typename Entries::iterator p_it, typename Entries::iterator p_end)
			: it(p_it), end_it(p_end) {}
		KeyValue<K, V> &operator*() const { return *it; }
		KeyValue<K, V> *operator->() const { return &*it; }
		Iterator &operator++() {
			++it;
			return *this;
		}
		bool operator==(const Iterator &p_other) const { return it == p_other.it; }
		bool operator!=(const Iterator &p_other) const { return it != p_other.it; }
		// True while on an entry, so the result of find() can be tested directly: a miss returns
		// end(), which gives false.
		explicit operator bool() const { return it != end_it; }
	};

	class ConstIterator {
		typename Entries::const_iterator it;
		typename Entries::const_iterator end_it;

	public:
		ConstIterator() = default;
		ConstIterator(typename Entries::const_iterator p_it, typename Entries::const_iterator p_end)
			: it(p_it), end_it(p_end) {}
		const KeyValue<K, V> &operator*() const { return *it; }
		const KeyValue<K, V> *operator->() const { return &*it; }
		ConstIterator &operator++() {
			++it;
			return *this;
		}
		bool operator==(const ConstIterator &p_other) const { return it == p_other.it; }
		bool operator!=(const ConstIterator &p_other) const { return it != p_other.it; }
		explicit operator bool() const { return it != end_it; }
	};

	HashMap() = default;
	HashMap(const HashMap &p_other) { *this = p_other; }
	// Replays the other map's entries in order, since copied index positions would still point
	// into the other map's list. The self check keeps clear() from emptying the source.
	HashMap &operator=(const HashMap &p_other) {
		if (this != &p_other) {
			clear();
			for (const KeyValue<K, V> &entry : p_other) {
				insert(entry.key, entry.value);
			}
		}
		return *this;
	}

	uint32_t size() const { return uint32_t(entries.size()); }
	bool is_empty() const { return entries.empty(); }
	void clear() {
		index.clear();
		entries.clear();
	}

	Iterator insert(const K &p_key, const V &p_value) {
		auto found = index.find(p_key);
		if (found != index.end()) {
			// A known key keeps its node and its place: inserting a, b and then a again still
			// walks a, b, with the new value under a.
			found->second->value = p_value;
			return Iterator(found->second, entries.end());
		}
		entries.emplace_back(p_key, p_value);
		auto last = std::prev(entries.end());
		index.emplace(p_key, last);
		return Iterator(last, entries.end());
	}
	bool has(const K &p_key) const { return index.find(p_key) != index.end(); }
	V *getptr(const K &p_key) {
		auto found = index.find(p_key);
		return found == index.end() ? nullptr : &found->second->value;
	}
	const V *getptr(const K &p_key) const {
		auto found = index.find(p_key);
		return found == index.end() ? nullptr : &found->second->value;
	}
	const V &get(const K &p_key) const {
		const V *value = getptr(p_key);
		CRASH_COND_MSG(value == nullptr, "HashMap key not found.");
		return *value;
	}
	V &get(const K &p_key) {
		V *value = getptr(p_key);
		CRASH_COND_MSG(value == nullptr, "HashMap key not found.");
		return *value;
	}
	// A missing key is inserted with V(), so even a read can grow a non-const map. The const
	// overload crashes on a missing key instead.
	V &operator[](const K &p_key) {
		V *value = getptr(p_key);
		return value ? *value : insert(p_key, V())->value;
	}
	const V &operator[](const K &p_key) const { return get(p_key); }
	bool erase(const K &p_key) {
		auto found = index.find(p_key);
		if (found == index.end()) {
			return false;
		}
		// The list entry goes first because its position is read from the index entry. p_key is
		// not used after the lookup, so it may refer to the key being erased.
		entries.erase(found->second);
		index.erase(found);
		return true;
	}
	Iterator find(const K &p_key) {
		auto found = index.find(p_key);
		return found == index.end() ? end() : Iterator(found->second, entries.end());
	}
	ConstIterator find(const K &p_key) const {
		auto found = index.find(p_key);
		return found == index.end() ? end() : ConstIterator(typename Entries::const_iterator(found->second), entries.end());
	}

	Iterator begin() { return Iterator(entries.begin(), entries.end()); }
	Iterator end() { return Iterator(entries.end(), entries.end()); }
	ConstIterator begin() const { return ConstIterator(entries.begin(), entries.end()); }
	ConstIterator end() const { return ConstIterator(entries.end(), entries.end()); }
};

} // namespace godot
