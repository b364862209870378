extends Node3D
## Builds a quad column in GDScript, shows it smoothly subdivided with
## SubdivMeshInstance3D, breathes its "Bulge" blend shape and bends its
## two-bone skeleton. Beside it stands a rig made in Blender (models/rig.glb,
## imported with "Subdivision > Convert Quads"), playing its actions from the
## file's own AnimationPlayer, which keys its shape key and bones.
##
## Quad surface arrays have 14 slots: slots 0 to 12 are numbered like the
## engine's Mesh.ARRAY_* slots, and slot 13 holds one UV index per quad corner,
## so that corners meeting at one vertex can carry different UVs (UV seams).

const SLOT_COUNT := 14
const SLOT_UV_INDEX := 13
const SIDES := 4
const RINGS := 5
const RING_SPACING := 0.5
const HALF_WIDTH := 0.5
const BULGE := &"blend_shapes/Bulge"
const TOP_BONE := 1

## With "--capture=DIR" after "--" on the command line, the demo shows each
## level in turn, prints its counts and build time, writes DIR/level-N.png and
## quits.
const CAPTURE_ARGUMENT := "--capture="
const CAPTURE_LEVELS := 4
const CAPTURE_SETTLE_FRAMES := 5

var _instance: SubdivMeshInstance3D
var _skeleton: Skeleton3D
var _time := 0.0
var _paused := false
var _rig_player: AnimationPlayer
var _rig_action := 0

@onready var _help: Label = $Overlay/Help


func _ready() -> void:
	_skeleton = _make_skeleton()
	add_child(_skeleton)

	_instance = SubdivMeshInstance3D.new()
	# set_mesh checks that the mesh is a SubdivDataMesh; the plain "mesh"
	# property would bypass that check.
	_instance.set_mesh(_make_column_mesh())
	_instance.subdiv_level = 2
	_instance.skeleton = NodePath("..")
	_skeleton.add_child(_instance)
	_start_rig()
	_show_state()
	var capture_dir := _capture_dir()
	if capture_dir:
		_capture_levels(capture_dir)


func _capture_dir() -> String:
	for argument in OS.get_cmdline_user_args():
		if argument.begins_with(CAPTURE_ARGUMENT):
			return argument.trim_prefix(CAPTURE_ARGUMENT)
	return ""


func _capture_levels(directory: String) -> void:
	DirAccess.make_dir_recursive_absolute(directory)
	# A fixed pose, so that every level shows the same bend and bulge.
	_paused = true
	_rig_player.seek(0.5, true)
	_rig_player.pause()
	_instance.set(BULGE, 0.8)
	_skeleton.set_bone_pose_rotation(TOP_BONE, Quaternion(Vector3.BACK, 0.4))
	var mesh: SubdivDataMesh = _instance.mesh
	var cage: Array = mesh._get_data()["surfaces"][0]["arrays"]
	print("level  control quads  control vertices  drawn vertices  refined triangles  build ms")
	for level in CAPTURE_LEVELS:
		var start := Time.get_ticks_usec()
		_set_level(level)
		var build_ms := (Time.get_ticks_usec() - start) / 1000.0
		_show_state()
		for frame in CAPTURE_SETTLE_FRAMES:
			await get_tree().process_frame
		var drawn := RenderingServer.mesh_surface_get_arrays(_instance.get_base(), 0)
		print("%5d  %13d  %16d  %14d  %17d  %8.2f" % [level, cage[Mesh.ARRAY_INDEX].size() / 4,
				cage[Mesh.ARRAY_VERTEX].size(), drawn[Mesh.ARRAY_VERTEX].size(),
				drawn[Mesh.ARRAY_INDEX].size() / 3, build_ms])
		var path := directory.path_join("level-%d.png" % level)
		get_viewport().get_texture().get_image().save_png(path)
	get_tree().quit()


