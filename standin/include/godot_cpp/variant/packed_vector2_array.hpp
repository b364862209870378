/*
 * Generates the copy-on-write array class whose elements are Vector2.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <cstdint>

namespace godot {

STANDIN_PACKED_ARRAY(PackedVector2Array, Vector2)

} // namespace godot
