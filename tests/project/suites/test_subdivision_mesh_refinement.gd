extends TestSuite
## What the full build refines, read back from the rendering server: refined
## positions and UVs against an independent Catmull-Clark subdivision, the
## counts of the last level, drawn vertices shared across corners but split at
## UV seams, smooth normals, tangents and the triangle form.

const F := preload("res://lib/subdivision_fixtures.gd")
const Reference := preload("res://lib/catmull_clark_reference.gd")


func test_refined_quads_match_catmull_clark_at_levels_one_to_three() -> void:
	var cages := [F.seam_grid(), F.cube()]
	var mesh := F.mesh_with(cages)
	var subdivision_mesh := SubdivisionServer.create_subdivision_mesh(SubdivDataMesh.new(), 0)
	for level in range(1, 4):
		subdivision_mesh.update_subdivision(mesh, level)
		var rid := subdivision_mesh.get_rid()
		if not check_eq(RenderingServer.mesh_get_surface_count(rid), 2, "level %d" % level):
			continue
		for i in cages.size():
			var expected := Reference.refine_levels(F.reference_mesh(cages[i]), level)
			var corners := F.drawn_corners(rid, i)
			check_eq(F.quads_mismatch(expected, corners[Mesh.ARRAY_VERTEX], corners[Mesh.ARRAY_TEX_UV]), "",
					"surface %d at level %d" % [i, level])


# One drawn vertex per refined vertex and UV value of the last level: the
# corners cover the last level exactly (as many distinct positions as it has
# vertices, as many distinct corner UVs per position as it has UV values), and
# no two drawn vertices have the same position and UV.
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
		# Without UVs every refined vertex is drawn once.
		["flat grid without UVs, level 1", F.mesh_with([F.flat_grid(2)]), 1, 16, 25, 25],
	]
	for c in cases:
		var subdivision_mesh := F.built(c[1], c[2])
		var rid := subdivision_mesh.get_rid()
		var drawn := F.drawn(rid, 0)
		check_eq(RenderingServer.mesh_get_surface(rid, 0)["vertex_count"], c[5], c[0] + ": drawn vertices")
		check_eq(drawn[Mesh.ARRAY_INDEX].size(), 6 * c[3], c[0] + ": indices")
		check_eq(_pairs(drawn[Mesh.ARRAY_VERTEX], drawn[Mesh.ARRAY_TEX_UV]).size(), c[5],
				c[0] + ": drawn vertices with a position and UV of their own")
		var corners := F.corner_form(drawn)
		var positions: PackedVector3Array = corners[Mesh.ARRAY_VERTEX]
		check_eq(positions.size(), 4 * c[3], c[0] + ": corners")
		check_eq(F.distinct_count(positions), c[4], c[0] + ": distinct positions")
		check_eq(_pairs(positions, corners[Mesh.ARRAY_TEX_UV]).size(), c[5], c[0] + ": distinct UV values")


# The distinct (position, UV) pairs, each with how often it comes.
static func _pairs(p_positions: PackedVector3Array, p_uvs: PackedVector2Array) -> Dictionary:
	var pairs := {}
	for k in p_positions.size():
		var key := [p_positions[k], p_uvs[k]]
		pairs[key] = pairs.get(key, 0) + 1
	return pairs


