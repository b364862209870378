/*
 * Generates the copy-on-write array class whose elements are String.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>

namespace godot {

STANDIN_PACKED_ARRAY(PackedStringArray, String)

} // namespace godot
