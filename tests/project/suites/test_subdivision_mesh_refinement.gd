extends TestSuite
## What the full build refines, read back from the rendering server: refined
## positions and UVs against an independent Catmull-Clark subdivision, the
## counts of the last level, UV seams, smooth normals and the triangle form.

const F := preload("res://lib/subdivision_fixtures.gd")
const Reference := preload("res://lib/catmull_clark_reference.gd")


func test_refined_quads_match_catmull_clark_at_levels_one_to_three() -> void:
	var cages := [F.seam_grid(), F.cube()]
	var mesh := F.mesh_with(cages)
	var subdivision_mesh := SubdivisionMesh.new()
	for level in range(1, 4):
		subdivision_mesh.update_subdivision(mesh, level)
		var rid := subdivision_mesh.get_rid()
		if not check_eq(RenderingServer.mesh_get_surface_count(rid), 2, "level %d" % level):
			continue
		for i in cages.size():
			var expected := Reference.refine_levels(F.reference_mesh(cages[i]), level)
			var drawn := F.drawn(rid, i)
			check_eq(F.quads_mismatch(expected, drawn[Mesh.ARRAY_VERTEX], drawn[Mesh.ARRAY_TEX_UV]), "",
					"surface %d at level %d" % [i, level])


# The refined quads cover the last level exactly: as many distinct positions
# as it has vertices, as many distinct corner UVs per position as it has UV
# values.
func test_counts_cover_exactly_the_last_level() -> void:
	var two_quads := F.quad_arrays(
			PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0),
				Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(2, 1, 0)]),
			PackedInt32Array([0, 3, 4, 1, 1, 4, 5, 2]),
			PackedVector2Array([Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)]),
			PackedInt32Array([0, 1, 2, 3, 3, 2, 1, 0]))
	var trailing := F.mesh_with([two_quads])
	# Trailing indices that no quad uses, out of range on purpose: they are
	# ignored, not read. The mesh only checks what it is given at first.
	two_quads[Mesh.ARRAY_INDEX] = PackedInt32Array([0, 3, 4, 1, 1, 4, 5, 2, 99, -5])
	two_quads[F.UV_INDEX] = PackedInt32Array([0, 1, 2, 3, 3, 2, 1, 0, 0, 0])
	# [name, mesh, level, refined quads, vertices of the last level, UV values of the last level]
	var cases := [
		["one quad, level 1", F.mesh_with([F.one_quad()]), 1, 4, 9, 9],
		["one quad, level 2", F.mesh_with([F.one_quad()]), 2, 16, 25, 25],
		# 8 + 12 + 6 vertices at level 1, 26 + 48 + 24 at level 2; every face
		# is its own UV island of 25 values.
		["closed cube, level 2", F.mesh_with([F.cube()]), 2, 96, 98, 6 * 25],
		# The UVs join across the shared edge, like the vertices.
		["two quads and 2 trailing indices, level 1", trailing, 1, 8, 15, 15],
	]
	for c in cases:
		var subdivision_mesh := F.built(c[1], c[2])
		var drawn := F.drawn(subdivision_mesh.get_rid(), 0)
		var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
		var uvs: PackedVector2Array = drawn[Mesh.ARRAY_TEX_UV]
		check_eq(positions.size(), 4 * c[3], c[0] + ": vertices")
		check_eq(drawn[Mesh.ARRAY_INDEX].size(), 6 * c[3], c[0] + ": indices")
		check_eq(F.distinct_count(positions), c[4], c[0] + ": distinct positions")
		var corners := []
		for k in positions.size():
			corners.append([positions[k], uvs[k]])
		check_eq(F.distinct_count(corners), c[5], c[0] + ": distinct UV values")


func test_uv_seams_stay_seams_at_every_level() -> void:
	var mesh := F.mesh_with([F.seam_grid()])
	for level in range(1, 4):
		var drawn := F.drawn(F.built(mesh, level).get_rid(), 0)
		var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
		var uvs: PackedVector2Array = drawn[Mesh.ARRAY_TEX_UV]
		# Corners on the seam column x = 1 take island A's u = 0.2 in the faces
		# to its left and island B's u = 0.65 in the faces to its right.
		var left := 0
		var right := 0
		var other := []
		for k in positions.size():
			if absf(positions[k].x - 1.0) > 1e-6:
				continue
			if absf(uvs[k].x - 0.2) < 1e-6:
				left += 1
			elif absf(uvs[k].x - 0.65) < 1e-6:
				right += 1
			else:
				other.append(uvs[k].x)
		check(left > 0, "corners on the seam at level %d" % level)
		check_eq(left, right, "corners on either side at level %d" % level)
		check_eq(other, [], "u on the seam at level %d" % level)


