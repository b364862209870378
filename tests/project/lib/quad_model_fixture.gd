extends RefCounted
## The quad model that fixtures/quad_model.gltf holds, as quad surface arrays
## (15 slots, slot 13 the per-corner UV index, slot 14 nil: quads) with its
## node placement. The file was written from these by
## fixtures/make_quad_model.gd, through the engine's glTF export, with the
## triangles in the order and corner order of a Blender export: each quad
## (q0, q1, q2, q3), wound as the engine draws its front, written as the glTF
## triangles (q0, q3, q2), (q0, q2, q1), the first
## two quads' halves one after the other and then, two quads at a time, the
## halves interleaved: triangle 4 pairs with 6, 5 with 7.

const ARRAY_UV_INDEX := 13
const QUAD_ARRAY_MAX := 15
const GLTF_PATH := "res://fixtures/quad_model.gltf"
## The same file, imported with the engine's settings alone.
const PLAIN_GLTF_PATH := "res://fixtures/quad_model_plain.gltf"
const SUBDIV_LEVEL := 2
const BULGE := "Bulge"

## The import names the skeleton after its class.
const MESH_PATHS: Array[String] = ["Grid", "Pivot/Cap", "Skeleton3D/Arm"]
const TIP_REST := Transform3D(Basis(), Vector3(0, 1, 0))


## Where the mesh node at p_path stands in its parent: moved, rotated and
## scaled, the cap non-uniformly; a skinned node follows its skeleton.
static func transform_of(p_path: String) -> Transform3D:
	match p_path:
		"Grid":
			return Transform3D(Basis.from_euler(Vector3(0, PI / 4, 0)).scaled(Vector3(1.5, 1.5, 1.5)), Vector3(1, 0.5, -2))
		"Pivot/Cap":
			return Transform3D(Basis.from_euler(Vector3(PI / 2, 0, 0)).scaled(Vector3(2, 1, 0.5)), Vector3(0.5, 0, 1))
	return Transform3D()


static func pivot_transform() -> Transform3D:
	return Transform3D(Basis.from_euler(Vector3(0, 0, PI / 6)), Vector3(0, 2, 0))


## A grid of p_columns x p_rows quads of side p_cell in the XY plane, facing
## +Z; p_uv_of(column, row, corner) gives each corner's UV.
static func grid(p_columns: int, p_rows: int, p_cell: float, p_uv_of: Callable) -> Array:
	var quads := []
	quads.resize(QUAD_ARRAY_MAX)
	var positions := PackedVector3Array()
	var normals := PackedVector3Array()
	for row in p_rows + 1:
		for column in p_columns + 1:
			positions.append(Vector3(column * p_cell, row * p_cell, 0))
			normals.append(Vector3(0, 0, 1))
	var indices := PackedInt32Array()
	var uvs := PackedVector2Array()
	var uv_indices := PackedInt32Array()
	for row in p_rows:
		for column in p_columns:
			# Seen from +Z the engine draws a front clockwise.
			var corners: Array[Vector2i] = [Vector2i(column, row), Vector2i(column, row + 1), Vector2i(column + 1, row + 1),
					Vector2i(column + 1, row)]
			for corner in corners:
				indices.append(corner.y * (p_columns + 1) + corner.x)
				var uv: Vector2 = p_uv_of.call(column, row, corner)
				var slot := uvs.find(uv)
				if slot < 0:
					slot = uvs.size()
					uvs.append(uv)
				uv_indices.append(slot)
	quads[Mesh.ARRAY_VERTEX] = positions
	quads[Mesh.ARRAY_NORMAL] = normals
	quads[Mesh.ARRAY_INDEX] = indices
	quads[Mesh.ARRAY_TEX_UV] = uvs
	quads[ARRAY_UV_INDEX] = uv_indices
	return quads


## Three by two quads with a UV seam between the second and third columns.
static func grid_quads() -> Array:
	return grid(3, 2, 1.0, func(column: int, _row: int, corner: Vector2i) -> Vector2:
		if column < 2:
			return Vector2(corner.x * 0.25, corner.y * 0.5)
		return Vector2(0.6 + (corner.x - 2) * 0.4, corner.y * 0.5))


## The grid's blend shape: its two inner vertices bulge out.
static func grid_bulge_offsets() -> PackedVector3Array:
	var offsets := PackedVector3Array()
	for vertex in 12:
		offsets.append(Vector3(0, 0, 0.5) if vertex in [5, 6] else Vector3())
	return offsets


static func cap_quads() -> Array:
	return grid(2, 1, 0.5, func(_column: int, _row: int, corner: Vector2i) -> Vector2: return Vector2(corner) * 0.5)


## One column of four quads up the two bones, Root below and Tip above.
static func arm_quads() -> Array:
	var quads := grid(1, 4, 0.5, func(_column: int, _row: int, corner: Vector2i) -> Vector2: return Vector2(corner.x, corner.y * 0.25))
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for row in 5:
		var tip_weight: float = [0.0, 0.0, 0.5, 1.0, 1.0][row]
		for column in 2:
			bones.append_array([0, 1, 0, 0])
			weights.append_array([1.0 - tip_weight, tip_weight, 0, 0])
	quads[Mesh.ARRAY_BONES] = bones
	quads[Mesh.ARRAY_WEIGHTS] = weights
	return quads


## The quads of the mesh node at p_path.
static func quads_of(p_path: String) -> Array:
	match p_path:
		"Grid":
			return grid_quads()
		"Pivot/Cap":
			return cap_quads()
	return arm_quads()


## The order of the triangles in the file, as pairs (quad, half).
static func triangle_order(p_quad_count: int) -> Array:
	var order := []
	for quad in mini(2, p_quad_count):
		order.append_array([[quad, 0], [quad, 1]])
	var quad := 2
	while quad + 1 < p_quad_count:
		order.append_array([[quad, 0], [quad + 1, 0], [quad, 1], [quad + 1, 1]])
		quad += 2
	if quad < p_quad_count:
		order.append_array([[quad, 0], [quad, 1]])
	return order
