extends TestSuite
## Bad input at random, with a fixed seed: quad arrays and stored forms with
## slots of the wrong type or size, indices out of range, positions that are not
## numbers, fed to the mesh and then to everything that reads it (the engine's
## mesh queries, a node subdividing and weighting it). Nothing may crash, and
## what the mesh keeps must stay readable; reports are expected and not checked.
## SUBDIV_FUZZ_ITERATIONS sets how many rounds run (2000 by default).

const SEED := 20261221
const NODE_EVERY := 8

var _random := RandomNumberGenerator.new()


func _iterations() -> int:
	var wanted := OS.get_environment("SUBDIV_FUZZ_ITERATIONS")
	return int(wanted) if wanted.is_valid_int() else 2000


func _base_surface() -> Array:
	return QuadMeshes.with_rigid_skin(QuadMeshes.grid_with_seam(3, 2))


func _random_value() -> Variant:
	var size := _random.randi_range(0, 40)
	match _random.randi_range(0, 8):
		0:
			return null
		1:
			return _random.randi_range(-3, 100)
		2:
			return "quads"
		3:
			var ints := PackedInt32Array()
			for i in size:
				ints.append(_random.randi_range(-5, 60))
			return ints
		4:
			var points := PackedVector3Array()
			for i in size:
				points.append(Vector3(_random.randf_range(-2, 2), _random.randf_range(-2, 2), _random.randf_range(-2, 2)))
			return points
		5:
			var floats := PackedFloat32Array()
			for i in size:
				floats.append(_random.randf_range(-1, 2))
			return floats
		6:
			var uvs := PackedVector2Array()
			for i in size:
				uvs.append(Vector2(_random.randf(), _random.randf()))
			return uvs
		7:
			return [Vector3(1, 2, 3), 4, "five"]
	return {"arrays": []}


func _mutate(p_arrays: Array) -> Array:
	var arrays := p_arrays.duplicate(true)
	for step in _random.randi_range(1, 3):
		if arrays.size() != QuadMeshes.ARRAY_MAX:
			break
		var slot := _random.randi_range(0, QuadMeshes.ARRAY_MAX - 1)
		match _random.randi_range(0, 4):
			0:
				arrays[slot] = _random_value()
			1:
				var value: Variant = arrays[slot]
				if value is PackedInt32Array or value is PackedVector3Array or value is PackedFloat32Array or value is PackedVector2Array:
					value.resize(_random.randi_range(0, value.size() + 8))
					arrays[slot] = value
			2:
				for index_slot in [Mesh.ARRAY_INDEX, QuadMeshes.ARRAY_UV_INDEX, Mesh.ARRAY_BONES]:
					var indices: Variant = arrays[index_slot]
					if indices is PackedInt32Array and not indices.is_empty():
						indices[_random.randi_range(0, indices.size() - 1)] = _random.randi_range(-10, 200)
						arrays[index_slot] = indices
			3:
				var positions: Variant = arrays[Mesh.ARRAY_VERTEX]
				if positions is PackedVector3Array and not positions.is_empty():
					positions[_random.randi_range(0, positions.size() - 1)] = [Vector3(NAN, 0, 0), Vector3(INF, -INF, 1), Vector3(1e30, 1e30, 1e30)][_random.randi_range(0, 2)]
					arrays[Mesh.ARRAY_VERTEX] = positions
			4:
				arrays.resize([0, QuadMeshes.ARRAY_MAX - 1, QuadMeshes.ARRAY_MAX + 1][_random.randi_range(0, 2)])
	return arrays


func _edit_in_place(p_arrays: Array) -> void:
	match _random.randi_range(0, 2):
		0:
			var edited := _mutate(p_arrays)
			p_arrays.resize(edited.size())
			for slot in edited.size():
				p_arrays[slot] = edited[slot]
		1:
			p_arrays.resize(_random.randi_range(0, QuadMeshes.ARRAY_MAX - 1))
		2:
			if p_arrays.size() > Mesh.ARRAY_INDEX and p_arrays[Mesh.ARRAY_INDEX] is PackedInt32Array:
				var indices: PackedInt32Array = p_arrays[Mesh.ARRAY_INDEX]
				indices.resize(_random.randi_range(0, 3))
				p_arrays[Mesh.ARRAY_INDEX] = indices


func _blend_shapes(p_vertex_count: int) -> Array:
	var offsets := PackedVector3Array()
	offsets.resize(p_vertex_count + [0, 0, 0, -1, 3][_random.randi_range(0, 4)])
	offsets.fill(Vector3(0, 0.1, 0))
	var entry := QuadMeshes.blend_shape(offsets)
	if _random.randi_range(0, 5) == 0:
		entry = _mutate(entry)
	return [entry]


# Everything that reads a mesh, as the engine and a scene do.
func _use(p_mesh: SubdivDataMesh, p_round: int) -> void:
	var faces := p_mesh.get_faces()
	check(faces.size() % 3 == 0, "round %d: faces come in threes" % p_round)
	for surface in p_mesh.get_surface_count():
		var arrays := p_mesh.surface_get_arrays(surface)
		check(arrays.is_empty() or arrays.size() == Mesh.ARRAY_MAX, "round %d: a triangle form of 13 slots" % p_round)
	var stored: Dictionary = p_mesh._get_data()
	var reloaded := SubdivDataMesh.new()
	reloaded._set_data(stored)
	check_eq(reloaded.get_surface_count(), p_mesh.get_surface_count(), "round %d: the stored form keeps every surface" % p_round)
	if p_round % NODE_EVERY != 0:
		return
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(_random.randi_range(0, 2))
	node.set_mesh(p_mesh)
	add_child(node)
	var names: Variant = stored.get("blend_shape_names", [])
	if names is Array and not names.is_empty():
		node.set_blend_shape_value(0, _random.randf_range(-1, 1))
	node.set_subdiv_level(_random.randi_range(0, 2))
	node.free()


func test_random_quad_arrays_and_stored_forms_break_nothing() -> void:
	allow_engine_reports()
	_random.seed = SEED
	var base := _base_surface()
	var vertex_count: int = base[Mesh.ARRAY_VERTEX].size()
	for round in _iterations():
		var mesh := SubdivDataMesh.new()
		if _random.randi_range(0, 1) == 0:
			mesh.add_surface(base, _blend_shapes(vertex_count), null, "kept")
		var passed := _mutate(base)
		mesh.add_surface(passed, _blend_shapes(vertex_count), null, "fuzzed")
		# What the caller keeps, and what the stored form hands out, edited in
		# place after the mesh took them.
		if _random.randi_range(0, 2) == 0:
			_edit_in_place(passed)
			var given: Array = mesh._get_data().get("surfaces", [])
			if not given.is_empty():
				_edit_in_place(given[0].get("arrays", []))
		if _random.randi_range(0, 2) == 0:
			var data := mesh._get_data()
			var surfaces: Array = data.get("surfaces", [])
			if not surfaces.is_empty():
				surfaces[0]["arrays"] = _mutate(surfaces[0].get("arrays", []))
			data["blend_shape_names"] = [[&"Lift"], [], "Lift", [&"A", &"B", &"C"]][_random.randi_range(0, 3)]
			mesh._set_data(data)
		check(mesh.get_surface_count() <= 2, "round %d: at most the surfaces added" % round)
		_use(mesh, round)
