/*
 * Generates the copy-on-write array class whose elements are float.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>

#include <cstdint>

namespace godot {

STANDIN_PACKED_ARRAY(PackedFloat32Array, float)

} // namespace godot
