extends TestSuite
## Imported mesh nodes of both kinds (ImporterMeshInstance3D with an
## ImporterMesh, MeshInstance3D with an ArrayMesh) replaced in their scene by
## SubdivMeshInstance3D nodes that hold the quad mesh and show what the old
## nodes showed, and the nodes that are refused and left as they were.

const TM := preload("res://lib/triangle_meshes.gd")
const DEGENERATE := "Mesh not convertible to quad mesh: triangle 3 has two corners at one position."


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


## A triangle surface that cannot become faces: the last of its 12 indices'
## four triangles has a corner twice.
static func _broken_surface(p_name: String, p_index_count: int) -> Dictionary:
	var positions := PackedVector3Array()
	var normals := PackedVector3Array()
	var uvs := PackedVector2Array()
	for vertex in 8:
		positions.append(Vector3(vertex, vertex % 2, 2))
		normals.append(Vector3(0, 0, 1))
		uvs.append(Vector2(vertex, 0))
	var pairs := PackedInt32Array([0, 1, 3, 1, 2, 3, 4, 5, 6, 6, 7, 7])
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
		check_eq(converted.transform, Transform3D(Basis(), Vector3(1, 2, 3)), kind + ": the transform is carried over")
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
		var surfaces := [TM.imported_surface(TM.seamed_strip(), [], "Good"), _broken_surface("Broken", 12),
				_broken_surface("Odd", 9)]
		var source := TM.mesh_node(kind, "Broken", [], surfaces)
		_place(source)
		expect_error(DEGENERATE)
		expect_error("Body is left as it was: its surface 1 cannot become quads.")
		check(TM.convert_node(source) == null, kind + ": no new node")
		_check_left_in_place(source, kind)


# Lines and points share corners as triangles do, but make no faces.
func test_surface_of_lines_or_points_leaves_the_node_as_it_was() -> void:
	for kind in TM.NODE_KINDS:
		for primitive in [Mesh.PRIMITIVE_LINES, Mesh.PRIMITIVE_POINTS]:
			var quad := TM.imported_surface(TM.seamed_strip(), [], "Quads")
			var strokes := TM.surface(quad.arrays, "Strokes", [], 0, primitive)
			var source := TM.mesh_node(kind, "Strokes", [], [quad, strokes])
			_place(source)
			expect_error("Body is left as it was: its surface 1 is not made of triangles, and only triangles can become quads.")
			TM.convert_node(source)
			_check_left_in_place(source, "%s, primitive %d" % [kind, primitive])


func test_eight_bone_weights_stop_the_conversion_before_any_arrays_are_read() -> void:
	for kind in TM.NODE_KINDS:
		# A quad that would convert if its arrays were read.
		var surface := _broken_surface("Heavy", 6)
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


# The surface would once have gone on as an empty one: read as one triangle
# per three vertices, its one triangle stays a face of its own.
func test_surface_without_indices_keeps_its_lone_triangle() -> void:
	for kind in TM.NODE_KINDS:
		var loose := TM.surface(TM.engine_surface(PackedVector3Array([Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)]),
				PackedVector3Array([Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1)]),
				PackedVector2Array([Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)]), PackedInt32Array()), "Loose")
		var source := TM.mesh_node(kind, "Loose", [], [TM.imported_surface(TM.seamed_strip(), [], "Skin"), loose])
		_place(source)
		var converted := TM.convert_node(source)
		if not check(converted != null, kind + ": converted"):
			continue
		var surfaces: Array = converted.mesh._get_data().surfaces
		check_eq(surfaces.size(), 2, kind + ": both surfaces")
		check_eq(surfaces[1].arrays[14], PackedInt32Array([3]), kind + ": the triangle")
		check_eq(surfaces[1].arrays[Mesh.ARRAY_INDEX], PackedInt32Array([0, 1, 2]), kind + ": its corners in the file's order")


func test_node_without_a_parent_is_refused() -> void:
	for kind in TM.NODE_KINDS:
		var orphan := TM.mesh_node(kind, "Orphan", [], [TM.imported_surface(TM.seamed_strip(), [], "Skin")])
		expect_error("Only a node that has a parent can be replaced.")
		TM.convert_node(orphan)
		check(not orphan.is_queued_for_deletion(), kind + ": not queued for deletion")
		orphan.free()


