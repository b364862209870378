@tool
extends TestSuite
## In the editor the level by distance follows the camera of the first 3D
## view, which is not a camera of the node's viewport.

const F := preload("res://lib/instance_fixtures.gd")


func test_the_first_3d_view_sets_the_level() -> void:
	var view_camera := EditorInterface.get_editor_viewport_3d(0).get_camera_3d()
	var node := SubdivMeshInstance3D.new()
	node.subdiv_level = 2
	node.subdiv_lod_distances = PackedFloat32Array([10.0])
	node.mesh = F.make_mesh([F.one_quad()])
	add_child(node)
	var forward := -view_camera.global_transform.basis.z
	for row: Array in [[50.0, 1], [0.0, 2]]:
		node.global_position = view_camera.global_position + forward * row[0]
		await frames(2)
		check_eq(node.get_subdiv_drawn_level(), row[1], "%s in front of the view's camera" % row[0])
	node.free()
