extends TestSuite
## The instance node in the tree: what it draws after entering, after level
## and mesh changes, and across leaving and entering again.

const F := preload("res://lib/instance_fixtures.gd")


func _add_node(p_mesh: SubdivDataMesh, p_level: int) -> SubdivMeshInstance3D:
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(p_level)
	node.set_mesh(p_mesh)
	add_child(node)
	return node


func _check_draws(p_node: SubdivMeshInstance3D, p_surface: Array, p_level: int, p_message: String,
		p_index: int = 0) -> bool:
	return F.check_positions(self, F.drawn_positions(p_node, p_index), F.refined_positions(p_surface, p_level), p_message)


func test_entering_the_tree_draws_the_level_set_before() -> void:
	var node := SubdivMeshInstance3D.new()
	node.set_mesh(F.make_mesh([F.seam_grid(), F.cube()]))
	var objects := F.object_count()
	node.set_subdiv_level(2)
	check_eq(node.get_subdiv_level(), 2)
	check_eq(F.object_count(), objects, "outside the tree nothing is subdivided")
	check_eq(node.get_base(), node.mesh.get_rid(), "outside the tree only the mesh's own quads, unrefined")

	add_child(node)
	_check_draws(node, F.seam_grid(), 2, "grid", 0)
	_check_draws(node, F.cube(), 2, "cube", 1)


func test_level_changes_inside_the_tree_refine_again() -> void:
	var node := _add_node(F.make_mesh([F.seam_grid()]), 1)
	var base := node.get_base()
	node.set("subdiv_level", 3)
	_check_draws(node, F.seam_grid(), 3, "level 3 through the property")
	node.set_subdiv_level(0)
	_check_draws(node, F.seam_grid(), 0, "level 0")
	check_eq(node.get_base(), base, "the same rendering-server mesh is refilled")

	expect_error("Condition \"p_level < 0\" is true.")
	node.set_subdiv_level(-1)
	check_eq(node.get_subdiv_level(), 0, "a negative level is refused")
	_check_draws(node, F.seam_grid(), 0, "after the refused level")

	# The range "0,6" binds only the editor.
	node.set_mesh(F.make_mesh([F.one_quad()]))
	node.set_subdiv_level(7)
	check_eq(node.get_subdiv_level(), 7)
	_check_draws(node, F.one_quad(), 7, "level 7")

	# A level whose refined mesh would not fit is refused before any work, and
	# the node keeps its level and what it draws.
	var drawn := F.drawn_positions(node)
	expect_error("Level 12 would refine the mesh's 1 faces into 16777216 quads, more than the 2097152 a subdivision mesh may hold.")
	node.set_subdiv_level(12)
	expect_error("Condition \"p_level > SubdivisionMesh::MAX_LEVEL\" is true.")
	node.set_subdiv_level(16)
	check_eq(node.get_subdiv_level(), 7, "the level is kept")
	check_eq(F.drawn_positions(node), drawn, "and what the node draws")


# A mesh too big for the level set before is not drawn, with a report, and
# the node draws again once the mesh fits.
func test_mesh_too_big_for_the_level_is_refused_with_its_size() -> void:
	var node := _add_node(F.make_mesh([F.one_quad()]), 10)
	var many_quads := F.make_mesh([F.one_quad(), F.one_quad(), F.one_quad()])
	expect_error("Level 10 would refine the mesh's 3 faces into 3145728 quads")
	node.set_mesh(many_quads)
	check_eq(F.drawn_positions(node), PackedVector3Array(), "nothing drawn")
	node.set_subdiv_level(1)
	check(not F.drawn_positions(node).is_empty(), "drawn at a level that fits")


# READY comes again after request_ready(), and a node enters the tree many
# times; neither may report anything.
func test_request_ready_and_re_entry_are_quiet() -> void:
	var node := _add_node(F.make_mesh([F.seam_grid()]), 1)
	for i in 2:
		node.request_ready()
		remove_child(node)
		add_child(node)
	_check_draws(node, F.seam_grid(), 1, "after re-entering")