func test_uv_seams_stay_seams_at_every_level() -> void:
	var mesh := F.mesh_with([F.seam_grid()])
	for level in range(1, 4):
		var drawn := F.drawn(F.built(mesh, level).get_rid(), 0)
		var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
		var uvs: PackedVector2Array = drawn[Mesh.ARRAY_TEX_UV]
		# Each position on the seam column x = 1 is drawn twice, with island
		# A's u = 0.2 and island B's u = 0.65; every other position once.
		var at_position := {}
		for d in positions.size():
			if not at_position.has(positions[d]):
				at_position[positions[d]] = []
			at_position[positions[d]].append(uvs[d].x)
		var wrong := []
		var on_seam := 0
		for position: Vector3 in at_position:
			var us: Array = at_position[position]
			us.sort()
			if absf(position.x - 1.0) > 1e-6:
				if us.size() != 1:
					wrong.append([position, us])
			elif us.size() == 2 and absf(us[0] - 0.2) < 1e-6 and absf(us[1] - 0.65) < 1e-6:
				on_seam += 1
			else:
				wrong.append([position, us])
		check_eq(on_seam, 2 * 2 ** level + 1, "seam positions at level %d" % level)
		check_eq(wrong, [], "positions drawn other than once, or twice on the seam, at level %d" % level)

		# Each corner on the seam takes the u of the side its quad lies on.
		var corners := F.corner_form(drawn)
		var corner_positions: PackedVector3Array = corners[Mesh.ARRAY_VERTEX]
		var corner_uvs: PackedVector2Array = corners[Mesh.ARRAY_TEX_UV]
		var wrong_side := []
		for k in corner_positions.size():
			if absf(corner_positions[k].x - 1.0) > 1e-6:
				continue
			var first := k / 4 * 4
			var centre_x := 0.0
			for c in 4:
				centre_x += corner_positions[first + c].x * 0.25
			var expected_u := 0.2 if centre_x < 1.0 else 0.65
			if absf(corner_uvs[k].x - expected_u) > 1e-6:
				wrong_side.append([k, corner_uvs[k]])
		check_eq(wrong_side, [], "seam corners with the other island's u at level %d" % level)


func test_flat_grid_has_the_same_unit_normal_everywhere() -> void:
	var normals: PackedVector3Array = F.drawn(F.built(F.mesh_with([F.flat_grid(3)]), 2).get_rid(), 0)[Mesh.ARRAY_NORMAL]
	check_eq(normals.size(), 13 * 13)
	var expected := PackedVector3Array()
	expected.resize(normals.size())
	# The corners run clockwise seen from +z, the engine's front face.
	expected.fill(Vector3(0, 0, 1))
	check_near(normals, expected, F.NORMAL_TOLERANCE)


# Every refined quad adds the unit normal of its first three corners to its
# four corners' refined vertex, whatever its area; the sum is normalised per
# refined vertex, so the two drawn vertices of a seam get the same normal.
func test_normals_are_the_sum_of_the_unit_normals_of_the_quads_around() -> void:
	var cages := [F.seam_grid(), F.cube()]
	var mesh := F.mesh_with(cages)
	for level in [1, 2]:
		var subdivision_mesh := F.built(mesh, level)
		var rid := subdivision_mesh.get_rid()
		for i in cages.size():
			var drawn := F.drawn(rid, i)
			var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
			var sums := _quad_normal_sums(F.corner_form(drawn)[Mesh.ARRAY_VERTEX])
			var expected := PackedVector3Array()
			for position in positions:
				expected.append((sums[position] as Vector3).normalized())
			check_near(drawn[Mesh.ARRAY_NORMAL], expected, F.NORMAL_TOLERANCE, "surface %d at level %d" % [i, level])
		# The cube is centred on the origin, so an outward normal points away from it.
		var cube := F.drawn(rid, 1)
		var inward := 0
		for k in cube[Mesh.ARRAY_VERTEX].size():
			if cube[Mesh.ARRAY_NORMAL][k].dot(cube[Mesh.ARRAY_VERTEX][k].normalized()) < 0.5:
				inward += 1
		check_eq(inward, 0, "cube vertices without an outward normal at level %d" % level)


# Per position, the sum of the unit normals of the quads (four corners each)
# that have a corner there.
static func _quad_normal_sums(p_corner_positions: PackedVector3Array) -> Dictionary:
	var sums := {}
	for first in range(0, p_corner_positions.size(), 4):
		var p0 := p_corner_positions[first]
		var normal := (p0 - p_corner_positions[first + 2]).cross(p0 - p_corner_positions[first + 1]).normalized()
		for k in range(first, first + 4):
			sums[p_corner_positions[k]] = sums.get(p_corner_positions[k], Vector3()) + normal
	return sums


