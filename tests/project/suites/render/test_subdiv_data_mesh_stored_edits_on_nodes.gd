extends TestSuite
## A script that edits the stored form it took from a quad mesh, in place or
## not, edits a copy: a node's weights and its skinning go on reading what the
## mesh checked. Before the mesh owned its arrays these edits made them read
## past an array's end, so the cases have a file of their own, where a crash
## fails only them. Skinning writes the drawn vertex buffer, which only a real
## renderer keeps.

const F := preload("res://lib/instance_fixtures.gd")
const Edits := preload("res://lib/stored_form_edits.gd")


func test_weights_and_skinning_read_what_the_mesh_checked() -> void:
	var shift := Vector3(2, 0, 0)
	var expected := PackedVector3Array()
	for position in F.positions_of(F.one_quad()):
		expected.append(position + Edits.LIFT + shift)
	for edit in Edits.edits():
		var skeleton := Skeleton3D.new()
		skeleton.add_bone("root")
		add_child(skeleton)
		var mesh := Edits.quad_mesh()
		var node := SubdivMeshInstance3D.new()
		node.mesh = mesh
		node.subdiv_level = 1
		node.skeleton = NodePath("..")
		skeleton.add_child(node)
		edit[1].call(mesh._get_data().surfaces[0])
		node.set("Lift", 1.0)
		skeleton.set_bone_pose_position(0, shift)
		await frames(2)
		F.check_positions(self, F.drawn_positions(node), F.refined_positions(F.with_positions(F.one_quad(), expected), 1),
				edit[0])
		skeleton.free()