# A post-import script converts the imported scene before it is saved: out
# of the tree, and the new node must keep the owner or it is not saved, and
# what it shows besides.
func test_node_of_a_scene_outside_the_tree_is_replaced_and_keeps_its_owner() -> void:
	for kind in TM.NODE_KINDS:
		var scene := Node3D.new()
		var first := Node3D.new()
		scene.add_child(first)
		first.owner = scene
		var source := TM.mesh_node(kind, "Body", [], [TM.imported_surface(TM.seamed_strip(), [], "Skin")])
		source.name = "Body"
		source.position = Vector3(1, 2, 3)
		var override := StandardMaterial3D.new()
		if kind == TM.MESH_NODE:
			source.set_surface_override_material(0, override)
		scene.add_child(source)
		source.owner = scene
		TM.convert_node(source)
		check_eq(scene.get_child_count(), 2, kind)
		var converted := scene.get_child(1) as SubdivMeshInstance3D
		if check(converted != null, kind + " is converted"):
			check_eq(converted.name, &"Body", kind)
			check_eq(converted.owner, scene, kind)
			check_eq(converted.position, Vector3(1, 2, 3), kind)
			if kind == TM.MESH_NODE:
				check_eq(converted.get_surface_override_material(0), override, kind + ": the surface's material override")
		check(source.is_queued_for_deletion(), kind + ": the source is queued for deletion")
		await frames(1)
		scene.free()


func test_arguments_without_a_convertible_mesh_are_reported_and_left_in_the_scene() -> void:
	var surfaces := [TM.imported_surface(TM.seamed_strip(), [], "Skin")]
	var importer_method := TM.convert_method(TM.IMPORTER_NODE)
	var mesh_method := TM.convert_method(TM.MESH_NODE)
	var box_node := MeshInstance3D.new()
	box_node.mesh = BoxMesh.new()
	var needs_importer_node := "convert_importer_meshinstance_to_quad takes a node of the class ImporterMeshInstance3D; it was given "
	var needs_mesh_node := "convert_meshinstance_to_quad takes a node of the class MeshInstance3D; it was given "
	var cases := [
		{name = "null to the importer-mesh method", method = importer_method, argument = null, error = needs_importer_node + "null."},
		{name = "null to the mesh method", method = mesh_method, argument = null, error = needs_mesh_node + "null."},
		{name = "a plain node to the importer-mesh method", method = importer_method, argument = Node3D.new(),
				error = needs_importer_node + "an object of the class Node3D."},
		{name = "a plain node to the mesh method", method = mesh_method, argument = Node3D.new(), error = needs_mesh_node + "an object of the class Node3D."},
		{name = "an importer node without a mesh", method = importer_method, argument = ImporterMeshInstance3D.new(),
				error = "has no mesh to convert."},
		{name = "a mesh node without a mesh", method = mesh_method, argument = MeshInstance3D.new(), error = "has no mesh to convert."},
		{name = "a mesh node whose mesh is not an ArrayMesh", method = mesh_method, argument = box_node,
				error = "is left as it was: its mesh is a BoxMesh, and only an ArrayMesh can become quads."},
		{name = "an importer node to the mesh method", method = mesh_method,
				argument = TM.mesh_node(TM.IMPORTER_NODE, "Body", [], surfaces), error = needs_mesh_node + "an object of the class ImporterMeshInstance3D."},
		{name = "a mesh node to the importer-mesh method", method = importer_method,
				argument = TM.mesh_node(TM.MESH_NODE, "Body", [], surfaces), error = needs_importer_node + "an object of the class MeshInstance3D."},
	]
	for c: Dictionary in cases:
		if c.argument:
			add_child(c.argument)
		expect_error(c.error)
		check(TM.call_importer(c.method, c.argument) == null, c.name + ": no new node")
		if c.argument:
			check_eq(c.argument.get_parent(), self, c.name)
			check(not c.argument.is_queued_for_deletion(), c.name + ": not queued for deletion")
	for method in [importer_method, mesh_method]:
		expect_error("%s needs an object; it was given a value of type int." % method)
		TM.call_importer(method, 7)


