extends TestSuite
## The import option "Subdivision > Convert Quads", as the project's import
## (godot --headless --import) left the two copies of the quad model:
## fixtures/quad_model.gltf with the option on and everything else, LOD
## generation included, at the engine's defaults, and
## fixtures/quad_model_plain.gltf with the engine's defaults alone. The file
## keeps each quad's triangles as a Blender export does, not always side by
## side.

const TM := preload("res://lib/triangle_meshes.gd")
const Fixture := preload("res://lib/quad_model_fixture.gd")
const TRANSFORM_TOLERANCE := 1e-5


static func _import_settings(p_path: String) -> ConfigFile:
	var settings := ConfigFile.new()
	settings.load(p_path + ".import")
	return settings


static func _transform_values(p_transform: Transform3D) -> Array:
	return [p_transform.basis.x, p_transform.basis.y, p_transform.basis.z, p_transform.origin]


func test_mesh_nodes_become_subdivided_nodes_in_their_place_with_their_quads() -> void:
	var scene: Node = load(Fixture.GLTF_PATH).instantiate()
	var plain: Node = load(Fixture.PLAIN_GLTF_PATH).instantiate()
	for path in Fixture.MESH_PATHS:
		var node := scene.get_node_or_null(path) as SubdivMeshInstance3D
		var imported := plain.get_node_or_null(path) as MeshInstance3D
		if not check(node != null, path + " is a SubdivMeshInstance3D") or not check(imported != null, path + " is imported"):
			continue
		check_eq(node.get_index(), imported.get_index(), path + ": its place among its siblings")
		check_eq(node.transform, imported.transform, path + ": the transform of the engine's import")
		check_near(_transform_values(node.transform), _transform_values(Fixture.transform_of(path)), TRANSFORM_TOLERANCE,
				path + ": the transform the model was made with")
		check_eq(node.subdiv_level, Fixture.SUBDIV_LEVEL, path)
		check_eq(node.skeleton, imported.skeleton, path)
		check_eq(node.skin != null, imported.skin != null, path + ": a skin where the import has one")
		check(node.mesh.resource_name.ends_with(path.get_file() + "Mesh"), path + ": the mesh's name")
		var stored := TM.stored_surface(node.mesh, 0)
		check_eq(stored.material.resource_name, path.get_file() + "Material", path + ": the surface's material")
		check_eq(TM.quad_set_difference(stored.arrays, Fixture.quads_of(path), TM.STORED_PRECISION), "", path)
	var grid := scene.get_node_or_null("Grid") as SubdivMeshInstance3D
	if grid:
		check_eq(grid.mesh._get_data().blend_shape_names, [StringName(Fixture.BULGE)])
		var stored := TM.stored_surface(grid.mesh, 0)
		var original_positions: PackedVector3Array = Fixture.grid_quads()[Mesh.ARRAY_VERTEX]
		var welded: PackedVector3Array = stored.arrays[Mesh.ARRAY_VERTEX]
		var offsets: PackedVector3Array = stored.blend_shapes[0][Mesh.ARRAY_VERTEX]
		for vertex in welded.size():
			check_near(offsets[vertex], Fixture.grid_bulge_offsets()[original_positions.find(welded[vertex])], 1e-6,
					"Grid: the offset of vertex %d" % vertex)
	scene.free()
	plain.free()


func test_option_is_offered_to_every_scene_and_changes_nothing_when_off() -> void:
	var converted := _import_settings(Fixture.GLTF_PATH)
	var plain := _import_settings(Fixture.PLAIN_GLTF_PATH)
	check_eq(converted.get_value("params", "subdivision/convert_quads", null), true)
	check_eq(converted.get_value("params", "meshes/generate_lods", null), true, "LODs are generated as the engine does by default")
	# The engine writes every option it is offered, at its default.
	check_eq(plain.get_value("params", "subdivision/convert_quads", null), false)
	check_eq(plain.get_value("params", "subdivision/level", null), Fixture.SUBDIV_LEVEL)
	# Smoothing as files imported before the options were: the node's defaults.
	check_eq(plain.get_value("params", "subdivision/uv_smooth", null), SubdivMeshInstance3D.UV_SMOOTH_NONE)
	check_eq(plain.get_value("params", "subdivision/boundary_smooth", null), SubdivMeshInstance3D.BOUNDARY_SMOOTH_ALL)
	check_eq(plain.get_value("params", "subdivision/limit_surface", null), false)

	var scene: Node = load(Fixture.PLAIN_GLTF_PATH).instantiate()
	for path in Fixture.MESH_PATHS:
		var node := scene.get_node_or_null(path) as MeshInstance3D
		if not check(node != null and not node is SubdivMeshInstance3D, path + " is the engine's MeshInstance3D"):
			continue
		check(node.mesh is ArrayMesh, path + " holds the engine's ArrayMesh")
	# The grid is large enough for the engine to make a lower level of detail.
	var grid := scene.get_node_or_null("Grid") as MeshInstance3D
	if grid:
		check(not RenderingServer.mesh_get_surface(grid.mesh.get_rid(), 0).get("lods", []).is_empty(), "the engine made the grid's LODs")
	scene.free()
