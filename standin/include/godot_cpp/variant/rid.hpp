/*
 * Wraps a 64-bit id as a handle in which 0 means null. The class itself offers no way to set an
 * id; make_rid() does so through RIDFactory, which RID names as a friend.
 */
#pragma once

#include <cstdint>

namespace standin {
class RIDFactory;
}

namespace godot {

class RID {
	uint64_t id = 0;
	friend class standin::RIDFactory;

public:
	RID() = default;
	bool is_valid() const { return id != 0; }
	bool is_null() const { return id == 0; }
	// The bits are read as signed, so ids from 2^63 up come out negative.
	int64_t get_id() const { return int64_t(id); }
	bool operator==(const RID &p_other) const { return id == p_other.id; }
	bool operator!=(const RID &p_other) const { return id != p_other.id; }
	bool operator<(const RID &p_other) const { return id < p_other.id; }
	bool operator>(const RID &p_other) const { return id > p_other.id; }
};

} // namespace godot

namespace standin {

// Makes RIDs for the stand-in's servers; not part of the binding layer.
class RIDFactory {
public:
	static godot::RID make(uint64_t p_id) {
		godot::RID rid;
		rid.id = p_id;
		return rid;
	}
};

inline godot::RID make_rid(uint64_t p_id) {
	return RIDFactory::make(p_id);
}

} // namespace standin
