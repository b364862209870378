extends TestSuite
## An object freed before it is passed to the server is reported, not read:
## the binding layer's conversion of such an argument would read freed memory.

const F := preload("res://lib/subdivision_fixtures.gd")


func test_destroying_a_freed_object_is_reported() -> void:
	var node := Node.new()
	node.free()
	expect_error("destroy_subdivision_mesh was given a freed instance.")
	SubdivisionServer.destroy_subdivision_mesh(node)
	expect_error("destroy_subdivision_mesh needs an object; it was given a value of type int.")
	SubdivisionServer.destroy_subdivision_mesh(7)
