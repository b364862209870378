extends TestSuite
## Bad input at random, with a fixed seed: quad arrays and stored forms with
## slots and parts of the wrong type or size, indices out of range, face sizes
## that do not fit their corners, numbers that are not finite, fed to the mesh
## and then to everything that reads it (the engine's mesh queries, nodes
## subdividing, weighting and skinning it under a skeleton, with handlers of
## the skeleton's "pose_updated" and the mesh's "changed" that free some of
## those nodes). Nothing may crash, and what the mesh keeps must stay readable;
## reports are expected and not checked.
## SUBDIV_FUZZ_ITERATIONS sets how many rounds run (2000 by default).

const SEED := 20261221
const NODE_EVERY := 8
# Nodes wait under the skeleton for this many rounds, then a frame poses them.
const POSE_EVERY := 64
const NOT_FINITE := [NAN, INF, -INF]

var _random := RandomNumberGenerator.new()
var _skeleton: Skeleton3D
# Nodes that handlers free when the skeleton poses them or their mesh changes.
var _doomed: Array[SubdivMeshInstance3D] = []


func _ready() -> void:
	_skeleton = Skeleton3D.new()
	_skeleton.add_bone("root")
	_skeleton.add_bone("arm")
	_skeleton.set_bone_parent(1, 0)
	add_child(_skeleton)
	_skeleton.pose_updated.connect(_free_doomed)


func _free_doomed() -> void:
	while not _doomed.is_empty():
		var node: SubdivMeshInstance3D = _doomed.pop_back()
		if is_instance_valid(node):
			node.free()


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
		match _random.randi_range(0, 5):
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
				_put_non_finite(arrays)
			4:
				arrays.resize([0, QuadMeshes.ARRAY_MAX - 1, QuadMeshes.ARRAY_MAX + 2][_random.randi_range(0, 2)])
			5:
				arrays = QuadMeshes.with_face_sizes(arrays, _random_face_sizes(arrays[Mesh.ARRAY_INDEX]))
	return arrays


# Face sizes near the corners' own count, some of them too small, too many or
# too few.
func _random_face_sizes(p_indices: Variant) -> PackedInt32Array:
	var corners: int = p_indices.size() if p_indices is PackedInt32Array else 0
	var sizes := PackedInt32Array()
	var total := 0
	while total < corners + _random.randi_range(-3, 3):
		var size := _random.randi_range(-1, 7) if _random.randf() < 0.2 else _random.randi_range(3, 6)
		sizes.append(size)
		total += maxi(size, 1)
	return sizes


func _non_finite() -> float:
	return NOT_FINITE[_random.randi_range(0, NOT_FINITE.size() - 1)]


# One number that is not finite (or very big) in a position, normal, UV or weight.
func _put_non_finite(p_arrays: Array) -> void:
	var slot: int = [Mesh.ARRAY_VERTEX, Mesh.ARRAY_NORMAL, Mesh.ARRAY_TEX_UV, Mesh.ARRAY_WEIGHTS][_random.randi_range(0, 3)]
	var values: Variant = p_arrays[slot]
	if not (values is PackedVector3Array or values is PackedVector2Array or values is PackedFloat32Array) or values.is_empty():
		return
	var bad: Variant = _non_finite()
	if values is PackedVector3Array:
		bad = [Vector3(bad, 0, 0), Vector3(1, bad, -bad), Vector3(1e30, 1e30, 1e30)][_random.randi_range(0, 2)]
	elif values is PackedVector2Array:
		bad = Vector2(0, bad)
	values[_random.randi_range(0, values.size() - 1)] = bad
	p_arrays[slot] = values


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
	if _random.randi_range(0, 7) == 0 and not offsets.is_empty():
		offsets[_random.randi_range(0, offsets.size() - 1)] = Vector3(0, _non_finite(), 0)
	var entry := QuadMeshes.blend_shape(offsets)
	if _random.randi_range(0, 5) == 0:
		entry = _mutate(entry)
	return [entry]


# Parts of a stored form replaced by values of any type.
func _mistyped_stored_form(p_data: Dictionary) -> void:
	var surfaces: Variant = p_data.get("surfaces", [])
	match _random.randi_range(0, 3):
		0:
			p_data["surfaces"] = _random_value()
		1:
			p_data["blend_shape_names"] = [_random_value(), [&"Lift", &"Lift"], [&""], [&"Lift", 5]][_random.randi_range(0, 3)]
		2:
			if surfaces is Array and not surfaces.is_empty():
				surfaces[0] = _random_value()
		3:
			if surfaces is Array and not surfaces.is_empty() and surfaces[0] is Dictionary:
				var part: String = ["arrays", "blend_shapes", "material", "name"][_random.randi_range(0, 3)]
				surfaces[0][part] = [_random_value(), Resource.new(), RefCounted.new()][_random.randi_range(0, 2)]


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
	# Some nodes follow the skeleton and stay for its next pose; some of
	# those are freed by the pose's handler, or when their mesh changes.
	var node := SubdivMeshInstance3D.new()
	node.set_subdiv_level(_random.randi_range(0, 2))
	node.set_mesh(p_mesh)
	var skinned := _random.randi_range(0, 1) == 0
	var fate := _random.randi_range(0, 2)
	# Connected before the node follows the mesh, so it runs first.
	if skinned and fate == 1:
		p_mesh.changed.connect(node.free, CONNECT_ONE_SHOT)
	if skinned:
		node.skeleton = NodePath("..")
		_skeleton.add_child(node)
	else:
		add_child(node)
	if p_mesh.get_blend_shape_count() > 0:
		node.set_blend_shape_value(0, [_random.randf_range(-1, 1), _non_finite()][_random.randi_range(0, 1)])
	node.set_subdiv_level(_random.randi_range(0, 2))
	if not skinned:
		node.free()
		return
	if fate == 0:
		_doomed.append(node)
	elif fate == 1 and p_mesh.get_surface_count() > 0:
		p_mesh.surface_set_material(0, null)
	elif fate == 1:
		p_mesh.add_surface(_base_surface(), [], null, "added")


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
			if _random.randi_range(0, 1) == 0:
				_mistyped_stored_form(data)
			mesh._set_data(data)
		check(mesh.get_surface_count() <= 2, "round %d: at most the surfaces added" % round)
		_use(mesh, round)
		if round % POSE_EVERY == POSE_EVERY - 1:
			await _pose_and_let_go()
	await _pose_and_let_go()


# A pose for the nodes waiting under the skeleton, then they go.
func _pose_and_let_go() -> void:
	_skeleton.set_bone_pose(1, Transform3D(Basis(Vector3.UP, _random.randf_range(-1, 1)), Vector3(0, _random.randf(), 0)))
	await frames(2)
	for node in _skeleton.get_children():
		node.free()
	_doomed.clear()
