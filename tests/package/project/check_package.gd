extends SceneTree
## Run with --script in a fresh project that holds the unpacked addon: the
## extension loads, registers its classes and singleton, and a node draws a
## cube cage subdivided. Prints one line per failed check and closes with
## "N passed, N failed"; the exit code is the number of failed checks.

const CLASSES := ["SubdivisionServer", "SubdivDataMesh", "SubdivMeshInstance3D", "SubdivisionMesh",
		"GLTFQuadImporter"]

var _passed := 0
var _failed := 0
var _node: MeshInstance3D


func _initialize() -> void:
	for name in CLASSES:
		_check(ClassDB.class_exists(name), "the class %s is registered" % name)
	_check(Engine.has_singleton("SubdivisionServer"), "the SubdivisionServer singleton exists")
	if _failed == 0:
		_node = ClassDB.instantiate("SubdivMeshInstance3D")
		var mesh: Mesh = ClassDB.instantiate("SubdivDataMesh")
		mesh.add_surface(_cube(), [], null, "Cube")
		_node.set_mesh(mesh)
		_node.set("subdiv_level", 2)
		root.add_child(_node)


# The node has entered the tree by the first frame.
func _process(_delta: float) -> bool:
	if _node:
		_check_subdivided_cube()
		_node.queue_free()
	print("%d passed, %d failed" % [_passed, _failed])
	quit(_failed)
	return true


# Each level splits every quad into four: a cube of 6 quads is drawn as
# 6 * 4^level quads, two triangles each.
func _check_subdivided_cube() -> void:
	var rid := _node.get_base()
	var surface := RenderingServer.mesh_get_surface(rid, 0) if rid.is_valid() else {}
	_check(surface.get("index_count", 0) == 6 * 16 * 6, "the cube is drawn at level 2 (%s indices)"
			% surface.get("index_count", 0))
	# The smooth surface lies inside its cage (2 wide), well away from a point.
	var box: AABB = surface.get("aabb", AABB())
	_check(box.size.x > 1.0 and box.size.x < 2.0, "the subdivided cube lies inside its cage (%s)" % box)


func _cube() -> Array:
	var positions := PackedVector3Array()
	for corner in 8:
		positions.append(Vector3(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1) * 2.0 - Vector3.ONE)
	var normals := PackedVector3Array()
	for position in positions:
		normals.append(position.normalized())
	var quads := PackedInt32Array([0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3])
	var uv_indices := PackedInt32Array()
	uv_indices.resize(quads.size())
	var arrays := []
	arrays.resize(14)
	arrays[Mesh.ARRAY_VERTEX] = positions
	arrays[Mesh.ARRAY_NORMAL] = normals
	arrays[Mesh.ARRAY_TEX_UV] = PackedVector2Array([Vector2.ZERO])
	arrays[Mesh.ARRAY_INDEX] = quads
	arrays[13] = uv_indices
	return arrays


func _check(p_ok: bool, p_what: String) -> void:
	if p_ok:
		_passed += 1
	else:
		_failed += 1
		print("FAIL package: %s" % p_what)
