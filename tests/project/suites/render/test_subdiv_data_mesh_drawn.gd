extends TestSuite
## A quad mesh drawn by the engine's own nodes through its rendering-server
## mesh, and the surface materials that reach the screen: the mesh's own on
## its rendering-server mesh, and a node's override set before the node
## enters the tree, as duplicate() and every scene load set it.

const F := preload("res://lib/instance_fixtures.gd")
# Unshaded colours come back through the sRGB conversion with some rounding.
const CHANNEL_TOLERANCE := 4.0 / 255.0

var _camera := Camera3D.new()


# The camera looks down -z at the unit square of F.one_quad(), which fills
# the middle of the view.
func _ready() -> void:
	_camera.position = Vector3(0.5, 0.5, 2.0)
	add_child(_camera)
	_camera.make_current()


func _colored(p_color: Color) -> StandardMaterial3D:
	var material := StandardMaterial3D.new()
	material.shading_mode = BaseMaterial3D.SHADING_MODE_UNSHADED
	material.cull_mode = BaseMaterial3D.CULL_DISABLED
	material.albedo_color = p_color
	return material


# The colour in the middle of the view and in its corner.
func _middle_and_corner() -> Array[Color]:
	await frames(3)
	var image := get_viewport().get_texture().get_image()
	return [image.get_pixel(image.get_width() / 2, image.get_height() / 2), image.get_pixel(2, 2)]


func _check_color(p_actual: Color, p_expected: Color, p_what: String) -> void:
	check_near(Vector3(p_actual.r, p_actual.g, p_actual.b), Vector3(p_expected.r, p_expected.g, p_expected.b),
			CHANNEL_TOLERANCE, p_what)


func test_plain_mesh_instance_draws_the_quads_with_their_materials() -> void:
	var red := _colored(Color.RED)
	var mesh := F.make_mesh([F.one_quad()])
	mesh.surface_set_material(0, red)
	check_eq(RenderingServer.mesh_surface_get_material(mesh.get_rid(), 0), red.get_rid(), "the surface's material")
	var instance := MeshInstance3D.new()
	instance.mesh = mesh
	add_child(instance)
	var seen: Array[Color] = await _middle_and_corner()
	_check_color(seen[0], Color.RED, "the quad in its material")
	check(not seen[1].is_equal_approx(seen[0]), "the background around it")

	# A new content of the mesh is drawn at once, in its own material.
	var blue := _colored(Color.BLUE)
	mesh._set_data({"surfaces": [{"arrays": F.one_quad(), "material": blue}]})
	check_eq(RenderingServer.mesh_surface_get_material(mesh.get_rid(), 0), blue.get_rid(), "the new surface's material")
	seen = await _middle_and_corner()
	_check_color(seen[0], Color.BLUE, "after _set_data")


func test_override_set_before_the_node_enters_the_tree_is_drawn() -> void:
	var mesh := F.make_mesh([F.one_quad()])
	mesh.surface_set_material(0, _colored(Color.RED))
	for level in [0, 1]:
		var node := SubdivMeshInstance3D.new()
		node.subdiv_level = level
		node.mesh = mesh
		node.set_surface_override_material(0, _colored(Color.GREEN))
		add_child(node)
		var seen: Array[Color] = await _middle_and_corner()
		_check_color(seen[0], Color.GREEN, "the override at level %d" % level)
		node.free()