# Level 0 draws one vertex per quad corner; refined levels share drawn
# vertices, with the same split of each quad and corners read back through
# the indices.
func test_triangle_form_splits_each_quad_along_its_second_diagonal() -> void:
	for level in [0, 1, 2]:
		var subdivision_mesh := F.built(F.mesh_with([F.cube()]), level)
		var rid := subdivision_mesh.get_rid()
		var indices: PackedInt32Array = F.drawn(rid, 0)[Mesh.ARRAY_INDEX]
		var quads: int = 6 * 4 ** level
		var surface := RenderingServer.mesh_get_surface(rid, 0)
		check_eq(indices.size(), 6 * quads, "indices at level %d" % level)
		check_eq(F.triangle_form_mismatch(indices, surface["vertex_count"]), "", "level %d" % level)
		if level == 0:
			var expected := PackedInt32Array()
			for q in quads:
				var c: int = 4 * q
				expected.append_array(PackedInt32Array([c, c + 1, c + 3, c + 1, c + 2, c + 3]))
			check_eq(indices, expected, "one vertex per corner at level 0")
		# Positions, normals, tangents, UVs and indices, nothing else: no skin,
		# no colours, no second UVs, no custom channels. (The engine keeps a
		# tangent beside every normal, made up where a surface brings none, as
		# level 0 does.)
		var format: int = surface["format"]
		for flag in [RenderingServer.ARRAY_FORMAT_VERTEX, RenderingServer.ARRAY_FORMAT_NORMAL,
				RenderingServer.ARRAY_FORMAT_TANGENT, RenderingServer.ARRAY_FORMAT_TEX_UV,
				RenderingServer.ARRAY_FORMAT_INDEX]:
			check((format & flag) != 0, "format flag %d at level %d" % [flag, level])
		for flag in [RenderingServer.ARRAY_FORMAT_COLOR, RenderingServer.ARRAY_FORMAT_TEX_UV2,
				RenderingServer.ARRAY_FORMAT_BONES, RenderingServer.ARRAY_FORMAT_WEIGHTS,
				RenderingServer.ARRAY_FORMAT_CUSTOM0, RenderingServer.ARRAY_FORMAT_CUSTOM1,
				RenderingServer.ARRAY_FORMAT_CUSTOM2, RenderingServer.ARRAY_FORMAT_CUSTOM3]:
			check((format & flag) == 0, "no format flag %d at level %d" % [flag, level])


# Where two tangent directions may part on a curved surface: the engine's
# SurfaceTool weighs the triangles around a vertex in its own way.
const CURVED_TANGENT_TOLERANCE := 0.25


# Tangents for normal-mapped materials: unit, orthogonal to the normal, and
# with the handedness the engine itself gives the same triangles. A surface
# without UVs still gets valid tangents.
func test_tangents_are_unit_orthogonal_and_handed_like_the_engines() -> void:
	# [name, cage, compare with the engine's own]
	var cases := [["seam grid", F.seam_grid(), true], ["cube", F.cube(), true],
			["flat grid without UVs", F.flat_grid(2), false]]
	for c in cases:
		for level in [1, 2]:
			var what := "%s at level %d" % [c[0], level]
			var drawn := F.drawn(F.built(F.mesh_with([c[1]]), level).get_rid(), 0)
			var normals: PackedVector3Array = drawn[Mesh.ARRAY_NORMAL]
			var tangents: PackedFloat32Array = drawn[Mesh.ARRAY_TANGENT]
			if not check_eq(tangents.size(), 4 * normals.size(), what + ": four floats per drawn vertex"):
				continue
			var engine := F.engine_tangents(drawn) if c[2] else PackedFloat32Array()
			var bad := []
			for d in normals.size():
				var tangent := F.tangent_at(tangents, d)
				var direction := Vector3(tangent.x, tangent.y, tangent.z)
				var problem := ""
				if absf(direction.length() - 1.0) > F.NORMAL_TOLERANCE:
					problem = "not unit"
				elif absf(direction.dot(normals[d])) > F.NORMAL_TOLERANCE:
					problem = "not orthogonal to the normal %s" % normals[d]
				elif absf(tangent.w) != 1.0:
					problem = "no sign"
				elif c[2] and tangent.w != F.tangent_at(engine, d).w:
					problem = "the other hand than the engine's %s" % F.tangent_at(engine, d)
				elif c[2] and (direction - _direction(engine, d)).length() > CURVED_TANGENT_TOLERANCE:
					problem = "far from the engine's %s" % F.tangent_at(engine, d)
				if problem:
					bad.append("vertex %d %s: %s" % [d, tangent, problem])
			check_eq(bad.slice(0, 3), [], what)


