/*
 * Adds reading and writing of numbers at byte offsets to the packed array of bytes. The public
 * decode and encode methods only choose the type and convert; _decode() and _encode() do the
 * bounds check and the copy. Bytes are in the order of the host machine.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>

#include <cstdint>
#include <cstring>

namespace godot {

class PackedByteArray : public PackedArrayBase<uint8_t, PackedByteArray> {
	friend class PackedArrayBase<uint8_t, PackedByteArray>;

	template <class T>
	T _decode(int64_t p_offset) const {
		// The whole value must fit: a 4-byte type in 8 bytes accepts offsets 0 to 4. A failed
		// check yields T(), which is 0.
		ERR_FAIL_COND_V(p_offset < 0 || p_offset + int64_t(sizeof(T)) > size(), T());
		T value;
		// memcpy allows offsets that are not aligned for T, which a pointer cast would not.
		std::memcpy(&value, _engine_ptr() + p_offset, sizeof(T));
		return value;
	}
	template <class T>
	void _encode(int64_t p_offset, T p_value) {
		ERR_FAIL_COND(p_offset < 0 || p_offset + int64_t(sizeof(T)) > size());
		std::memcpy(_engine_ptrw() + p_offset, &p_value, sizeof(T));
	}

public:
	PackedByteArray() = default;
	PackedByteArray(std::initializer_list<uint8_t> p_init)
		: PackedArrayBase<uint8_t, PackedByteArray>(p_init) {}
	PackedByteArray(const Array &p_from);

	int64_t decode_u8(int64_t p_offset) const { return _decode<uint8_t>(p_offset); }
	int64_t decode_u16(int64_t p_offset) const { return _decode<uint16_t>(p_offset); }
	// Signedness matters when widening: bytes FF FF give -1 here and 65535 in decode_u16().
	int64_t decode_s16(int64_t p_offset) const { return _decode<int16_t>(p_offset); }
	int64_t decode_u32(int64_t p_offset) const { return _decode<uint32_t>(p_offset); }
	int64_t decode_s32(int64_t p_offset) const { return _decode<int32_t>(p_offset); }
	double decode_float(int64_t p_offset) const { return _decode<float>(p_offset); }
	double decode_double(int64_t p_offset) const { return _decode<double>(p_offset); }
	// The cast keeps the low bits, so 300 is stored as 44.
	void encode_u8(int64_t p_offset, int64_t p_value) { _encode<uint8_t>(p_offset, uint8_t(p_value)); }
	void encode_u16(int64_t p_offset, int64_t p_value) { _encode<uint16_t>(p_offset, uint16_t(p_value)); }
	void encode_u32(int64_t p_offset, int64_t p_value) { _encode<uint32_t>(p_offset, uint32_t(p_value)); }
	void encode_s32(int64_t p_offset, int64_t p_value) { _encode<int32_t>(p_offset, int32_t(p_value)); }
	void encode_float(int64_t p_offset, double p_value) { _encode<float>(p_offset, float(p_value)); }
	void encode_double(int64_t p_offset, double p_value) { _encode<double>(p_offset, p_value); }
};

} // namespace godot
