# Makes flat_box.glb: a cube cut once each way (24 quads on 26 vertices),
# flat-shaded, exported by Blender's own glTF exporter, which splits every
# vertex into one per face normal.
#   blender -b --factory-startup --python make_flat_box.py
import os
import sys

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import blender_results  # noqa: E402

blender_results.clear_scene()
bpy.ops.mesh.primitive_cube_add(size=2.0)
box = bpy.context.active_object
box.name = "FlatBox"
box.data.name = "FlatBox"
bpy.ops.object.mode_set(mode="EDIT")
bpy.ops.mesh.select_all(action="SELECT")
bpy.ops.mesh.subdivide(number_cuts=1)
bpy.ops.object.mode_set(mode="OBJECT")
bpy.ops.object.shade_flat()
bpy.ops.export_scene.gltf(filepath=os.path.join(HERE, "flat_box.glb"), export_format="GLB", export_yup=True,
                          export_animations=False, export_materials="NONE")
