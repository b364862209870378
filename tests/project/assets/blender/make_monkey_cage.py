# Makes monkey_cage.json: Blender's monkey (468 quads and 32 triangles) as
# Blender's own mesh data, and what Blender's Subdivision Surface modifier
# makes of her at level 1 with each of its UV smoothing choices (her UV
# islands tell all six apart).
#   blender -b --factory-startup --python make_monkey_cage.py
import os
import sys

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import blender_results  # noqa: E402

blender_results.clear_scene()
bpy.ops.mesh.primitive_monkey_add(size=2.0)
blender_results.write(os.path.join(HERE, "monkey_cage.json"), bpy.context.active_object,
                      [(1, uv_smooth, "ALL") for uv_smooth in blender_results.UV_SMOOTHS])
