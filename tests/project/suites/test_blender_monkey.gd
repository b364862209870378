extends TestSuite
## Blender's monkey as Blender's glTF exporter writes her
## (assets/blender/make_monkey.py), imported with the option: her own faces,
## 468 quads and 32 triangles on her 507 vertices, and at levels 1 to 3 what
## Blender's Subdivision Surface modifier makes of her.

const B := preload("res://lib/blender_results.gd")
const F := preload("res://lib/subdivision_fixtures.gd")
const TOLERANCE := 1e-4

var monkey: SubdivMeshInstance3D


func _ready() -> void:
	var root: Node = load("res://assets/blender/monkey.glb").instantiate()
	add_child(root)
	var found := root.find_children("*", "SubdivMeshInstance3D", true, false)
	monkey = found[0] if not found.is_empty() else null


func test_her_faces_and_vertices_are_blenders() -> void:
	if not check(monkey != null, "the monkey is converted"):
		return
	var cage: Array = monkey.mesh._get_data().surfaces[0].arrays
	var sizes: PackedInt32Array = cage[B.FACE_SIZES]
	check_eq([Array(sizes).count(4), Array(sizes).count(3), sizes.size()], [468, 32, 500], "quads, triangles, faces")
	check_eq(cage[Mesh.ARRAY_VERTEX].size(), 507, "her vertices; the two pairs that only touch stay apart")


# Blender's results in the file's axes: glTF's Y is Blender's Z, its Z
# Blender's -Y, and its V is 1 - Blender's.
static func _in_file_axes(p_corners: Array) -> Array:
	var corners := []
	for i in range(0, p_corners.size(), 5):
		corners.append_array([p_corners[i], p_corners[i + 2], -p_corners[i + 1], p_corners[i + 3], 1.0 - p_corners[i + 4]])
	return corners


func test_levels_1_to_3_refine_as_blender_does() -> void:
	if not check(monkey != null, "the monkey is converted"):
		return
	monkey.subdiv_uv_smooth = B.UV_SMOOTHS.find("PRESERVE_BOUNDARIES")
	for result: Dictionary in B.load_results("monkey").results:
		var what := "level %d" % result.level
		monkey.subdiv_level = result.level
		var drawn := RenderingServer.mesh_surface_get_arrays(monkey.get_base(), 0)
		var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
		check_eq(F.distinct_count(positions), int(result.vertex_count), what + ": Blender's refined vertices")
		var distance := B.distances(positions, drawn[Mesh.ARRAY_TEX_UV], _in_file_axes(result.corners))
		check(distance.position <= TOLERANCE, "%s: a position %f from Blender's" % [what, distance.position])
		check(distance.uv <= TOLERANCE, "%s: a UV %f from Blender's" % [what, distance.uv])
		check_eq(distance.unpaired, 0, what + ": Blender's corners that no drawn vertex is near")
		print("monkey at %s: %d refined vertices, at most %.7f from Blender's, UVs %.7f" % [what, F.distinct_count(positions), distance.position, distance.uv])