func test_one_subdivision_mesh_across_leaving_and_entering_again() -> void:
	var node := _add_node(F.make_mesh([F.seam_grid()]), 1)
	var base := node.get_base()
	var objects := F.object_count()

	remove_child(node)
	node.set_subdiv_level(2)
	F.check_positions(self, F.surface_positions(base), F.refined_positions(F.seam_grid(), 1),
			"a level set outside the tree waits for the entry")
	add_child(node)

	check_eq(node.get_base(), base, "drawn from the same mesh after entering again")
	check_eq(F.object_count(), objects, "no second subdivision mesh")
	_check_draws(node, F.seam_grid(), 2, "after entering again")


# Every SubdivDataMesh reports the same empty RID, and the base class points
# the instance at it on every set_mesh.
func test_replacing_the_mesh_inside_the_tree_rebuilds_and_stays_drawn() -> void:
	var node := _add_node(F.make_mesh([F.seam_grid()]), 1)
	var base := node.get_base()

	var cube_mesh := F.make_mesh([F.cube()])
	node.set_mesh(cube_mesh)
	check_eq(node.get_base(), base)
	_check_draws(node, F.cube(), 1, "the replacing mesh")

	expect_error("Condition \"!p_mesh->is_class(\"SubdivDataMesh\")\" is true. This class only supports meshes of the type SubdivDataMesh.")
	node.set_mesh(ArrayMesh.new())
	check_eq(node.get_mesh(), cube_mesh, "a mesh of another class is refused")
	check_eq(node.get_base(), base)
	_check_draws(node, F.cube(), 1, "after the refused mesh")

	node.set_mesh(null)
	check(node.get_mesh() == null)
	check_eq(F.drawn_positions(node), PackedVector3Array(), "without a mesh nothing is drawn")
	node.set_mesh(F.make_mesh([F.seam_grid()]))
	check_eq(node.get_base(), base)
	_check_draws(node, F.seam_grid(), 1, "a mesh again")


func test_first_quad_mesh_given_inside_the_tree_is_drawn_at_once() -> void:
	var node := _add_node(null, 2)
	check(not node.get_base().is_valid(), "nothing to draw yet")
	node.set_mesh(F.make_mesh([F.seam_grid()]))
	_check_draws(node, F.seam_grid(), 2, "the first mesh")


func test_nodes_sharing_a_mesh_each_have_their_own() -> void:
	var mesh := F.make_mesh([F.seam_grid()])
	var first := _add_node(mesh, 1)
	var second := _add_node(mesh, 2)
	check(first.get_base() != second.get_base(), "each node draws its own rendering-server mesh")
	_check_draws(first, F.seam_grid(), 1, "first")
	_check_draws(second, F.seam_grid(), 2, "second")


# The engine's property path (scene files, the inspector, `node.mesh = ...`)
# is refused like set_mesh, with the node keeping and drawing its mesh.
func test_mesh_property_refuses_what_set_mesh_refuses() -> void:
	var mesh := F.make_mesh([F.seam_grid()])
	var node := _add_node(mesh, 1)
	var refusals := [
		[ArrayMesh.new(), "This class only supports meshes of the type SubdivDataMesh."],
		[BoxMesh.new(), "This class only supports meshes of the type SubdivDataMesh."],
		[Resource.new(), "This class only supports meshes of the type SubdivDataMesh."],
		[5, "The mesh property needs an object; it was given a value of type int."],
	]
	for refusal in refusals:
		expect_error(refusal[1])
		node.set(&"mesh", refusal[0])
		check_eq(node.get_mesh(), mesh, var_to_str(refusal[0]))
		_check_draws(node, F.seam_grid(), 1, var_to_str(refusal[0]))
	node.set(&"mesh", null)
	check(node.get_mesh() == null, "null clears the mesh")
	var listed: Array = node.get_property_list().filter(func(p: Dictionary) -> bool: return p.name == "mesh")
	check_eq(listed.map(func(p: Dictionary) -> String: return p.hint_string), ["SubdivDataMesh"], "the inspector offers quad meshes only")


# A value of the wrong type for the skeleton path or a weight is refused, not
# converted, and the node keeps what it had.
func test_properties_refuse_values_of_the_wrong_type() -> void:
	var offsets := PackedVector3Array()
	offsets.resize(4)
	var node := _add_node(F.make_mesh([F.one_quad()], [{"name": "lift", "offsets": [offsets]}]), 1)
	node.set(&"lift", 0.5)
	expect_error("The skeleton property needs a NodePath; it was given a value of type int.")
	node.set(&"skeleton", 5)
	check_eq(node.skeleton, NodePath(), "the skeleton path as it was")
	expect_error("The weight of the blend shape \"lift\" needs a number; it was given a value of type String.")
	node.set(&"lift", "much")
	check_eq(node.get(&"lift"), 0.5, "the weight as it was")


