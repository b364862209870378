extends TestSuite
## In a process of its own: a freed singleton would crash the engine at exit.

const F := preload("res://lib/subdivision_fixtures.gd")


# A script may end the singleton; the engine's registry lets it go, nodes go
# on making their meshes, and the extension still unloads cleanly at exit.
func test_a_freed_singleton_leaves_nothing_dangling() -> void:
	var server: Object = Engine.get_singleton("SubdivisionServer")
	expect_error("The SubdivisionServer singleton was freed while the extension is loaded")
	server.free()
	check(not Engine.has_singleton("SubdivisionServer"), "no longer registered")
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(1)
	node.mesh = F.mesh_with([F.one_quad()])
	add_child(node)
	check_eq(RenderingServer.mesh_get_surface(node.get_base(), 0)["vertex_count"], 9, "the node still draws the 3 x 3 refined vertices")
