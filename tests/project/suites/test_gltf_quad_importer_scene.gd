extends TestSuite
## Imported mesh nodes of both kinds (ImporterMeshInstance3D with an
## ImporterMesh, MeshInstance3D with an ArrayMesh) replaced in their scene by
## SubdivMeshInstance3D nodes holding the quad mesh, and the nodes that are
## refused and left as they were.

const TM := preload("res://lib/triangle_meshes.gd")
const SURFACE_REFUSED := "Condition \"!quad_surface_arrays.size()\" is true."


## A skeleton with three bones whose children are "Before" and "After".
func _armature() -> Skeleton3D:
	var armature := Skeleton3D.new()
	armature.name = "Armature"
	for bone in ["Root", "Arm", "Hand"]:
		armature.add_bone(bone)
	add_child(armature)
	for child_name in ["Before", "After"]:
		var child := Node3D.new()
		child.name = child_name
		armature.add_child(child)
	return armature


## Puts p_source, named "Body", between "Before" and "After" of a new armature.
func _place(p_source: Node3D, p_armature := _armature()) -> Skeleton3D:
	p_source.name = "Body"
	p_source.position = Vector3(1, 2, 3)
	p_armature.add_child(p_source)
	p_armature.move_child(p_source, 1)
	return p_armature


func _check_left_in_place(p_source: Node3D, p_what: String) -> void:
	var armature := p_source.get_parent()
	if not check(armature != null, p_what + ": still in the tree"):
		return
	check_eq(armature.get_children().map(func(child: Node) -> String: return child.name), ["Before", "Body", "After"], p_what)
	check_eq(armature.get_child(1), p_source, p_what)
	check(not p_source.is_queued_for_deletion(), p_what + ": not queued for deletion")


## A triangle surface whose triangles do not pair up: the second pair of its
## 12 indices shares one vertex.
static func _unpaired_surface(p_name: String, p_index_count: int) -> Dictionary:
	var positions := PackedVector3Array()
	var normals := PackedVector3Array()
	var uvs := PackedVector2Array()
	for vertex in 8:
		positions.append(Vector3(vertex, vertex % 2, 2))
		normals.append(Vector3(0, 0, 1))
		uvs.append(Vector2(vertex, 0))
	var pairs := PackedInt32Array([0, 1, 3, 1, 2, 3, 4, 5, 6, 6, 7, 0])
	return TM.surface(TM.engine_surface(positions, normals, uvs, pairs.slice(0, p_index_count)), p_name)


func test_second_of_three_children_is_replaced_in_place_by_a_quad_mesh_node() -> void:
	var strip := TM.seamed_strip()
	var top := TM.lid()
	for kind in TM.NODE_KINDS:
		var surfaces := [TM.imported_surface(strip, TM.lifting_shapes(strip, 2), "Skin"),
				TM.imported_surface(top, TM.lifting_shapes(top, 2), "Cloth")]
		var armature := _armature()
		var skin := armature.create_skin_from_rest_transforms()
		var source := TM.mesh_node(kind, "BodyMesh", ["Smile", "Blink"], surfaces, skin, NodePath(".."))
		_place(source, armature)
		TM.convert_node(source)

		check_eq(armature.get_children().map(func(child: Node) -> String: return child.name), ["Before", "Body", "After"], kind)
		var converted := armature.get_child(1) as SubdivMeshInstance3D
		if not check(converted != null, kind + ": a SubdivMeshInstance3D stands in the source's place"):
			continue
		check_eq(converted.transform, Transform3D(), kind + ": no transform is carried over")
		check_eq(converted.get_skeleton_path(), NodePath(".."), kind)
		check_eq(converted.skin, skin, kind)
		var mesh := converted.mesh
		check_eq(mesh.resource_name, "BodyMesh", kind)
		check_eq(mesh._get_data().blend_shape_names, [&"Smile", &"Blink"], kind)
		if not check_eq(TM.stored_surface_count(mesh), 2, kind):
			continue
		var originals := [strip, top]
		for s in 2:
			var stored := TM.stored_surface(mesh, s)
			var what := "%s, surface %d" % [kind, s]
			check_eq(stored.name, surfaces[s].name, what)
			check_eq(stored.material, surfaces[s].material, what)
			check_eq(TM.quad_difference(stored.arrays, originals[s], TM.STORED_PRECISION), "", what)
			check_eq(stored.blend_shapes.size(), 2, what)
			for entry: Array in stored.blend_shapes:
				check_eq(entry[Mesh.ARRAY_VERTEX].size(), stored.arrays[Mesh.ARRAY_VERTEX].size(), what + ": an offset per vertex")
		check(source.is_queued_for_deletion(), kind + ": the source is queued for deletion")
		check(not source.is_inside_tree(), kind + ": the source is out of the tree")
		var source_id := source.get_instance_id()
		await frames(1)
		check(not is_instance_id_valid(source_id), kind + ": the source is freed at the end of the frame")


