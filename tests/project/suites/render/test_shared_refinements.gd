extends TestSuite
## Nodes and subdivision meshes that draw the same surface at the same level
## share one refinement, kept by the server while some mesh draws it; each
## keeps its own vertex buffer, so each still draws its own pose and weights.

const F := preload("res://lib/instance_fixtures.gd")
const REST_B := Transform3D(Basis(), Vector3(0, 1, 0))

var grid_on_b := F.with_skin(F.seam_grid(), [1, 0, 0, 0], [1.0, 0.0, 0.0, 0.0])
var lift := {"name": "Lift", "offsets": [F.ramp(12, Vector3(0, 0, 0.1))]}


func _refinements() -> int:
	return SubdivisionServer.get_singleton().get_shared_refinement_count()


func _add_node(p_parent: Node, p_mesh: SubdivDataMesh, p_level: int = 1) -> SubdivMeshInstance3D:
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(p_level)
	node.set_mesh(p_mesh)
	p_parent.add_child(node)
	return node


func _skinned_node(p_mesh: SubdivDataMesh) -> SubdivMeshInstance3D:
	var skeleton := Skeleton3D.new()
	skeleton.add_bone("a")
	skeleton.add_bone("b")
	skeleton.set_bone_rest(1, REST_B)
	skeleton.reset_bone_poses()
	add_child(skeleton)
	var node := SubdivMeshInstance3D.new()
	node.skeleton = NodePath("..")
	node.set_subdiv_level(2)
	node.set_mesh(p_mesh)
	skeleton.add_child(node)
	return node


# The grid lifted by p_lift times the shape, then moved by bone "b" posed at
# p_pose, refined at p_level.
func _lifted_and_posed(p_lift: float, p_pose: Transform3D, p_level: int) -> PackedVector3Array:
	var positions := F.positions_of(grid_on_b).duplicate()
	var offsets: PackedVector3Array = lift.offsets[0]
	var skinning := p_pose * REST_B.affine_inverse()
	for v in positions.size():
		positions[v] = skinning * (positions[v] + offsets[v] * p_lift)
	return F.refined_positions(F.with_positions(grid_on_b, positions), p_level)


func test_nodes_sharing_a_refinement_draw_their_own_pose_and_weights() -> void:
	var mesh := F.make_mesh([grid_on_b], [lift])
	var first := _skinned_node(mesh)
	var second := _skinned_node(mesh)
	check_eq(_refinements(), 1, "two nodes of one surface and level, one refinement")
	var first_pose := REST_B.translated(Vector3(1, 0, 0))
	var second_pose := Transform3D(Basis(Vector3(0, 0, 1), PI / 2), Vector3(0, 0, 2))
	(first.get_parent() as Skeleton3D).set_bone_pose(1, first_pose)
	(second.get_parent() as Skeleton3D).set_bone_pose(1, second_pose)
	first.set("Lift", 1.0)
	second.set("Lift", -0.5)
	var updates := SubdivisionServer.get_singleton().get_vertex_update_count()
	await frames(2)
	check_eq(SubdivisionServer.get_singleton().get_vertex_update_count(), updates + 2, "a pose and a weight in one frame: one evaluation per node")
	F.check_positions(self, F.drawn_positions(first), _lifted_and_posed(1.0, first_pose, 2), "the first node")
	F.check_positions(self, F.drawn_positions(second), _lifted_and_posed(-0.5, second_pose, 2), "the second node")
	second.set("Lift", 0.0)
	await frames(2)
	F.check_positions(self, F.drawn_positions(first), _lifted_and_posed(1.0, first_pose, 2), "the first node, after the second's change")
	check_eq(_refinements(), 1, "still one refinement")


# The last mesh to let go frees the refinement, in whichever order they go;
# the others go on drawing from it (the sanitizer run sees any use after free).
func test_the_refinement_lives_while_a_mesh_draws_it() -> void:
	var mesh := F.make_mesh([grid_on_b], [lift])
	for order: Array in [[0, 1], [1, 0]]:
		var nodes := [_add_node(self, mesh), _add_node(self, mesh)]
		check_eq(_refinements(), 1, "one refinement for both nodes")
		nodes[order[0]].free()
		check_eq(_refinements(), 1, "kept for the node that still draws it")
		var survivor: SubdivMeshInstance3D = nodes[order[1]]
		survivor.set("Lift", 1.0)
		await frames(2)
		F.check_positions(self, F.drawn_positions(survivor), _lifted_and_posed(1.0, REST_B, 1), "the node left, order %s" % [order])
		survivor.free()
		check_eq(_refinements(), 0, "freed with the last node, order %s" % [order])


# One refinement per distinct quads, UVs and level: positions do not count,
# and a mesh a script holds shares as a node does.
func test_one_refinement_per_surface_topology_and_level() -> void:
	var mesh := F.make_mesh([grid_on_b], [lift])
	var moved := F.positions_of(grid_on_b).duplicate()
	for v in moved.size():
		moved[v] += Vector3(0, 0, 0.05 * v)
	var other_uvs := grid_on_b.duplicate()
	other_uvs[F.ARRAY_UV_INDEX] = PackedInt32Array(grid_on_b[F.ARRAY_UV_INDEX]).duplicate()
	other_uvs[F.ARRAY_UV_INDEX][0] = 1

	var first := _add_node(self, mesh)
	var same_quads := _add_node(self, F.make_mesh([F.with_positions(grid_on_b, moved)]))
	check_eq(_refinements(), 1, "a mesh of its own with the same quads and UVs, other positions")
	F.check_positions(self, F.drawn_positions(same_quads), F.refined_positions(F.with_positions(grid_on_b, moved), 1), "and it draws its own positions")
	var seam_moved := _add_node(self, F.make_mesh([other_uvs]))
	check_eq(_refinements(), 2, "another UV at one corner")
	var finer := _add_node(self, mesh, 2)
	check_eq(_refinements(), 3, "another level")
	finer.set_subdiv_level(1)
	check_eq(_refinements(), 2, "the level's refinement goes with its last node")
	var scripted := SubdivisionServer.get_singleton().create_subdivision_mesh(mesh, 1)
	for node: Node in [first, same_quads, seam_moved, finer]:
		node.free()
	check_eq(_refinements(), 1, "the script's mesh still draws the surface")
	scripted = null
	check_eq(_refinements(), 0, "and frees it when the script lets go")
