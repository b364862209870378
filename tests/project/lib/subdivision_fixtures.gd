class_name SubdivisionFixtures
extends RefCounted
## Small quad surfaces for the tests of SubdivisionMesh and SubdivisionServer,
## and what those tests read back of the refined surfaces from the rendering
## server.

const UV_INDEX := 13
const ARRAY_MAX := 14
## Surface arrays that hold faces of other sizes than four have a 15th slot.
const FACE_SIZES := 14
## Positions and UVs reach the rendering server as 32-bit floats.
const TOLERANCE := 1e-5
## Normals and tangents reach it in 16-bit octahedral form.
const NORMAL_TOLERANCE := 2e-3


## Quad surface arrays with one normal (0, 0, 1) per vertex; UVs optional.
static func quad_arrays(p_vertices: PackedVector3Array, p_indices: PackedInt32Array,
		p_uvs := PackedVector2Array(), p_uv_indices := PackedInt32Array()) -> Array:
	var normals := PackedVector3Array()
	normals.resize(p_vertices.size())
	normals.fill(Vector3(0, 0, 1))
	var arrays := []
	arrays.resize(ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = p_vertices
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_INDEX] = p_indices
	arrays[Mesh.ARRAY_TEX_UV] = p_uvs
	arrays[UV_INDEX] = p_uv_indices
	return arrays


## The unit square in the xy plane, clockwise seen from +z, UVs at its corners.
static func one_quad() -> Array:
	return quad_arrays(PackedVector3Array([Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0)]),
			PackedInt32Array([0, 1, 2, 3]),
			PackedVector2Array([Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)]),
			PackedInt32Array([0, 1, 2, 3]))


## A closed cube of 6 quads around the origin, wound so that its faces point
## outward, every face with its own UVs (a strip of six islands).
static func cube() -> Array:
	var vertices := PackedVector3Array([Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1),
			Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(-1, 1, 1)])
	var indices := PackedInt32Array([4, 7, 6, 5, 0, 1, 2, 3, 5, 6, 2, 1, 0, 3, 7, 4, 3, 2, 6, 7, 0, 4, 5, 1])
	var uvs := PackedVector2Array()
	var uv_indices := PackedInt32Array()
	for face in 6:
		var left := face / 6.0
		var right := (face + 1) / 6.0
		for uv in [Vector2(left, 0), Vector2(left, 1), Vector2(right, 1), Vector2(right, 0)]:
			uv_indices.append(uvs.size())
			uvs.append(uv)
	return quad_arrays(vertices, indices, uvs, uv_indices)


## A closed, slightly twisted octagonal tube with an 8-sided cap on top and a
## fan of eight triangles around a centre vertex (16) at the bottom, in 15
## slots with its face sizes: 8 quads, the octagon, then the triangles. Every
## face is a UV island of its own.
static func capped_cylinder() -> Array:
	var vertices := PackedVector3Array()
	for ring in 2:
		for k in 8:
			var angle := (k + 0.3 * ring) * PI / 4
			vertices.append(Vector3(cos(angle), ring * 2 - 1, sin(angle)))
	vertices.append(Vector3(0, -1.4, 0))
	var faces := []
	for k in 8:
		faces.append([k, k + 8, (k + 1) % 8 + 8, (k + 1) % 8])
	faces.append([15, 14, 13, 12, 11, 10, 9, 8])
	for k in 8:
		faces.append([16, k, (k + 1) % 8])
	var indices := PackedInt32Array()
	var sizes := PackedInt32Array()
	var uvs := PackedVector2Array()
	var uv_indices := PackedInt32Array()
	for f in faces.size():
		sizes.append(faces[f].size())
		for vertex: int in faces[f]:
			indices.append(vertex)
			uv_indices.append(uvs.size())
			uvs.append(Vector2(0.05 * f + 0.02 * vertices[vertex].x, 0.3 * vertices[vertex].y + 0.02 * vertices[vertex].z))
	var arrays := quad_arrays(vertices, indices, uvs, uv_indices)
	arrays.resize(FACE_SIZES + 1)
	arrays[FACE_SIZES] = sizes
	return arrays


