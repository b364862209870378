extends TestSuite
## Blender's rig (assets/blender/make_rig.py: a tube of quads on three bones,
## a shape key, two actions), imported with the option, against the engine's
## own import of the same file: the file's AnimationPlayer plays the
## converted scene, and at level 0 the node draws what the engine's node
## draws at every frame of both actions.

const B := preload("res://lib/blender_assets.gd")
const F := preload("res://lib/instance_fixtures.gd")
const FPS := 30.0
const TOLERANCE := 1e-4

var ours: Node
var theirs: Node
var their_state := GLTFState.new()


func _ready() -> void:
	ours = B.converted(B.RIG_PATH)
	theirs = B.engine_import(B.RIG_PATH, their_state)
	add_child(ours)
	add_child(theirs)


func _node(p_root: Node) -> MeshInstance3D:
	return B.first_of(p_root, "MeshInstance3D")


func _player(p_root: Node) -> AnimationPlayer:
	return B.first_of(p_root, "AnimationPlayer")


func _show(p_animation: StringName, p_time: float) -> void:
	for root in [ours, theirs]:
		var player := _player(root)
		player.play(p_animation)
		player.seek(p_time, true)
		player.pause()


func test_the_converted_node_stands_in_for_the_engines_own() -> void:
	var node := _node(ours) as SubdivMeshInstance3D
	if not check(node != null, "the tube is converted"):
		return
	var engine_node := _node(theirs)
	check_eq(node.name, engine_node.name)
	check_eq(node.skin.get_bind_count(), engine_node.skin.get_bind_count(), "the imported skin is kept")
	check_eq(_player(ours).get_animation_list(), _player(theirs).get_animation_list())
	check(&"blend_shapes/Swell" in node.get_property_list().map(func(p: Dictionary) -> StringName: return p.name),
			"the weight is listed as the engine lists it")
	for animation_name in _player(ours).get_animation_list():
		var animation := _player(ours).get_animation(animation_name)
		var swell := animation.find_track(NodePath(String(ours.get_path_to(node)) + ":blend_shapes/Swell"), Animation.TYPE_VALUE)
		check(swell >= 0, "%s keys the weight property" % animation_name)
		for track in animation.get_track_count():
			check(animation.track_get_type(track) != Animation.TYPE_BLEND_SHAPE, "%s keeps no blend-shape track" % animation_name)


# The skeleton is the converted scene's own: the project's import thins out
# the keys of its bone tracks, which the engine's import at run time does not.
func test_every_frame_of_both_actions_draws_the_engines_positions() -> void:
	var node := _node(ours) as SubdivMeshInstance3D
	var engine_node := _node(theirs)
	if not check(node != null, "the tube is converted"):
		return
	var skeleton: Skeleton3D = B.first_of(ours, "Skeleton3D")
	var engine_mesh: ImporterMesh = their_state.get_meshes()[0].mesh
	var worst := 0.0
	var frames_checked := 0
	for animation_name in _player(theirs).get_animation_list():
		var length := _player(theirs).get_animation(animation_name).length
		for frame in int(length * FPS) + 1:
			_show(animation_name, minf(frame / FPS, length))
			await frames(1)
			var weight: float = node.get("blend_shapes/Swell")
			check_near(weight, engine_node.get_blend_shape_value(0), 1e-5, "%s frame %d: the weight" % [animation_name, frame])
			var expected := B.engine_skinned(engine_mesh, engine_node.skin, skeleton, PackedFloat32Array([weight]))
			var distance := B.set_distance(F.drawn_positions(node), expected)
			worst = maxf(worst, distance)
			if not check(distance <= TOLERANCE, "%s frame %d: %f apart" % [animation_name, frame, distance]):
				return
			frames_checked += 1
	check(frames_checked > 40, "%d frames checked" % frames_checked)
	print("rig at level 0: %d frames, at most %.7f from the engine's own skinning" % [frames_checked, worst])
