# Makes torus.json: Blender's own all-quad torus, coarse, and what its
# Subdivision Surface modifier makes of it on the limit surface ("Use Limit
# Surface") at levels 1 and 2.
#   blender -b --factory-startup --python make_torus.py
import os
import sys

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import blender_results  # noqa: E402

blender_results.clear_scene()
bpy.ops.mesh.primitive_torus_add(major_segments=12, minor_segments=6, major_radius=1.0, minor_radius=0.35)
blender_results.write(os.path.join(HERE, "torus.json"), bpy.context.active_object,
                      [(1, "NONE", "ALL", True), (2, "NONE", "ALL", True)])