## An open, curved grid of 3 x 2 quads whose UVs are two islands: the edge
## column at x = 1 is a seam, with different UV indices on either side. Island
## A covers the column x in [0, 1] (u = 0.2 on the seam), island B the columns
## x in [1, 3] (u = 0.65 on the seam).
static func seam_grid() -> Array:
	var vertices := PackedVector3Array()
	for y in 3:
		for x in 4:
			vertices.append(Vector3(x, y, 0.3 * x * x - 0.2 * y + 0.1 * x * y))
	var uvs := PackedVector2Array()
	for y in 3:
		for x in 2:
			uvs.append(Vector2(0.2 * x, 0.3 * y))
	for y in 3:
		for x in range(1, 4):
			uvs.append(Vector2(0.5 + 0.15 * x, 0.3 * y))

	var indices := PackedInt32Array()
	var uv_indices := PackedInt32Array()
	var corner_x := [0, 0, 1, 1]
	var corner_y := [0, 1, 1, 0]
	for y in 2:
		for x in 3:
			for corner in 4:
				var cx: int = x + corner_x[corner]
				var cy: int = y + corner_y[corner]
				indices.append(cy * 4 + cx)
				uv_indices.append(cy * 2 + cx if x == 0 else 6 + cy * 3 + (cx - 1))
	return quad_arrays(vertices, indices, uvs, uv_indices)


## A flat grid of p_size x p_size quads in the xy plane, clockwise seen from +z.
## Without p_uv_of it has no UVs; with it, each vertex (x, y) gets the UV
## p_uv_of.call(Vector2(x, y) / p_size), one UV value per vertex.
static func flat_grid(p_size: int, p_uv_of := Callable()) -> Array:
	var vertices := PackedVector3Array()
	var uvs := PackedVector2Array()
	for y in p_size + 1:
		for x in p_size + 1:
			vertices.append(Vector3(x, y, 0))
			if p_uv_of.is_valid():
				uvs.append(p_uv_of.call(Vector2(x, y) / p_size))
	var indices := PackedInt32Array()
	for y in p_size:
		for x in p_size:
			var a := y * (p_size + 1) + x
			indices.append_array(PackedInt32Array([a, a + p_size + 1, a + p_size + 2, a + 1]))
	return quad_arrays(vertices, indices, uvs, indices if p_uv_of.is_valid() else PackedInt32Array())


static func mesh_with(p_surfaces: Array, p_materials: Array = []) -> SubdivDataMesh:
	var mesh := SubdivDataMesh.new()
	for i in p_surfaces.size():
		var material: Material = p_materials[i] if i < p_materials.size() else null
		mesh.add_surface(p_surfaces[i], [], material, "")
	return mesh


## Arrays are shared handles, so each variant is made on a copy.
static func with_slot(p_arrays: Array, p_slot: int, p_value: Variant) -> Array:
	var arrays := p_arrays.duplicate()
	arrays[p_slot] = p_value
	return arrays


static func built(p_mesh: SubdivDataMesh, p_level: int) -> SubdivisionMesh:
	return SubdivisionServer.create_subdivision_mesh(p_mesh, p_level)


## The triangle arrays of a surface as the rendering server holds them.
static func drawn(p_mesh_rid: RID, p_surface: int) -> Array:
	return RenderingServer.mesh_surface_get_arrays(p_mesh_rid, p_surface)


## Where corner k (0 to 3) of a quad sits among the quad's six triangle
## indices: the split (c0, c1, c3), (c1, c2, c3).
const CORNER_AT_INDEX := [0, 1, 4, 2]


## The per-corner form of drawn triangle arrays: the corners c0, c1, c2, c3 of
## each refined quad read back through the index buffer, four consecutive
## entries per quad, with their positions, normals, UVs and, where the surface
## has them, tangents (four floats per corner). Refined surfaces share a drawn
## vertex among the corners of one refined vertex and UV; this undoes it, so
## that they compare corner for corner with the reference and with level 0.
static func corner_form(p_drawn: Array) -> Array:
	var indices: PackedInt32Array = p_drawn[Mesh.ARRAY_INDEX]
	var corners := PackedInt32Array()
	for first in range(0, indices.size() - 5, 6):
		for k in 4:
			corners.append(indices[first + CORNER_AT_INDEX[k]])
	var form := []
	form.resize(Mesh.ARRAY_MAX)
	for slot in [Mesh.ARRAY_VERTEX, Mesh.ARRAY_NORMAL, Mesh.ARRAY_TEX_UV]:
		var values: Variant = p_drawn[slot]
		if values == null:
			continue
		var picked: Variant = values.duplicate()
		picked.resize(corners.size())
		for k in corners.size():
			picked[k] = values[corners[k]]
		form[slot] = picked
	if p_drawn[Mesh.ARRAY_TANGENT] != null:
		var tangents: PackedFloat32Array = p_drawn[Mesh.ARRAY_TANGENT]
		var picked := PackedFloat32Array()
		for corner in corners:
			picked.append_array(tangents.slice(4 * corner, 4 * corner + 4))
		form[Mesh.ARRAY_TANGENT] = picked
	form[Mesh.ARRAY_INDEX] = corners
	return form


