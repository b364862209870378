extends TestSuite
## Blend-shape weights on the instance node, set by name as a script sets
## them: the property list, the arithmetic of the moved cage, weights set
## outside the tree, nodes sharing a mesh, replaced meshes and refusals.

const F := preload("res://lib/instance_fixtures.gd")
const GRID_VERTICES := 12
const CUBE_VERTICES := 8

# Smile is blend shape 0 and Blink blend shape 1, on both surfaces.
var smile := {"name": "Smile", "offsets": [F.ramp(GRID_VERTICES, Vector3(0, 0, 0.1)), F.ramp(CUBE_VERTICES, Vector3(0, 0.2, 0))]}
var blink := {"name": "Blink", "offsets": [F.ramp(GRID_VERTICES, Vector3(0.05, 0, 0)), F.ramp(CUBE_VERTICES, Vector3(0, 0, -0.1))]}
var mesh := F.make_mesh([F.seam_grid(), F.cube()], [smile, blink])


func _add_node(p_mesh: SubdivDataMesh, p_level: int = 1) -> SubdivMeshInstance3D:
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(p_level)
	node.set_mesh(p_mesh)
	add_child(node)
	return node


# The cage of surface p_surface moved by each shape's offsets times its weight.
func _blended(p_surface: int, p_weights: Dictionary) -> Array:
	var base := F.seam_grid() if p_surface == 0 else F.cube()
	var positions := F.positions_of(base).duplicate()
	for shape: Dictionary in p_weights:
		var offsets: PackedVector3Array = shape.offsets[p_surface]
		for v in positions.size():
			positions[v] += offsets[v] * p_weights[shape]
	return F.with_positions(base, positions)


# Right after a change, as a script that reads the drawn surface at once.
func _check_draws(p_node: SubdivMeshInstance3D, p_smile: float, p_blink: float, p_message: String) -> bool:
	p_node.force_update_surface()
	var ok := true
	for s in 2:
		ok = F.check_positions(self, F.drawn_positions(p_node, s),
				F.refined_positions(_blended(s, {smile: p_smile, blink: p_blink}), 1),
				"%s (surface %d, Smile %s, Blink %s)" % [p_message, s, p_smile, p_blink]) and ok
	return ok


func _property_at(p_list: Array[Dictionary], p_name: String) -> int:
	for i in p_list.size():
		if p_list[i].name == p_name:
			return i
	return -1


# Weights are named as on MeshInstance3D, "blend_shapes/<name>"; the bare
# names that scenes saved before still set and read them, unlisted.
func test_one_property_per_name_in_name_order_after_the_level() -> void:
	var node := SubdivMeshInstance3D.new()
	node.set_mesh(mesh)
	node.set_subdiv_level(1)
	var before_entry := node.get_property_list()
	check(_property_at(before_entry, "blend_shapes/Smile") >= 0, "the weights are listed as soon as the node has its mesh")
	node.set("blend_shapes/Smile", 1.0)
	check_near(node.get("blend_shapes/Smile"), 1.0, 1e-6, "a weight set before the first entry is kept")
	check_near(node.get("Smile"), 1.0, 1e-6, "and read by its bare name")
	add_child(node)
	_check_draws(node, 1.0, 0, "and drawn on entry")

	var list := node.get_property_list()
	var level_at := _property_at(list, "subdiv_level")
	var blink_at := _property_at(list, "blend_shapes/Blink")
	var smile_at := _property_at(list, "blend_shapes/Smile")
	if not check(level_at >= 0 and blink_at >= 0, "every property is listed"):
		return
	check(level_at < blink_at, "the level, then the weights")
	check_eq(smile_at, blink_at + 1, "Blink before Smile, in name order")
	check_eq(_property_at(list, "Smile"), -1, "the bare name is not listed")
	var level := list[level_at]
	check_eq([level.type, level.hint, level.hint_string, level.usage],
			[TYPE_INT, PROPERTY_HINT_RANGE, "0,6", PROPERTY_USAGE_DEFAULT], "subdiv_level")
	for at in [blink_at, smile_at]:
		var weight := list[at]
		check_eq([weight.type, weight.hint, weight.hint_string, weight.usage],
				[TYPE_FLOAT, PROPERTY_HINT_RANGE, "-1,1,0.00001", PROPERTY_USAGE_DEFAULT], weight.name)


