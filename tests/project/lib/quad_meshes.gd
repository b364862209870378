class_name QuadMeshes
## Quad surface arrays and quad meshes for tests. Quad surface arrays have
## 14 slots: the engine's 13 mesh array slots (Mesh.ARRAY_*) plus the
## per-corner index into the UV array at slot 13. Faces wind clockwise seen
## from their front, as the engine's front faces do.

const ARRAY_UV_INDEX := 13
const ARRAY_MAX := 14
## Arrays with faces of other sizes have a 15th slot, their sizes.
const ARRAY_FACE_SIZES := 14


## Quad surface arrays from their parts; the UV slots stay nil when p_uvs is
## empty, and the UV index defaults to the vertex index.
static func surface(p_vertices: PackedVector3Array, p_normals: PackedVector3Array, p_indices: PackedInt32Array,
		p_uvs := PackedVector2Array(), p_uv_indices := PackedInt32Array()) -> Array:
	var arrays := []
	arrays.resize(ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = p_vertices
	arrays[Mesh.ARRAY_NORMAL] = p_normals
	arrays[Mesh.ARRAY_INDEX] = p_indices
	if not p_uvs.is_empty():
		arrays[Mesh.ARRAY_TEX_UV] = p_uvs
		arrays[ARRAY_UV_INDEX] = p_uv_indices if not p_uv_indices.is_empty() else p_indices
	return arrays


## A copy of p_arrays in 15 slots, the last holding p_sizes: the corners of
## each face in turn.
static func with_face_sizes(p_arrays: Array, p_sizes: PackedInt32Array) -> Array:
	var copy := p_arrays.duplicate()
	copy.resize(ARRAY_FACE_SIZES + 1)
	copy[ARRAY_FACE_SIZES] = p_sizes
	return copy


## A copy of p_arrays (its slots still shared) with p_slot set to p_value.
static func with_slot(p_arrays: Array, p_slot: int, p_value: Variant) -> Array:
	var copy := p_arrays.duplicate()
	copy[p_slot] = p_value
	return copy


## A cube of edge p_size centred on the origin: 8 vertices (vertex x + 2y + 4z
## at the corner (x, y, z) of the unit cube), 6 quads, each face mapped onto
## the whole UV square through 4 shared UVs.
static func cube(p_size := 1.0) -> Array:
	var vertices := PackedVector3Array()
	var normals := PackedVector3Array()
	for i in 8:
		var corner := Vector3(i & 1, (i >> 1) & 1, (i >> 2) & 1) - Vector3(0.5, 0.5, 0.5)
		vertices.append(corner * p_size)
		normals.append(corner.normalized())
	var indices := PackedInt32Array([0, 2, 6, 4, 5, 7, 3, 1, 4, 5, 1, 0, 2, 3, 7, 6, 0, 1, 3, 2, 6, 7, 5, 4])
	var uv_indices := PackedInt32Array()
	for face in 6:
		uv_indices.append_array([0, 1, 2, 3])
	var uvs := PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)])
	return surface(vertices, normals, indices, uvs, uv_indices)


## A p_columns x p_rows grid of unit quads in the XZ plane facing +Y: vertex
## x + (p_columns + 1) z at (x, 0, z), quad x + p_columns z from that vertex.
## The UVs follow the grid, u = x / p_columns and v = z / p_rows.
static func grid(p_columns: int, p_rows: int) -> Array:
	var vertices := PackedVector3Array()
	var normals := PackedVector3Array()
	var uvs := PackedVector2Array()
	for z in p_rows + 1:
		for x in p_columns + 1:
			vertices.append(Vector3(x, 0, z))
			normals.append(Vector3.UP)
			uvs.append(Vector2(float(x) / p_columns, float(z) / p_rows))
	return surface(vertices, normals, _grid_quads(p_columns, p_rows), uvs)


