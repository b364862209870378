extends TestSuite
## The stored form of a quad mesh, the property _data that the engine saves
## and loads with resources and scenes.

const NO_ARRAYS := "has no arrays; the surface is not loaded."
const NOT_A_DICTIONARY := "must be a Dictionary; the surface is not loaded."
const SIZE := "A surface needs its arrays in 15 slots (or 14, all quads)"


# Two blend shapes; the first surface has skin, both blend shapes, a material
# and a name, the second is bare.
func _full_mesh(p_material: Material) -> SubdivDataMesh:
	var mesh := QuadMeshes.mesh([], [&"open", &"close"])
	var shapes := [QuadMeshes.uniform_blend_shape(6, Vector3(1, 0, 0)), QuadMeshes.uniform_blend_shape(6, Vector3(0, 0, -1))]
	mesh.add_surface(QuadMeshes.with_rigid_skin(QuadMeshes.grid_with_seam(2, 1), 3), shapes, p_material, "body")
	mesh.add_surface(QuadMeshes.cube(), [], null, "")
	return mesh


func _red_material() -> StandardMaterial3D:
	var material := StandardMaterial3D.new()
	material.albedo_color = Color.RED
	return material


func _stored_surface(p_arrays: Variant, p_name: String) -> Dictionary:
	var surface := {}
	if p_arrays != null:
		surface["arrays"] = p_arrays
	surface["name"] = p_name
	return surface


func _names_of(p_mesh: SubdivDataMesh) -> Array:
	return p_mesh._data.get("blend_shape_names", [])


func test_stored_form_holds_only_what_is_there() -> void:
	var empty: Dictionary = SubdivDataMesh.new()._data
	check_eq(empty, {"surfaces": []})

	var material := _red_material()
	var arrays := QuadMeshes.grid(2, 1)
	var shapes := [QuadMeshes.uniform_blend_shape(6, Vector3.UP), QuadMeshes.uniform_blend_shape(6, Vector3.DOWN)]
	var mesh := QuadMeshes.mesh([], [&"open", &"close"])
	mesh.add_surface(arrays, shapes, material, "body")
	mesh.add_surface(QuadMeshes.cube(), [], null, "")

	var data: Dictionary = mesh._data
	check_eq(data.keys(), ["blend_shape_names", "surfaces"])
	check_eq(data.blend_shape_names, [&"open", &"close"])
	var surfaces: Array = data.surfaces
	if not check_eq(surfaces.size(), 2):
		return
	check_eq(surfaces[0].keys(), ["arrays", "blend_shapes", "material", "name"])
	check_eq(surfaces[1].keys(), ["arrays"])
	check_eq(surfaces[0].arrays, arrays)
	check_eq(surfaces[0].blend_shapes, shapes)
	check(is_same(surfaces[0].material, material), "the material itself")
	check_eq(surfaces[0].name, "body")


# The stored form is a copy: editing it, in place or not, leaves the mesh and
# every later stored form as they were.
func test_editing_a_stored_form_leaves_the_mesh_as_it_is() -> void:
	var mesh := _full_mesh(_red_material())
	var before: Dictionary = mesh._data.duplicate(true)
	var triangles := mesh.surface_get_arrays(0)
	var data: Dictionary = mesh._data
	data.blend_shape_names.append(&"extra")
	data.blend_shape_names[0] = 5
	var surface: Dictionary = data.surfaces[0]
	surface.arrays[Mesh.ARRAY_INDEX][3] = 400
	surface.arrays[Mesh.ARRAY_VERTEX].resize(1)
	surface.arrays[Mesh.ARRAY_BONES] = PackedInt32Array([1])
	surface.arrays.resize(4)
	surface.blend_shapes[0][Mesh.ARRAY_VERTEX].resize(1)
	surface.blend_shapes[1].clear()
	surface.blend_shapes.append(QuadMeshes.uniform_blend_shape(6, Vector3.LEFT))
	data.surfaces[1].arrays = 7
	check_eq(mesh._data, before, "the next stored form")
	check_eq(mesh.surface_get_arrays(0), triangles, "the triangle form")


