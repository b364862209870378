extends Node3D
## Times SubdivMeshInstance3D in the engine on a skinned quad torus: at each
## level the full build (a subdiv_level change), a pose update and a
## blend-shape weight change. Each case runs once untimed,
## then --repeats times, with --frames-between drawn frames between runs (not
## timed), as a game would draw between its changes.
##
## Options after "--": --levels=1,2,3 --repeats=7 --rings=100 --segments=100
## --frames-between=1 --cage=PATH (writes the control cage for the bare
## OpenSubdiv baseline). Prints one "BENCH" line per case for scripts/bench.sh.
##
## With --crowd=extension or --crowd=engine it times a crowd instead (crowd.gd),
## --crowd-size nodes at --crowd-level: bringing it in, the memory it adds, and
## what a pose of every skeleton and one weight change per node add to a frame.
## Each crowd runs in a process of its own, so that neither sees the other's
## freed memory.

const SkinnedTorus := preload("res://skinned_torus.gd")
const Crowd := preload("res://crowd.gd")
const POSES: Array[Quaternion] = [Quaternion(Vector3.BACK, 0.35), Quaternion(Vector3.BACK, -0.2)]
const WEIGHTS: Array[float] = [0.8, 0.3]


## Counts the errors that the engine reports while timing: runs that met any
## left the normal path, and their times say little.
class ErrorCount extends Logger:
	var count := 0

	func _log_error(_function: String, _file: String, _line: int, _code: String, _rationale: String,
			_editor_notify: bool, error_type: int, _script_backtrace: Array[ScriptBacktrace]) -> void:
		if error_type != ERROR_TYPE_WARNING:
			count += 1

var _options := {
	"levels": "1,2,3",
	"repeats": "7",
	"rings": "100",
	"segments": "100",
	"frames-between": "1",
	"cage": "",
	"crowd": "",
	"crowd-size": "16",
	"crowd-level": "2",
}
var _torus: SkinnedTorus
var _skeleton: Skeleton3D
var _instance: SubdivMeshInstance3D
var _pose_updates := 0
var _errors := ErrorCount.new()
# Count the changes, so that each pose and each weight differs from the one before.
var _pose_step := 0
var _weight_step := 0


func _ready() -> void:
	if not _read_options():
		get_tree().quit(2)
		return
	_torus = SkinnedTorus.new(int(_options["rings"]), int(_options["segments"]))
	if _options["cage"] and _torus.write_cage(_options["cage"]) != OK:
		_fail("cannot write the cage to %s" % _options["cage"])
		get_tree().quit(1)
		return
	OS.add_logger(_errors)
	if _options["crowd"]:
		var crowd_ok := await _bench_crowd(_options["crowd"])
		OS.remove_logger(_errors)
		get_tree().quit(0 if crowd_ok and _errors.count == 0 else 1)
		return
	_make_scene()
	await _frames(2)
	print("Extension in the engine (%s, %s): torus of %d quads, %d control vertices, %d runs per case" % [
			RenderingServer.get_current_rendering_driver_name(), RenderingServer.get_video_adapter_name(),
			_torus.quad_count(), _torus.arrays[Mesh.ARRAY_VERTEX].size(), _repeats()])
	var ok := true
	for level in _levels():
		ok = await _bench_level(level) and ok
	OS.remove_logger(_errors)
	if _errors.count:
		_fail("the engine reported %d errors" % _errors.count)
		ok = false
	get_tree().quit(0 if ok else 1)


func _read_options() -> bool:
	for argument in OS.get_cmdline_user_args():
		var parts := argument.trim_prefix("--").split("=", true, 1)
		if not argument.begins_with("--") or parts.size() != 2 or not _options.has(parts[0]):
			_fail("unknown option %s; the options are --%s=..." % [argument, "=... --".join(_options.keys())])
			return false
		_options[parts[0]] = parts[1]
	return true


