extends TestSuite
## Calls from WorkerThreadPool tasks. A node in the scene tree, and whatever
## builds for the rendering server, take calls on the main thread only, as the
## engine's nodes do: from a task they are refused with the engine's error,
## whether the main thread goes on meanwhile or waits for the task. A node
## outside the tree takes them from any thread, and a mesh edited in a task
## reaches its nodes on the main thread.

const F := preload("res://lib/instance_fixtures.gd")
const NODE_MAIN_THREAD_ONLY := "can only be accessed from the main thread. Use call_deferred() instead."
const MAIN_THREAD_ONLY := "can only be called from the main thread. Use call_deferred() instead."
const ROUNDS := 50


func _node_with_a_blend_shape() -> SubdivMeshInstance3D:
	var offsets := PackedVector3Array()
	offsets.resize(4)
	offsets.fill(Vector3(0, 0, 1))
	var node := SubdivMeshInstance3D.new()
	node.mesh = F.make_mesh([F.one_quad()], [{"name": "lift", "offsets": [offsets]}])
	node.set_subdiv_level(1)
	return node


func _set_from_task(p_node: SubdivMeshInstance3D) -> void:
	for i in ROUNDS:
		p_node.set_blend_shape_value(0, 0.25)
		p_node.set_subdiv_level(i % 3)
		p_node.set("lift", 0.5)


func test_calls_from_a_task_are_refused_while_the_main_thread_makes_them_too() -> void:
	expect_error(NODE_MAIN_THREAD_ONLY)
	var node := _node_with_a_blend_shape()
	add_child(node)
	var task := WorkerThreadPool.add_task(_set_from_task.bind(node))
	for i in ROUNDS:
		node.set_blend_shape_value(0, float(i) / ROUNDS)
		node.set_subdiv_level(1 + i % 2)
	WorkerThreadPool.wait_for_task_completion(task)
	check_near(node.get_blend_shape_value(0), float(ROUNDS - 1) / ROUNDS, 1e-6, "the main thread's weight")
	check_eq(node.subdiv_level, 1 + (ROUNDS - 1) % 2, "the main thread's level")
	node.free()


# The engine's own set_blend_shape_value returns at once here; a call that
# waited for the rendering server would wait for the main thread for ever.
func test_calls_from_a_task_that_the_main_thread_waits_for_return_at_once() -> void:
	expect_error(NODE_MAIN_THREAD_ONLY)
	expect_error(MAIN_THREAD_ONLY)
	var node := _node_with_a_blend_shape()
	add_child(node)
	var mesh: SubdivDataMesh = node.mesh
	var other := F.make_mesh([F.cube()])
	var made := []
	var task := WorkerThreadPool.add_task(func() -> void:
		_set_from_task(node)
		node.mesh = other
		made.append(SubdivisionServer.create_subdivision_mesh(mesh, 1)))
	WorkerThreadPool.wait_for_task_completion(task)
	check_eq(node.get_blend_shape_value(0), 0.0, "the weight as it was")
	check_eq(node.subdiv_level, 1, "the level as it was")
	check_eq(node.mesh, mesh, "the mesh as it was")
	check(made.size() == 1 and made[0] == null, "no subdivision mesh made in the task")
	node.free()


# Outside the tree a node is the task's own, as the engine has it.
func test_node_outside_the_tree_takes_calls_from_a_task() -> void:
	var node := _node_with_a_blend_shape()
	var task := WorkerThreadPool.add_task(func() -> void:
		node.set_blend_shape_value(0, 0.75)
		node.set_subdiv_level(2))
	WorkerThreadPool.wait_for_task_completion(task)
	check_eq(node.get_blend_shape_value(0), 0.75)
	check_eq(node.subdiv_level, 2)
	add_child(node)
	check_eq(RenderingServer.mesh_get_surface_count(node.get_base()), 1, "built once in the tree")
	node.free()


# A mesh built in a task announces its changes on the main thread, where the
# nodes showing it follow them.
func test_mesh_edited_in_a_task_reaches_its_node_on_the_main_thread() -> void:
	var node := _node_with_a_blend_shape()
	add_child(node)
	var mesh: SubdivDataMesh = node.mesh
	var task := WorkerThreadPool.add_task(func() -> void: mesh.add_surface(F.cube(), [], null, "cube"))
	WorkerThreadPool.wait_for_task_completion(task)
	await frames(1)
	check_eq(RenderingServer.mesh_get_surface_count(node.get_base()), 2, "the node follows the edited mesh")
	check_eq(node.get_surface_override_material_count(), 2, "and so does the base class")
	node.free()
