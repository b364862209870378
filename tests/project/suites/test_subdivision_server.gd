extends TestSuite
## SubdivisionServer: the one registered server, and subdivision meshes
## created and destroyed through it as scripts and the instance node use it.

const F := preload("res://lib/subdivision_fixtures.gd")
const NOT_A_SUBDIVISION_MESH := "Only a SubdivisionMesh can be destroyed by the SubdivisionServer."


func test_singleton_stays_the_registered_server() -> void:
	var registered := Engine.get_singleton("SubdivisionServer")
	check(registered != null)
	check_eq(SubdivisionServer.get_singleton(), registered)


func test_create_builds_at_the_level() -> void:
	var subdivision_mesh: SubdivisionMesh = SubdivisionServer.create_subdivision_mesh(F.mesh_with([F.one_quad(), F.cube()]), 2)
	var rid := subdivision_mesh.get_rid()
	check_eq(RenderingServer.mesh_get_surface_count(rid), 2)
	# One drawn vertex per refined vertex and UV: a 5 x 5 grid per quad, and
	# on the cube one per face, each face its own UV island.
	check_eq(RenderingServer.mesh_get_surface(rid, 0)["vertex_count"], 25)
	check_eq(RenderingServer.mesh_get_surface(rid, 1)["vertex_count"], 6 * 25)
	check_eq(subdivision_mesh.get_reference_count(), 1, "the caller holds the only reference")


func test_create_returns_a_mesh_even_when_the_build_is_refused() -> void:
	for c in [[null, 1, "Condition \"p_mesh.is_null()\" is true."], [F.mesh_with([F.one_quad()]), -1, "Condition \"p_level < 0\" is true."]]:
		expect_error(c[2])
		var subdivision_mesh: SubdivisionMesh = SubdivisionServer.create_subdivision_mesh(c[0], c[1])
		if check(subdivision_mesh != null, c[2]):
			check(subdivision_mesh.get_rid().is_valid(), c[2])
			check_eq(RenderingServer.mesh_get_surface_count(subdivision_mesh.get_rid()), 0, c[2])


func test_destroying_nothing_does_nothing() -> void:
	SubdivisionServer.destroy_subdivision_mesh(null)


# The instance node holds its subdivision mesh alone; nothing of it outlives
# the node.
func test_the_mesh_of_an_instance_node_is_freed_with_the_node() -> void:
	var node := SubdivMeshInstance3D.new()
	node.mesh = F.mesh_with([F.one_quad()])
	add_child(node)
	var rid := node.get_base()
	check_eq(RenderingServer.mesh_get_surface_count(rid), 1)
	node.free()
	expect_error("Parameter \"m\" is null.")
	RenderingServer.mesh_get_surface_count(rid)


func test_destroy_refuses_an_object_of_another_class() -> void:
	var not_a_subdivision_mesh := F.mesh_with([F.one_quad()])
	var node := Node.new()
	for i in 3:
		expect_error(NOT_A_SUBDIVISION_MESH)
	SubdivisionServer.destroy_subdivision_mesh(not_a_subdivision_mesh)
	SubdivisionServer.destroy_subdivision_mesh(node)
	SubdivisionServer.destroy_subdivision_mesh(SubdivisionServer)
	check_eq(not_a_subdivision_mesh.get_reference_count(), 1)
	check_eq(not_a_subdivision_mesh.get_surface_count(), 1)
	check(is_instance_valid(node), "the node lives on")
	check_eq(SubdivisionServer.get_singleton(), Engine.get_singleton("SubdivisionServer"))
	node.free()


# Whatever takes a reference of its own from then on and lets it go again must
# leave the caller's.
func test_create_hands_the_caller_a_reference_of_its_own() -> void:
	var held: SubdivisionMesh = SubdivisionServer.create_subdivision_mesh(F.mesh_with([F.one_quad()]), 1)
	var id := held.get_instance_id()
	var looked_up: Variant = instance_from_id(id)
	check_eq(held.get_reference_count(), 2, "the caller's reference and the one looked up")
	looked_up = null
	check(is_instance_id_valid(id), "alive while the caller holds it")


func test_destroy_leaves_a_mesh_a_script_still_holds_to_its_references() -> void:
	var held: SubdivisionMesh = SubdivisionServer.create_subdivision_mesh(F.mesh_with([F.one_quad()]), 1)
	var id := held.get_instance_id()
	var rid := held.get_rid()
	SubdivisionServer.destroy_subdivision_mesh(held)
	if not check(is_instance_id_valid(id), "still alive"):
		return
	check_eq(held.get_reference_count(), 1)
	check_eq(RenderingServer.mesh_get_surface_count(rid), 1)

	held = null
	check(not is_instance_id_valid(id), "freed with the last reference")
	expect_error("Parameter \"m\" is null.")
	RenderingServer.mesh_get_surface_count(rid)

