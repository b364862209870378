/*
 * Generates the copy-on-write array class whose elements are int32_t.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>

#include <cstdint>

namespace godot {

STANDIN_PACKED_ARRAY(PackedInt32Array, int32_t)

} // namespace godot