func _levels() -> Array[int]:
	var levels: Array[int] = []
	for level in _options["levels"].split(",", false):
		levels.append(int(level))
	return levels


func _repeats() -> int:
	return maxi(1, int(_options["repeats"]))


func _make_scene() -> void:
	_skeleton = _torus.make_skeleton()
	add_child(_skeleton)
	_skeleton.pose_updated.connect(func() -> void: _pose_updates += 1)
	_instance = SubdivMeshInstance3D.new()
	# set_mesh checks that the mesh is a SubdivDataMesh; the plain "mesh"
	# property would bypass that check.
	_instance.set_mesh(_torus.make_mesh())
	_instance.skeleton = NodePath("..")
	_skeleton.add_child(_instance)
	_add_camera_and_light()


func _add_camera_and_light(p_target := Vector3.ZERO, p_offset := Vector3(0, 1.6, 2.2)) -> void:
	var camera := Camera3D.new()
	camera.position = p_target + p_offset
	add_child(camera)
	camera.look_at(p_target)
	var light := DirectionalLight3D.new()
	light.rotation = Vector3(-0.9, 0.5, 0)
	add_child(light)


func _bench_level(p_level: int) -> bool:
	_report("build", p_level, await _time(_build.bind(p_level)))
	var ok := _check_build(p_level)
	ok = _check_pose() and ok
	_report("pose", p_level, await _time(_pose))
	_report("blend", p_level, await _time(_blend))
	if not is_equal_approx(_instance.get(SkinnedTorus.BLEND_SHAPE), WEIGHTS[_weight_step % WEIGHTS.size()]):
		_fail("the weight %s did not take the value set: the blend-shape case timed nothing" % SkinnedTorus.BLEND_SHAPE)
		ok = false
	return ok


func _bench_crowd(p_side: String) -> bool:
	if p_side != "extension" and p_side != "engine":
		_fail("--crowd takes extension or engine, not %s" % p_side)
		return false
	var level := int(_options["crowd-level"])
	var size := int(_options["crowd-size"])
	var mesh: Mesh = _torus.make_mesh() if p_side == "extension" else Crowd.engine_mesh(_torus, level)
	var crowd := Crowd.new()
	add_child(crowd)
	# Every node in view, so that the engine skins and draws each of them.
	var middle := Crowd.SPACING * 0.5 * (ceili(sqrt(size)) - 1)
	_add_camera_and_light(Vector3(middle, 0, middle), Vector3(0, middle * 2.5 + 3.0, middle * 2.0 + 3.0))
	await _frames(2)
	var memory_before := Crowd.resident_mb()
	var bring_in_ms := crowd.bring_in(_torus, mesh, size, level)
	await _frames(3)
	var memory_added := Crowd.resident_mb() - memory_before
	var vertices := _torus.refined_vertex_count(level)
	print("  crowd %s: %d nodes at level %d, brought in in %.1f ms, %.1f MB added to the process (%.1f per node)" % [
			p_side, size, level, bring_in_ms, memory_added, memory_added / size])
	print("BENCH side=%s case=crowd_in level=%d vertices=%d runs=1 min_ms=%.4f median_ms=%.4f" % [
			p_side, level, vertices, bring_in_ms, bring_in_ms])
	print("CROWD side=%s level=%d nodes=%d memory_mb=%.2f" % [p_side, level, size, memory_added])
	_report_crowd(p_side, "crowd_pose", level, await crowd.frame_costs(crowd.pose_all, _repeats()))
	_report_crowd(p_side, "crowd_blend", level, await crowd.frame_costs(crowd.blend_all, _repeats()))
	if p_side == "extension" and SubdivisionServer.get_singleton().get_shared_refinement_count() != 1:
		_fail("the crowd keeps %d refinements, not one" % SubdivisionServer.get_singleton().get_shared_refinement_count())
		return false
	return true


