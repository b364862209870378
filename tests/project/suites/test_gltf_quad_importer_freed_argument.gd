extends TestSuite
## A node freed before it is passed to the importer is reported, not read:
## the binding layer's conversion of such an argument to an object pointer
## would read freed memory.


func test_converting_a_freed_node_is_reported() -> void:
	var importer := GLTFQuadImporter.new()
	var mesh_node := MeshInstance3D.new()
	mesh_node.free()
	expect_error("convert_meshinstance_to_quad was given a freed instance.")
	check(importer.convert_meshinstance_to_quad(mesh_node) == null, "no new node")
	var importer_node := ImporterMeshInstance3D.new()
	importer_node.free()
	expect_error("convert_importer_meshinstance_to_quad was given a freed instance.")
	check(importer.convert_importer_meshinstance_to_quad(importer_node) == null, "no new node")
	importer.free()
