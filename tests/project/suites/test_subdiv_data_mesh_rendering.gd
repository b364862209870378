extends TestSuite
## The rendering-server mesh of a quad mesh, its get_rid(): the triangle form
## of its surfaces, kept from the mesh's creation to its end and rebuilt on
## every change, so that any mesh node can draw it. The materials it holds
## are checked under suites/render/, where the renderer keeps them.

const F := preload("res://lib/instance_fixtures.gd")


func _check_holds_the_triangle_form(p_mesh: SubdivDataMesh, p_what: String) -> void:
	var rid := p_mesh.get_rid()
	if not check_eq(RenderingServer.mesh_get_surface_count(rid), p_mesh.get_surface_count(), p_what + ": surfaces"):
		return
	for s in p_mesh.get_surface_count():
		var what := "%s, surface %d" % [p_what, s]
		var expected := p_mesh.surface_get_arrays(s)
		var held := RenderingServer.mesh_surface_get_arrays(rid, s)
		check_eq(held[Mesh.ARRAY_VERTEX], expected[Mesh.ARRAY_VERTEX], what + ": positions")
		# Normals reach the server in 16-bit octahedral form.
		check_near(held[Mesh.ARRAY_NORMAL], expected[Mesh.ARRAY_NORMAL], 2e-3, what + ": normals")
		check_near(held[Mesh.ARRAY_TEX_UV], expected[Mesh.ARRAY_TEX_UV], 1e-6, what + ": UVs")
		check_eq(held[Mesh.ARRAY_INDEX], expected[Mesh.ARRAY_INDEX], what + ": indices")


func test_holds_the_triangle_form_through_every_change() -> void:
	var mesh := SubdivDataMesh.new()
	var rid := mesh.get_rid()
	check(rid.is_valid(), "a mesh from the start")
	_check_holds_the_triangle_form(mesh, "new")
	mesh.add_surface(F.seam_grid(), [], null, "")
	_check_holds_the_triangle_form(mesh, "after add_surface")
	mesh.add_surface(F.cube(), [], null, "")
	_check_holds_the_triangle_form(mesh, "after a second add_surface")
	mesh._set_data({"surfaces": [{"arrays": F.one_quad()}, {"arrays": F.cube()}, {"arrays": F.seam_grid()}]})
	_check_holds_the_triangle_form(mesh, "after _set_data")
	mesh._set_data({})
	_check_holds_the_triangle_form(mesh, "after emptying")
	check_eq(mesh.get_rid(), rid, "the same mesh throughout")


func test_is_freed_with_the_resource() -> void:
	var mesh := F.make_mesh([F.cube()])
	var rid := mesh.get_rid()
	check_eq(RenderingServer.mesh_get_surface_count(rid), 1)
	mesh = null
	expect_error("Parameter \"m\" is null.")
	RenderingServer.mesh_get_surface_count(rid)


# The engine's nodes point their instance at the mesh's own RID; the quad
# mesh node then draws its subdivision mesh instead.
func test_mesh_nodes_point_their_instance_at_it() -> void:
	var mesh := F.make_mesh([F.cube()])
	var plain := MeshInstance3D.new()
	plain.mesh = mesh
	add_child(plain)
	check_eq(plain.get_base(), mesh.get_rid(), "a plain MeshInstance3D")
	var node := SubdivMeshInstance3D.new()
	node.mesh = mesh
	check_eq(node.get_base(), mesh.get_rid(), "the quad mesh node outside the tree")
	add_child(node)
	check(node.get_base() != mesh.get_rid(), "inside the tree, its own subdivision mesh")
	F.check_positions(self, F.drawn_positions(node), F.refined_positions(F.cube(), 0), "drawn at level 0")


# A node whose mesh is too big for its level draws nothing, also when it
# enters the tree with that mesh and so has made no subdivision mesh yet: by
# then the engine's own code has pointed its instance at the mesh's quads.
func test_node_with_a_mesh_too_big_for_its_level_draws_nothing() -> void:
	var node := SubdivMeshInstance3D.new()
	node.subdiv_level = 10
	node.mesh = F.make_mesh([F.one_quad(), F.one_quad(), F.one_quad()])
	expect_error("Level 10 would refine the mesh's 3 faces into 3145728 quads")
	add_child(node)
	check(node.get_base() != node.mesh.get_rid(), "not the mesh's own quads")
	check_eq(F.drawn_positions(node), PackedVector3Array(), "nothing drawn")