func test_node_without_skin_or_blend_shapes_gives_a_node_without_them() -> void:
	for kind in TM.NODE_KINDS:
		var source := TM.mesh_node(kind, "Plain", [], [TM.imported_surface(TM.seamed_strip(), [], "Skin")], null,
				NodePath("../.."))
		var armature := _place(source)
		TM.convert_node(source)
		var converted := armature.get_child(1) as SubdivMeshInstance3D
		if not check(converted != null, kind + " is converted"):
			continue
		check(converted.skin == null, kind + ": no skin")
		check_eq(converted.get_skeleton_path(), NodePath("../.."), kind)
		var data: Dictionary = converted.mesh._get_data()
		check(not data.has("blend_shape_names"), kind + ": no blend-shape names")
		check_eq(data.surfaces.size(), 1, kind)
		check(not data.surfaces[0].has("blend_shapes"), kind + ": no blend-shape data")


func test_surface_that_cannot_become_quads_stops_the_conversion_and_leaves_the_scene() -> void:
	for kind in TM.NODE_KINDS:
		# Were the third surface looked at, its 9 indices would bring a report of their own.
		var surfaces := [TM.imported_surface(TM.seamed_strip(), [], "Good"), _unpaired_surface("Unpaired", 12),
				_unpaired_surface("Odd", 9)]
		var source := TM.mesh_node(kind, "Broken", [], surfaces)
		_place(source)
		expect_error("Condition \"shared_verts.size() != 2\" is true. Mesh not convertible to quad mesh")
		expect_error("quad_surface.index_array.size() / 4 != surface.index_array.size() / 6")
		expect_error(SURFACE_REFUSED)
		TM.convert_node(source)
		_check_left_in_place(source, kind)


func test_eight_bone_weights_stop_the_conversion_before_any_arrays_are_read() -> void:
	for kind in TM.NODE_KINDS:
		# A quad that would convert if its arrays were read.
		var surface := _unpaired_surface("Heavy", 6)
		var bones := PackedInt32Array()
		var weights := PackedFloat32Array()
		for k in 8 * 8:
			bones.append(k % 3)
			weights.append(1.0 if k % 8 == 0 else 0.0)
		surface.arrays[Mesh.ARRAY_BONES] = bones
		surface.arrays[Mesh.ARRAY_WEIGHTS] = weights
		surface.flags = Mesh.ARRAY_FLAG_USE_8_BONE_WEIGHTS
		var source := TM.mesh_node(kind, "Heavy", [], [surface])
		_place(source)
		expect_error("Currently only 4 bone weights are supported. Conversion unsuccesful.")
		TM.convert_node(source)
		_check_left_in_place(source, kind)


