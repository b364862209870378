extends TestSuite
## Quad models through the whole import: converted and saved with their scene,
## and written to a glTF file by the engine and read back; either way drawn
## like the quad mesh they were made from, at rest and with a blend shape.

const TM := preload("res://lib/triangle_meshes.gd")
const LEVEL := 2
const REFINED_TOLERANCE := 1e-4
# Drawn normals come from the triangles each refined quad is split into, and
# the split follows the quad's first corner, which the pairing may rotate: on
# a curved surface they differ a little.
const NORMAL_TOLERANCE := 1e-2
const SCENE_PATH := "user://quad_import_round_trip.scn"
const GLTF_PATH := "user://quad_import_round_trip.gltf"


## A bent strip of three quads over four bones, with a UV seam between its
## second and third quads.
static func _bent_strip() -> Array:
	var quads := TM.empty_quad_arrays()
	var positions := PackedVector3Array()
	var normals := PackedVector3Array()
	var bones := PackedInt32Array()
	var weights := PackedFloat32Array()
	for column in 4:
		for row in 2:
			positions.append(Vector3(column, row, 0.25 * column * column))
			normals.append(Vector3(0, 0, 1))
			bones.append_array([column, mini(column + 1, 3), 0, 0])
			weights.append_array([0.75, 0.25, 0, 0])
	quads[Mesh.ARRAY_VERTEX] = positions
	quads[Mesh.ARRAY_NORMAL] = normals
	quads[Mesh.ARRAY_BONES] = bones
	quads[Mesh.ARRAY_WEIGHTS] = weights
	# Vertex 2 column + row; quad c spans columns c and c + 1.
	quads[Mesh.ARRAY_INDEX] = PackedInt32Array([0, 2, 3, 1, 2, 4, 5, 3, 4, 6, 7, 5])
	quads[Mesh.ARRAY_TEX_UV] = PackedVector2Array([Vector2(0, 0), Vector2(0.25, 0), Vector2(0.25, 1), Vector2(0, 1),
			Vector2(0.5, 0), Vector2(0.5, 1), Vector2(0.6, 0), Vector2(0.6, 1), Vector2(0.9, 0), Vector2(0.9, 1)])
	quads[TM.ARRAY_UV_INDEX] = PackedInt32Array([0, 1, 2, 3, 1, 4, 5, 2, 6, 8, 9, 7])
	return quads


## One blend shape that lifts the far end.
static func _lift_far_end(p_quads: Array) -> Array:
	var offsets := PackedVector3Array()
	for position: Vector3 in p_quads[Mesh.ARRAY_VERTEX]:
		offsets.append(Vector3(0, 0.1 * position.y, 0.5 * position.x))
	return [TM.shape_entry(offsets)]


static func _without_skin(p_quads: Array) -> Array:
	var quads := p_quads.duplicate()
	quads[Mesh.ARRAY_BONES] = null
	quads[Mesh.ARRAY_WEIGHTS] = null
	return quads


## The quad model as the modeller holds it: a quad mesh of two surfaces.
static func _original_mesh(p_surfaces: Array) -> SubdivDataMesh:
	var stored_surfaces := []
	for quads: Array in p_surfaces:
		stored_surfaces.append({arrays = quads, blend_shapes = _lift_far_end(quads)})
	var mesh := SubdivDataMesh.new()
	mesh._set_data({blend_shape_names = [&"Lift"], surfaces = stored_surfaces})
	return mesh


## The same model as the glTF import hands it over: triangle pairs.
static func _imported_surfaces(p_surfaces: Array) -> Array:
	return p_surfaces.map(func(quads: Array) -> Dictionary: return TM.imported_surface(quads, _lift_far_end(quads), "Surface"))


func _show(p_node: SubdivMeshInstance3D) -> SubdivMeshInstance3D:
	p_node.subdiv_level = LEVEL
	add_child(p_node)
	return p_node


func _show_mesh(p_mesh: SubdivDataMesh) -> SubdivMeshInstance3D:
	var node := SubdivMeshInstance3D.new()
	node.mesh = p_mesh
	return _show(node)


## The refined quads that a node draws, as lists of four corners: each
## refined quad (c0, c1, c2, c3) is drawn as the triangles (c0, c1, c3),
## (c1, c2, c3).
static func _drawn_quads(p_node: SubdivMeshInstance3D) -> Array:
	var rid := p_node.get_base()
	var quads := []
	for surface in RenderingServer.mesh_get_surface_count(rid):
		var arrays := RenderingServer.mesh_surface_get_arrays(rid, surface)
		var positions: PackedVector3Array = arrays[Mesh.ARRAY_VERTEX]
		var normals: PackedVector3Array = arrays[Mesh.ARRAY_NORMAL]
		var uvs: PackedVector2Array = arrays[Mesh.ARRAY_TEX_UV]
		var indices: PackedInt32Array = arrays[Mesh.ARRAY_INDEX]
		for first in range(0, indices.size() - 5, 6):
			var quad := []
			for k in [0, 1, 4, 2]:
				var vertex := indices[first + k]
				quad.append([positions[vertex], normals[vertex], uvs[vertex]])
			quads.append(quad)
	return quads


static func _near_corner(p_a: Array, p_b: Array) -> bool:
	return (p_a[0] - p_b[0]).length() <= REFINED_TOLERANCE and (p_a[1] - p_b[1]).length() <= NORMAL_TOLERANCE \
			and (p_a[2] - p_b[2]).length() <= REFINED_TOLERANCE