## The per-corner form of surface p_surface of a rendering-server mesh.
static func drawn_corners(p_mesh_rid: RID, p_surface: int) -> Array:
	return corner_form(drawn(p_mesh_rid, p_surface))


## Why p_indices are not the triangles of refined quads in the drawn form, or
## "" when they are: six indices per quad split as (c0, c1, c3), (c1, c2, c3)
## with four different corners, every one of the p_vertex_count drawn
## vertices used.
static func triangle_form_mismatch(p_indices: PackedInt32Array, p_vertex_count: int) -> String:
	if p_indices.size() % 6 != 0:
		return "%d indices, not six per quad" % p_indices.size()
	var used := {}
	for first in range(0, p_indices.size(), 6):
		var q := first / 6
		if p_indices[first + 3] != p_indices[first + 1] or p_indices[first + 5] != p_indices[first + 2]:
			return "quad %d is not split along c1-c3: %s" % [q, p_indices.slice(first, first + 6)]
		var corners := []
		for k in 4:
			corners.append(p_indices[first + CORNER_AT_INDEX[k]])
		if distinct_count(corners) != 4:
			return "quad %d repeats a drawn vertex: %s" % [q, corners]
		for corner: int in corners:
			if corner < 0 or corner >= p_vertex_count:
				return "quad %d uses drawn vertex %d of %d" % [q, corner, p_vertex_count]
			used[corner] = true
	if used.size() != p_vertex_count:
		return "%d drawn vertices used of %d" % [used.size(), p_vertex_count]
	return ""


## Tangent p_vertex of a tangent array (four floats per vertex): direction in
## x, y, z, the sign of the binormal in w.
static func tangent_at(p_tangents: PackedFloat32Array, p_vertex: int) -> Vector4:
	return Vector4(p_tangents[4 * p_vertex], p_tangents[4 * p_vertex + 1], p_tangents[4 * p_vertex + 2],
			p_tangents[4 * p_vertex + 3])


## The tangents that the engine's own SurfaceTool makes for the same drawn
## triangles, positions, normals and UVs, four floats per drawn vertex.
static func engine_tangents(p_drawn: Array) -> PackedFloat32Array:
	var arrays := []
	arrays.resize(Mesh.ARRAY_MAX)
	for slot in [Mesh.ARRAY_VERTEX, Mesh.ARRAY_NORMAL, Mesh.ARRAY_TEX_UV, Mesh.ARRAY_INDEX]:
		arrays[slot] = p_drawn[slot]
	var mesh := ArrayMesh.new()
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, arrays)
	var tool := SurfaceTool.new()
	tool.create_from(mesh, 0)
	tool.generate_tangents()
	return tool.commit_to_arrays()[Mesh.ARRAY_TANGENT]


## Collects the engine's reports beside the test runner's own logger, so that
## a test can tell how often one came; the runner only tells whether it came.
class Reports extends Logger:
	var _mutex := Mutex.new()
	var _texts: Array[String] = []

	func _log_error(_function: String, _file: String, _line: int, p_code: String, p_rationale: String,
			_editor_notify: bool, _error_type: int, _script_backtraces: Array[ScriptBacktrace]) -> void:
		_mutex.lock()
		_texts.append(p_code + " " + p_rationale)
		_mutex.unlock()

	## How many reports so far contain p_text.
	func count(p_text: String) -> int:
		_mutex.lock()
		var matching := _texts.filter(func(text: String) -> bool: return text.contains(p_text)).size()
		_mutex.unlock()
		return matching