func test_surface_without_indices_is_left_out_by_the_quad_mesh() -> void:
	for kind in TM.NODE_KINDS:
		var loose := TM.surface(TM.engine_surface(PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)]),
				PackedVector3Array([Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1)]),
				PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)]), PackedInt32Array()), "Loose")
		var source := TM.mesh_node(kind, "Loose", [], [loose, TM.imported_surface(TM.seamed_strip(), [], "Skin")])
		var armature := _place(source)
		# The quad conversion passes it on with no vertices; the quad mesh refuses that.
		expect_error("Condition \"vertex_count == 0\" is true.")
		TM.convert_node(source)
		var converted := armature.get_child(1) as SubdivMeshInstance3D
		if not check(converted != null, kind + " is converted"):
			continue
		check_eq(TM.stored_surface_count(converted.mesh), 1, kind)
		check_eq(TM.stored_surface(converted.mesh, 0).get("name"), "Skin", kind)


func test_node_without_a_parent_is_refused() -> void:
	for kind in TM.NODE_KINDS:
		var orphan := TM.mesh_node(kind, "Orphan", [], [TM.imported_surface(TM.seamed_strip(), [], "Skin")])
		expect_error("Only a node that has a parent can be replaced.")
		TM.convert_node(orphan)
		check(not orphan.is_queued_for_deletion(), kind + ": not queued for deletion")
		orphan.free()


# A post-import script converts the imported scene before it is saved: out
# of the tree, and the new node must keep the owner or it is not saved.
func test_node_of_a_scene_outside_the_tree_is_replaced_and_keeps_its_owner() -> void:
	for kind in TM.NODE_KINDS:
		var scene := Node3D.new()
		var first := Node3D.new()
		scene.add_child(first)
		first.owner = scene
		var source := TM.mesh_node(kind, "Body", [], [TM.imported_surface(TM.seamed_strip(), [], "Skin")])
		source.name = "Body"
		scene.add_child(source)
		source.owner = scene
		TM.convert_node(source)
		check_eq(scene.get_child_count(), 2, kind)
		var converted := scene.get_child(1) as SubdivMeshInstance3D
		if check(converted != null, kind + " is converted"):
			check_eq(converted.name, &"Body", kind)
			check_eq(converted.owner, scene, kind)
		check(source.is_queued_for_deletion(), kind + ": the source is queued for deletion")
		await frames(1)
		scene.free()


func test_arguments_without_a_convertible_mesh_are_reported_and_left_in_the_scene() -> void:
	var surfaces := [TM.imported_surface(TM.seamed_strip(), [], "Skin")]
	var importer_method := TM.convert_method(TM.IMPORTER_NODE)
	var mesh_method := TM.convert_method(TM.MESH_NODE)
	var box_node := MeshInstance3D.new()
	box_node.mesh = BoxMesh.new()
	var cases := [
		{name = "null to the importer-mesh method", method = importer_method, argument = null},
		{name = "null to the mesh method", method = mesh_method, argument = null},
		{name = "a plain node to the importer-mesh method", method = importer_method, argument = Node3D.new()},
		{name = "a plain node to the mesh method", method = mesh_method, argument = Node3D.new()},
		{name = "an importer node without a mesh", method = importer_method, argument = ImporterMeshInstance3D.new()},
		{name = "a mesh node without a mesh", method = mesh_method, argument = MeshInstance3D.new()},
		{name = "a mesh node whose mesh is not an ArrayMesh", method = mesh_method, argument = box_node},
		{name = "an importer node to the mesh method", method = mesh_method,
				argument = TM.mesh_node(TM.IMPORTER_NODE, "Body", [], surfaces)},
		{name = "a mesh node to the importer-mesh method", method = importer_method,
				argument = TM.mesh_node(TM.MESH_NODE, "Body", [], surfaces)},
	]
	for c: Dictionary in cases:
		if c.argument:
			add_child(c.argument)
		expect_error("Condition \"p_mesh.is_null()\" is true. Mesh is null")
		TM.call_importer(c.method, c.argument)
		if c.argument:
			check_eq(c.argument.get_parent(), self, c.name)
			check(not c.argument.is_queued_for_deletion(), c.name + ": not queued for deletion")