func _process(delta: float) -> void:
	if _paused:
		return
	_time += delta
	# Each blend-shape name of the mesh is a float property of the node.
	_instance.set(BULGE, 0.5 + 0.5 * sin(_time * 1.3))
	var bend := Quaternion(Vector3.BACK, 0.6 * sin(_time * 0.8))
	_skeleton.set_bone_pose_rotation(TOP_BONE, bend)


func _unhandled_input(event: InputEvent) -> void:
	var key := event as InputEventKey
	if key == null or not key.pressed or key.echo:
		return
	if key.keycode >= KEY_0 and key.keycode <= KEY_4:
		_set_level(key.keycode - KEY_0)
	elif key.keycode == KEY_SPACE:
		_paused = not _paused
		if _paused:
			_rig_player.pause()
		else:
			_rig_player.play()
	_show_state()


# The rig's actions in turn, from the file's own AnimationPlayer.
func _start_rig() -> void:
	_rig_player = $Rig.find_children("*", "AnimationPlayer", true, false)[0]
	_rig_player.animation_finished.connect(func(_name: StringName) -> void: _play_rig_action(_rig_action + 1))
	_play_rig_action(0)


func _play_rig_action(index: int) -> void:
	var actions := _rig_player.get_animation_list()
	_rig_action = index % actions.size()
	_rig_player.play(actions[_rig_action])


func _set_level(level: int) -> void:
	_instance.subdiv_level = level
	for node: SubdivMeshInstance3D in $Rig.find_children("*", "SubdivMeshInstance3D", true, false):
		node.subdiv_level = level


func _show_state() -> void:
	_help.text = "Subdivision level: %d   (keys 0-4)\nSpace: %s the animation" % [
		_instance.subdiv_level, "resume" if _paused else "pause"]


func _make_skeleton() -> Skeleton3D:
	var skeleton := Skeleton3D.new()
	skeleton.add_bone("Base")
	skeleton.add_bone("Top")
	skeleton.set_bone_parent(TOP_BONE, 0)
	skeleton.set_bone_rest(TOP_BONE, Transform3D(Basis(), Vector3(0, 1, 0)))
	skeleton.reset_bone_poses()
	return skeleton


## A closed column of SIDES x (RINGS - 1) side quads and two caps.
func _make_column_mesh() -> SubdivDataMesh:
	var arrays := []
	arrays.resize(SLOT_COUNT)
	arrays[Mesh.ARRAY_VERTEX] = _column_positions()
	arrays[Mesh.ARRAY_NORMAL] = _column_normals(arrays[Mesh.ARRAY_VERTEX])
	arrays[Mesh.ARRAY_TEX_UV] = _column_uvs()
	arrays[Mesh.ARRAY_BONES] = _column_bones()
	arrays[Mesh.ARRAY_WEIGHTS] = _column_weights(arrays[Mesh.ARRAY_VERTEX])
	arrays[Mesh.ARRAY_INDEX] = _column_quads()
	arrays[SLOT_UV_INDEX] = _column_uv_indices()

	var bulge := []
	bulge.resize(SLOT_COUNT)
	bulge[Mesh.ARRAY_VERTEX] = _bulge_offsets(arrays[Mesh.ARRAY_VERTEX])

	var mesh := SubdivDataMesh.new()
	mesh.add_blend_shape(BULGE)
	mesh.add_surface(arrays, [bulge], _make_material(), "Column")
	return mesh


func _corner(side: int) -> Vector2:
	var corners := [Vector2(1, 1), Vector2(-1, 1), Vector2(-1, -1), Vector2(1, -1)]
	return corners[side % SIDES] * HALF_WIDTH


func _vertex(ring: int, side: int) -> int:
	return ring * SIDES + side % SIDES


func _column_positions() -> PackedVector3Array:
	var positions := PackedVector3Array()
	for ring in RINGS:
		for side in SIDES:
			var corner := _corner(side)
			positions.append(Vector3(corner.x, ring * RING_SPACING, corner.y))
	return positions


