extends TestSuite
## The full build of SubdivisionMesh, read back from the rendering server the
## way the engine draws it: surface sizes, level 0, materials, the working
## arrays of an instance node, refused builds, builds of every surface of a
## mesh, and the lifetime of the rendering-server mesh.

const F := preload("res://lib/subdivision_fixtures.gd")


func test_one_quad_surface_at_levels_zero_to_two() -> void:
	var arrays := F.one_quad()
	var mesh := F.mesh_with([arrays])
	var subdivision_mesh := SubdivisionServer.create_subdivision_mesh(SubdivDataMesh.new(), 0)
	# Refined levels draw each refined vertex once (a 3 x 3 and a 5 x 5 grid),
	# level 0 each quad corner.
	for c in [[0, 4, 6], [1, 9, 24], [2, 25, 96]]:
		var level: int = c[0]
		subdivision_mesh.update_subdivision(mesh, level)
		var rid := subdivision_mesh.get_rid()
		if not check_eq(RenderingServer.mesh_get_surface_count(rid), 1, "level %d" % level):
			continue
		var surface := RenderingServer.mesh_get_surface(rid, 0)
		check_eq(surface["primitive"], RenderingServer.PRIMITIVE_TRIANGLES, "level %d" % level)
		check_eq(surface["vertex_count"], c[1], "vertices at level %d" % level)
		check_eq(surface["index_count"], c[2], "indices at level %d" % level)
		var drawn := F.drawn(rid, 0)
		check_eq(drawn[Mesh.ARRAY_TEX_UV].size(), c[1], "one UV per vertex at level %d" % level)
	# Refining inside the arrays' own memory must not reach the other holders.
	check_eq(arrays[Mesh.ARRAY_VERTEX], F.one_quad()[Mesh.ARRAY_VERTEX], "the stored positions")
	check_eq(arrays[F.UV_INDEX], F.one_quad()[F.UV_INDEX], "the stored UV indices")


func test_level_zero_draws_the_quads_with_their_control_normals() -> void:
	var arrays := F.seam_grid()
	var normals: PackedVector3Array = arrays[Mesh.ARRAY_NORMAL]
	normals[5] = Vector3(1, 0, 0)
	normals[6] = Vector3(0, 0.6, 0.8)
	arrays[Mesh.ARRAY_NORMAL] = normals
	var subdivision_mesh := F.built(F.mesh_with([arrays]), 0)

	var drawn := F.drawn(subdivision_mesh.get_rid(), 0)
	var vertices: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX]
	var indices: PackedInt32Array = arrays[Mesh.ARRAY_INDEX]
	var positions := PackedVector3Array()
	var corner_normals := PackedVector3Array()
	for index in indices:
		positions.append(vertices[index])
		corner_normals.append(normals[index])
	check_eq(drawn[Mesh.ARRAY_VERTEX], positions, "one vertex per quad corner")
	check_near(drawn[Mesh.ARRAY_NORMAL], corner_normals, F.NORMAL_TOLERANCE, "the control normals")


# An instance node builds from its own working arrays, whose positions its
# blend-shape weights have moved. A weight alone only updates the vertices,
# which this renderer ignores, so a change of level makes the full build.
func test_working_arrays_replace_the_stored_ones_without_changing_them() -> void:
	var arrays := F.one_quad()
	var offsets := []
	offsets.resize(F.ARRAY_MAX)
	var lift := PackedVector3Array()
	lift.resize(4)
	lift.fill(Vector3(0, 0, 5))
	offsets[Mesh.ARRAY_VERTEX] = lift
	var mesh := SubdivDataMesh.new()
	mesh._set_data({"blend_shape_names": [&"lift"], "surfaces": [{"arrays": arrays, "blend_shapes": [offsets]}]})

	for level in [0, 2]:
		var node := SubdivMeshInstance3D.new()
		node.mesh = mesh
		node.subdiv_level = 1
		add_child(node)
		node.set(&"lift", 1.0)
		node.subdiv_level = level
		var positions: PackedVector3Array = F.drawn(node.get_base(), 0)[Mesh.ARRAY_VERTEX]
		check_eq(positions.size(), {0: 4, 2: 25}[level], "level %d" % level)
		check(Array(positions).all(func(p: Vector3) -> bool: return p.z == 5.0), "every vertex lifted at level %d" % level)
		check_eq(arrays[Mesh.ARRAY_VERTEX], F.one_quad()[Mesh.ARRAY_VERTEX], "the stored positions at level %d" % level)
		node.free()


func test_surface_without_a_uv_index_per_corner_is_drawn_with_zero_uvs() -> void:
	var without := F.with_slot(F.one_quad(), F.UV_INDEX, null)
	var fewer := F.one_quad()
	var cases := {"no UV indices": F.mesh_with([without]), "UV indices cut after the mesh took them": F.mesh_with([fewer])}
	# The mesh refuses fewer UV indices than corners when the surface is added,
	# and keeps its own copy, which a later change does not reach.
	fewer[F.UV_INDEX] = PackedInt32Array([0, 1, 2])
	for name in cases:
		var subdivision_mesh := F.built(cases[name], 2)
		var uvs: PackedVector2Array = F.drawn(subdivision_mesh.get_rid(), 0)[Mesh.ARRAY_TEX_UV]
		check_eq(uvs.size(), 25, name)
		check_eq(Array(uvs).all(func(uv: Vector2) -> bool: return uv == Vector2()), name == "no UV indices",
				name + ": every UV zero only without UV indices")


