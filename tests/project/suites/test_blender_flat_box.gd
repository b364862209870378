extends TestSuite
## A flat-shaded box as Blender's glTF exporter writes it
## (assets/blender/make_flat_box.py), imported with the option: welded back
## into its 24 quads on 26 vertices, it keeps the file's normal at every face
## corner, so that level 0 shades flat as the engine's own import does, while
## refined levels make their own smooth normals.

const B := preload("res://lib/blender_assets.gd")
const PATH := "res://assets/blender/flat_box.glb"
const POSITION_TOLERANCE := 1e-5
# Normals reach the server in 16-bit octahedral form.
const NORMAL_TOLERANCE := 2e-3

var box: SubdivMeshInstance3D


func _ready() -> void:
	var root := B.converted(PATH)
	add_child(root)
	box = B.first_of(root, "SubdivMeshInstance3D")


# Every triangle corner as [position, normal].
static func _corners(p_arrays: Array) -> Array:
	var corners := []
	for index: int in p_arrays[Mesh.ARRAY_INDEX]:
		corners.append([p_arrays[Mesh.ARRAY_VERTEX][index], p_arrays[Mesh.ARRAY_NORMAL][index]])
	return corners


# The corners of p_corners that no corner of p_others matches in position and
# normal.
static func _unmatched(p_corners: Array, p_others: Array) -> int:
	var unmatched := 0
	for corner: Array in p_corners:
		var found := p_others.any(func(p_other: Array) -> bool:
			return corner[0].distance_to(p_other[0]) <= POSITION_TOLERANCE and corner[1].distance_to(p_other[1]) <= NORMAL_TOLERANCE)
		unmatched += 0 if found else 1
	return unmatched


func test_level_0_draws_the_normals_of_the_engines_own_import() -> void:
	if not check(box != null, "the box is converted"):
		return
	var cage: Array = box.mesh._get_data().surfaces[0].arrays
	check_eq([cage[Mesh.ARRAY_VERTEX].size(), cage[Mesh.ARRAY_INDEX].size()], [26, 96], "welded vertices, face corners")
	var state := GLTFState.new()
	var engine_root := B.engine_import(PATH, state)
	if not check(engine_root != null, "the engine imports the file"):
		return
	engine_root.free()
	var engine := _corners(state.get_meshes()[0].mesh.get_surface_arrays(0))
	box.subdiv_level = 0
	var drawn := _corners(RenderingServer.mesh_surface_get_arrays(box.get_base(), 0))
	check_eq(drawn.size(), engine.size(), "triangle corners")
	check_eq(_unmatched(drawn, engine), 0, "drawn corners unlike any of the engine's")
	check_eq(_unmatched(engine, drawn), 0, "the engine's corners unlike any drawn")


# At level 1 a corner of the box is rounded: its normals come from the
# surface, not from the faces of the file.
func test_refined_levels_make_their_own_normals() -> void:
	if not check(box != null, "the box is converted"):
		return
	box.subdiv_level = 1
	var drawn := RenderingServer.mesh_surface_get_arrays(box.get_base(), 0)
	var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
	var normals: PackedVector3Array = drawn[Mesh.ARRAY_NORMAL]
	var tilted := 0
	for v in positions.size():
		var n := normals[v]
		tilted += 1 if maxf(absf(n.x), maxf(absf(n.y), absf(n.z))) < 1.0 - 1e-2 else 0
	check(tilted > 0, "some refined normals lean off the box's axes")
