extends TestSuite
## The extension as the engine loads it: its classes, their parents and the
## SubdivisionServer singleton.

const CLASSES := {
	&"SubdivisionServer": &"Object",
	&"SubdivDataMesh": &"Mesh",
	&"SubdivMeshInstance3D": &"MeshInstance3D",
	&"SubdivisionMesh": &"RefCounted",
	&"GLTFQuadImporter": &"Object",
}


func test_classes_are_registered_with_their_parents() -> void:
	for name in CLASSES:
		check(ClassDB.class_exists(name), "%s is registered" % name)
		check_eq(ClassDB.get_parent_class(name), CLASSES[name], name)


func test_server_is_an_engine_singleton() -> void:
	check(Engine.has_singleton("SubdivisionServer"))
	check(Engine.get_singleton("SubdivisionServer") is SubdivisionServer)
