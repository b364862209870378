#pragma once

// The binding layer declares ObjectDB (and the property and method records)
// here; the stand-in keeps them with Object.
#include <godot_cpp/classes/object.hpp>