func test_refused_build_leaves_an_empty_mesh() -> void:
	var two_surfaces := F.mesh_with([F.one_quad(), F.one_quad()])
	var cases := [
		["null mesh", null, 1, "Condition \"p_mesh.is_null()\" is true."],
		["negative level", two_surfaces, -1, "Condition \"p_level < 0\" is true."],
		["level above what OpenSubdiv holds", two_surfaces, 16, "Condition \"p_level > MAX_LEVEL\" is true."],
	]
	for c in cases:
		var subdivision_mesh := F.built(two_surfaces, 1)
		var rid := subdivision_mesh.get_rid()
		check_eq(RenderingServer.mesh_get_surface_count(rid), 2, c[0] + ": before")
		expect_error(c[3] + " [_update_subdivision")
		subdivision_mesh.update_subdivision(c[1], c[2])
		check_eq(RenderingServer.mesh_get_surface_count(rid), 0, c[0])
		check_eq(subdivision_mesh.get_rid(), rid, c[0] + ": the same mesh")


# The node builds from working arrays that it made for the surfaces the mesh
# had; the mesh announces a surface added later, and the node makes working
# arrays for it too.
func test_surface_added_to_the_mesh_of_a_node_is_built() -> void:
	var mesh := F.mesh_with([F.one_quad()])
	var node := SubdivMeshInstance3D.new()
	node.mesh = mesh
	add_child(node)
	mesh.add_surface(F.one_quad(), [], null, "")
	node.subdiv_level = 1
	check_eq(RenderingServer.mesh_get_surface_count(node.get_base()), 2)


# A surface that a build could not refine never reaches it: the mesh refuses
# a surface without quads when it is added, and changes to the caller's
# arrays afterwards do not reach what the mesh keeps, so every surface the
# mesh has is built.
func test_every_surface_of_the_mesh_is_built() -> void:
	var control := F.seam_grid()
	var no_quads := F.with_slot(F.with_slot(control, Mesh.ARRAY_INDEX, PackedInt32Array()), F.UV_INDEX, PackedInt32Array())
	# [name, level, damage done to the middle surface after it was added]
	var cases := [
		["no quads, refined", 2, Callable()],
		["vertex index equal to the vertex count, refined", 2, _set_index.bind(3, 12)],
		["negative vertex index, refined", 2, _set_index.bind(1, -1)],
		["UV index past the UV values, refined", 2, _keep_three_uvs],
		["arrays of the wrong size, refined", 2, _shorten],
		["no quads, level 0", 0, Callable()],
		["vertex index equal to the vertex count, level 0", 0, _set_index.bind(3, 12)],
	]
	# The seam grid's 13 x 9 refined vertices at level 2, the 9 of its seam
	# column twice; at level 0 its 24 quad corners.
	var drawn_vertices := {0: 24, 2: 13 * 9 + 9}
	for c in cases:
		var failing := (no_quads if c[2].is_null() else control).duplicate()
		if c[2].is_null():
			expect_error("A surface needs at least one face.")
		var mesh := F.mesh_with([control, failing, control])
		if c[2].is_valid():
			c[2].call(failing)
		var subdivision_mesh := F.built(mesh, c[1])
		var rid := subdivision_mesh.get_rid()
		if check_eq(RenderingServer.mesh_get_surface_count(rid), mesh.get_surface_count(), c[0]):
			for s in mesh.get_surface_count():
				check_eq(RenderingServer.mesh_get_surface(rid, s)["vertex_count"], drawn_vertices[c[1]], "%s, surface %d" % [c[0], s])
		check_eq(mesh.get_surface_count(), 2 if c[2].is_null() else 3, c[0] + ": the surfaces the mesh took")


# Changes to the caller's arrays after the mesh took them.
func _set_index(p_arrays: Array, p_at: int, p_index: int) -> void:
	# The packed array is shared with the other surfaces' arrays.
	var indices: PackedInt32Array = p_arrays[Mesh.ARRAY_INDEX].duplicate()
	indices[p_at] = p_index
	p_arrays[Mesh.ARRAY_INDEX] = indices


func _keep_three_uvs(p_arrays: Array) -> void:
	p_arrays[Mesh.ARRAY_TEX_UV] = (p_arrays[Mesh.ARRAY_TEX_UV] as PackedVector2Array).slice(0, 3)


func _shorten(p_arrays: Array) -> void:
	p_arrays.resize(5)


func test_owns_its_rendering_server_mesh_for_its_whole_life() -> void:
	var subdivision_mesh := SubdivisionServer.create_subdivision_mesh(SubdivDataMesh.new(), 0)
	var rid := subdivision_mesh.get_rid()
	check(rid.is_valid(), "a mesh from the start")
	check_eq(RenderingServer.mesh_get_surface_count(rid), 0)
	subdivision_mesh.update_subdivision(F.mesh_with([F.cube()]), 1)
	subdivision_mesh.update_subdivision(F.mesh_with([F.one_quad(), F.cube()]), 0)
	check_eq(subdivision_mesh.get_rid(), rid, "builds refill the same mesh")
	check_eq(RenderingServer.mesh_get_surface_count(rid), 2)

	subdivision_mesh = null
	expect_error("Parameter \"m\" is null.")
	RenderingServer.mesh_get_surface_count(rid)


# The node empties its subdivision mesh when it loses its quad mesh.
func test_clearing_empties_the_same_mesh() -> void:
	var node := SubdivMeshInstance3D.new()
	node.mesh = F.mesh_with([F.one_quad(), F.cube()])
	node.subdiv_level = 1
	add_child(node)
	var rid := node.get_base()
	check_eq(RenderingServer.mesh_get_surface_count(rid), 2)
	node.mesh = null
	check_eq(RenderingServer.mesh_get_surface_count(rid), 0)
	node.mesh = F.mesh_with([F.one_quad()])
	check_eq(RenderingServer.mesh_get_surface_count(rid), 1, "built again into the same mesh")
