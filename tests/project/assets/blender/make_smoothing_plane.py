# Makes smoothing_plane.json: an open, wavy 3 x 2 plane of faces of three
# sizes (two quads, a hexagon, a quad and two triangles) whose UVs are three
# islands meeting at one inner vertex, and what Blender's Subdivision Surface
# modifier makes of it at level 2 with each of its boundary smoothing choices
# and three of its UV smoothing choices.
#   blender -b --factory-startup --python make_smoothing_plane.py
import math
import os
import sys

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import blender_results  # noqa: E402

def vertex(p_x, p_y):
    return p_y * 4 + p_x


def make_plane():
    positions = [(x + 0.1 * y, y, 0.3 * math.sin(x) * math.cos(y)) for y in range(3) for x in range(4)]
    faces = [
        # Island A: the left column.
        (vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1)),
        (vertex(0, 1), vertex(1, 1), vertex(1, 2), vertex(0, 2)),
        # Island B: one hexagon.
        (vertex(1, 0), vertex(2, 0), vertex(3, 0), vertex(3, 1), vertex(2, 1), vertex(1, 1)),
        # Island C: a quad and two triangles.
        (vertex(1, 1), vertex(2, 1), vertex(2, 2), vertex(1, 2)),
        (vertex(2, 1), vertex(3, 1), vertex(3, 2)),
        (vertex(2, 1), vertex(3, 2), vertex(2, 2)),
    ]
    islands = {0: (0.0, 0.0), 1: (0.0, 0.0), 2: (0.3, 0.0), 3: (0.3, 0.25), 4: (0.3, 0.25), 5: (0.3, 0.25)}
    mesh = bpy.data.meshes.new("SmoothingPlane")
    mesh.from_pydata(positions, [], faces)
    uv_layer = mesh.uv_layers.new(name="UVMap")
    for polygon in mesh.polygons:
        offset = islands[polygon.index]
        for loop_index in polygon.loop_indices:
            x, y, _ = positions[mesh.loops[loop_index].vertex_index]
            uv_layer.data[loop_index].uv = (offset[0] + 0.2 * x, offset[1] + 0.3 * y)
    mesh.update()
    plane = bpy.data.objects.new("SmoothingPlane", mesh)
    bpy.context.scene.collection.objects.link(plane)
    return plane


blender_results.clear_scene()
settings = [(2, uv_smooth, boundary_smooth) for boundary_smooth in ["ALL", "PRESERVE_CORNERS"]
            for uv_smooth in ["NONE", "PRESERVE_BOUNDARIES", "SMOOTH_ALL"]]
blender_results.write(os.path.join(HERE, "smoothing_plane.json"), make_plane(), settings)
