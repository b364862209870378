extends RefCounted
## A closed quad torus of rings x segments quads with what a character mesh
## carries: UVs with seams, two bones with smooth weights and one blend shape.
##
## Positions are shared where the surface wraps around; the UVs are not, so
## the texture has its seams there, as an artist's torus would. A closed quad
## grid has as many vertices as faces at every level, so a torus refined to
## level L has rings x segments x 4^L vertices.

const ARRAY_UV_INDEX := 13
const ARRAY_MAX := 14
const BEND_BONE := 1
const BLEND_SHAPE := &"Swell"

var rings: int
var segments: int
var radius: float
var tube_radius: float
var arrays: Array


func _init(p_rings := 100, p_segments := 100, p_radius := 1.0, p_tube_radius := 0.35) -> void:
	rings = p_rings
	segments = p_segments
	radius = p_radius
	tube_radius = p_tube_radius
	arrays = _make_arrays()


func quad_count() -> int:
	return rings * segments


func refined_vertex_count(p_level: int) -> int:
	return quad_count() << (2 * p_level)


func make_mesh() -> SubdivDataMesh:
	var swell := []
	swell.resize(ARRAY_MAX)
	swell[Mesh.ARRAY_VERTEX] = _swell_offsets()
	var mesh := SubdivDataMesh.new()
	mesh.add_surface(arrays, [swell], _make_material(), "Torus")
	# The quad mesh takes its blend-shape names through its stored form.
	var data: Dictionary = mesh._get_data()
	data["blend_shape_names"] = [BLEND_SHAPE]
	mesh._set_data(data)
	return mesh


## The same torus as the engine draws a triangle mesh: one vertex per UV (so
## the seams split), two triangles per quad, with normals, tangents, bones,
## weights and the blend shape; MeshInstance3D skins it itself.
func make_triangle_mesh() -> ArrayMesh:
	var vertices := PackedVector3Array()
	var normals := PackedVector3Array()
	var tangents := PackedFloat32Array()
	var uvs := PackedVector2Array()
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	var swell := PackedVector3Array()
	var offsets := _swell_offsets()
	var cage: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX]
	for ring in rings + 1:
		var theta := _theta(ring)
		var bend := 0.5 - 0.5 * cos(theta)
		for segment in segments + 1:
			var at := (ring % rings) * segments + segment % segments
			vertices.append(cage[at])
			normals.append(_outward(ring, segment))
			tangents.append_array([-sin(theta), 0.0, cos(theta), 1.0])
			uvs.append(Vector2(float(ring) / rings, float(segment) / segments))
			bones.append_array([0, BEND_BONE, 0, 0])
			weights.append_array([1.0 - bend, bend, 0.0, 0.0])
			swell.append(offsets[at])
	var indices := PackedInt32Array()
	for ring in rings:
		for segment in segments:
			var a := ring * (segments + 1) + segment
			var b := a + segments + 1
			indices.append_array([a, b, a + 1, b, b + 1, a + 1])
	var surface := []
	surface.resize(Mesh.ARRAY_MAX)
	surface[Mesh.ARRAY_VERTEX] = vertices
	surface[Mesh.ARRAY_NORMAL] = normals
	surface[Mesh.ARRAY_TANGENT] = tangents
	surface[Mesh.ARRAY_TEX_UV] = uvs
	surface[Mesh.ARRAY_BONES] = bones
	surface[Mesh.ARRAY_WEIGHTS] = weights
	surface[Mesh.ARRAY_INDEX] = indices
	var shape := []
	shape.resize(Mesh.ARRAY_MAX)
	var shaped := vertices.duplicate()
	for v in shaped.size():
		shaped[v] += swell[v]
	shape[Mesh.ARRAY_VERTEX] = shaped
	shape[Mesh.ARRAY_NORMAL] = normals
	shape[Mesh.ARRAY_TANGENT] = tangents
	var mesh := ArrayMesh.new()
	mesh.add_blend_shape(BLEND_SHAPE)
	mesh.add_surface_from_arrays(Mesh.PRIMITIVE_TRIANGLES, surface, [shape])
	mesh.surface_set_material(0, _make_material())
	return mesh


## A root bone and a bend bone towards the torus' -x side: a vertex follows
## the bend bone the more, the nearer it is to that side.
func make_skeleton() -> Skeleton3D:
	var skeleton := Skeleton3D.new()
	skeleton.add_bone("Root")
	skeleton.add_bone("Bend")
	skeleton.set_bone_parent(BEND_BONE, 0)
	skeleton.set_bone_rest(BEND_BONE, Transform3D(Basis(), Vector3(-0.5 * radius, 0, 0)))
	skeleton.reset_bone_poses()
	return skeleton


