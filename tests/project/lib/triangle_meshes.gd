class_name TriangleMeshes
extends RefCounted
## Triangle meshes as the engine's glTF import leaves a quad model, made from
## quad surface arrays (15 slots, slot 13 the per-corner UV index, slot 14 the
## face sizes, nil for quads), and the checks that compare what the quad
## import gives back with those quads.

const ARRAY_UV_INDEX := 13
const ARRAY_FACE_SIZES := 14
const QUAD_ARRAY_MAX := 15
const IMPORTER_NODE := "ImporterMeshInstance3D"
const MESH_NODE := "MeshInstance3D"
## The two kinds of node the import leaves a mesh in.
const NODE_KINDS: Array[String] = [IMPORTER_NODE, MESH_NODE]
## An ArrayMesh gives its normals and weights back through 16-bit encodings.
const STORED_PRECISION := 1e-3


## Two quads side by side, (P0, P1, P4, P3) and (P1, P2, P5, P4), with skin
## data, a UV seam along P1-P4 and the same UV at P3 and P5.
static func seamed_strip() -> Array:
	var quads := empty_quad_arrays()
	quads[Mesh.ARRAY_VERTEX] = PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0),
			Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(2, 1, 0)])
	quads[Mesh.ARRAY_NORMAL] = PackedVector3Array([Vector3(0, 0, 1), Vector3(0, 0.6, 0.8), Vector3(0, 0, 1),
			Vector3(0.6, 0, 0.8), Vector3(0, 0, 1), Vector3(0, -0.6, 0.8)])
	quads[Mesh.ARRAY_TEX_UV] = PackedVector2Array([Vector2(0, 0), Vector2(0.5, 0), Vector2(0.5, 1), Vector2(0, 1),
			Vector2(0.6, 0), Vector2(1, 0), Vector2(0.6, 1)])
	quads[Mesh.ARRAY_BONES] = PackedInt32Array([0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 0])
	quads[Mesh.ARRAY_WEIGHTS] = PackedFloat32Array([0.5, 0.5, 0, 0, 0.25, 0.75, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
			1, 0, 0, 0, 0.125, 0.875, 0, 0])
	quads[Mesh.ARRAY_INDEX] = PackedInt32Array([0, 1, 4, 3, 1, 2, 5, 4])
	quads[ARRAY_UV_INDEX] = PackedInt32Array([0, 1, 2, 3, 4, 5, 3, 6])
	return quads


## One quad standing above the strip, skinned to bone 2.
static func lid() -> Array:
	var quads := empty_quad_arrays()
	quads[Mesh.ARRAY_VERTEX] = PackedVector3Array([Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(1, 1, 1), Vector3(0, 1, 1)])
	quads[Mesh.ARRAY_NORMAL] = PackedVector3Array([Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1)])
	quads[Mesh.ARRAY_TEX_UV] = PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)])
	quads[Mesh.ARRAY_BONES] = PackedInt32Array([2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0])
	quads[Mesh.ARRAY_WEIGHTS] = PackedFloat32Array([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0])
	quads[Mesh.ARRAY_INDEX] = PackedInt32Array([0, 1, 2, 3])
	quads[ARRAY_UV_INDEX] = PackedInt32Array([0, 1, 2, 3])
	return quads


static func empty_quad_arrays() -> Array:
	var quads := []
	quads.resize(QUAD_ARRAY_MAX)
	return quads


## A triangle surface in the engine's 13-slot layout; an empty array leaves
## its slot nil (no indices: a plain triangle list).
static func engine_surface(p_vertices: PackedVector3Array, p_normals: PackedVector3Array, p_uvs: PackedVector2Array,
		p_indices: PackedInt32Array, p_bones := PackedInt32Array(), p_weights := PackedFloat32Array()) -> Array:
	var arrays := []
	arrays.resize(Mesh.ARRAY_MAX)
	arrays[Mesh.ARRAY_VERTEX] = p_vertices
	var slots := {Mesh.ARRAY_NORMAL: p_normals, Mesh.ARRAY_TEX_UV: p_uvs, Mesh.ARRAY_BONES: p_bones,
			Mesh.ARRAY_WEIGHTS: p_weights, Mesh.ARRAY_INDEX: p_indices}
	for slot in slots:
		if not slots[slot].is_empty():
			arrays[slot] = slots[slot]
	return arrays