static func _direction(p_tangents: PackedFloat32Array, p_vertex: int) -> Vector3:
	var tangent := F.tangent_at(p_tangents, p_vertex)
	return Vector3(tangent.x, tangent.y, tangent.z)


# On a flat grid the tangent is the direction in which u grows, and mirroring
# v turns the binormal over, as the engine's own tangents say too. The grid's
# corners are not pinned, so the refined positions near them move inward
# while the UVs stay linear: only the middle of the grid is an exact plane
# map.
func test_tangents_of_a_flat_grid_point_along_u() -> void:
	# [name, UV of the grid point (x, y) / size, direction of +u]
	var cases := [
		["v down the grid", func(p: Vector2) -> Vector2: return Vector2(p.x, 1.0 - p.y), Vector3(1, 0, 0)],
		["v up the grid", func(p: Vector2) -> Vector2: return Vector2(p.x, p.y), Vector3(1, 0, 0)],
		["u along -x", func(p: Vector2) -> Vector2: return Vector2(1.0 - p.x, 1.0 - p.y), Vector3(-1, 0, 0)],
		["u along +y", func(p: Vector2) -> Vector2: return Vector2(p.y, p.x), Vector3(0, 1, 0)],
	]
	var signs := {}
	for c in cases:
		var drawn := F.drawn(F.built(F.mesh_with([F.flat_grid(4, c[1])]), 2).get_rid(), 0)
		var positions: PackedVector3Array = drawn[Mesh.ARRAY_VERTEX]
		var tangents: PackedFloat32Array = drawn[Mesh.ARRAY_TANGENT]
		var engine := F.engine_tangents(drawn)
		var sign := F.tangent_at(engine, 0).w
		var in_middle := 0
		var off_u := []
		var unlike_engine := []
		for d in positions.size():
			var tangent := F.tangent_at(tangents, d)
			var middle := positions[d].x >= 1.0 and positions[d].x <= 3.0 and positions[d].y >= 1.0 and positions[d].y <= 3.0
			in_middle += int(middle)
			if middle and not _near(tangent, Vector4(c[2].x, c[2].y, c[2].z, sign), F.NORMAL_TOLERANCE):
				off_u.append([positions[d], tangent])
			var direction := Vector3(tangent.x, tangent.y, tangent.z)
			if tangent.w != F.tangent_at(engine, d).w or (direction - _direction(engine, d)).length() > CURVED_TANGENT_TOLERANCE:
				unlike_engine.append([positions[d], tangent, F.tangent_at(engine, d)])
		check_eq(in_middle, 9 * 9, c[0] + ": drawn vertices in the middle of the grid")
		check_eq(off_u.slice(0, 3), [], c[0] + ": tangents off +u in the middle of the grid")
		check_eq(unlike_engine.slice(0, 3), [], c[0] + ": tangents unlike the engine's")
		signs[c[0]] = sign
	check(signs["v down the grid"] == -signs["v up the grid"], "mirroring v turns the binormal: %s" % signs)