static func _same_up_to_rotation(p_a: Array, p_b: Array) -> bool:
	for rotation in 4:
		if range(4).all(func(corner: int) -> bool: return _near_corner(p_a[corner], p_b[(corner + rotation) % 4])):
			return true
	return false


## Why p_drawn are not the refined quads of p_original, in whatever order;
## empty if they are.
static func _quads_difference(p_drawn: Array, p_original: Array) -> String:
	if p_drawn.size() != p_original.size() or p_original.is_empty():
		return "%d refined quads drawn instead of %d" % [p_drawn.size(), p_original.size()]
	var unmatched := range(p_original.size())
	for quad in p_drawn.size():
		var match_at: int = unmatched.find_custom(func(k: int) -> bool: return _same_up_to_rotation(p_drawn[quad], p_original[k]))
		if match_at < 0:
			return "refined quad %d, %s, is not drawn by the original" % [quad, p_drawn[quad]]
		unmatched.remove_at(match_at)
	return ""


func _check_drawn_alike(p_node: SubdivMeshInstance3D, p_original: SubdivMeshInstance3D, p_what: String) -> void:
	var at_rest := _drawn_quads(p_original)
	check_eq(_quads_difference(_drawn_quads(p_node), at_rest), "", p_what + ", at rest")
	p_node.set("Lift", 0.5)
	p_original.set("Lift", 0.5)
	p_node.force_update_surface()
	p_original.force_update_surface()
	var lifted := _drawn_quads(p_original)
	check(_quads_difference(lifted, at_rest) != "", "the blend shape moves the original")
	check_eq(_quads_difference(_drawn_quads(p_node), lifted), "", p_what + ", with the blend shape at 0.5")
	p_original.set("Lift", 0.0)
	p_original.force_update_surface()


func test_converted_model_saved_with_its_scene_and_loaded_is_drawn_like_the_original_quads() -> void:
	var surfaces := [_bent_strip(), TM.seamed_strip()]
	var original := _show_mesh(_original_mesh(surfaces))
	var scene := Node3D.new()
	var source := TM.mesh_node(TM.IMPORTER_NODE, "Model", ["Lift"], _imported_surfaces(surfaces))
	source.name = "Imported"
	scene.add_child(source)
	source.owner = scene
	TM.convert_node(source)
	var packed := PackedScene.new()
	check_eq(packed.pack(scene), OK)
	check_eq(ResourceSaver.save(packed, SCENE_PATH), OK)
	await frames(1)
	scene.free()

	var loaded: PackedScene = ResourceLoader.load(SCENE_PATH, "", ResourceLoader.CACHE_MODE_IGNORE)
	DirAccess.remove_absolute(SCENE_PATH)
	var loaded_scene := loaded.instantiate()
	var node := loaded_scene.get_node("Imported") as SubdivMeshInstance3D
	loaded_scene.remove_child(node)
	loaded_scene.free()
	if check(node != null, "the loaded scene holds the converted node"):
		_check_drawn_alike(_show(node), original, "loaded")


# The engine's own glTF export and import: the file keeps each quad's two
# triangles together, but the way there and back turns every triangle
# (a, b, c) into (c, a, b); the import hands them over in an ImporterMesh
# (kept in the document's state) and, in the generated scene, as an
# ArrayMesh. The quads must come back facing the way they faced.
func test_quad_model_written_to_gltf_by_the_engine_and_read_back_converts_to_its_quads() -> void:
	# A mesh with no skeleton is written without its skin.
	var surfaces := [_without_skin(_bent_strip()), _without_skin(TM.seamed_strip())]
	var original := _show_mesh(_original_mesh(surfaces))
	var model := Node3D.new()
	var body := TM.mesh_node(TM.MESH_NODE, "BodyMesh", ["Lift"], _imported_surfaces(surfaces))
	body.name = "Body"
	model.add_child(body)
	body.owner = model
	var written := GLTFState.new()
	check_eq(GLTFDocument.new().append_from_scene(model, written), OK)
	check_eq(GLTFDocument.new().write_to_filesystem(written, GLTF_PATH), OK)
	model.free()

	var read := GLTFState.new()
	var reader := GLTFDocument.new()
	check_eq(reader.append_from_file(GLTF_PATH, read), OK)
	DirAccess.remove_absolute(GLTF_PATH)
	DirAccess.remove_absolute(GLTF_PATH.get_basename() + "0.bin")
	var meshes := read.get_meshes()
	if not check_eq(meshes.size(), 1, "one mesh in the file"):
		return
	var importer_node := ImporterMeshInstance3D.new()
	importer_node.mesh = meshes[0].mesh
	add_child(importer_node)
	var scene := reader.generate_scene(read)
	add_child(scene)
	var mesh_node := scene.get_node_or_null("Body") as MeshInstance3D
	check(mesh_node != null, "the generated scene holds the body as a MeshInstance3D")
	for source: Node3D in [importer_node, mesh_node]:
		if source == null:
			continue
		var parent := source.get_parent()
		var index := source.get_index()
		TM.convert_node(source)
		var converted := parent.get_child(index) as SubdivMeshInstance3D
		if not check(converted != null, source.get_class() + " is converted"):
			continue
		for s in surfaces.size():
			check_eq(TM.quad_difference(TM.stored_surface(converted.mesh, s).arrays, surfaces[s], TM.STORED_PRECISION), "",
					"%s, surface %d" % [source.get_class(), s])
		converted.subdiv_level = LEVEL
		_check_drawn_alike(converted, original, source.get_class())
