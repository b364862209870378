# Makes capped_cylinder.json: a cage of faces of three sizes (an octagonal
# tube, slightly twisted, with an 8-sided cap on top and a fan of eight
# triangles at the bottom, each part its own UV island) and what Blender's
# Subdivision Surface modifier makes of it at levels 1 and 2, and at level 2
# on the limit surface.
#   blender -b --factory-startup --python make_capped_cylinder.py
import math
import os
import sys

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import blender_results  # noqa: E402

SIDES = 8


def make_cylinder():
    positions = []
    for ring in range(2):
        for k in range(SIDES):
            angle = (k + 0.3 * ring) * 2.0 * math.pi / SIDES
            positions.append((math.cos(angle), math.sin(angle), ring * 2.0 - 1.0))
    positions.append((0.0, 0.0, -1.4))
    centre = len(positions) - 1
    faces = [(k, (k + 1) % SIDES, (k + 1) % SIDES + SIDES, k + SIDES) for k in range(SIDES)]
    faces.append(tuple(range(SIDES, 2 * SIDES)))
    faces.extend((centre, (k + 1) % SIDES, k) for k in range(SIDES))
    mesh = bpy.data.meshes.new("CappedCylinder")
    mesh.from_pydata(positions, [], faces)
    uv_layer = mesh.uv_layers.new(name="UVMap")
    for polygon in mesh.polygons:
        for loop_index in polygon.loop_indices:
            vertex = mesh.loops[loop_index].vertex_index
            x, y, z = positions[vertex]
            if polygon.index < SIDES:
                # The tube unrolled, its seam between the last side and the first.
                k = vertex % SIDES
                if polygon.index == SIDES - 1 and k == 0:
                    k = SIDES
                uv = (k / SIDES, 0.5 + 0.25 * z)
            elif polygon.index == SIDES:
                uv = (0.25 + 0.2 * x, 0.1 + 0.08 * y)
            else:
                uv = (0.75 + 0.2 * x, 0.1 + 0.08 * y)
            uv_layer.data[loop_index].uv = uv
    mesh.update()
    cylinder = bpy.data.objects.new("CappedCylinder", mesh)
    bpy.context.scene.collection.objects.link(cylinder)
    return cylinder


blender_results.clear_scene()
blender_results.write(os.path.join(HERE, "capped_cylinder.json"), make_cylinder(),
                      [(1, "NONE", "ALL"), (2, "NONE", "ALL"), (2, "PRESERVE_BOUNDARIES", "ALL"),
                       (2, "NONE", "ALL", True)])
