extends TestSuite
## Skinning of the instance node's cage by a Skeleton3D, driven as the engine
## drives it: poses set on the skeleton are applied at the end of the frame,
## and the skeleton's "pose_updated" runs the node's skinning pass, which
## rewrites the positions inside the drawn vertex buffer; the tests read that
## buffer back from the rendering server.

const F := preload("res://lib/instance_fixtures.gd")
const REST_B := Transform3D(Basis(), Vector3(0, 1, 0))

var skeleton: Skeleton3D
var grid_on_b := F.with_skin(F.seam_grid(), [1, 0, 0, 0], [1.0, 0.0, 0.0, 0.0])
var grid_halves := F.with_skin(F.seam_grid(), [0, 1, 0, 0], [0.5, 0.5, 0.0, 0.0])
var cylinder_on_b := F.with_skin(F.capped_cylinder(), [1, 0, 0, 0], [1.0, 0.0, 0.0, 0.0])


func _ready() -> void:
	skeleton = _make_skeleton("Skeleton")
	add_child(skeleton)


# Bone "a" rests at the origin, bone "b" one unit up; both are roots.
func _make_skeleton(p_name: String) -> Skeleton3D:
	var new_skeleton := Skeleton3D.new()
	new_skeleton.name = p_name
	new_skeleton.add_bone("a")
	new_skeleton.add_bone("b")
	new_skeleton.set_bone_rest(1, REST_B)
	new_skeleton.reset_bone_poses()
	return new_skeleton


# The skinning transform of bone "b" posed at p_pose: its pose times the
# inverse of its rest, the bind pose of a skin made from the rests.
static func _on_b(p_pose: Transform3D) -> Transform3D:
	return p_pose * REST_B.affine_inverse()


static func _moved(p_arrays: Array, p_transform: Transform3D) -> Array:
	var positions := F.positions_of(p_arrays).duplicate()
	for v in positions.size():
		positions[v] = p_transform * positions[v]
	return F.with_positions(p_arrays, positions)


# A node below the skeleton, which it finds as its parent.
func _skinned_node(p_surfaces: Array, p_shapes: Array = []) -> SubdivMeshInstance3D:
	var node := SubdivMeshInstance3D.new()
	node.skeleton = NodePath("..")
	node.set_subdiv_level(1)
	node.set_mesh(F.make_mesh(p_surfaces, p_shapes))
	skeleton.add_child(node)
	return node


# Poses set now reach the skeleton's update at the end of the frame.
func _settle() -> void:
	await frames(2)


func _check_draws(p_node: SubdivMeshInstance3D, p_expected: Array, p_level: int, p_message: String,
		p_surface: int = 0) -> bool:
	return F.check_positions(self, F.drawn_positions(p_node, p_surface), F.refined_positions(p_expected, p_level), p_message)


# The bones' transforms reach the cage as the engine's skinning blends them:
# summed by weight, scale and all.
func test_poses_move_the_cage_before_it_is_refined() -> void:
	var quarter_turn := Basis(Vector3(0, 0, 1), PI / 2)
	var halfway := Basis(0.5 * (Vector3.RIGHT + quarter_turn.x), 0.5 * (Vector3.UP + quarter_turn.y), 0.5 * (Vector3.BACK + quarter_turn.z))
	var turned_b := Transform3D(quarter_turn, quarter_turn * REST_B.origin + Vector3(2, 0, 1))
	var cases := [
		{"what": "weight 1 on a turned and moved bone", "surface": grid_on_b,
			"pose_a": Transform3D(), "pose_b": turned_b, "moved_by": _on_b(turned_b)},
		{"what": "weight 1 on a turned and moved bone, a cage of n-gons and triangles", "surface": cylinder_on_b,
			"pose_a": Transform3D(), "pose_b": turned_b, "moved_by": _on_b(turned_b)},
		{"what": "halves on two moved bones", "surface": grid_halves,
			"pose_a": Transform3D(Basis(), Vector3(1, 0, 0)), "pose_b": REST_B.translated(Vector3(0, 0, 3)),
			"moved_by": Transform3D(Basis(), Vector3(0.5, 0, 1.5))},
		# The transforms are blended, not their rotations: the cage shrinks between them, as the engine's does.
		{"what": "halves on a still and a turned bone", "surface": grid_halves,
			"pose_a": Transform3D(), "pose_b": Transform3D(quarter_turn, quarter_turn * REST_B.origin),
			"moved_by": Transform3D(halfway, Vector3())},
		{"what": "weight 1 on a bone scaled by 2", "surface": grid_on_b,
			"pose_a": Transform3D(), "pose_b": Transform3D(Basis.from_scale(Vector3(2, 2, 2)), Vector3(0, 2, 0)),
			"moved_by": Transform3D(Basis.from_scale(Vector3(2, 2, 2)), Vector3())},
	]
	for c: Dictionary in cases:
		var node := _skinned_node([c.surface])
		await _settle()
		skeleton.set_bone_pose(0, c.pose_a)
		skeleton.set_bone_pose(1, c.pose_b)
		await _settle()
		_check_draws(node, _moved(c.surface, c.moved_by), 1, c.what)
		node.free()


