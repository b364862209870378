extends TestSuite
## A skinned pose is lit as its shape is: a cube turned by its bone renders
## like the same cube built turned, without a skeleton. With the rest pose's
## normals kept, the turned faces would stay as dark or as bright as at rest.

var _turn := Basis(Vector3(1, 1, 0).normalized(), PI / 2)
# A channel differing by more than this counts; the refined normals of the two
# builds differ only in rounding.
const CHANNEL_TOLERANCE := 6.0 / 255.0

var _camera := Camera3D.new()
var _light := DirectionalLight3D.new()


func _ready() -> void:
	_camera.position = Vector3(0, 0, 3.2)
	add_child(_camera)
	_camera.make_current()
	_light.rotation = Vector3(-0.6, 0.9, 0)
	add_child(_light)


func _material() -> StandardMaterial3D:
	var material := StandardMaterial3D.new()
	material.albedo_color = Color(0.9, 0.9, 0.9)
	material.roughness = 0.5
	return material


func _node(p_cage: Array, p_with_skin: bool) -> SubdivMeshInstance3D:
	var mesh := QuadMeshes.mesh([p_cage])
	mesh.surface_set_material(0, _material())
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(2)
	node.set_mesh(mesh)
	if p_with_skin:
		node.skeleton = NodePath("..")
	return node


func _turned(p_cage: Array) -> Array:
	var turned := p_cage.duplicate()
	var positions: PackedVector3Array = p_cage[Mesh.ARRAY_VERTEX].duplicate()
	var normals: PackedVector3Array = p_cage[Mesh.ARRAY_NORMAL].duplicate()
	for v in positions.size():
		positions[v] = _turn * positions[v]
		normals[v] = _turn * normals[v]
	turned[Mesh.ARRAY_VERTEX] = positions
	turned[Mesh.ARRAY_NORMAL] = normals
	return turned


func _capture() -> Image:
	await frames(4)
	return get_viewport().get_texture().get_image()


func test_a_turned_bone_lights_the_cube_as_the_cube_built_turned() -> void:
	var skeleton := Skeleton3D.new()
	skeleton.add_bone("root")
	skeleton.add_bone("turn")
	skeleton.set_bone_parent(1, 0)
	add_child(skeleton)
	var cage := QuadMeshes.cube(1.2)
	var skinned := _node(QuadMeshes.with_rigid_skin(cage, 1), true)
	skeleton.add_child(skinned)
	skeleton.set_bone_pose_rotation(1, _turn.get_rotation_quaternion())
	var posed := await _capture()

	skinned.hide()
	var built := _node(_turned(cage), false)
	add_child(built)
	var reference := await _capture()

	var covered := 0
	var differing := 0
	var background := reference.get_pixel(0, 0)
	for y in reference.get_height():
		for x in reference.get_width():
			var expected := reference.get_pixel(x, y)
			var actual := posed.get_pixel(x, y)
			if expected.is_equal_approx(background) and actual.is_equal_approx(background):
				continue
			covered += 1
			if maxf(maxf(absf(expected.r - actual.r), absf(expected.g - actual.g)), absf(expected.b - actual.b)) > CHANNEL_TOLERANCE:
				differing += 1
	check(covered > 1000, "the cube covers %d pixels" % covered)
	check(differing <= covered / 100, "%d of %d pixels differ" % [differing, covered])