# Each weight change moves the cage by the change of the weight only.
func test_weights_move_the_cage_by_their_change() -> void:
	var cases := [
		{"steps": [["Smile", 0.5], ["Smile", 0.5]], "smile": 0.5, "blink": 0.0},
		{"steps": [["Smile", 1.0], ["Smile", 0.0]], "smile": 0.0, "blink": 0.0},
		{"steps": [["Blink", -1.0], ["Smile", 0.25], ["Blink", 0.5]], "smile": 0.25, "blink": 0.5},
	]
	for c: Dictionary in cases:
		var node := _add_node(mesh)
		for step: Array in c.steps:
			node.set(step[0], step[1])
		check_near(node.get("Smile"), c.smile, 1e-6, "Smile after %s" % [c.steps])
		check_near(node.get_blend_shape_value(1), c.blink, 1e-6, "Blink after %s" % [c.steps])
		_check_draws(node, c.smile, c.blink, "after %s" % [c.steps])


func test_weight_set_outside_the_tree_is_applied_on_entry() -> void:
	var node := _add_node(mesh)
	var base := node.get_base()
	remove_child(node)
	node.set("Smile", 0.5)
	check_near(node.get_blend_shape_value(0), 0.5, 1e-6, "the weight is kept")
	F.check_positions(self, F.surface_positions(base), F.refined_positions(F.seam_grid(), 1),
			"outside the tree nothing moves")

	add_child(node)
	_check_draws(node, 0.5, 0, "on entry")
	node.set("Smile", 1.0)
	_check_draws(node, 1.0, 0, "a change after the entry")


func test_weights_are_the_nodes_own() -> void:
	var first := _add_node(mesh)
	var second := _add_node(mesh)
	first.set("Smile", 1.0)
	_check_draws(first, 1.0, 0, "the node whose weight changed")
	_check_draws(second, 0, 0, "the other node")
	check_eq(F.stored_positions(mesh, 0), F.positions_of(F.seam_grid()), "the mesh's grid stays")
	check_eq(F.stored_positions(mesh, 1), F.positions_of(F.cube()), "the mesh's cube stays")


# Weights set within a frame are gathered: one evaluation before the frame is
# drawn, with the last weights, as if only they had been set. A hidden node
# evaluates nothing until it shows.
func test_weight_changes_within_a_frame_make_one_evaluation() -> void:
	var server := SubdivisionServer.get_singleton()
	var node := _add_node(mesh)
	var hidden := _add_node(mesh)
	hidden.hide()
	await frames(1)
	var before := server.get_vertex_update_count()
	for i in 10:
		node.set("Smile", 0.1 * i)
		node.set_blend_shape_value(1, 1.0 - 0.1 * i)
		hidden.set("Smile", 0.1 * i)
	check_eq(server.get_vertex_update_count(), before, "nothing is evaluated at the changes")
	await frames(1)
	check_eq(server.get_vertex_update_count(), before + 1, "one evaluation for twenty changes, none for the hidden node")
	for s in 2:
		F.check_positions(self, F.drawn_positions(node, s), F.refined_positions(_blended(s, {smile: 0.9, blink: 0.1}), 1),
				"the last weights (surface %d)" % s)
	hidden.show()
	await frames(1)
	check_eq(server.get_vertex_update_count(), before + 2, "the hidden node's one evaluation once shown")
	F.check_positions(self, F.drawn_positions(hidden), F.refined_positions(_blended(0, {smile: 0.9}), 1), "its last weight")
	node.set("Smile", 0.0)
	node.force_update_surface()
	await frames(1)
	check_eq(server.get_vertex_update_count(), before + 3, "a forced evaluation leaves nothing for the frame")


# The properties are the names of the mesh the node has; its weights are kept
# by index when the new mesh has as many blend shapes.
func test_replaced_mesh_keeps_weights_only_with_the_same_number_of_shapes() -> void:
	var node := _add_node(mesh)
	node.set("Smile", 0.5)
	var frown := {"name": "Frown", "offsets": smile.offsets}
	var wink := {"name": "Wink", "offsets": blink.offsets}
	node.set_mesh(F.make_mesh([F.seam_grid(), F.cube()], [frown, wink]))
	check_near(node.get("Frown"), 0.5, 1e-6, "same count: the weight stays, under the new name")
	check_eq(node.get("Smile"), null, "the old name is gone")
	_check_draws(node, 0.5, 0, "the kept weight on the new mesh")

	node.set_mesh(F.make_mesh([F.seam_grid(), F.cube()], [smile]))
	check_near(node.get("Smile"), 0.0, 1e-6, "another count: the weights start again")
	check_eq(node.get("Blink"), null)
	_check_draws(node, 0, 0, "the rebuilt weights")