## The surface that the engine's glTF import makes of a quad model: one
## vertex per distinct (control vertex, UV) corner, so UV seams split
## vertices, and each quad (c0, c1, c2, c3) as the consecutive triangles
## (c0, c2, c3), (c0, c1, c2): the exporter's fan, in the engine's winding.
static func quads_to_triangle_pairs(p_quads: Array) -> Array:
	var positions: PackedVector3Array = p_quads[Mesh.ARRAY_VERTEX]
	var normals: PackedVector3Array = p_quads[Mesh.ARRAY_NORMAL]
	var uvs: PackedVector2Array = p_quads[Mesh.ARRAY_TEX_UV]
	var bones: PackedInt32Array = p_quads[Mesh.ARRAY_BONES] if p_quads[Mesh.ARRAY_BONES] else PackedInt32Array()
	var weights: PackedFloat32Array = p_quads[Mesh.ARRAY_WEIGHTS] if p_quads[Mesh.ARRAY_WEIGHTS] else PackedFloat32Array()
	var split := _split_corners(p_quads)
	var split_positions := PackedVector3Array()
	var split_normals := PackedVector3Array()
	var split_uvs := PackedVector2Array()
	var split_bones := PackedInt32Array()
	var split_weights := PackedFloat32Array()
	for source: Vector2i in split.sources:
		split_positions.append(positions[source.x])
		split_normals.append(normals[source.x])
		split_uvs.append(uvs[source.y])
		if not bones.is_empty():
			split_bones.append_array(bones.slice(4 * source.x, 4 * source.x + 4))
			split_weights.append_array(weights.slice(4 * source.x, 4 * source.x + 4))
	return engine_surface(split_positions, split_normals, split_uvs, split.indices, split_bones, split_weights)


## The engine's blend-shape arrays for that surface: per blend shape, the
## shaped position (and the normal) of every vertex of the triangle surface.
static func blend_shapes_to_triangle_pairs(p_quads: Array, p_blend_shape_data: Array) -> Array:
	var positions: PackedVector3Array = p_quads[Mesh.ARRAY_VERTEX]
	var normals: PackedVector3Array = p_quads[Mesh.ARRAY_NORMAL]
	var split := _split_corners(p_quads)
	var shapes := []
	for entry: Array in p_blend_shape_data:
		var offsets: PackedVector3Array = entry[Mesh.ARRAY_VERTEX]
		var shaped := PackedVector3Array()
		var shaped_normals := PackedVector3Array()
		for source: Vector2i in split.sources:
			shaped.append(positions[source.x] + offsets[source.x])
			shaped_normals.append(normals[source.x])
		var shape := []
		shape.resize(Mesh.ARRAY_MAX)
		shape[Mesh.ARRAY_VERTEX] = shaped
		shape[Mesh.ARRAY_NORMAL] = shaped_normals
		shapes.append(shape)
	return shapes


## Which control vertex (x) and UV (y) each triangle-surface vertex stands
## for, and the triangle indices over those vertices.
static func _split_corners(p_quads: Array) -> Dictionary:
	var quad_indices: PackedInt32Array = p_quads[Mesh.ARRAY_INDEX]
	var uv_indices: PackedInt32Array = p_quads[ARRAY_UV_INDEX]
	var vertex_of_corner := {}
	var sources: Array[Vector2i] = []
	var indices := PackedInt32Array()
	var quad := [0, 0, 0, 0]
	for corner in quad_indices.size():
		var source := Vector2i(quad_indices[corner], uv_indices[corner])
		if not vertex_of_corner.has(source):
			vertex_of_corner[source] = sources.size()
			sources.append(source)
		quad[corner % 4] = vertex_of_corner[source]
		if corner % 4 == 3:
			for k in [0, 2, 3, 0, 1, 2]:
				indices.append(quad[k])
	return {sources = sources, indices = indices}


## p_surface with its triangles in the order p_order (a permutation of their
## numbers) and triangle t's corners turned p_turns[t] places: (a, b, c)
## turned once is (c, a, b), as the engine's glTF export and import turn it.
static func reordered(p_surface: Array, p_order: Array, p_turns: Array) -> Array:
	var indices: PackedInt32Array = p_surface[Mesh.ARRAY_INDEX]
	var reordered_indices := PackedInt32Array()
	for triangle: int in p_order:
		for corner in 3:
			reordered_indices.append(indices[3 * triangle + (corner + 3 - p_turns[triangle] % 3) % 3])
	var arrays := p_surface.duplicate()
	arrays[Mesh.ARRAY_INDEX] = reordered_indices
	return arrays


## One blend-shape data entry: 14 slots, the offsets in slot 0.
static func shape_entry(p_offsets: PackedVector3Array) -> Array:
	var entry := empty_quad_arrays()
	entry[Mesh.ARRAY_VERTEX] = p_offsets
	return entry