# The node's Skin is used as the engine uses it: its bind poses, whatever the
# bones' rests, and binds that name their bones by index or by name, in any
# order. Bind 0 holds the grid, on bone "b".
func test_the_nodes_skin_gives_the_binds() -> void:
	var bind_pose := Transform3D(Basis(Vector3(1, 0, 0), 0.3), Vector3(0.5, 0, 0))
	var pose_b := Transform3D(Basis(Vector3(0, 0, 1), 0.4), Vector3(0, 1, 2))
	var by_index := Skin.new()
	by_index.add_bind(1, bind_pose)
	by_index.add_bind(0, Transform3D())
	var by_name := Skin.new()
	by_name.add_named_bind("b", bind_pose)
	by_name.add_named_bind("a", Transform3D())
	var grid_on_bind_0 := F.with_skin(F.seam_grid(), [0, 1, 0, 0], [1.0, 0.0, 0.0, 0.0])
	skeleton.set_bone_pose(1, pose_b)
	for skin: Skin in [by_index, by_name]:
		var node := SubdivMeshInstance3D.new()
		node.skeleton = NodePath("..")
		node.skin = skin
		node.set_subdiv_level(1)
		node.set_mesh(F.make_mesh([grid_on_bind_0]))
		skeleton.add_child(node)
		await _settle()
		_check_draws(node, _moved(grid_on_bind_0, pose_b * bind_pose), 1, "binds by %s" % ("name" if skin == by_name else "index"))
		# Without a skin of its own the node makes one from the rests: bind 0 is then bone "a", which stays.
		node.skin = null
		await _settle()
		_check_draws(node, grid_on_bind_0, 1, "the rests' skin once the node's is cleared")
		node.free()
	skeleton.reset_bone_poses()


func test_tree_entry_level_and_weight_changes_keep_the_skin() -> void:
	var pose_b := REST_B.translated(Vector3(1, 2, 3))
	skeleton.set_bone_pose(1, pose_b)
	await _settle()
	for cage: Array in [["grid of quads", grid_on_b], ["cage of n-gons and triangles", cylinder_on_b]]:
		var what: String = cage[0]
		var surface: Array = cage[1]
		var lift := PackedVector3Array()
		lift.resize(F.positions_of(surface).size())
		lift.fill(Vector3(0, 0, 0.5))
		var node := _skinned_node([surface], [{"name": "Lift", "offsets": [lift]}])
		_check_draws(node, _moved(surface, _on_b(pose_b)), 1, what + ": skinned on entry")

		node.set("Lift", 1.0)
		var lifted := F.positions_of(surface).duplicate()
		for v in lifted.size():
			lifted[v] += lift[v]
		var expected := _moved(F.with_positions(surface, lifted), _on_b(pose_b))
		node.force_update_surface()
		_check_draws(node, expected, 1, what + ": blended, then skinned")
		node.set_subdiv_level(2)
		_check_draws(node, expected, 2, what + ": at the new level, still skinned")
		# Level 0 draws the control faces themselves, written corner by corner.
		node.set_subdiv_level(0)
		_check_draws(node, expected, 0, what + ": at level 0, still skinned")
		node.free()


