class_name BlenderResults
extends RefCounted
## The Blender-made cages in assets/blender/ and what Blender's Subdivision
## Surface modifier made of them (see blender_results.py there), and how near
## a drawn surface comes to it.

const UV_INDEX := 13
const FACE_SIZES := 14
## Blender's names of its smoothing choices, by the node's values.
const UV_SMOOTHS := ["NONE", "PRESERVE_CORNERS", "PRESERVE_CORNERS_AND_JUNCTIONS",
		"PRESERVE_CORNERS_JUNCTIONS_AND_CONCAVE", "PRESERVE_BOUNDARIES", "SMOOTH_ALL"]
const BOUNDARY_SMOOTHS := ["ALL", "PRESERVE_CORNERS"]
## The grid of the nearest-position search, coarser than any tolerance.
const CELL := 0.01


static func load_results(p_name: String) -> Dictionary:
	return JSON.parse_string(FileAccess.get_file_as_string("res://assets/blender/%s.json" % p_name))


## The cage as surface arrays of 15 slots, in Blender's axes and winding.
static func cage_arrays(p_results: Dictionary) -> Array:
	var cage: Dictionary = p_results.cage
	var vertices := PackedVector3Array()
	for i in range(0, cage.positions.size(), 3):
		vertices.append(Vector3(cage.positions[i], cage.positions[i + 1], cage.positions[i + 2]))
	var normals := PackedVector3Array()
	normals.resize(vertices.size())
	normals.fill(Vector3.UP)
	var uvs := PackedVector2Array()
	for i in range(0, cage.uvs.size(), 2):
		uvs.append(Vector2(cage.uvs[i], cage.uvs[i + 1]))
	var arrays := []
	arrays.resize(FACE_SIZES + 1)
	arrays[Mesh.ARRAY_VERTEX] = vertices
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_TEX_UV] = uvs
	arrays[Mesh.ARRAY_INDEX] = PackedInt32Array(cage.corners)
	arrays[UV_INDEX] = PackedInt32Array(cage.uv_indices)
	arrays[FACE_SIZES] = PackedInt32Array(cage.face_sizes)
	return arrays


## How far the drawn vertices (p_positions with p_uvs) are from Blender's
## distinct corners (x, y, z, u, v in p_corners): each drawn vertex is paired
## with Blender's corner nearest in position, and among those as near, nearest
## in UV. {"position": the largest position distance, "uv": the largest UV
## distance, "unpaired": how many of Blender's corners no drawn vertex took}.
static func distances(p_positions: PackedVector3Array, p_uvs: PackedVector2Array, p_corners: Array) -> Dictionary:
	var cells := {}
	for i in range(0, p_corners.size(), 5):
		var key := _cell(Vector3(p_corners[i], p_corners[i + 1], p_corners[i + 2]))
		if not cells.has(key):
			cells[key] = []
		cells[key].append(i)
	var paired := {}
	var worst_position := 0.0
	var worst_uv := 0.0
	for d in p_positions.size():
		var best := -1
		var best_position := INF
		var best_uv := INF
		var centre := _cell(p_positions[d])
		for dx in [-1, 0, 1]:
			for dy in [-1, 0, 1]:
				for dz in [-1, 0, 1]:
					for i: int in cells.get(centre + Vector3i(dx, dy, dz), []):
						var position := p_positions[d].distance_to(Vector3(p_corners[i], p_corners[i + 1], p_corners[i + 2]))
						var uv := p_uvs[d].distance_to(Vector2(p_corners[i + 3], p_corners[i + 4]))
						if position < best_position - 1e-6 or (position < best_position + 1e-6 and uv < best_uv):
							best = i
							best_position = position
							best_uv = uv
		worst_position = maxf(worst_position, best_position)
		worst_uv = maxf(worst_uv, best_uv)
		paired[best] = true
	return {"position": worst_position, "uv": worst_uv, "unpaired": p_corners.size() / 5 - paired.size()}


static func _cell(p_position: Vector3) -> Vector3i:
	return Vector3i((p_position / CELL).floor())
