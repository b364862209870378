# Makes rig.glb with Blender's own glTF exporter: an 8-sided tube of quads
# around a chain of three bones, weighted by Blender's automatic weights, with
# one shape key "Swell" and two actions, "Bend" and "Twist", each of which
# also swells the tube. The mesh object stands moved and turned away from the
# armature's origin, so that the skin's bind poses matter.
#   blender -b --factory-startup --python make_rig.py
# With "-- --blend PATH" it saves the scene as a .blend file at PATH instead,
# for the engine's own import of .blend files (scripts/check-blend-import.sh).
import math
import os
import sys

import bpy
from mathutils import Matrix, Vector

HERE = os.path.dirname(os.path.abspath(__file__))
SIDES = 8
RINGS = 13
HEIGHT = 3.0
RADIUS = 0.35


def clear_scene():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()


def tube_mesh():
    vertices = []
    for ring in range(RINGS):
        for side in range(SIDES):
            angle = 2.0 * math.pi * side / SIDES
            vertices.append((RADIUS * math.cos(angle), RADIUS * math.sin(angle), HEIGHT * ring / (RINGS - 1)))
    faces = []
    for ring in range(RINGS - 1):
        for side in range(SIDES):
            a = ring * SIDES + side
            b = ring * SIDES + (side + 1) % SIDES
            faces.append((a, b, b + SIDES, a + SIDES))
    mesh = bpy.data.meshes.new("Tube")
    mesh.from_pydata(vertices, [], faces)
    mesh.uv_layers.new(name="UVMap")
    for polygon in mesh.polygons:
        for loop in polygon.loop_indices:
            vertex = mesh.vertices[mesh.loops[loop].vertex_index].co
            side = round(math.atan2(vertex.y, vertex.x) / (2.0 * math.pi) * SIDES) % SIDES
            mesh.uv_layers.active.data[loop].uv = (side / SIDES, vertex.z / HEIGHT)
    # The seam at side 0: the last column of faces reaches u = 1 there.
    for polygon in mesh.polygons:
        sides = [round(math.atan2(mesh.vertices[v].co.y, mesh.vertices[v].co.x) / (2.0 * math.pi) * SIDES) % SIDES for v in polygon.vertices]
        if SIDES - 1 in sides and 0 in sides:
            for loop, side in zip(polygon.loop_indices, sides):
                if side == 0:
                    mesh.uv_layers.active.data[loop].uv[0] = 1.0
    mesh.shade_smooth()
    return mesh


def armature():
    data = bpy.data.armatures.new("Rig")
    rig = bpy.data.objects.new("Rig", data)
    bpy.context.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    parent = None
    for k, name in enumerate(("Root", "Middle", "Tip")):
        bone = data.edit_bones.new(name)
        bone.head = (0.0, 0.0, k * HEIGHT / 3.0)
        bone.tail = (0.0, 0.0, (k + 1) * HEIGHT / 3.0)
        if parent:
            bone.parent = parent
            bone.use_connect = True
        parent = bone
    bpy.ops.object.mode_set(mode="OBJECT")
    return rig


def keyed_action(p_owner, p_name, p_key_frames):
    # Keys an action of its own on p_owner, then moves it to an NLA track named
    # like it: the exporter writes each track as one animation, joining the
    # tracks of one name.
    p_owner.animation_data_create()
    action = bpy.data.actions.new(p_name)
    p_owner.animation_data.action = action
    p_key_frames()
    track = p_owner.animation_data.nla_tracks.new()
    track.name = p_name
    track.strips.new(p_name, 1, action)
    p_owner.animation_data.action = None


def key_action(p_rig, p_key, p_name, p_rotations):
    def key_bones():
        for frame, angles in p_rotations:
            for bone_name, angle in zip(("Root", "Middle", "Tip"), angles):
                bone = p_rig.pose.bones[bone_name]
                bone.rotation_mode = "XYZ"
                bone.rotation_euler = angle
                bone.keyframe_insert("rotation_euler", frame=frame)

    def key_swell():
        swell = p_key.key_blocks["Swell"]
        for frame, value in ((1, 0.0), (15, 1.0), (30, 0.2)):
            swell.value = value
            swell.keyframe_insert("value", frame=frame)

    keyed_action(p_rig, p_name, key_bones)
    keyed_action(p_key, p_name, key_swell)


def main():
    clear_scene()
    rig = armature()
    tube = bpy.data.objects.new("Tube", tube_mesh())
    bpy.context.collection.objects.link(tube)
    # Moved and turned away from the armature, the vertices still round the bones.
    placement = Matrix.Translation(Vector((0.6, -0.4, 0.2))) @ Matrix.Rotation(0.7, 4, "Z") @ Matrix.Rotation(0.3, 4, "X")
    tube.data.transform(placement.inverted())
    tube.matrix_world = placement
    tube.select_set(True)
    rig.select_set(True)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.parent_set(type="ARMATURE_AUTO")
    tube.shape_key_add(name="Basis")
    swell = tube.shape_key_add(name="Swell")
    for vertex, point in zip(tube.data.vertices, swell.data):
        z = vertex.co
        world = placement @ z
        bulge = 1.0 + 0.5 * math.sin(math.pi * min(max(world.z / HEIGHT, 0.0), 1.0))
        offset = Vector((world.x, world.y, 0.0)) * (bulge - 1.0)
        point.co = z + (placement.inverted().to_3x3() @ offset)
    key = tube.data.shape_keys
    key_action(rig, key, "Bend", [(1, [(0, 0, 0)] * 3), (15, [(0.5, 0, 0), (0.6, 0, 0), (0.4, 0, 0)]),
                                  (30, [(-0.3, 0, 0.2), (-0.5, 0, 0), (0.2, 0.3, 0)])])
    key_action(rig, key, "Twist", [(1, [(0, 0, 0)] * 3), (15, [(0, 0, 0.8), (0, 0.4, 0.6), (0, 0, 0.9)]),
                                   (30, [(0.2, 0, -0.5), (0, -0.3, 0), (0.3, 0, 0)])])
    arguments = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if "--blend" in arguments:
        bpy.ops.wm.save_as_mainfile(filepath=arguments[arguments.index("--blend") + 1], compress=True)
        return
    bpy.ops.export_scene.gltf(filepath=os.path.join(HERE, "rig.glb"), export_format="GLB", export_yup=True,
                              export_animations=True, export_animation_mode="ACTIONS", export_morph=True,
                              export_skins=True, export_materials="NONE", export_force_sampling=True,
                              export_merge_animation="NLA_TRACK")


main()
