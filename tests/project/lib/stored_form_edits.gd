## Edits that a script can make to the stored form it took from a quad mesh,
## in place or not, and a mesh that every reader of them needs: one quad on
## bone 0 with the blend shape "Lift". Before the mesh owned its arrays, each
## edit reached into it.

const F := preload("res://lib/instance_fixtures.gd")

const LIFT := Vector3(0, 0, 0.5)


# [what, an edit of the stored form of surface 0]
static func edits() -> Array:
	return [
		["arrays shrunk to 4 slots", func(stored: Dictionary) -> void: stored.arrays.resize(4)],
		["indices past the vertices, in place", func(stored: Dictionary) -> void: stored.arrays[Mesh.ARRAY_INDEX].fill(1000)],
		["positions retyped", func(stored: Dictionary) -> void: stored.arrays[Mesh.ARRAY_VERTEX] = "none"],
		["positions shrunk, in place", func(stored: Dictionary) -> void: stored.arrays[Mesh.ARRAY_VERTEX].resize(1)],
		["bones past the skin, in place", func(stored: Dictionary) -> void: stored.arrays[Mesh.ARRAY_BONES].fill(77)],
		["weights shrunk, in place", func(stored: Dictionary) -> void: stored.arrays[Mesh.ARRAY_WEIGHTS].resize(3)],
		["blend shape emptied, in place", func(stored: Dictionary) -> void: stored.blend_shapes[0].clear()],
		["blend shape offsets shrunk, in place",
				func(stored: Dictionary) -> void: stored.blend_shapes[0][Mesh.ARRAY_VERTEX].resize(1)],
	]


static func quad_mesh() -> SubdivDataMesh:
	var arrays := F.with_skin(F.one_quad(), [0, 0, 0, 0], [1.0, 0.0, 0.0, 0.0])
	var offsets := PackedVector3Array()
	for v in 4:
		offsets.append(LIFT)
	return F.make_mesh([arrays], [{"name": "Lift", "offsets": [offsets]}])