# Weights are applied to the mesh's base positions every time, so a weight
# set back leaves no trace, and a weight that is not a number is refused.
func test_weights_leave_no_trace_and_non_finite_ones_are_refused() -> void:
	var node := _add_node(mesh)
	node.set("Blink", 0.5)
	for extreme in [1e30, -3e38, 1e-30]:
		node.set("Smile", extreme)
		node.set("Smile", 0.25)
	_check_draws(node, 0.25, 0.5, "after extreme weights set back")
	for bad in [NAN, INF, -INF]:
		expect_error("A blend-shape weight must be a finite number.")
		node.set("Smile", bad)
	check_near(node.get("Smile"), 0.25, 1e-6, "the refused weights are not kept")
	_check_draws(node, 0.25, 0.5, "after the refusals")


# Weights are the node's state: saved with the scene and copied by duplicate().
func test_weights_survive_duplicate_and_a_saved_scene() -> void:
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(1)
	node.set_mesh(mesh)
	node.set("blend_shapes/Smile", 0.75)
	node.set_blend_shape_value(1, -0.5)
	var copy: SubdivMeshInstance3D = node.duplicate()
	var scene := PackedScene.new()
	check_eq(scene.pack(node), OK)
	node.free()
	var loaded: SubdivMeshInstance3D = scene.instantiate()
	for restored: SubdivMeshInstance3D in [copy, loaded]:
		check_near([restored.get("Smile"), restored.get("Blink")], [0.75, -0.5], 1e-6, "before entering the tree")
		add_child(restored)
		_check_draws(restored, 0.75, -0.5, "drawn once in the tree")


# A blend shape named like a property of the node must not take it over: its
# weight has its prefix, and the bare name stays the node's own.
func test_blend_shape_named_like_a_property_keeps_it_apart() -> void:
	var visible_shape := {"name": "visible", "offsets": smile.offsets}
	var shadowing := F.make_mesh([F.seam_grid(), F.cube()], [visible_shape, blink])
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(1)
	node.set_mesh(shadowing)
	add_child(node)
	node.set("visible", false)
	check(not node.visible, "\"visible\" is the node's visibility")
	check(_property_at(node.get_property_list(), "blend_shapes/visible") >= 0, "the weight is listed")
	check_eq(node.get_property_list().filter(func(p: Dictionary) -> bool: return p.name == "visible").size(), 1,
			"\"visible\" is listed once, as the node's own")
	node.show()
	node.set("blend_shapes/visible", 1.0)
	_check_draws(node, 1.0, 0, "the weight set by its property")


func test_weights_without_a_shape_or_a_mesh_are_refused() -> void:
	var plain := _add_node(F.make_mesh([F.seam_grid()]))
	expect_error("Index p_blend_shape = 0 is out of bounds ((int)blend_shape_values.size() = 0).")
	plain.set_blend_shape_value(0, 1.0)
	expect_error("Index p_blend_shape = 0 is out of bounds (mesh->get_blend_shape_data_count() = 0).")
	check_eq(plain.get_blend_shape_value(0), 0.0)
	F.check_positions(self, F.drawn_positions(plain), F.refined_positions(F.seam_grid(), 1), "nothing moved")

	# The weights stay with the node when its mesh goes, but cannot be reached.
	var node := _add_node(mesh)
	node.set("Smile", 1.0)
	node.set_mesh(null)
	expect_error("Condition \"get_mesh().is_null()\" is true. Returning: 0.0")
	check_eq(node.get_blend_shape_value(0), 0.0)
	expect_error("Condition \"get_mesh().is_null()\" is true.")
	node.set_blend_shape_value(0, 0.5)
	check_eq(F.drawn_positions(node), PackedVector3Array(), "without a mesh nothing is drawn")


func test_surface_without_blend_shapes_stays_in_place() -> void:
	var partial := F.make_mesh([F.seam_grid()], [{"name": "Smile", "offsets": [smile.offsets[0]]}])
	partial.add_surface(F.cube(), [], null, "plain")
	var node := _add_node(partial)
	node.set("Smile", 1.0)
	node.force_update_surface()
	F.check_positions(self, F.drawn_positions(node, 0), F.refined_positions(_blended(0, {smile: 1.0}), 1), "the grid moves")
	F.check_positions(self, F.drawn_positions(node, 1), F.refined_positions(F.cube(), 1), "the cube stays")