# Everything a script can see of a mesh but its materials.
func _check_same_content(p_loaded: SubdivDataMesh, p_original: SubdivDataMesh, p_how: String) -> void:
	var loaded: Dictionary = p_loaded._data
	var original: Dictionary = p_original._data
	check_eq(loaded.keys(), original.keys(), p_how)
	check_eq(loaded.blend_shape_names, original.blend_shape_names, p_how)
	for name in loaded.blend_shape_names:
		check_eq(typeof(name), TYPE_STRING_NAME, p_how + ": blend-shape names stay names")
	if not check_eq(p_loaded.get_surface_count(), p_original.get_surface_count(), p_how):
		return
	for i in p_original.get_surface_count():
		var what := "%s, surface %d" % [p_how, i]
		var loaded_surface: Dictionary = loaded.surfaces[i]
		var original_surface: Dictionary = original.surfaces[i]
		check_eq(loaded_surface.keys(), original_surface.keys(), what)
		check_eq(loaded_surface.arrays, original_surface.arrays, what)
		check_eq(loaded_surface.get("blend_shapes"), original_surface.get("blend_shapes"), what)
		check_eq(loaded_surface.get("name"), original_surface.get("name"), what)
		check_eq(p_loaded.surface_get_arrays(i), p_original.surface_get_arrays(i), what)


func test_saved_and_loaded_mesh_has_the_same_content() -> void:
	var original := _full_mesh(_red_material())
	var directory := DirAccess.create_temp("subdiv_data_mesh")
	for extension in ["tres", "res"]:
		var path := directory.get_current_dir().path_join("mesh." + extension)
		if not check_eq(ResourceSaver.save(original, path), OK, "saving " + path):
			continue
		var loaded := ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE) as SubdivDataMesh
		if not check(loaded != null, "a SubdivDataMesh loads from " + path):
			continue
		_check_same_content(loaded, original, extension)
		var material := loaded.surface_get_material(0) as StandardMaterial3D
		if check(material != null, extension + ": the material comes back"):
			check_eq(material.albedo_color, Color.RED, extension)
		check(loaded.surface_get_material(1) == null, extension + ": the bare surface has no material")


# What is saved is what the mesh checked, whatever was done to a stored form
# taken from it before: the file loads with every surface.
func test_saved_mesh_is_what_it_checked_after_its_stored_form_was_edited() -> void:
	var original := _full_mesh(_red_material())
	var expected := _full_mesh(_red_material())
	var data: Dictionary = original._data
	data.surfaces[0].arrays.resize(4)
	data.surfaces[1].arrays[Mesh.ARRAY_INDEX][0] = 100
	data.surfaces[1].arrays[Mesh.ARRAY_NORMAL].clear()
	data.surfaces[0].blend_shapes[1][Mesh.ARRAY_VERTEX].resize(2)
	var directory := DirAccess.create_temp("subdiv_data_mesh")
	for extension in ["tres", "res"]:
		var path := directory.get_current_dir().path_join("edited." + extension)
		if not check_eq(ResourceSaver.save(original, path), OK, "saving " + path):
			continue
		var loaded := ResourceLoader.load(path, "", ResourceLoader.CACHE_MODE_IGNORE) as SubdivDataMesh
		if check(loaded != null, "a SubdivDataMesh loads from " + path):
			_check_same_content(loaded, expected, extension)


func test_loading_a_deep_copy_restores_the_mesh() -> void:
	var material := _red_material()
	var original := _full_mesh(material)
	var loaded := SubdivDataMesh.new()
	loaded._data = original._data.duplicate(true)
	_check_same_content(loaded, original, "deep copy")
	check_eq(loaded.surface_get_material(0), material)


func test_loading_its_own_stored_form_keeps_everything() -> void:
	var mesh := _full_mesh(_red_material())
	var data: Dictionary = mesh._get_data()
	var arrays: Array = data.surfaces[0].arrays.duplicate(true)
	mesh._set_data(data)
	check_eq(_names_of(mesh), [&"open", &"close"])
	check_eq(data.blend_shape_names.size(), 2, "the dictionary loaded keeps its names")
	check_eq(mesh.get_surface_count(), 2)
	check_eq(mesh._data.surfaces[0].arrays, arrays, "the same arrays")
	# Nor does the loaded dictionary reach into the mesh afterwards.
	data.surfaces[0].arrays[Mesh.ARRAY_INDEX][0] = 100
	data.blend_shape_names.clear()
	check_eq(mesh._data.surfaces[0].arrays, arrays, "the arrays as loaded")
	check_eq(_names_of(mesh), [&"open", &"close"], "the names as loaded")


func test_stored_form_taken_earlier_survives_emptying_the_mesh() -> void:
	var mesh := _full_mesh(_red_material())
	var data: Dictionary = mesh._data
	mesh._data = {}
	check_eq(mesh._data, {"surfaces": []})
	var loaded := SubdivDataMesh.new()
	loaded._data = data
	check_eq(_names_of(loaded), [&"open", &"close"])
	check_eq(loaded.get_surface_count(), 2)


