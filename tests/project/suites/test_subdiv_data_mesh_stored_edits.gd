extends TestSuite
## A script that edits the arrays it gave a quad mesh, or the stored form it
## took from it, edits its own copy: the mesh's triangle form and the engine's
## generic queries go on reading what the mesh checked. Before the mesh owned
## its arrays these edits made the readers go past an array's end, so the
## cases have a file of their own, where a crash fails only them (the node's
## weights and skinning: suites/render/).

const Edits := preload("res://lib/stored_form_edits.gd")


func _mesh_of(p_arrays: Array) -> SubdivDataMesh:
	var mesh := SubdivDataMesh.new()
	mesh.add_surface(p_arrays, [], null, "")
	return mesh


# [what, a change to a surface's arrays, in place or not]
func _breakages() -> Array:
	return [
		["13 slots", func(arrays: Array) -> void: arrays.resize(13)],
		["no slots", func(arrays: Array) -> void: arrays.clear()],
		["positions shrunk to one, in place", func(arrays: Array) -> void: arrays[Mesh.ARRAY_VERTEX].resize(1)],
		["positions replaced by a number", func(arrays: Array) -> void: arrays[Mesh.ARRAY_VERTEX] = 7],
		["vertex index past the positions, in place", func(arrays: Array) -> void: arrays[Mesh.ARRAY_INDEX][7] = 40],
		["index count not a multiple of 4",
				func(arrays: Array) -> void: arrays[Mesh.ARRAY_INDEX] = PackedInt32Array([0, 1, 4, 3, 1])],
		["normals removed, in place", func(arrays: Array) -> void: arrays[Mesh.ARRAY_NORMAL].clear()],
		["UV index past the UVs, in place", func(arrays: Array) -> void: arrays[QuadMeshes.ARRAY_UV_INDEX][7] = 9],
		["UV index shorter than the index",
				func(arrays: Array) -> void: arrays[QuadMeshes.ARRAY_UV_INDEX] = PackedInt32Array([0])],
	]


# Neither the caller's arrays nor a stored form taken from the mesh reach
# into it, so no change to them makes a reader go past an array's end.
func test_damage_to_arrays_outside_the_mesh_does_not_reach_it() -> void:
	var expected := _mesh_of(QuadMeshes.grid(2, 1)).surface_get_arrays(0)
	for breakage in _breakages():
		var arrays := QuadMeshes.grid(2, 1)
		var mesh := _mesh_of(arrays)
		breakage[1].call(arrays)
		breakage[1].call(mesh._get_data().surfaces[0].arrays)
		check_eq(mesh.surface_get_arrays(0), expected, breakage[0])
		check_eq(mesh.get_faces().size(), 12, breakage[0] + ": the engine's faces")


func test_engine_queries_read_what_the_mesh_checked() -> void:
	var expected := Edits.quad_mesh().get_faces()
	for edit in Edits.edits():
		var mesh := Edits.quad_mesh()
		edit[1].call(mesh._get_data().surfaces[0])
		check_eq(mesh.get_faces(), expected, edit[0])
		var shape := mesh.create_trimesh_shape()
		check(shape != null and shape.get_faces() == expected, edit[0] + ": a collision shape")
		check_eq(mesh.surface_get_arrays(0)[Mesh.ARRAY_INDEX], PackedInt32Array([0, 1, 3, 1, 2, 3]), edit[0])
