extends TestSuite
## Blender's rig (assets/blender/make_rig.py: a tube of quads on three bones,
## a shape key, two actions), imported with the option, against the engine's
## own import of the same file: the file's AnimationPlayer plays the
## converted scene, and at level 0 the node draws what the engine's node
## draws at every frame of both actions, in numbers and on screen.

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
	var camera := Camera3D.new()
	camera.position = Vector3(0, 1.4, 5.5)
	add_child(camera)
	camera.make_current()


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


# Where either node covers a pixel, drawn flat white on black.
func _coverage() -> Image:
	await frames(3)
	return get_viewport().get_texture().get_image()


func _covered(p_image: Image, p_x: int, p_y: int) -> bool:
	return p_image.get_pixel(p_x, p_y).v > 0.5


# Half way through the bend (t = 0.5 s, swollen and bent), the converted node
# at level 0 covers the pixels that the engine's node covers; at level 2 it is
# smooth and close to it. A picture of both side by side is left in user://.
func test_the_converted_node_renders_over_the_engines_own() -> void:
	var node := _node(ours) as SubdivMeshInstance3D
	var engine_node := _node(theirs)
	if not check(node != null, "the tube is converted"):
		return
	var flat := StandardMaterial3D.new()
	flat.shading_mode = BaseMaterial3D.SHADING_MODE_UNSHADED
	for mesh_node: GeometryInstance3D in [node, engine_node]:
		mesh_node.material_override = flat
	var environment := Environment.new()
	environment.background_mode = Environment.BG_COLOR
	environment.background_color = Color.BLACK
	var world := WorldEnvironment.new()
	world.environment = environment
	add_child(world)
	_show(&"Bend", 0.5)
	ours.hide()
	var expected := await _coverage()
	theirs.hide()
	ours.show()
	var drawn := await _coverage()
	var covered := 0
	var differing := 0
	for y in expected.get_height():
		for x in expected.get_width():
			var a := _covered(expected, x, y)
			var b := _covered(drawn, x, y)
			covered += int(a or b)
			differing += int(a != b)
	check(covered > 2000, "the tube covers %d pixels" % covered)
	check(differing <= covered / 200, "%d of %d pixels differ at level 0" % [differing, covered])
	print("rig rendered at level 0: %d of %d covered pixels differ from the engine's node" % [differing, covered])

	node.material_override = null
	engine_node.material_override = null
	world.queue_free()
	theirs.show()
	ours.position = Vector3(0.9, 0, 0)
	theirs.position = Vector3(-0.9, 0, 0)
	node.subdiv_level = 2
	var light := DirectionalLight3D.new()
	light.rotation = Vector3(-0.5, 0.6, 0)
	add_child(light)
	await frames(3)
	var cage_size: int = node.mesh._get_data().surfaces[0].arrays[Mesh.ARRAY_VERTEX].size()
	check(F.drawn_positions(node).size() > 10 * cage_size, "level 2 draws the refined tube")
	get_viewport().get_texture().get_image().save_png("user://rig_side_by_side.png")
