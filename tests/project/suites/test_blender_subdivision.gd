extends TestSuite
## Cages with faces of every size refined as Blender's Subdivision Surface
## modifier refines them, with each of its UV and boundary smoothing choices,
## and on the limit surface ("Use Limit Surface"): against Blender's own
## results, made by the scripts in assets/blender/.

const B := preload("res://lib/blender_results.gd")
const F := preload("res://lib/subdivision_fixtures.gd")
const TOLERANCE := 1e-4


func _drawn(p_arrays: Array, p_result: Dictionary) -> Array:
	var mesh := SubdivDataMesh.new()
	mesh.add_surface(p_arrays, [], null, "")
	var node := SubdivMeshInstance3D.new()
	node.subdiv_level = p_result.level
	node.subdiv_uv_smooth = B.UV_SMOOTHS.find(p_result.uv_smooth)
	node.subdiv_boundary_smooth = B.BOUNDARY_SMOOTHS.find(p_result.boundary_smooth)
	node.subdiv_limit_surface = p_result.get("limit_surface", false)
	node.mesh = mesh
	add_child(node)
	var drawn := RenderingServer.mesh_surface_get_arrays(node.get_base(), 0)
	node.free()
	return drawn


func test_refines_as_blender_does() -> void:
	for model in ["capped_cylinder", "smoothing_plane", "monkey_cage", "torus"]:
		var results := B.load_results(model)
		var arrays := B.cage_arrays(results)
		for result: Dictionary in results.results:
			var limit: bool = result.get("limit_surface", false)
			var what := "%s at level %d, UVs %s, boundary %s%s" % [model, result.level, result.uv_smooth, result.boundary_smooth, ", limit surface" if limit else ""]
			var drawn := _drawn(arrays, result)
			var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
			check_eq(F.distinct_count(positions), int(result.vertex_count), what + ": Blender's refined vertices")
			check_eq(positions.size(), result.corners.size() / 5, what + ": one drawn vertex per distinct corner of Blender's")
			var distance := B.distances(positions, drawn[Mesh.ARRAY_TEX_UV], result.corners)
			check(distance.position <= TOLERANCE, "%s: a position %f from Blender's" % [what, distance.position])
			check(distance.uv <= TOLERANCE, "%s: a UV %f from Blender's" % [what, distance.uv])
			check_eq(distance.unpaired, 0, what + ": Blender's corners that no drawn vertex is near")