func test_flat_grid_has_the_same_unit_normal_everywhere() -> void:
	var normals: PackedVector3Array = F.drawn(F.built(F.mesh_with([F.flat_grid(3)]), 2).get_rid(), 0)[Mesh.ARRAY_NORMAL]
	check_eq(normals.size(), 9 * 16 * 4)
	var expected := PackedVector3Array()
	expected.resize(normals.size())
	# The corners run clockwise seen from +z, the engine's front face.
	expected.fill(Vector3(0, 0, 1))
	check_near(normals, expected, F.NORMAL_TOLERANCE)


# Every refined quad adds the unit normal of its first three corners to its
# four corners, whatever its area; the sum is normalised per vertex.
func test_normals_are_the_sum_of_the_unit_normals_of_the_quads_around() -> void:
	var cages := [F.seam_grid(), F.cube()]
	var mesh := F.mesh_with(cages)
	for level in [1, 2]:
		var subdivision_mesh := F.built(mesh, level)
		var rid := subdivision_mesh.get_rid()
		for i in cages.size():
			var drawn := F.drawn(rid, i)
			var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
			check_near(drawn[Mesh.ARRAY_NORMAL], _smooth_normals(positions), F.NORMAL_TOLERANCE,
					"surface %d at level %d" % [i, level])
		# The cube is centred on the origin, so an outward normal points away from it.
		var cube := F.drawn(rid, 1)
		var inward := 0
		for k in cube[Mesh.ARRAY_VERTEX].size():
			if cube[Mesh.ARRAY_NORMAL][k].dot(cube[Mesh.ARRAY_VERTEX][k].normalized()) < 0.5:
				inward += 1
		check_eq(inward, 0, "cube vertices without an outward normal at level %d" % level)


# The triangle form's vertex k is corner k of the refined quads, and a refined
# vertex shows once per quad corner, so corners at one position are one vertex.
func _smooth_normals(p_positions: PackedVector3Array) -> PackedVector3Array:
	var sums := {}
	for first in range(0, p_positions.size(), 4):
		var p0 := p_positions[first]
		var normal := (p0 - p_positions[first + 2]).cross(p0 - p_positions[first + 1]).normalized()
		for k in range(first, first + 4):
			sums[p_positions[k]] = sums.get(p_positions[k], Vector3()) + normal
	var normals := PackedVector3Array()
	for position in p_positions:
		normals.append((sums[position] as Vector3).normalized())
	return normals


func test_triangle_form_has_one_vertex_per_corner_split_along_the_second_diagonal() -> void:
	for level in [0, 1, 2]:
		var subdivision_mesh := F.built(F.mesh_with([F.cube()]), level)
		var rid := subdivision_mesh.get_rid()
		var indices: PackedInt32Array = F.drawn(rid, 0)[Mesh.ARRAY_INDEX]
		var quads: int = 6 * 4 ** level
		var expected := PackedInt32Array()
		for q in quads:
			var c: int = 4 * q
			expected.append_array(PackedInt32Array([c, c + 1, c + 3, c + 1, c + 2, c + 3]))
		check_eq(indices, expected, "level %d" % level)
		# Positions, normals, UVs and indices, nothing else: no skin, no
		# colours, no second UVs, no custom channels.
		var format: int = RenderingServer.mesh_get_surface(rid, 0)["format"]
		for flag in [RenderingServer.ARRAY_FORMAT_VERTEX, RenderingServer.ARRAY_FORMAT_NORMAL,
				RenderingServer.ARRAY_FORMAT_TEX_UV, RenderingServer.ARRAY_FORMAT_INDEX]:
			check((format & flag) != 0, "format flag %d at level %d" % [flag, level])
		for flag in [RenderingServer.ARRAY_FORMAT_COLOR, RenderingServer.ARRAY_FORMAT_TEX_UV2,
				RenderingServer.ARRAY_FORMAT_BONES, RenderingServer.ARRAY_FORMAT_WEIGHTS,
				RenderingServer.ARRAY_FORMAT_CUSTOM0, RenderingServer.ARRAY_FORMAT_CUSTOM1,
				RenderingServer.ARRAY_FORMAT_CUSTOM2, RenderingServer.ARRAY_FORMAT_CUSTOM3]:
			check((format & flag) == 0, "no format flag %d at level %d" % [flag, level])
