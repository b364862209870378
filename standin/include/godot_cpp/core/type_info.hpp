#pragma once

#include <cstdint>

namespace godot {

// A set of flags of one enumeration, as the binding layer passes bitfield
// arguments.
template <class T>
class BitField {
	int64_t value = 0;

public:
	BitField() = default;
	BitField(T p_value)
		: value(int64_t(p_value)) {}
	BitField(int64_t p_value)
		: value(p_value) {}
	BitField(int p_value)
		: value(p_value) {}
	BitField(uint32_t p_value)
		: value(int64_t(p_value)) {}
	BitField(uint64_t p_value)
		: value(int64_t(p_value)) {}
	bool has_flag(T p_flag) const { return (value & int64_t(p_flag)) != 0; }
	BitField &set_flag(T p_flag) {
		value |= int64_t(p_flag);
		return *this;
	}
	void clear_flag(T p_flag) { value &= ~int64_t(p_flag); }
	operator int64_t() const { return value; }
};

} // namespace godot