static func _drawn_uvs(p_node: SubdivMeshInstance3D) -> PackedVector2Array:
	return RenderingServer.mesh_surface_get_arrays(p_node.get_base(), 0)[Mesh.ARRAY_TEX_UV]


# Each choice rebuilds at refined levels and leaves level 0, the cage itself,
# as it is; the defaults are what scenes saved without them drew, and a saved
# choice comes back. Values outside the choices are refused.
func test_smoothing_choices_rebuild_and_are_saved() -> void:
	var node := _add_node(F.make_mesh([F.seam_grid()]), 2)
	check_eq(node.subdiv_uv_smooth, SubdivMeshInstance3D.UV_SMOOTH_NONE)
	check_eq(node.subdiv_boundary_smooth, SubdivMeshInstance3D.BOUNDARY_SMOOTH_ALL)
	check_eq(node.subdiv_limit_surface, false)
	var linear := _drawn_uvs(node)
	var rounded_corners := F.drawn_positions(node)
	node.subdiv_uv_smooth = SubdivMeshInstance3D.UV_SMOOTH_ALL
	check(_drawn_uvs(node) != linear, "the UVs smoothed")
	var other := _add_node(node.mesh, 2)
	check_eq(_drawn_uvs(other), linear, "another node of the same mesh and level keeps its own choice")
	other.free()
	node.subdiv_boundary_smooth = SubdivMeshInstance3D.BOUNDARY_SMOOTH_KEEP_CORNERS
	check(F.drawn_positions(node) != rounded_corners, "the grid's corners kept")
	var refined := F.drawn_positions(node)
	node.subdiv_limit_surface = true
	check(F.drawn_positions(node) != refined, "the vertices on the limit surface")
	node.subdiv_limit_surface = false
	node.subdiv_uv_smooth = SubdivMeshInstance3D.UV_SMOOTH_NONE
	node.subdiv_boundary_smooth = SubdivMeshInstance3D.BOUNDARY_SMOOTH_ALL
	check_eq(_drawn_uvs(node), linear, "linear UVs again")
	check_eq(F.drawn_positions(node), rounded_corners, "rounded corners again")

	node.set_subdiv_level(0)
	var cage := F.drawn_positions(node)
	node.subdiv_uv_smooth = SubdivMeshInstance3D.UV_SMOOTH_KEEP_BOUNDARIES
	node.subdiv_boundary_smooth = SubdivMeshInstance3D.BOUNDARY_SMOOTH_KEEP_CORNERS
	node.subdiv_limit_surface = true
	check_eq(F.drawn_positions(node), cage, "level 0 is the cage")

	expect_error("UV smoothing 6 is none of the six choices (0 to 5).")
	node.set("subdiv_uv_smooth", 6)
	expect_error("Boundary smoothing -1 is neither of the two choices (0 or 1).")
	node.set("subdiv_boundary_smooth", -1)
	check_eq(node.subdiv_uv_smooth, SubdivMeshInstance3D.UV_SMOOTH_KEEP_BOUNDARIES, "a bad UV smoothing is refused")
	check_eq(node.subdiv_boundary_smooth, SubdivMeshInstance3D.BOUNDARY_SMOOTH_KEEP_CORNERS, "a bad boundary smoothing is refused")

	var saved := PackedScene.new()
	saved.pack(node)
	var loaded := saved.instantiate() as SubdivMeshInstance3D
	check_eq([loaded.subdiv_uv_smooth, loaded.subdiv_boundary_smooth, loaded.subdiv_limit_surface],
			[SubdivMeshInstance3D.UV_SMOOTH_KEEP_BOUNDARIES, SubdivMeshInstance3D.BOUNDARY_SMOOTH_KEEP_CORNERS, true], "saved and loaded")
	loaded.free()
	var plain := SubdivMeshInstance3D.new()
	saved.pack(plain)
	var state := saved.get_state()
	for i in state.get_node_property_count(0):
		check(not state.get_node_property_name(0, i).begins_with("subdiv_") or state.get_node_property_name(0, i) == &"subdiv_level",
				"the defaults are not saved: " + state.get_node_property_name(0, i))
	plain.free()
