# Makes monkey.glb (Blender's monkey, exported by Blender's own glTF exporter)
# and monkey.json: what Blender's Subdivision Surface modifier makes of her at
# levels 0 to 3 with the limit surface off, as the distinct vertex positions
# and the distinct UVs of each level, in glTF's axes (Y up, X right, Z towards
# the viewer), rounded to 1e-5.
#   blender -b --factory-startup --python make_monkey.py
import json
import os

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
LEVELS = range(0, 4)


def clear_scene():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()


def to_gltf_axes(p_vector):
    # Blender's Z up becomes glTF's Y up; Blender's -Y becomes glTF's Z.
    return (p_vector[0], p_vector[2], -p_vector[1])


def distinct(p_tuples):
    return sorted({tuple(round(value, 5) for value in entry) for entry in p_tuples})


def modifier_result(p_object, p_level):
    modifier = p_object.modifiers.new("Subdivision", "SUBSURF")
    modifier.levels = p_level
    modifier.render_levels = p_level
    modifier.use_limit_surface = False
    modifier.uv_smooth = "PRESERVE_BOUNDARIES"
    modifier.boundary_smooth = "ALL"
    mesh = p_object.evaluated_get(bpy.context.evaluated_depsgraph_get()).to_mesh()
    positions = distinct(to_gltf_axes(vertex.co) for vertex in mesh.vertices)
    uv_layer = mesh.uv_layers.active.data
    uvs = distinct((uv_layer[loop].uv[0], 1.0 - uv_layer[loop].uv[1]) for loop in range(len(mesh.loops)))
    p_object.evaluated_get(bpy.context.evaluated_depsgraph_get()).to_mesh_clear()
    p_object.modifiers.remove(modifier)
    return {"positions": [value for entry in positions for value in entry], "uvs": [value for entry in uvs for value in entry]}


def main():
    clear_scene()
    bpy.ops.mesh.primitive_monkey_add(size=2.0)
    monkey = bpy.context.active_object
    monkey.name = "Suzanne"
    monkey.data.name = "Suzanne"
    faces = [len(polygon.vertices) for polygon in monkey.data.polygons]
    results = {
        "vertices": len(monkey.data.vertices),
        "quads": faces.count(4),
        "triangles": faces.count(3),
        "levels": {str(level): modifier_result(monkey, level) for level in LEVELS},
    }
    bpy.ops.export_scene.gltf(filepath=os.path.join(HERE, "monkey.glb"), export_format="GLB", export_yup=True,
                              export_apply=False, export_animations=False, export_materials="NONE")
    with open(os.path.join(HERE, "monkey.json"), "w") as file:
        json.dump(results, file, separators=(",", ":"))


main()
