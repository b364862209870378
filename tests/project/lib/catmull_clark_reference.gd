class_name CatmullClarkReference
extends RefCounted
## A plain, independent Catmull-Clark subdivision of quad meshes, used to check
## the refined surfaces that come out of OpenSubdiv. Boundaries follow the
## "edges only" rule: boundary edges are creases (edge point = midpoint, vertex
## point = (6v + a + b) / 8 along the boundary), corners are not pinned. UVs are
## face-varying and interpolated linearly inside each quad. Everything is kept
## in double precision, so that the engine's float results are compared with
## values that carry no rounding of their own worth speaking of.


## A quad control cage in double precision.
class QuadCage:
	## x, y, z of each point, one after the other.
	var points := PackedFloat64Array()
	## Four point indices per quad.
	var quads := PackedInt32Array()
	## u, v of each corner of each quad, parallel to `quads`; empty without UVs.
	var corner_uvs := PackedFloat64Array()

	func point_count() -> int:
		return points.size() / 3

	func quad_count() -> int:
		return quads.size() / 4

	## The largest difference per axis between point p_index and p_position,
	## taken in double precision.
	func point_difference(p_index: int, p_position: Vector3) -> float:
		var difference := 0.0
		for axis in 3:
			difference = maxf(difference, absf(points[3 * p_index + axis] - p_position[axis]))
		return difference

	## The same for the UV of corner p_corner (0 to 3) of quad p_quad.
	func corner_uv_difference(p_quad: int, p_corner: int, p_uv: Vector2) -> float:
		var at := 2 * (4 * p_quad + p_corner)
		return maxf(absf(corner_uvs[at] - p_uv.x), absf(corner_uvs[at + 1] - p_uv.y))

	func has_uvs() -> bool:
		return not corner_uvs.is_empty()


# The connectivity that the three point rules need.
class _Adjacency:
	var edge_a := PackedInt32Array()
	var edge_b := PackedInt32Array()
	## Per edge, the faces that use it (one on the boundary, two inside).
	var edge_faces: Array[PackedInt32Array] = []
	var edge_of_pair := {}
	var vertex_faces: Array[PackedInt32Array] = []
	var vertex_edges: Array[PackedInt32Array] = []

	func edge(p_a: int, p_b: int) -> int:
		return edge_of_pair[Vector2i(mini(p_a, p_b), maxi(p_a, p_b))]

	func is_boundary_edge(p_edge: int) -> bool:
		return edge_faces[p_edge].size() == 1

	func other_end(p_edge: int, p_vertex: int) -> int:
		return edge_b[p_edge] if edge_a[p_edge] == p_vertex else edge_a[p_edge]


## One refinement step. Child quad 4f + i of face f lies at corner i of f and
## runs (vertex point, point of edge i, face point, point of edge i - 1), so
## every child keeps its parent's winding. Refined points: vertex points, then
## edge points, then face points.
static func refine(p_mesh: QuadCage) -> QuadCage:
	var adjacency := _build_adjacency(p_mesh)
	var faces := _face_points(p_mesh)
	var edges := _edge_points(p_mesh, adjacency, faces)

	var refined := QuadCage.new()
	refined.points = _vertex_points(p_mesh, adjacency, faces)
	var edge_base := refined.point_count()
	refined.points.append_array(edges)
	var face_base := refined.point_count()
	refined.points.append_array(faces)

	for f in p_mesh.quad_count():
		for i in 4:
			var next := (i + 1) % 4
			var previous := (i + 3) % 4
			var corner: int = p_mesh.quads[4 * f + i]
			refined.quads.append_array(PackedInt32Array([corner,
					edge_base + adjacency.edge(corner, p_mesh.quads[4 * f + next]),
					face_base + f,
					edge_base + adjacency.edge(p_mesh.quads[4 * f + previous], corner)]))
			if p_mesh.has_uvs():
				var centre := _uv_centre(p_mesh, f)
				var uv := _corner_uv(p_mesh, f, i)
				var next_uv := _corner_uv(p_mesh, f, next)
				var previous_uv := _corner_uv(p_mesh, f, previous)
				refined.corner_uvs.append_array(uv)
				refined.corner_uvs.append_array(_mix(uv, next_uv))
				refined.corner_uvs.append_array(centre)
				refined.corner_uvs.append_array(_mix(previous_uv, uv))
	return refined


static func refine_levels(p_mesh: QuadCage, p_levels: int) -> QuadCage:
	var mesh := p_mesh
	for level in p_levels:
		mesh = refine(mesh)
	return mesh


# UVs stay in double precision as u, v pairs, never passing through Vector2.
static func _corner_uv(p_mesh: QuadCage, p_quad: int, p_corner: int) -> PackedFloat64Array:
	var at := 2 * (4 * p_quad + p_corner)
	return p_mesh.corner_uvs.slice(at, at + 2)


static func _mix(p_a: PackedFloat64Array, p_b: PackedFloat64Array) -> PackedFloat64Array:
	return PackedFloat64Array([(p_a[0] + p_b[0]) * 0.5, (p_a[1] + p_b[1]) * 0.5])