# A weight change takes the fast path; a level set anew builds from nothing
# with the same weights. Both must draw the same bytes: positions, normals
# and tangents, on both surfaces.
func test_a_weight_change_draws_what_a_full_build_draws() -> void:
	for level in range(0, 4):
		var node := _add_node(mesh, level)
		await frames(1)
		node.set("Smile", 0.7)
		node.set("Blink", -0.4)
		node.force_update_surface()
		var updated := _vertex_bytes(node)
		node.subdiv_level = level
		var built := _vertex_bytes(node)
		for s in built.size():
			check_eq(_first_difference(updated[s], built[s]), -1, "the first byte that differs, surface %d at level %d" % [s, level])
		node.free()


static func _first_difference(p_a: PackedByteArray, p_b: PackedByteArray) -> int:
	if p_a == p_b:
		return -1
	for i in mini(p_a.size(), p_b.size()):
		if p_a[i] != p_b[i]:
			return i
	return mini(p_a.size(), p_b.size())


static func _vertex_bytes(p_node: SubdivMeshInstance3D) -> Array:
	var bytes := []
	for s in RenderingServer.mesh_get_surface_count(p_node.get_base()):
		bytes.append(RenderingServer.mesh_get_surface(p_node.get_base(), s)["vertex_data"])
	return bytes


# Surfaces small enough to be refined one per thread, side by side, and one
# big enough to be split over all threads: a weight change still draws what
# a build from nothing draws, byte for byte, on every surface.
func test_threaded_weight_changes_draw_what_a_full_build_draws() -> void:
	var surfaces := []
	var offsets := []
	for s in 7:
		# Six grids of 12 x 12 quads, each 2,401 drawn vertices at level 2,
		# and one of 48 x 48, 37,249.
		var size := 48 if s == 6 else 12
		var grid: Array = F.Cages.flat_grid(size, func(uv: Vector2) -> Vector2: return uv)
		var bent := F.positions_of(grid).duplicate()
		for v in bent.size():
			bent[v].z = sin(bent[v].x * 0.7 + s) * cos(bent[v].y * 0.5)
		surfaces.append(F.with_positions(grid, bent))
		offsets.append(F.ramp(bent.size(), Vector3(0.01, -0.02, 0.03)))
	# A second node at another level updates between the first one's update
	# and its rebuild: the working buffers that big surfaces share hold the
	# other node's surface by then.
	var swelling := F.make_mesh(surfaces, [{"name": "Swell", "offsets": offsets}])
	var node := _add_node(swelling, 2)
	var other := _add_node(swelling, 1)
	await frames(1)
	node.set("Swell", 0.6)
	node.force_update_surface()
	var updated := _vertex_bytes(node)
	other.set("Swell", -0.3)
	other.force_update_surface()
	var other_updated := _vertex_bytes(other)
	node.subdiv_level = 2
	other.subdiv_level = 1
	var built := _vertex_bytes(node)
	var other_built := _vertex_bytes(other)
	for s in surfaces.size():
		check_eq(_first_difference(updated[s], built[s]), -1, "the first byte that differs, surface %d" % s)
		check_eq(_first_difference(other_updated[s], other_built[s]), -1, "the first byte that differs, surface %d at level 1" % s)
	node.free()
	other.free()


# A new material is swapped into the drawn surface and nothing is built
# again: the drawn box stays the one the weight's update left (a build
# starts from none).
func test_material_change_only_swaps_the_material() -> void:
	var own_mesh := F.make_mesh([F.seam_grid(), F.cube()], [smile, blink])
	var node := _add_node(own_mesh)
	node.set("Smile", 1.0)
	node.force_update_surface()
	var base := node.get_base()
	var box := RenderingServer.mesh_get_custom_aabb(base)
	check(box.has_volume(), "the weight's update sets the drawn box")
	var material := StandardMaterial3D.new()
	own_mesh.surface_set_material(1, material)
	check_eq(RenderingServer.mesh_surface_get_material(base, 1), material.get_rid(), "the node draws the new material")
	check_eq(RenderingServer.mesh_get_custom_aabb(base), box, "no new build")
	own_mesh.surface_set_material(1, null)
	check_eq(RenderingServer.mesh_surface_get_material(base, 1), RID(), "and no material again")
	_check_draws(node, 1.0, 0.0, "after the material changes")
	own_mesh.add_surface(F.one_quad(), [], null, "")
	check_eq(RenderingServer.mesh_get_custom_aabb(base), AABB(), "a new surface is built")
	node.free()