## The cage as plain text for the bare OpenSubdiv baseline: a header line
## with the counts, then one line per vertex, per quad, per UV and per quad's
## UV indices.
func write_cage(p_path: String) -> Error:
	var file := FileAccess.open(p_path, FileAccess.WRITE)
	if file == null:
		return FileAccess.get_open_error()
	var vertices: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX]
	var uvs: PackedVector2Array = arrays[Mesh.ARRAY_TEX_UV]
	var indices: PackedInt32Array = arrays[Mesh.ARRAY_INDEX]
	var uv_indices: PackedInt32Array = arrays[ARRAY_UV_INDEX]
	file.store_line("subdiv-cage 1 vertices %d quads %d uvs %d" % [vertices.size(), indices.size() / 4, uvs.size()])
	for p in vertices:
		file.store_line("%.9f %.9f %.9f" % [p.x, p.y, p.z])
	_store_quads(file, indices)
	for uv in uvs:
		file.store_line("%.9f %.9f" % [uv.x, uv.y])
	_store_quads(file, uv_indices)
	file.close()
	return OK


func _store_quads(p_file: FileAccess, p_indices: PackedInt32Array) -> void:
	for q in range(0, p_indices.size(), 4):
		p_file.store_line("%d %d %d %d" % [p_indices[q], p_indices[q + 1], p_indices[q + 2], p_indices[q + 3]])


func _theta(p_ring: int) -> float:
	return TAU * p_ring / rings


func _phi(p_segment: int) -> float:
	return TAU * p_segment / segments


func _outward(p_ring: int, p_segment: int) -> Vector3:
	var theta := _theta(p_ring)
	var phi := _phi(p_segment)
	return Vector3(cos(phi) * cos(theta), sin(phi), cos(phi) * sin(theta))


func _make_arrays() -> Array:
	var vertices := PackedVector3Array()
	var normals := PackedVector3Array()
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for ring in rings:
		var theta := _theta(ring)
		var centre := Vector3(radius * cos(theta), 0, radius * sin(theta))
		var bend := 0.5 - 0.5 * cos(theta)
		for segment in segments:
			var outward := _outward(ring, segment)
			vertices.append(centre + outward * tube_radius)
			normals.append(outward)
			bones.append_array([0, BEND_BONE, 0, 0])
			weights.append_array([1.0 - bend, bend, 0.0, 0.0])
	var uvs := PackedVector2Array()
	for ring in rings + 1:
		for segment in segments + 1:
			uvs.append(Vector2(float(ring) / rings, float(segment) / segments))

	# Corners run (ring, segment), (ring + 1, segment), (ring + 1, segment + 1),
	# (ring, segment + 1): clockwise seen from outside, the engine's front face.
	var indices := PackedInt32Array()
	var uv_indices := PackedInt32Array()
	indices.resize(4 * quad_count())
	uv_indices.resize(4 * quad_count())
	const RING_STEPS := [0, 1, 1, 0]
	const SEGMENT_STEPS := [0, 0, 1, 1]
	var corner_index := 0
	for ring in rings:
		for segment in segments:
			for corner in 4:
				var r: int = ring + RING_STEPS[corner]
				var s: int = segment + SEGMENT_STEPS[corner]
				indices[corner_index] = (r % rings) * segments + s % segments
				uv_indices[corner_index] = r * (segments + 1) + s
				corner_index += 1

	var result := []
	result.resize(ARRAY_MAX)
	result[Mesh.ARRAY_VERTEX] = vertices
	result[Mesh.ARRAY_NORMAL] = normals
	result[Mesh.ARRAY_TEX_UV] = uvs
	result[Mesh.ARRAY_BONES] = bones
	result[Mesh.ARRAY_WEIGHTS] = weights
	result[Mesh.ARRAY_INDEX] = indices
	result[ARRAY_UV_INDEX] = uv_indices
	return result


## Three bulges around the ring, along the tube's normal.
func _swell_offsets() -> PackedVector3Array:
	var offsets := PackedVector3Array()
	for ring in rings:
		var amount := tube_radius * 0.3 * (0.5 + 0.5 * sin(3.0 * _theta(ring)))
		for segment in segments:
			offsets.append(_outward(ring, segment) * amount)
	return offsets


func _make_material() -> StandardMaterial3D:
	var checker := Image.create_empty(64, 64, false, Image.FORMAT_RGB8)
	for y in 64:
		for x in 64:
			var dark := ((x >> 3) + (y >> 3)) % 2 == 0
			checker.set_pixel(x, y, Color(0.25, 0.3, 0.45) if dark else Color(0.9, 0.85, 0.7))
	var material := StandardMaterial3D.new()
	material.albedo_texture = ImageTexture.create_from_image(checker)
	material.uv1_scale = Vector3(8, 2, 1)
	return material