func test_refused_surfaces_are_skipped_and_loading_goes_on() -> void:
	var short_arrays := QuadMeshes.grid(2, 1)
	short_arrays.resize(13)
	var surfaces := [
		_stored_surface(QuadMeshes.with_slot(QuadMeshes.grid(2, 1), Mesh.ARRAY_INDEX, PackedInt32Array()), "no quads"),
		_stored_surface(QuadMeshes.grid(2, 1), "first"),
		_stored_surface(short_arrays, "short"),
		_stored_surface(null, "no arrays"),
		42,
		_stored_surface(QuadMeshes.grid(1, 1), "last"),
	]
	var mesh := SubdivDataMesh.new()
	expect_error("A surface needs at least one face.")
	expect_error(SIZE)
	expect_error(NO_ARRAYS)
	expect_error(NOT_A_DICTIONARY)
	mesh._data = {"surfaces": surfaces}
	var stored: Array = mesh._data.surfaces
	check_eq(stored.map(func(surface: Dictionary) -> String: return surface.name), ["first", "last"])
	check_eq(mesh.get_faces().size(), 6 * 3, "both kept surfaces are shown to the engine")


# A stored surface whose parts have the wrong types is refused with a report
# naming the part; the surfaces after it load.
func test_stored_surface_with_parts_of_the_wrong_type_is_refused() -> void:
	var parts := [
		["material", Resource.new(), "The material of stored surface 0 must be a Material or null, not a Resource; the surface is refused."],
		["material", 3, "The material of stored surface 0 must be a Material or null, not a int; the surface is refused."],
		["name", 7, "The name of stored surface 0 must be a String; the surface is not loaded."],
		["blend_shapes", "open", "The blend shapes of stored surface 0 must be an Array; the surface is not loaded."],
		["arrays", PackedInt32Array(), "The arrays of stored surface 0 must be an Array; the surface is not loaded."],
	]
	for part in parts:
		var refused := _stored_surface(QuadMeshes.grid(1, 1), "refused")
		refused[part[0]] = part[1]
		var mesh := SubdivDataMesh.new()
		expect_error(part[2])
		mesh._data = {"surfaces": [refused, _stored_surface(QuadMeshes.grid(1, 1), "loaded")]}
		check_eq(mesh._data.surfaces.map(func(surface: Dictionary) -> String: return surface.name), ["loaded"], part[0])


# What the whole stored form hangs on, of the wrong type or inconsistent:
# refused whole, and the mesh keeps what it held.
func test_stored_form_of_the_wrong_shape_leaves_the_mesh_as_it_was() -> void:
	var one := [_stored_surface(QuadMeshes.grid(1, 1), "one")]
	var forms := [
		[{"surfaces": 5}, "The stored form's surfaces must be an Array; the mesh keeps what it held."],
		[{"blend_shape_names": "open"}, "The stored form's blend_shape_names must be an Array of names"],
		[{"blend_shape_names": [&"open", 5], "surfaces": one}, "The stored form's blend-shape name 1 must be a String that is not empty"],
		[{"blend_shape_names": [&""], "surfaces": one}, "The stored form's blend-shape name 0 must be a String that is not empty"],
		[{"blend_shape_names": [&"open", "open"], "surfaces": one}, "The stored form names two blend shapes \"open\""],
	]
	for form in forms:
		var mesh := _full_mesh(_red_material())
		var before: Dictionary = mesh._data
		expect_error(form[1])
		mesh._data = form[0]
		check_eq(mesh._data, before, var_to_str(form[0]))


# Each surface carries as many blend shapes as the mesh names, or none.
func test_stored_surface_with_another_number_of_blend_shapes_is_refused() -> void:
	var surface := _stored_surface(QuadMeshes.grid(1, 1), "three")
	surface["blend_shapes"] = [QuadMeshes.uniform_blend_shape(4, Vector3.UP)]
	var bare := _stored_surface(QuadMeshes.grid(1, 1), "bare")
	var mesh := SubdivDataMesh.new()
	expect_error("The surface has 1 blend shapes, but the mesh's blend shapes are 3.")
	mesh._data = {"blend_shape_names": [&"a", &"b", &"c"], "surfaces": [surface, bare]}
	check_eq(mesh._data.surfaces.map(func(s: Dictionary) -> String: return s.name), ["bare"])


func test_loading_replaces_everything_that_was_there() -> void:
	var loads := [
		[{}, 0, []],
		[{"surfaces": [_stored_surface(QuadMeshes.grid(1, 1), "new")]}, 1, []],
		[{"blend_shape_names": [&"wide"]}, 0, [&"wide"]],
	]
	for loaded in loads:
		var mesh := _full_mesh(_red_material())
		mesh._data = loaded[0]
		check_eq(mesh.get_surface_count(), loaded[1], var_to_str(loaded[0]))
		check_eq(_names_of(mesh), loaded[2], var_to_str(loaded[0]))
