#ifndef FLOAT_POSITIONS_H
#define FLOAT_POSITIONS_H

#include <godot_cpp/variant/packed_vector3_array.hpp>

#include <functional>
#include <vector>

namespace godot {

// Positions as the engine-free core reads them, 3 floats per vertex: the
// array's own in a single-precision build, else a float copy in r_copy.
const float *float_positions(const PackedVector3Array &p_positions, std::vector<float> &r_copy);

// The same for positions the core moves: p_step writes the array's own, or a
// copy that is taken back after it.
void move_float_positions(PackedVector3Array &r_positions, const std::function<void(float *p_positions)> &p_step);

} // namespace godot

#endif // FLOAT_POSITIONS_H