## The same control cage for the independent reference subdivision.
static func reference_mesh(p_arrays: Array) -> CatmullClarkReference.QuadCage:
	var vertices: PackedVector3Array = p_arrays[Mesh.ARRAY_VERTEX]
	var indices: PackedInt32Array = p_arrays[Mesh.ARRAY_INDEX]
	var uvs: PackedVector2Array = p_arrays[Mesh.ARRAY_TEX_UV]
	var uv_indices: PackedInt32Array = p_arrays[UV_INDEX]
	var mesh := CatmullClarkReference.QuadCage.new()
	for vertex in vertices:
		mesh.points.append_array(PackedFloat64Array([vertex.x, vertex.y, vertex.z]))
	mesh.quads = indices.slice(0, indices.size() / 4 * 4)
	if not uv_indices.is_empty():
		for k in mesh.quads.size():
			mesh.corner_uvs.append_array(PackedFloat64Array([uvs[uv_indices[k]].x, uvs[uv_indices[k]].y]))
	return mesh


## Why the drawn quads (four consecutive corners each, as corner_form gives
## them) are not the quads of p_expected, or "" when they are: every quad must
## be a quad of the reference, once each, corner for corner in the same
## winding, with the same UVs at its corners when the reference has UVs.
static func quads_mismatch(p_expected: CatmullClarkReference.QuadCage, p_positions: PackedVector3Array,
		p_uvs: PackedVector2Array) -> String:
	if p_positions.size() != 4 * p_expected.quad_count():
		return "%d quads where the reference has %d" % [p_positions.size() / 4.0, p_expected.quad_count()]
	var cells := _reference_cells(p_expected)
	var matched := {}
	for first in range(0, p_positions.size(), 4):
		var found := -1
		var rotation := -1
		for quad in _candidates(cells, _centre(p_positions, first)):
			rotation = -1 if matched.has(quad) else _matching_rotation(p_expected, quad, p_positions, first)
			if rotation >= 0:
				found = quad
				break
		if found < 0:
			return "quad %d (%s) is not a quad of the reference subdivision" % [first / 4, p_positions.slice(first, first + 4)]
		matched[found] = true
		if not p_expected.has_uvs():
			continue
		for c in 4:
			if p_expected.corner_uv_difference(found, (c + rotation) % 4, p_uvs[first + c]) > TOLERANCE:
				return "quad %d has another UV at corner %d: %s" % [first / 4, c, p_uvs[first + c]]
	return ""


# The reference quads are looked up by the cell of their centre, so that the
# match stays linear in the number of quads.
const _CELL := 0.01
const _CELL_MARGIN := 1e-4


static func _reference_cells(p_mesh: CatmullClarkReference.QuadCage) -> Dictionary:
	var cells := {}
	for quad in p_mesh.quad_count():
		var centre := Vector3()
		for corner in 4:
			var point: int = p_mesh.quads[4 * quad + corner]
			centre += Vector3(p_mesh.points[3 * point], p_mesh.points[3 * point + 1], p_mesh.points[3 * point + 2]) * 0.25
		var cell := Vector3i((centre / _CELL).floor())
		if not cells.has(cell):
			cells[cell] = []
		cells[cell].append(quad)
	return cells


static func _centre(p_positions: PackedVector3Array, p_first: int) -> Vector3:
	return (p_positions[p_first] + p_positions[p_first + 1] + p_positions[p_first + 2] + p_positions[p_first + 3]) * 0.25


# The quads whose centre lies in a cell within the margin of p_centre.
static func _candidates(p_cells: Dictionary, p_centre: Vector3) -> Array:
	var keys := {}
	for dx in [-_CELL_MARGIN, _CELL_MARGIN]:
		for dy in [-_CELL_MARGIN, _CELL_MARGIN]:
			for dz in [-_CELL_MARGIN, _CELL_MARGIN]:
				keys[Vector3i(((p_centre + Vector3(dx, dy, dz)) / _CELL).floor())] = true
	var quads := []
	for key in keys:
		quads.append_array(p_cells.get(key, []))
	return quads


# The rotation by which reference quad p_quad shows the drawn corners p_first
# to p_first + 3 in the same winding, or -1.
static func _matching_rotation(p_expected: CatmullClarkReference.QuadCage, p_quad: int, p_positions: PackedVector3Array,
		p_first: int) -> int:
	for rotation in 4:
		var all := true
		for c in 4:
			var point: int = p_expected.quads[4 * p_quad + (c + rotation) % 4]
			if p_expected.point_difference(point, p_positions[p_first + c]) > TOLERANCE:
				all = false
				break
		if all:
			return rotation
	return -1


## How many different values p_values holds (exact comparison).
static func distinct_count(p_values: Variant) -> int:
	var seen := {}
	for value in p_values:
		seen[value] = true
	return seen.size()
