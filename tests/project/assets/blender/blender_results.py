# Shared by the make_*.py scripts beside it: a cage from Blender's mesh data
# and what Blender's Subdivision Surface modifier makes of it, as JSON.
import json

import bpy

# Five decimals keep the files small and every value within 5e-6.
DIGITS = 5
# The modifier's UV smoothing choices, in its order.
UV_SMOOTHS = ["NONE", "PRESERVE_CORNERS", "PRESERVE_CORNERS_AND_JUNCTIONS", "PRESERVE_CORNERS_JUNCTIONS_AND_CONCAVE",
              "PRESERVE_BOUNDARIES", "SMOOTH_ALL"]


def clear_scene():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()


def _rounded(p_values):
    return [round(value, DIGITS) for value in p_values]


def cage_of(p_mesh):
    """The cage in Blender's own axes and winding: positions, face sizes, the
    corners' vertices, and the UVs welded per vertex as Blender welds them
    (corners of one vertex with the same UV share it), so that UV seams are
    where the UV map splits."""
    positions = [value for vertex in p_mesh.vertices for value in _rounded(vertex.co)]
    face_sizes = [len(polygon.vertices) for polygon in p_mesh.polygons]
    corners = [loop.vertex_index for loop in p_mesh.loops]
    uv_layer = p_mesh.uv_layers.active.data
    uvs = []
    uv_indices = []
    welded = {}
    for loop in p_mesh.loops:
        key = (loop.vertex_index, *_rounded(uv_layer[loop.index].uv))
        if key not in welded:
            welded[key] = len(uvs) // 2
            uvs.extend(key[1:])
        uv_indices.append(welded[key])
    return {"positions": positions, "face_sizes": face_sizes, "corners": corners, "uvs": uvs, "uv_indices": uv_indices}


def modifier_result(p_object, p_level, p_uv_smooth, p_boundary_smooth, p_limit_surface=False):
    """The modifier's vertices, refined (limit surface off) or on the limit
    surface, as the distinct (x, y, z, u, v) of its face corners."""
    modifier = p_object.modifiers.new("Subdivision", "SUBSURF")
    modifier.levels = p_level
    modifier.render_levels = p_level
    modifier.use_limit_surface = p_limit_surface
    modifier.uv_smooth = p_uv_smooth
    modifier.boundary_smooth = p_boundary_smooth
    evaluated = p_object.evaluated_get(bpy.context.evaluated_depsgraph_get())
    mesh = evaluated.to_mesh()
    uv_layer = mesh.uv_layers.active.data
    corners = sorted({tuple(_rounded((*mesh.vertices[loop.vertex_index].co, *uv_layer[loop.index].uv))) for loop in mesh.loops})
    result = {"level": p_level, "uv_smooth": p_uv_smooth, "boundary_smooth": p_boundary_smooth,
              **({"limit_surface": True} if p_limit_surface else {}),
              "vertex_count": len(mesh.vertices), "corners": [value for corner in corners for value in corner]}
    evaluated.to_mesh_clear()
    p_object.modifiers.remove(modifier)
    return result


def write(p_path, p_object, p_settings):
    """p_settings: (level, uv_smooth, boundary_smooth[, limit_surface]) per
    result."""
    results = {"cage": cage_of(p_object.data), "results": [modifier_result(p_object, *setting) for setting in p_settings]}
    with open(p_path, "w") as file:
        json.dump(results, file, separators=(",", ":"))