## Blend-shape data of p_count shapes; shape k lifts vertex v by (k + 1) * v / 8.
static func lifting_shapes(p_quads: Array, p_count: int) -> Array:
	var vertex_count: int = p_quads[Mesh.ARRAY_VERTEX].size()
	var data := []
	for shape in p_count:
		var offsets := PackedVector3Array()
		for vertex in vertex_count:
			offsets.append(Vector3(0, 0, (shape + 1) * vertex / 8.0))
		data.append(shape_entry(offsets))
	return data


## One surface of a source mesh: its engine arrays, blend-shape arrays, name,
## material, format flags and primitive type.
static func surface(p_arrays: Array, p_name: String, p_blend_shapes := [], p_flags := 0,
		p_primitive := Mesh.PRIMITIVE_TRIANGLES) -> Dictionary:
	return {arrays = p_arrays, name = p_name, blend_shapes = p_blend_shapes, material = StandardMaterial3D.new(),
			flags = p_flags, primitive = p_primitive}


## The surface that the import makes of quad surface arrays and their blend-shape data.
static func imported_surface(p_quads: Array, p_blend_shape_data: Array, p_name: String) -> Dictionary:
	return surface(quads_to_triangle_pairs(p_quads), p_name, blend_shapes_to_triangle_pairs(p_quads, p_blend_shape_data))


static func importer_mesh(p_name: String, p_shape_names: Array, p_surfaces: Array) -> ImporterMesh:
	var mesh := ImporterMesh.new()
	mesh.resource_name = p_name
	for shape_name: String in p_shape_names:
		mesh.add_blend_shape(shape_name)
	for source: Dictionary in p_surfaces:
		mesh.add_surface(source.primitive, source.arrays, source.blend_shapes, {}, source.material, source.name, source.flags)
	return mesh


## Its blend shapes hold shaped positions, as the glTF import makes them
## (normalized; a relative one would hold offsets).
static func array_mesh(p_name: String, p_shape_names: Array, p_surfaces: Array) -> ArrayMesh:
	var mesh := ArrayMesh.new()
	mesh.resource_name = p_name
	mesh.blend_shape_mode = Mesh.BLEND_SHAPE_MODE_NORMALIZED
	for shape_name: String in p_shape_names:
		mesh.add_blend_shape(shape_name)
	for source: Dictionary in p_surfaces:
		mesh.add_surface_from_arrays(source.primitive, source.arrays, source.blend_shapes, {}, source.flags)
		mesh.surface_set_material(mesh.get_surface_count() - 1, source.material)
		mesh.surface_set_name(mesh.get_surface_count() - 1, source.name)
	return mesh


## A node of p_kind holding a mesh of p_surfaces, as the import leaves it.
static func mesh_node(p_kind: String, p_mesh_name: String, p_shape_names: Array, p_surfaces: Array,
		p_skin: Skin = null, p_skeleton_path := NodePath("..")) -> Node3D:
	var node: Node3D
	if p_kind == IMPORTER_NODE:
		node = ImporterMeshInstance3D.new()
		node.mesh = importer_mesh(p_mesh_name, p_shape_names, p_surfaces)
	else:
		node = MeshInstance3D.new()
		node.mesh = array_mesh(p_mesh_name, p_shape_names, p_surfaces)
	node.set_skin(p_skin)
	node.set_skeleton_path(p_skeleton_path)
	return node


static func convert_method(p_kind: String) -> StringName:
	return &"convert_importer_meshinstance_to_quad" if p_kind == IMPORTER_NODE else &"convert_meshinstance_to_quad"


## Calls p_method of a new importer with p_argument, as an import script
## does, and gives back what it returns: the new node, or null.
static func call_importer(p_method: StringName, p_argument: Variant) -> SubdivMeshInstance3D:
	var importer := GLTFQuadImporter.new()
	var converted: SubdivMeshInstance3D = importer.call(p_method, p_argument)
	importer.free()
	return converted


## Converts a node of either kind with the method for its kind.
static func convert_node(p_node: Node3D) -> SubdivMeshInstance3D:
	return call_importer(convert_method(IMPORTER_NODE if p_node is ImporterMeshInstance3D else MESH_NODE), p_node)


## The stored form of surface p_surface of a quad mesh: "arrays", and
## "blend_shapes", "material" and "name" where the surface has them.
static func stored_surface(p_mesh: Mesh, p_surface: int) -> Dictionary:
	return p_mesh._get_data().surfaces[p_surface]


