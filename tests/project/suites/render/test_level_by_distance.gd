extends TestSuite
## The node draws its level less refined the farther its box's centre is from
## the viewport's camera: one step less past each of its distances, crossed only
## a margin beyond them, and off unless distances are set. Nodes at one drawn
## level share that level's refinement.

const F := preload("res://lib/instance_fixtures.gd")

var camera: Camera3D


func _refinements() -> int:
	return SubdivisionServer.get_singleton().get_shared_refinement_count()


func _add_node(p_mesh: SubdivDataMesh, p_distances: PackedFloat32Array, p_z: float) -> SubdivMeshInstance3D:
	var node := SubdivMeshInstance3D.new()
	node.subdiv_level = 2
	node.subdiv_lod_distances = p_distances
	node.mesh = p_mesh
	node.position = Vector3(0, 0, -p_z)
	add_child(node)
	return node


func _ensure_camera() -> void:
	if camera == null:
		camera = Camera3D.new()
		add_child(camera)
	camera.make_current()
	camera.global_transform = Transform3D()


# The cage quad is centred on its node, so the distance is the node's.
func test_the_level_steps_down_past_each_distance_and_back_a_margin_inside() -> void:
	_ensure_camera()
	var quad := F.one_quad()
	var node := _add_node(F.make_mesh([quad]), PackedFloat32Array([10.0, 20.0]), 5.0)
	check_eq(node.get_subdiv_drawn_level(), 2, "close, on entering the tree")
	# [distance, drawn level, why], one frame each, in this order.
	var walk := [
		[10.5, 2, "past the first distance, inside the margin"],
		[11.5, 1, "past the margin"],
		[9.5, 1, "back inside the distance, not the margin"],
		[10.5, 1, "and out again"],
		[8.5, 2, "back past the margin"],
		[40.0, 0, "past both distances in one frame"],
		[19.5, 0, "inside the second distance, not its margin"],
		[18.5, 1, "past its margin"],
		[3.0, 2, "close again"],
	]
	for step: Array in walk:
		node.position.z = -step[0]
		await frames(2)
		check_eq(node.get_subdiv_drawn_level(), step[1], "%s (at %s)" % [step[2], step[0]])
		F.check_positions(self, F.drawn_positions(node), F.refined_positions(quad, step[1]), "what is drawn, %s" % step[2])
	check_eq(node.subdiv_level, 2, "the level itself stays")

	node.subdiv_lod_margin = 0.0
	node.position.z = -10.2
	await frames(2)
	check_eq(node.get_subdiv_drawn_level(), 1, "no margin: just past the distance")
	node.subdiv_level = 3
	check_eq(node.get_subdiv_drawn_level(), 2, "one step below a new level")
	node.visible = false
	node.position.z = -2.0
	await frames(2)
	check_eq(node.get_subdiv_drawn_level(), 2, "a hidden node keeps its level")
	node.visible = true
	check_eq(node.get_subdiv_drawn_level(), 3, "and takes its distance's as it shows")
	node.position.z = -50.0
	await frames(2)
	node.subdiv_lod_distances = PackedFloat32Array()
	check_eq(node.get_subdiv_drawn_level(), 3, "without distances, the level at any distance")
	node.free()


func test_off_by_default_and_not_saved_then() -> void:
	_ensure_camera()
	var node := SubdivMeshInstance3D.new()
	check_eq(node.subdiv_lod_distances, PackedFloat32Array(), "no distances")
	check_eq(node.subdiv_lod_margin, 1.0, "the margin")
	node.subdiv_level = 2
	node.mesh = F.make_mesh([F.one_quad()])
	node.position = Vector3(0, 0, -1000)
	add_child(node)
	await frames(2)
	check_eq(node.get_subdiv_drawn_level(), 2, "far away, its level")
	var scene := PackedScene.new()
	check_eq(scene.pack(node), OK, "packed")
	var state := scene.get_state()
	for i in state.get_node_property_count(0):
		check(not String(state.get_node_property_name(0, i)).begins_with("subdiv_lod"), "%s saved" % state.get_node_property_name(0, i))
	node.free()


func test_bad_distances_and_margins_are_refused() -> void:
	var node := SubdivMeshInstance3D.new()
	node.subdiv_lod_distances = PackedFloat32Array([5.0, 8.0])
	node.subdiv_lod_margin = 0.5
	var refused := [
		[PackedFloat32Array([8.0, 5.0]), "must ascend"],
		[PackedFloat32Array([-1.0]), "not a finite distance"],
		[PackedFloat32Array([5.0, NAN]), "not a finite distance"],
		[PackedFloat32Array([INF]), "not a finite distance"],
	]
	for row: Array in refused:
		expect_error(row[1])
		node.subdiv_lod_distances = row[0]
		check_eq(node.subdiv_lod_distances, PackedFloat32Array([5.0, 8.0]), "kept after %s" % [row[0]])
	for margin: float in [-0.5, NAN, INF]:
		expect_error("margin")
		node.subdiv_lod_margin = margin
		check_eq(node.subdiv_lod_margin, 0.5, "kept after %s" % margin)
	node.free()


# A crowd at two distances holds two refinements; a node that crosses takes
# the other level's refinement from the nodes that draw it, and the level
# that no node draws any more goes.
func test_a_crowd_at_two_distances_shares_two_refinements() -> void:
	_ensure_camera()
	var mesh := F.make_mesh([F.seam_grid()])
	var near := []
	var far := []
	for i in 4:
		near.append(_add_node(mesh, PackedFloat32Array([10.0]), 5.0))
		far.append(_add_node(mesh, PackedFloat32Array([10.0]), 30.0))
	await frames(2)
	check_eq(_refinements(), 2, "levels 2 and 1")
	for node: SubdivMeshInstance3D in far:
		check_eq(node.get_subdiv_drawn_level(), 1, "a far node")
	far[0].position.z = -5.0
	near[0].position.z = -30.0
	await frames(2)
	check_eq([far[0].get_subdiv_drawn_level(), near[0].get_subdiv_drawn_level()], [2, 1], "the two that crossed")
	check_eq(_refinements(), 2, "still the two levels")
	for node: SubdivMeshInstance3D in near + far:
		node.position.z = -30.0
	await frames(2)
	check_eq(_refinements(), 1, "all far: level 1 only")
	for node: Node in near + far:
		node.free()
	check_eq(_refinements(), 0, "freed with the crowd")