func _column_normals(positions: PackedVector3Array) -> PackedVector3Array:
	var height := (RINGS - 1) * RING_SPACING
	var normals := PackedVector3Array()
	for p in positions:
		var up := 0.0
		if p.y == 0.0:
			up = -0.5
		elif p.y == height:
			up = 0.5
		normals.append(Vector3(p.x, up, p.z).normalized())
	return normals


## Corners are listed clockwise as seen from outside, the engine's front face.
func _column_quads() -> PackedInt32Array:
	var quads := PackedInt32Array()
	for ring in RINGS - 1:
		for side in SIDES:
			quads.append_array([_vertex(ring, side), _vertex(ring, side + 1),
					_vertex(ring + 1, side + 1), _vertex(ring + 1, side)])
	var top := RINGS - 1
	quads.append_array([_vertex(top, 0), _vertex(top, 1), _vertex(top, 2), _vertex(top, 3)])
	quads.append_array([_vertex(0, 0), _vertex(0, 3), _vertex(0, 2), _vertex(0, 1)])
	return quads


## The sides unroll into a (SIDES + 1) x RINGS grid of UVs: the first and the
## last column are the same vertices with different UVs, a seam. Each cap has
## four UVs of its own.
func _column_uvs() -> PackedVector2Array:
	var uvs := PackedVector2Array()
	for ring in RINGS:
		for column in SIDES + 1:
			uvs.append(Vector2(float(column) / SIDES, 1.0 - float(ring) / (RINGS - 1)))
	for _cap in 2:
		for side in SIDES:
			uvs.append(_corner(side) * 0.5 + Vector2(0.5, 0.5))
	return uvs


func _column_uv_indices() -> PackedInt32Array:
	var indices := PackedInt32Array()
	for ring in RINGS - 1:
		for side in SIDES:
			var row := ring * (SIDES + 1)
			var next_row := row + SIDES + 1
			indices.append_array([row + side, row + side + 1, next_row + side + 1, next_row + side])
	var top_cap := RINGS * (SIDES + 1)
	var bottom_cap := top_cap + SIDES
	indices.append_array([top_cap, top_cap + 1, top_cap + 2, top_cap + 3])
	indices.append_array([bottom_cap, bottom_cap + 3, bottom_cap + 2, bottom_cap + 1])
	return indices


## Four influences per vertex: the base bone and the top bone.
func _column_bones() -> PackedInt32Array:
	var bones := PackedInt32Array()
	for vertex in RINGS * SIDES:
		bones.append_array([0, TOP_BONE, 0, 0])
	return bones


func _column_weights(positions: PackedVector3Array) -> PackedFloat32Array:
	var weights := PackedFloat32Array()
	for p in positions:
		var top := clampf(p.y - 0.5, 0.0, 1.0)
		weights.append_array([1.0 - top, top, 0.0, 0.0])
	return weights


## Blend shapes are offsets from the base positions, one per control vertex.
func _bulge_offsets(positions: PackedVector3Array) -> PackedVector3Array:
	var height := (RINGS - 1) * RING_SPACING
	var offsets := PackedVector3Array()
	for p in positions:
		offsets.append(Vector3(p.x, 0.0, p.z) * 0.8 * sin(PI * p.y / height))
	return offsets


func _make_material() -> StandardMaterial3D:
	var checker := Image.create_empty(64, 64, false, Image.FORMAT_RGB8)
	for y in 64:
		for x in 64:
			var dark := ((x >> 3) + (y >> 3)) % 2 == 0
			checker.set_pixel(x, y, Color(0.25, 0.3, 0.45) if dark else Color(0.9, 0.85, 0.7))
	var material := StandardMaterial3D.new()
	material.albedo_texture = ImageTexture.create_from_image(checker)
	material.roughness = 0.6
	return material