## What a node of p_kind can show besides its mesh, each as the property set
## on the old node, the property read on the new one and a value other than
## the default.
static func _shown_settings(p_kind: String) -> Array:
	var settings := [
		["visible", "visible", false],
		["cast_shadow", "cast_shadow", GeometryInstance3D.SHADOW_CASTING_SETTING_SHADOWS_ONLY],
		["visibility_range_begin", "visibility_range_begin", 1.5],
		["visibility_range_begin_margin", "visibility_range_begin_margin", 0.5],
		["visibility_range_end", "visibility_range_end", 40.0],
		["visibility_range_end_margin", "visibility_range_end_margin", 2.0],
		["visibility_range_fade_mode", "visibility_range_fade_mode", GeometryInstance3D.VISIBILITY_RANGE_FADE_SELF],
		["rotation_order", "rotation_order", EULER_ORDER_ZXY],
		["top_level", "top_level", true],
		["visibility_parent", "visibility_parent", NodePath("../Far")],
		["process_mode", "process_mode", Node.PROCESS_MODE_DISABLED],
		["process_priority", "process_priority", 3],
		["process_physics_priority", "process_physics_priority", 4],
		["physics_interpolation_mode", "physics_interpolation_mode", Node.PHYSICS_INTERPOLATION_MODE_OFF],
		["auto_translate_mode", "auto_translate_mode", Node.AUTO_TRANSLATE_MODE_DISABLED],
		["editor_description", "editor_description", "Made in a modeller."],
	]
	if p_kind == TM.IMPORTER_NODE:
		settings.append(["layer_mask", "layers", 5])
		return settings
	settings.append_array([
		["layers", "layers", 5],
		["gi_mode", "gi_mode", GeometryInstance3D.GI_MODE_DYNAMIC],
		["material_override", "material_override", StandardMaterial3D.new()],
		["material_overlay", "material_overlay", StandardMaterial3D.new()],
		["transparency", "transparency", 0.25],
		["extra_cull_margin", "extra_cull_margin", 1.5],
		["custom_aabb", "custom_aabb", AABB(Vector3(-1, -2, -3), Vector3(4, 5, 6))],
		["lod_bias", "lod_bias", 2.0],
		["ignore_occlusion_culling", "ignore_occlusion_culling", true],
		["gi_lightmap_texel_scale", "gi_lightmap_texel_scale", 2.0],
		["sorting_offset", "sorting_offset", 0.5],
		["sorting_use_aabb_center", "sorting_use_aabb_center", false],
	])
	return settings


func test_new_node_shows_what_the_old_node_showed() -> void:
	var strip := TM.seamed_strip()
	var top := TM.lid()
	var turned := Transform3D(Basis.from_euler(Vector3(0.1, 0.2, 0.3)).scaled(Vector3(1, 2, 3)), Vector3(4, 5, 6))
	for kind in TM.NODE_KINDS:
		var source := TM.mesh_node(kind, "BodyMesh", ["Smile"], [TM.imported_surface(strip, TM.lifting_shapes(strip, 1), "Skin"),
				TM.imported_surface(top, TM.lifting_shapes(top, 1), "Cloth")])
		var armature := _place(source)
		var far := MeshInstance3D.new()
		far.name = "Far"
		armature.add_child(far)
		source.owner = armature
		source.unique_name_in_owner = true
		source.transform = turned
		var settings := _shown_settings(kind)
		for setting: Array in settings:
			source.set(setting[0], setting[2])
		source.set_meta("extras", {"from": "the file"})
		source.add_to_group("imported", true)
		var overlay := StandardMaterial3D.new()
		if kind == TM.MESH_NODE:
			source.set_surface_override_material(1, overlay)
			source.set_blend_shape_value(0, 0.25)
		var converted := TM.convert_node(source)
		if not check(converted != null and armature.get_child(1) == converted, kind + " is converted in place"):
			continue
		check_eq(converted.transform, turned, kind)
		for setting: Array in settings:
			check_eq(converted.get(setting[1]), setting[2], "%s: %s" % [kind, setting[1]])
		check_eq(converted.get_meta("extras", {}), {"from": "the file"}, kind + ": metadata")
		check(converted.is_in_group("imported"), kind + ": groups")
		check_eq(converted.owner, armature, kind)
		check_eq(armature.get_node_or_null("%Body"), converted, kind + ": its unique name")
		if kind == TM.MESH_NODE:
			check(converted.get_surface_override_material(0) == null, kind + ": no override where there was none")
			check_eq(converted.get_surface_override_material(1), overlay, kind)
			check_near(converted.get("Smile"), 0.25, 1e-6, kind + ": the blend-shape weight")
