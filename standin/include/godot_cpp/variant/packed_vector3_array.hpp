/*
 * Generates the copy-on-write array class whose elements are Vector3.
 */
#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>

namespace godot {

STANDIN_PACKED_ARRAY(PackedVector3Array, Vector3)

} // namespace godot
