class_name BlenderAssets
## The models that Blender made for the tests (assets/blender/, with the
## scripts that made them), as the project imports them with the
## "Subdivision > Convert Quads" option and as the engine's own glTF import
## makes them, and what the engine's own skinning draws of the latter.

const RIG_PATH := "res://assets/blender/rig.glb"


## The file as the project's import converted it.
static func converted(p_path: String) -> Node:
	var scene: PackedScene = load(p_path)
	return scene.instantiate()


## The same file through the engine's own glTF import, without conversion;
## p_state keeps what the import read.
static func engine_import(p_path: String, p_state: GLTFState) -> Node:
	var document := GLTFDocument.new()
	if document.append_from_file(ProjectSettings.globalize_path(p_path), p_state) != OK:
		return null
	return document.generate_scene(p_state)


static func first_of(p_root: Node, p_class: String) -> Node:
	var found := p_root.find_children("*", p_class, true, false)
	return found[0] if not found.is_empty() else null


## What the engine draws of surface p_surface of p_mesh (one that the
## engine's import read) with p_skin on p_skeleton and p_weights for its
## blend shapes, in the node's space: the blended positions (blend shapes in
## the engine's normalized mode), each moved by the weighted sum of its bones'
## global poses times their binds' poses. The import's own arrays are read,
## since a node's mesh holds them compressed to 16 bits.
static func engine_skinned(p_mesh: ImporterMesh, p_skin: Skin, p_skeleton: Skeleton3D, p_weights: PackedFloat32Array,
		p_surface: int = 0) -> PackedVector3Array:
	var arrays := p_mesh.get_surface_arrays(p_surface)
	var positions: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX].duplicate()
	var shapes := []
	for k in p_mesh.get_blend_shape_count():
		shapes.append(p_mesh.get_surface_blend_shape_arrays(p_surface, k))
	for k in shapes.size():
		var weight := p_weights[k]
		var shaped: PackedVector3Array = shapes[k][Mesh.ARRAY_VERTEX]
		var base: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX]
		for v in positions.size():
			positions[v] += weight * (shaped[v] - base[v])
	var skeleton := p_skeleton
	var skin := p_skin
	var binds: Array[Transform3D] = []
	for b in skin.get_bind_count():
		var bone := skeleton.find_bone(skin.get_bind_name(b)) if skin.get_bind_name(b) != &"" else skin.get_bind_bone(b)
		binds.append(skeleton.get_bone_global_pose(bone) * skin.get_bind_pose(b))
	var bones: PackedInt32Array = arrays[Mesh.ARRAY_BONES]
	var weights: PackedFloat32Array = arrays[Mesh.ARRAY_WEIGHTS]
	for v in positions.size():
		var skinned := Vector3()
		for k in 4:
			skinned += weights[4 * v + k] * (binds[bones[4 * v + k]] * positions[v])
		positions[v] = skinned
	return positions


## The largest distance from a position of either set to the nearest of the
## other: 0 when both hold the same positions, however often each.
static func set_distance(p_a: PackedVector3Array, p_b: PackedVector3Array) -> float:
	return maxf(_farthest(p_a, p_b), _farthest(p_b, p_a))


static func _farthest(p_from: PackedVector3Array, p_to: PackedVector3Array) -> float:
	var farthest := 0.0
	for a in p_from:
		var nearest := INF
		for b in p_to:
			nearest = minf(nearest, a.distance_squared_to(b))
		farthest = maxf(farthest, sqrt(nearest))
	return farthest