func _report_crowd(p_side: String, p_case: String, p_level: int, p_costs: Array[float]) -> void:
	p_costs.sort()
	var median := p_costs[p_costs.size() / 2]
	print("BENCH side=%s case=%s level=%d vertices=%d runs=%d min_ms=%.4f median_ms=%.4f" % [
			p_side, p_case, p_level, _torus.refined_vertex_count(p_level), p_costs.size(), p_costs[0], median])
	print("  crowd %s %-11s adds min %8.3f ms  median %8.3f ms to the frame that carries it" % [p_side, p_case, p_costs[0], median])


## The figures mean something only if the node draws the whole refined torus:
## every refined vertex once, those on a UV seam once per side.
func _check_build(p_level: int) -> bool:
	var drawn: int = RenderingServer.mesh_get_surface(_instance.get_base(), 0)["vertex_count"]
	var refined: int = _torus.refined_vertex_count(p_level)
	if drawn >= refined and drawn < 2 * refined:
		return true
	_fail("level %d draws %d vertices for its %d refined vertices" % [p_level, drawn, refined])
	return false


## One pose, untimed, shows that the skeleton updates once and the node skins
## within the call, so that a timed pose update holds the whole skinning pass.
func _check_pose() -> bool:
	var before: PackedByteArray = RenderingServer.mesh_get_surface(_instance.get_base(), 0)["vertex_data"]
	_pose_updates = 0
	_pose()
	var after: PackedByteArray = RenderingServer.mesh_get_surface(_instance.get_base(), 0)["vertex_data"]
	if _pose_updates != 1:
		_fail("a pose change made the skeleton update %d times, not once" % _pose_updates)
		return false
	if after == before:
		_fail("a pose change left the drawn vertices as they were: the node did not skin")
		return false
	return true


func _fail(p_message: String) -> void:
	print("FAIL " + p_message)


## The full build: the node rebuilds its surfaces at the level, then skins them.
func _build(p_level: int) -> void:
	_instance.subdiv_level = p_level


## A bone moves, and the skeleton updates now instead of at the end of the
## frame: force_update_all_bone_transforms emits "pose_updated"; the node
## evaluates the pose within the call instead of before the frame is drawn.
func _pose() -> void:
	_pose_step += 1
	_skeleton.set_bone_pose_rotation(SkinnedTorus.BEND_BONE, POSES[_pose_step % POSES.size()])
	_skeleton.force_update_all_bone_transforms()
	_instance.force_update_surface()


## A weight property of the node: the cage moves and the node skins it again,
## within the call.
func _blend() -> void:
	_weight_step += 1
	_instance.set(SkinnedTorus.BLEND_SHAPE, WEIGHTS[_weight_step % WEIGHTS.size()])
	_instance.force_update_surface()


## Milliseconds of each timed run, after one untimed run.
func _time(p_case: Callable) -> Array[float]:
	var times: Array[float] = []
	for run in _repeats() + 1:
		var start := Time.get_ticks_usec()
		p_case.call()
		var elapsed := Time.get_ticks_usec() - start
		if run > 0:
			times.append(elapsed / 1000.0)
		await _frames(int(_options["frames-between"]))
	return times


func _frames(p_count: int) -> void:
	for frame in p_count:
		await get_tree().process_frame


func _report(p_case: String, p_level: int, p_times: Array[float]) -> void:
	p_times.sort()
	var median := p_times[p_times.size() / 2]
	if p_times.size() % 2 == 0:
		median = 0.5 * (p_times[p_times.size() / 2 - 1] + median)
	var vertices := _torus.refined_vertex_count(p_level)
	print("BENCH side=extension case=%s level=%d vertices=%d runs=%d min_ms=%.4f median_ms=%.4f" % [
			p_case, p_level, vertices, p_times.size(), p_times[0], median])
	print("  level %d %-6s min %9.3f ms  median %9.3f ms  %7.1f ns per refined vertex" % [
			p_level, p_case, p_times[0], median, p_times[0] * 1.0e6 / vertices])