static func _uv_centre(p_mesh: QuadCage, p_quad: int) -> PackedFloat64Array:
	var sum := PackedFloat64Array([0.0, 0.0])
	for corner in 4:
		var uv := _corner_uv(p_mesh, p_quad, corner)
		sum[0] += uv[0] * 0.25
		sum[1] += uv[1] * 0.25
	return sum


static func _build_adjacency(p_mesh: QuadCage) -> _Adjacency:
	var adjacency := _Adjacency.new()
	for v in p_mesh.point_count():
		adjacency.vertex_faces.append(PackedInt32Array())
		adjacency.vertex_edges.append(PackedInt32Array())
	for f in p_mesh.quad_count():
		for i in 4:
			var a: int = p_mesh.quads[4 * f + i]
			var b: int = p_mesh.quads[4 * f + (i + 1) % 4]
			adjacency.vertex_faces[a].append(f)
			var key := Vector2i(mini(a, b), maxi(a, b))
			if not adjacency.edge_of_pair.has(key):
				var index := adjacency.edge_a.size()
				adjacency.edge_a.append(a)
				adjacency.edge_b.append(b)
				adjacency.edge_faces.append(PackedInt32Array())
				adjacency.edge_of_pair[key] = index
				adjacency.vertex_edges[a].append(index)
				adjacency.vertex_edges[b].append(index)
			adjacency.edge_faces[adjacency.edge_of_pair[key]].append(f)
	return adjacency


# Points are kept as x, y, z triples; these add and scale them in place.
static func _add_point(r_sum: PackedFloat64Array, p_points: PackedFloat64Array, p_index: int, p_scale: float = 1.0) -> void:
	for axis in 3:
		r_sum[axis] += p_points[3 * p_index + axis] * p_scale


static func _scaled(p_sum: PackedFloat64Array, p_scale: float) -> PackedFloat64Array:
	return PackedFloat64Array([p_sum[0] * p_scale, p_sum[1] * p_scale, p_sum[2] * p_scale])


static func _face_points(p_mesh: QuadCage) -> PackedFloat64Array:
	var points := PackedFloat64Array()
	for f in p_mesh.quad_count():
		var sum := PackedFloat64Array([0.0, 0.0, 0.0])
		for corner in 4:
			_add_point(sum, p_mesh.points, p_mesh.quads[4 * f + corner])
		points.append_array(_scaled(sum, 0.25))
	return points


static func _edge_points(p_mesh: QuadCage, p_adjacency: _Adjacency, p_face_points: PackedFloat64Array) -> PackedFloat64Array:
	var points := PackedFloat64Array()
	for e in p_adjacency.edge_a.size():
		var sum := PackedFloat64Array([0.0, 0.0, 0.0])
		_add_point(sum, p_mesh.points, p_adjacency.edge_a[e])
		_add_point(sum, p_mesh.points, p_adjacency.edge_b[e])
		if p_adjacency.is_boundary_edge(e):
			points.append_array(_scaled(sum, 0.5))
		else:
			_add_point(sum, p_face_points, p_adjacency.edge_faces[e][0])
			_add_point(sum, p_face_points, p_adjacency.edge_faces[e][1])
			points.append_array(_scaled(sum, 0.25))
	return points


static func _boundary_vertex_point(p_mesh: QuadCage, p_adjacency: _Adjacency, p_vertex: int) -> PackedFloat64Array:
	var sum := PackedFloat64Array([0.0, 0.0, 0.0])
	_add_point(sum, p_mesh.points, p_vertex, 6.0)
	for e in p_adjacency.vertex_edges[p_vertex]:
		if p_adjacency.is_boundary_edge(e):
			_add_point(sum, p_mesh.points, p_adjacency.other_end(e, p_vertex))
	return _scaled(sum, 1.0 / 8.0)


static func _interior_vertex_point(p_mesh: QuadCage, p_adjacency: _Adjacency, p_face_points: PackedFloat64Array,
		p_vertex: int) -> PackedFloat64Array:
	var edges := p_adjacency.vertex_edges[p_vertex]
	var n := float(edges.size())
	var around := PackedFloat64Array([0.0, 0.0, 0.0])
	for e in edges:
		_add_point(around, p_mesh.points, p_adjacency.other_end(e, p_vertex))
	for f in p_adjacency.vertex_faces[p_vertex]:
		_add_point(around, p_face_points, f)
	var result := _scaled(around, 1.0 / (n * n))
	_add_point(result, p_mesh.points, p_vertex, (n - 2.0) / n)
	return result


static func _is_on_boundary(p_adjacency: _Adjacency, p_vertex: int) -> bool:
	for e in p_adjacency.vertex_edges[p_vertex]:
		if p_adjacency.is_boundary_edge(e):
			return true
	return false


static func _vertex_points(p_mesh: QuadCage, p_adjacency: _Adjacency, p_face_points: PackedFloat64Array) -> PackedFloat64Array:
	var points := PackedFloat64Array()
	for v in p_mesh.point_count():
		if p_adjacency.vertex_edges[v].is_empty():
			points.append_array(p_mesh.points.slice(3 * v, 3 * v + 3))
		elif _is_on_boundary(p_adjacency, v):
			points.append_array(_boundary_vertex_point(p_mesh, p_adjacency, v))
		else:
			points.append_array(_interior_vertex_point(p_mesh, p_adjacency, p_face_points, v))
	return points