## The grid above mapped as two UV islands that meet at the vertex column
## p_columns / 2: the left quads take u from 0 to 0.45 and the right quads
## from 0.55 to 1, so the vertices of that column carry one UV per side.
## UV entries 0 to V - 1 belong to the vertices as seen from the left, the
## entries after them to the seam vertices as seen from the right.
static func grid_with_seam(p_columns: int, p_rows: int) -> Array:
	assert(p_columns >= 2, "a seam needs a column of quads on each side")
	var arrays := grid(p_columns, p_rows)
	var seam := p_columns / 2
	var uvs: PackedVector2Array = arrays[Mesh.ARRAY_TEX_UV]
	var uv_indices: PackedInt32Array = arrays[Mesh.ARRAY_INDEX].duplicate()
	var seam_uv := {}
	for z in p_rows + 1:
		for x in p_columns + 1:
			var vertex := x + (p_columns + 1) * z
			var v := float(z) / p_rows
			if x <= seam:
				uvs[vertex] = Vector2(0.45 * x / seam, v)
			else:
				uvs[vertex] = Vector2(0.55 + 0.45 * (x - seam) / (p_columns - seam), v)
			if x == seam:
				seam_uv[vertex] = uvs.size()
				uvs.append(Vector2(0.55, v))
	for corner in uv_indices.size():
		var quad_column := (corner / 4) % p_columns
		if quad_column >= seam and seam_uv.has(uv_indices[corner]):
			uv_indices[corner] = seam_uv[uv_indices[corner]]
	arrays[Mesh.ARRAY_TEX_UV] = uvs
	arrays[ARRAY_UV_INDEX] = uv_indices
	return arrays


## p_arrays with every vertex fully bound to p_bone: four bones and four
## weights per vertex, the first one carrying the whole weight.
static func with_rigid_skin(p_arrays: Array, p_bone := 0) -> Array:
	var vertex_count: int = p_arrays[Mesh.ARRAY_VERTEX].size()
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for v in vertex_count:
		bones.append_array([p_bone, 0, 0, 0])
		weights.append_array([1.0, 0.0, 0.0, 0.0])
	var copy := with_slot(p_arrays, Mesh.ARRAY_BONES, bones)
	copy[Mesh.ARRAY_WEIGHTS] = weights
	return copy


## One blend-shape entry: 14 slots, slot 0 holding the offset of every vertex.
static func blend_shape(p_offsets: PackedVector3Array) -> Array:
	var entry := []
	entry.resize(ARRAY_MAX)
	entry[Mesh.ARRAY_VERTEX] = p_offsets
	return entry


## A blend-shape entry moving each of p_vertex_count vertices by p_offset.
static func uniform_blend_shape(p_vertex_count: int, p_offset: Vector3) -> Array:
	var offsets := PackedVector3Array()
	for v in p_vertex_count:
		offsets.append(p_offset)
	return blend_shape(offsets)


## A quad mesh with one surface per quad surface arrays in p_surfaces, the
## blend-shape names p_names and, where given, the blend-shape entries
## p_blend_shapes[i] of surface i. It goes through the stored form, which is
## the one way a script gives a mesh its blend-shape names.
static func mesh(p_surfaces: Array, p_names: Array = [], p_blend_shapes: Array = []) -> SubdivDataMesh:
	var surfaces := []
	for i in p_surfaces.size():
		var entry := {"arrays": p_surfaces[i]}
		if i < p_blend_shapes.size():
			entry["blend_shapes"] = p_blend_shapes[i]
		surfaces.append(entry)
	var data := {"surfaces": surfaces}
	if not p_names.is_empty():
		data["blend_shape_names"] = p_names
	var quad_mesh := SubdivDataMesh.new()
	quad_mesh._data = data
	return quad_mesh


static func _grid_quads(p_columns: int, p_rows: int) -> PackedInt32Array:
	var indices := PackedInt32Array()
	for z in p_rows:
		for x in p_columns:
			var first := x + (p_columns + 1) * z
			indices.append_array([first, first + 1, first + p_columns + 2, first + p_columns + 1])
	return indices
