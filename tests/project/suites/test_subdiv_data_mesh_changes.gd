extends TestSuite
## A quad mesh announces every change of its content with "changed", once the
## change is whole, and the nodes that show it follow.

const F := preload("res://lib/instance_fixtures.gd")

var _changes := 0


func _count_change() -> void:
	_changes += 1


func _counted(p_mesh: SubdivDataMesh) -> SubdivDataMesh:
	p_mesh.changed.connect(_count_change)
	_changes = 0
	return p_mesh


func test_each_change_is_announced_once() -> void:
	var mesh := _counted(SubdivDataMesh.new())
	var cases := [
		["add_surface", func() -> void: mesh.add_surface(F.cube(), [], null, "")],
		["_set_data with three surfaces and names", func() -> void: mesh._set_data({"blend_shape_names": [&"open"],
				"surfaces": [{"arrays": F.cube()}, {"arrays": F.one_quad()}, {"arrays": F.seam_grid()}]})],
		["surface_set_material", func() -> void: mesh.surface_set_material(1, StandardMaterial3D.new())],
		["_set_data emptying it", func() -> void: mesh._set_data({})],
	]
	for c in cases:
		_changes = 0
		c[1].call()
		check_eq(_changes, 1, c[0])

	# A refused surface changes nothing, so nothing is announced.
	_changes = 0
	expect_error("A surface needs at least one face.")
	mesh.add_surface(F.quad_arrays(PackedVector3Array([Vector3()]), PackedInt32Array()), [], null, "")
	check_eq(_changes, 0, "a refused surface")


# The node draws its own subdivision of the mesh; a new content of the mesh
# is drawn at once, with the new blend shapes as the node's properties.
func test_node_in_the_tree_redraws_when_the_mesh_changes() -> void:
	var mesh := F.make_mesh([F.one_quad()])
	var node := SubdivMeshInstance3D.new()
	node.subdiv_level = 1
	node.mesh = mesh
	add_child(node)
	F.check_positions(self, F.drawn_positions(node), F.refined_positions(F.one_quad(), 1), "the first content")

	var offsets := F.ramp(8, Vector3(0, 0.1, 0))
	mesh._set_data({"blend_shape_names": [&"Open"], "surfaces": [{"arrays": F.cube(), "blend_shapes": [F.blend_shape_entry(offsets)]}]})
	F.check_positions(self, F.drawn_positions(node), F.refined_positions(F.cube(), 1), "after _set_data")
	var names := node.get_property_list().map(func(property: Dictionary) -> String: return property.name)
	check("blend_shapes/Open" in names, "the new blend shape is a property of the node")
	check_eq(node.get("blend_shapes/Open"), 0.0, "its weight starts at 0")

	mesh.add_surface(F.seam_grid(), [F.blend_shape_entry(F.ramp(12, Vector3.UP))], null, "")
	if check_eq(RenderingServer.mesh_get_surface_count(node.get_base()), 2, "after add_surface"):
		F.check_positions(self, F.drawn_positions(node, 0), F.refined_positions(F.cube(), 1), "surface 0 after add_surface")
		F.check_positions(self, F.drawn_positions(node, 1), F.refined_positions(F.seam_grid(), 1), "the added surface")


# A plain MeshInstance3D follows the surfaces too: one material slot each.
func test_plain_mesh_instance_follows_the_surface_count() -> void:
	var mesh := F.make_mesh([F.one_quad()])
	var instance := MeshInstance3D.new()
	instance.mesh = mesh
	add_child(instance)
	check_eq(instance.get_surface_override_material_count(), 1)
	mesh.add_surface(F.cube(), [], null, "")
	check_eq(instance.get_surface_override_material_count(), 2, "after add_surface")
	mesh._set_data({})
	check_eq(instance.get_surface_override_material_count(), 0, "after emptying")

