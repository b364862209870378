extends Node3D
## A crowd of skinned tori, each with a skeleton of its own: either
## SubdivMeshInstance3D nodes that share one quad torus at one level, or the
## engine's own skinned MeshInstance3D nodes sharing one triangle torus with
## as many vertices and triangles, subdivided once beforehand.
##
## What a change adds to a frame is the frame that carries it against the
## frame after it, so that the figure holds wherever in the frame the nodes
## do their work; the memory is the process' resident memory before the crowd
## comes in and once it has been drawn.

const SkinnedTorus := preload("res://skinned_torus.gd")
const POSES: Array[Quaternion] = [Quaternion(Vector3.BACK, 0.35), Quaternion(Vector3.BACK, -0.2)]
const WEIGHTS: Array[float] = [0.8, 0.3]
## Between the centres of neighbouring tori, in a square grid.
const SPACING := 2.6

var _skeletons: Array[Skeleton3D] = []
var _nodes: Array[MeshInstance3D] = []
var _step := 0


## Brings in p_count nodes of p_mesh (a SubdivDataMesh at p_level, or an
## ArrayMesh); returns the milliseconds it took.
func bring_in(p_torus: SkinnedTorus, p_mesh: Mesh, p_count: int, p_level: int) -> float:
	var columns := ceili(sqrt(p_count))
	var start := Time.get_ticks_usec()
	for i in p_count:
		var skeleton := p_torus.make_skeleton()
		skeleton.position = Vector3((i % columns) * SPACING, 0, (i / columns) * SPACING)
		add_child(skeleton)
		var node: MeshInstance3D
		if p_mesh is SubdivDataMesh:
			var subdivided := SubdivMeshInstance3D.new()
			subdivided.subdiv_level = p_level
			subdivided.set_mesh(p_mesh)
			node = subdivided
		else:
			node = MeshInstance3D.new()
			node.mesh = p_mesh
		node.skeleton = NodePath("..")
		skeleton.add_child(node)
		_skeletons.append(skeleton)
		_nodes.append(node)
	return (Time.get_ticks_usec() - start) / 1000.0


func pose_all() -> void:
	_step += 1
	for skeleton in _skeletons:
		skeleton.set_bone_pose_rotation(SkinnedTorus.BEND_BONE, POSES[_step % POSES.size()])


func blend_all() -> void:
	_step += 1
	# Both classes take the weight by index (the torus has one blend shape),
	# each through its own method: a call typed as MeshInstance3D would reach
	# the engine's.
	for node: Object in _nodes:
		node.call(&"set_blend_shape_value", 0, WEIGHTS[_step % WEIGHTS.size()])


## The milliseconds that p_change adds to the frame that carries it, once per
## run, after one untimed run.
func frame_costs(p_change: Callable, p_repeats: int) -> Array[float]:
	var costs: Array[float] = []
	for run in p_repeats + 1:
		await get_tree().process_frame
		var start := Time.get_ticks_usec()
		p_change.call()
		await get_tree().process_frame
		var changed := Time.get_ticks_usec()
		await get_tree().process_frame
		var after := Time.get_ticks_usec()
		if run > 0:
			costs.append(((changed - start) - (after - changed)) / 1000.0)
	return costs


## The process' resident memory in megabytes.
static func resident_mb() -> float:
	var output := []
	if OS.execute("cat", ["/proc/%d/statm" % OS.get_process_id()], output) != 0 or output.is_empty():
		return NAN
	return int(output[0].split(" ")[1]) * 4096.0 / 1048576.0


## What the engine imports of the torus refined p_level times: a torus of as
## many quads as the refined one, as triangles, with the same UV seams, bones,
## weights and blend shape, skinned by the engine itself.
static func engine_mesh(p_torus: SkinnedTorus, p_level: int) -> ArrayMesh:
	var fine := SkinnedTorus.new(p_torus.rings << p_level, p_torus.segments << p_level, p_torus.radius, p_torus.tube_radius)
	return fine.make_triangle_mesh()
