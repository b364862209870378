# Makes monkey.glb (Blender's monkey, 468 quads and 32 triangles on 507
# vertices, exported by Blender's own glTF exporter) and monkey.json: her cage
# as Blender holds it and what Blender's Subdivision Surface modifier makes of
# her at levels 1 to 3 ("Keep Boundaries" UVs, limit surface off), in
# Blender's axes (see blender_results.py).
#   blender -b --factory-startup --python make_monkey.py
import os
import sys

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import blender_results  # noqa: E402

blender_results.clear_scene()
bpy.ops.mesh.primitive_monkey_add(size=2.0)
monkey = bpy.context.active_object
monkey.name = "Suzanne"
monkey.data.name = "Suzanne"
bpy.ops.export_scene.gltf(filepath=os.path.join(HERE, "monkey.glb"), export_format="GLB", export_yup=True,
                          export_animations=False, export_materials="NONE")
blender_results.write(os.path.join(HERE, "monkey.json"), monkey,
                      [(level, "PRESERVE_BOUNDARIES", "ALL") for level in (1, 2, 3)])
