extends TestSuite
## The node where the signals it follows meet handlers that free nodes, and
## under a skeleton with nothing to skin: every path ends without touching a
## freed node or indexing an empty list, and draws what there is to draw.

const F := preload("res://lib/instance_fixtures.gd")

var skinned_quad := F.with_skin(F.one_quad(), [0, 0, 0, 0], [1.0, 0.0, 0.0, 0.0])


func _skeleton() -> Skeleton3D:
	var skeleton := Skeleton3D.new()
	skeleton.add_bone("a")
	add_child(skeleton)
	return skeleton


func _node_under(p_skeleton: Skeleton3D, p_mesh: SubdivDataMesh) -> SubdivMeshInstance3D:
	var node := SubdivMeshInstance3D.new()
	node.skeleton = NodePath("..")
	node.set_subdiv_level(1)
	node.mesh = p_mesh
	p_skeleton.add_child(node)
	return node


func _move_bone(p_skeleton: Skeleton3D, p_x: float) -> void:
	p_skeleton.set_bone_pose(0, Transform3D(Basis(), Vector3(p_x, 0, 0)))
	await frames(2)


# A mesh without surfaces, as the importer makes of an empty mesh, under a
# skeleton: it enters the tree, follows poses and levels, and draws nothing.
func test_mesh_without_surfaces_under_a_skeleton_draws_nothing() -> void:
	var skeleton := _skeleton()
	var node := _node_under(skeleton, SubdivDataMesh.new())
	await _move_bone(skeleton, 1.0)
	node.set_subdiv_level(2)
	node.set_subdiv_level(0)
	await _move_bone(skeleton, 2.0)
	check_eq(RenderingServer.mesh_get_surface_count(node.get_base()), 0)

	var scene := Node3D.new()
	var imported_skeleton := Skeleton3D.new()
	imported_skeleton.name = "Skeleton"
	imported_skeleton.add_bone("a")
	scene.add_child(imported_skeleton)
	var empty := MeshInstance3D.new()
	empty.mesh = ArrayMesh.new()
	empty.skeleton = NodePath("../Skeleton")
	scene.add_child(empty)
	var importer := GLTFQuadImporter.new()
	var converted := importer.convert_meshinstance_to_quad(empty)
	importer.free()
	add_child(scene)
	if check(converted != null, "the empty mesh becomes a node"):
		imported_skeleton.set_bone_pose(0, Transform3D(Basis(), Vector3(0, 1, 0)))
		await frames(2)
		check_eq(converted.mesh.get_surface_count(), 0)
	scene.free()


# An earlier handler of the same emission frees a node: the node's own
# connection is skipped, the other nodes go on.
func test_node_freed_by_an_earlier_pose_updated_handler_is_skipped() -> void:
	var skeleton := _skeleton()
	var nodes: Array[SubdivMeshInstance3D] = []
	skeleton.pose_updated.connect(func() -> void:
		if not nodes.is_empty() and is_instance_valid(nodes[0]):
			nodes[0].free())
	var mesh := F.make_mesh([skinned_quad])
	for i in 3:
		nodes.append(_node_under(skeleton, mesh))
	await _move_bone(skeleton, 1.0)
	check(not is_instance_valid(nodes[0]), "freed inside the signal")
	await _move_bone(skeleton, 2.0)
	check_eq(skeleton.get_child_count(), 2, "the other nodes live on")


func test_node_freed_by_an_earlier_changed_handler_of_a_shared_mesh_is_skipped() -> void:
	var mesh := F.make_mesh([F.one_quad()])
	var nodes: Array[SubdivMeshInstance3D] = []
	mesh.changed.connect(func() -> void:
		if not nodes.is_empty() and is_instance_valid(nodes[1]):
			nodes[1].free())
	for i in 3:
		var node := SubdivMeshInstance3D.new()
		node.set_subdiv_level(1)
		node.mesh = mesh
		add_child(node)
		nodes.append(node)
	mesh.add_surface(F.cube(), [], null, "cube")
	check(not is_instance_valid(nodes[1]), "freed inside the signal")
	for i in [0, 2]:
		check_eq(RenderingServer.mesh_get_surface_count(nodes[i].get_base()), 2, "node %d follows the mesh" % i)
		nodes[i].free()