static func stored_surface_count(p_mesh: Mesh) -> int:
	return p_mesh._get_data().surfaces.size()


## Why p_converted does not hold the quads of p_original in the same order,
## each up to a rotation of its corners, with the same position, normal, UV,
## bones and weights at every corner; empty if it does. Vertex and UV
## numbering may differ. Normals and weights may differ by p_tolerance.
static func quad_difference(p_converted: Array, p_original: Array, p_tolerance := 0.0) -> String:
	var corners: Variant = _corner_lists(p_converted, p_original)
	if corners is String:
		return corners
	var converted: Array = corners[0]
	var original: Array = corners[1]
	for quad in converted.size() / 4:
		if not _same_quad(converted, quad, original, quad, p_tolerance):
			return "quad %d differs: %s instead of %s" % [quad, converted.slice(4 * quad, 4 * quad + 4),
					original.slice(4 * quad, 4 * quad + 4)]
	return ""


## Like quad_difference, but the quads may come in any order. A quad whose
## corners go round the other way is not the same quad: it faces the other way.
static func quad_set_difference(p_converted: Array, p_original: Array, p_tolerance := 0.0) -> String:
	var corners: Variant = _corner_lists(p_converted, p_original)
	if corners is String:
		return corners
	var converted: Array = corners[0]
	var original: Array = corners[1]
	var unmatched := range(original.size() / 4)
	for quad in converted.size() / 4:
		var found: int = unmatched.find_custom(func(other: int) -> bool: return _same_quad(converted, quad, original, other, p_tolerance))
		if found < 0:
			return "quad %d, %s, is none of the original's" % [quad, converted.slice(4 * quad, 4 * quad + 4)]
		unmatched.remove_at(found)
	return ""


## The corners of both quad arrays, or why they cannot be compared.
static func _corner_lists(p_converted: Array, p_original: Array) -> Variant:
	if p_converted.size() != QUAD_ARRAY_MAX:
		return "the converted arrays have %d slots" % p_converted.size()
	var converted := _corners_of(p_converted)
	var original := _corners_of(p_original)
	if converted.size() != original.size():
		return "%d corners instead of %d" % [converted.size(), original.size()]
	return [converted, original]


## Whether quad p_quad of p_converted is quad p_other of p_original with its
## corners rotated.
static func _same_quad(p_converted: Array, p_quad: int, p_original: Array, p_other: int, p_tolerance: float) -> bool:
	for rotation in 4:
		var same := true
		for k in 4:
			same = same and _same_corner(p_converted[4 * p_quad + k], p_original[4 * p_other + (k + rotation) % 4], p_tolerance)
		if same:
			return true
	return false


static func _same_corner(p_a: Dictionary, p_b: Dictionary, p_tolerance: float) -> bool:
	if p_a.position != p_b.position or p_a.uv != p_b.uv or p_a.bones != p_b.bones:
		return false
	var normal_error: Vector3 = (p_a.normal - p_b.normal).abs()
	if maxf(normal_error.x, maxf(normal_error.y, normal_error.z)) > p_tolerance:
		return false
	if p_a.weights.size() != p_b.weights.size():
		return false
	for k in p_a.weights.size():
		if absf(p_a.weights[k] - p_b.weights[k]) > p_tolerance:
			return false
	return true


## Everything a quad corner carries, read through its vertex and UV index.
static func _corners_of(p_quads: Array) -> Array[Dictionary]:
	var positions: PackedVector3Array = p_quads[Mesh.ARRAY_VERTEX]
	var normals: PackedVector3Array = p_quads[Mesh.ARRAY_NORMAL]
	var uvs: PackedVector2Array = p_quads[Mesh.ARRAY_TEX_UV]
	var bones: PackedInt32Array = p_quads[Mesh.ARRAY_BONES] if p_quads[Mesh.ARRAY_BONES] else PackedInt32Array()
	var weights: PackedFloat32Array = p_quads[Mesh.ARRAY_WEIGHTS] if p_quads[Mesh.ARRAY_WEIGHTS] else PackedFloat32Array()
	var indices: PackedInt32Array = p_quads[Mesh.ARRAY_INDEX]
	var uv_indices: PackedInt32Array = p_quads[ARRAY_UV_INDEX]
	var corners: Array[Dictionary] = []
	for corner in indices.size():
		var vertex := indices[corner]
		corners.append({position = positions[vertex], normal = normals[vertex], uv = uvs[uv_indices[corner]],
				bones = bones.slice(4 * vertex, 4 * vertex + 4), weights = weights.slice(4 * vertex, 4 * vertex + 4)})
	return corners