# Hidden is a normal state: no pass and no report while hidden, the current
# pose as soon as the node shows again.
func test_hidden_node_skips_the_pass_quietly_and_catches_up_when_shown() -> void:
	var node := _skinned_node([grid_on_b])
	await _settle()
	var before := F.drawn_positions(node)
	node.hide()
	var pose_b := REST_B.translated(Vector3(5, 5, 5))
	skeleton.set_bone_pose(1, pose_b)
	await _settle()
	check_eq(F.drawn_positions(node), before, "no pass while hidden")
	node.show()
	await frames(1)
	_check_draws(node, _moved(grid_on_b, _on_b(pose_b)), 1, "the current pose once shown")

	# Hidden through a parent: the node's own visibility stays true.
	skeleton.hide()
	skeleton.set_bone_pose(1, REST_B)
	await _settle()
	skeleton.show()
	await frames(1)
	_check_draws(node, grid_on_b, 1, "the current pose once the parent shows")


# As the engine draws a surface without bones under a skeleton: unskinned,
# without a report, and the surfaces after it skinned.
func test_surface_without_skin_data_stays_unskinned_quietly() -> void:
	var node := _skinned_node([F.cube(), grid_on_b])
	var pose_b := REST_B.translated(Vector3(0, 0, 2))
	skeleton.set_bone_pose(1, pose_b)
	await _settle()
	_check_draws(node, F.cube(), 1, "the surface without skin data", 0)
	_check_draws(node, _moved(grid_on_b, _on_b(pose_b)), 1, "the skinned surface after it", 1)


func test_bone_outside_the_skin_is_reported_and_not_read() -> void:
	expect_error("A vertex names a bone that the skin does not have.")
	var node := _skinned_node([F.with_skin(F.seam_grid(), [2, 0, 0, 0], [1.0, 0.0, 0.0, 0.0])])
	skeleton.set_bone_pose(0, Transform3D(Basis(), Vector3(1, 0, 0)))
	await _settle()
	_check_draws(node, F.seam_grid(), 1, "unskinned")


# A freed skeleton is a normal event: the node shows its cage unskinned, and
# follows a new skeleton that takes the old one's place at the same path.
func test_freed_skeleton_is_let_go_and_its_successor_followed() -> void:
	var other := _make_skeleton("Other")
	add_child(other)
	var node := SubdivMeshInstance3D.new()
	node.skeleton = NodePath("../Other")
	node.set_subdiv_level(1)
	node.set_mesh(F.make_mesh([grid_on_b]))
	add_child(node)
	var pose_b := REST_B.translated(Vector3(0, 0, 1))
	other.set_bone_pose(1, pose_b)
	await _settle()
	_check_draws(node, _moved(grid_on_b, _on_b(pose_b)), 1, "skinned by the other skeleton")

	other.free()
	node.set_subdiv_level(2)
	_check_draws(node, grid_on_b, 2, "refined again, unskinned")
	await _settle()
	_check_draws(node, grid_on_b, 2, "still unskinned a frame later")

	var successor := _make_skeleton("Other")
	add_child(successor)
	var pose_successor := REST_B.translated(Vector3(2, 0, 0))
	successor.set_bone_pose(1, pose_successor)
	await _settle()
	_check_draws(node, _moved(grid_on_b, _on_b(pose_successor)), 2, "skinned by the new skeleton at the path")


# The node follows the skeleton its path names, however the path is set: as a
# property at once, through set_skeleton_path() by the next frame.
func test_node_follows_the_skeleton_its_path_names() -> void:
	var node := _skinned_node([grid_on_b])
	var second := _make_skeleton("Second")
	add_child(second)
	var pose_second := REST_B.translated(Vector3(-1, 0, 0))
	second.set_bone_pose(1, pose_second)
	await _settle()

	node.skeleton = NodePath("../../Second")
	_check_draws(node, _moved(grid_on_b, _on_b(pose_second)), 1, "skinned by the second skeleton")
	skeleton.set_bone_pose(1, REST_B.translated(Vector3(0, 7, 0)))
	await _settle()
	_check_draws(node, _moved(grid_on_b, _on_b(pose_second)), 1, "the first skeleton no longer moves it")

	node.set_skeleton_path(NodePath(".."))
	await _settle()
	_check_draws(node, _moved(grid_on_b, _on_b(REST_B.translated(Vector3(0, 7, 0)))), 1, "back on the first skeleton")
	second.set_bone_pose(1, REST_B.translated(Vector3(0, 0, 9)))
	await _settle()
	_check_draws(node, _moved(grid_on_b, _on_b(REST_B.translated(Vector3(0, 7, 0)))), 1, "the second no longer moves it")

	node.skeleton = NodePath()
	_check_draws(node, grid_on_b, 1, "without a skeleton the cage is unskinned")
