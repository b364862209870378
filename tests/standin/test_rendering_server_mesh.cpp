// The stand-in rendering server must hold surfaces exactly as the engine lays
// them out, since the extension patches those bytes in place.

#include <godot_cpp/classes/rendering_server.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <standin/error_capture.hpp>
#include <standin/rendering_server_probe.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace godot;
using RS = RenderingServer;

namespace {

// The bits add up as 1 + 2 + 16 + 4096. Tangents are not requested here, although the stored
// surface gets them.
const uint64_t QUAD_FORMAT = RS::ARRAY_FORMAT_VERTEX | RS::ARRAY_FORMAT_NORMAL | RS::ARRAY_FORMAT_TEX_UV | RS::ARRAY_FORMAT_INDEX; // 4115

// Builds new arrays on each call, so a test can alter its own copy. The coordinates are values a
// float holds exactly, which lets positions and UVs be compared with EXPECT_EQ.
Array quad_arrays() {
	Array arrays;
	// The server insists on exactly ARRAY_MAX slots; those left null count as not supplied.
	arrays.resize(RS::ARRAY_MAX);
	arrays[RS::ARRAY_VERTEX] = PackedVector3Array{ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0.5), Vector3(0, 1, -2) };
	arrays[RS::ARRAY_NORMAL] = PackedVector3Array{ Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, -1, 0) };
	arrays[RS::ARRAY_TEX_UV] = PackedVector2Array{ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0.25, 0.75) };
	// Two triangles, 0 1 3 and 1 2 3, that share the edge from 1 to 3.
	arrays[RS::ARRAY_INDEX] = PackedInt32Array{ 0, 1, 3, 1, 2, 3 };
	return arrays;
}

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. Nothing is
// checked here: the caller must make sure that p_offset + 4 lies within the array, which is why
// the tests assert the buffer size first.
float read_float(const PackedByteArray &p_bytes, int64_t p_offset) {
	float value;
	memcpy(&value, p_bytes.ptr() + p_offset, 4);
	return value;
}

// The same for two bytes, used for packed normals and 16-bit indices, with the same duty on the
// caller.
uint16_t read_u16(const PackedByteArray &p_bytes, int64_t p_offset) {
	uint16_t value;
	memcpy(&value, p_bytes.ptr() + p_offset, 2);
	return value;
}

// Compares each axis separately, so a failure names the component that is off. The tolerance is
// absolute.
void expect_near(const Vector3 &p_actual, const Vector3 &p_expected, float p_tolerance) {
	EXPECT_NEAR(p_actual.x, p_expected.x, p_tolerance);
	EXPECT_NEAR(p_actual.y, p_expected.y, p_tolerance);
	EXPECT_NEAR(p_actual.z, p_expected.z, p_tolerance);
}

// Gives each test one mesh without surfaces and frees it afterwards.
class RenderingServerMeshTest : public ::testing::Test {
protected:
	RS *rs = RS::get_singleton();
	RID mesh;

	void SetUp() override { mesh = rs->mesh_create(); }
	void TearDown() override { rs->free_rid(mesh); }

	// Appends a surface, so a second call creates surface 1. The default argument is evaluated per
	// call and yields fresh arrays.
	void add_quad(const Array &p_arrays = quad_arrays()) {
		rs->mesh_add_surface_from_arrays(mesh, RS::PRIMITIVE_TRIANGLES, p_arrays, Array(), Dictionary(), QUAD_FORMAT);
	}
};

// Measured on Godot 4.6.3 for a surface of 4 vertices added with format 4115.
TEST_F(RenderingServerMeshTest, QuadSurfaceHasTheEngineLayout) {
	add_quad();
	ASSERT_EQ(rs->mesh_get_surface_count(mesh), 1);
	Dictionary surface = rs->mesh_get_surface(mesh, 0);

	// A Variant holds integers as signed 64 bits, so the value is read as int64_t and then cast
	// back, which keeps the high flag bits.
	uint64_t format = uint64_t(int64_t(surface["format"]));
	// Two bits come on top of the requested ones: tangents, which the server generates beside
	// normals, and the current format version.
	EXPECT_EQ(format, QUAD_FORMAT | RS::ARRAY_FORMAT_TANGENT | RS::ARRAY_FLAG_FORMAT_CURRENT_VERSION);
	EXPECT_EQ(int64_t(surface["primitive"]), int64_t(RS::PRIMITIVE_TRIANGLES));
	EXPECT_EQ(int64_t(surface["vertex_count"]), 4);
	EXPECT_EQ(int64_t(surface["index_count"]), 6);
	// A surface without a material lacks the key altogether instead of holding an empty RID.
	EXPECT_FALSE(surface.has("material"));

	PackedByteArray vertex_data = surface["vertex_data"];
	// 4 positions of 12 bytes make 48, followed by 4 pairs of normal and tangent of 8 bytes, 32
	// more.
	ASSERT_EQ(vertex_data.size(), 80);
	// Positions come first and without gaps, so vertex i starts at byte 12 * i.
	for (int i = 0; i < 4; i++) {
		Vector3 expected = PackedVector3Array(quad_arrays()[RS::ARRAY_VERTEX])[i];
		EXPECT_EQ(read_float(vertex_data, 12 * i + 0), expected.x);
		EXPECT_EQ(read_float(vertex_data, 12 * i + 4), expected.y);
		EXPECT_EQ(read_float(vertex_data, 12 * i + 8), expected.z);
	}
	// Normal (0, 0, 1) is the centre of the octahedral square: 0.5 * 65535, truncated.
	EXPECT_EQ(read_u16(vertex_data, 48), 32767);
	EXPECT_EQ(read_u16(vertex_data, 50), 32767);

	// This buffer holds only the UVs, two floats or 8 bytes per vertex.
	EXPECT_EQ(PackedByteArray(surface["attribute_data"]).size(), 4 * 8);
	PackedByteArray index_data = surface["index_data"];
	ASSERT_EQ(index_data.size(), 6 * 2);
	// Byte 4 is the third 16-bit index, the 3 that closes triangle 0 1 3.
	EXPECT_EQ(read_u16(index_data, 4), 3);

	EXPECT_EQ(rs->mesh_surface_get_format_vertex_stride(format, 4), 12u);
	EXPECT_EQ(rs->mesh_surface_get_format_offset(format, 4, RS::ARRAY_VERTEX), 0u);
	EXPECT_EQ(rs->mesh_surface_get_format_normal_tangent_stride(format, 4), 8u);
	// This offset depends on the vertex count, because normals start after all positions: 4 * 12 =
	// 48. The tangent follows 4 bytes later within the same 8-byte pair.
	EXPECT_EQ(rs->mesh_surface_get_format_offset(format, 4, RS::ARRAY_NORMAL), 48u);
	EXPECT_EQ(rs->mesh_surface_get_format_offset(format, 4, RS::ARRAY_TANGENT), 52u);
	EXPECT_EQ(rs->mesh_surface_get_format_attribute_stride(format, 4), 8u);
	// The UV offset counts from the start of the attribute buffer, not of the vertex buffer, hence
	// 0.
	EXPECT_EQ(rs->mesh_surface_get_format_offset(format, 4, RS::ARRAY_TEX_UV), 0u);
	EXPECT_EQ(rs->mesh_surface_get_format_index_stride(format, 4), 2u);
}

TEST_F(RenderingServerMeshTest, DecodingGivesBackWhatWasAdded) {
	Array arrays = quad_arrays();
	add_quad(arrays);
	standin::DecodedSurface decoded = standin::decode_surface(mesh, 0);

	PackedVector3Array positions = arrays[RS::ARRAY_VERTEX];
	PackedVector3Array normals = arrays[RS::ARRAY_NORMAL];
	PackedVector2Array uvs = arrays[RS::ARRAY_TEX_UV];
	ASSERT_EQ(decoded.positions.size(), 4);
	ASSERT_EQ(decoded.normals.size(), 4);
	// Tangents are a flat float array with four entries per vertex: x, y, z and the sign.
	ASSERT_EQ(decoded.tangents.size(), 16);
	ASSERT_EQ(decoded.uvs.size(), 4);
	EXPECT_EQ(decoded.indices, PackedInt32Array(arrays[RS::ARRAY_INDEX]));
	for (int i = 0; i < 4; i++) {
		// Positions and UVs are stored as full floats and must match exactly. Normals are packed
		// into two 16-bit values and come back only approximately.
		EXPECT_EQ(decoded.positions[i], positions[i]);
		EXPECT_EQ(decoded.uvs[i], uvs[i]);
		expect_near(decoded.normals[i], normals[i], 1e-4f);
		// The tangent the engine makes up is a unit vector across the normal, with sign +1.
		Vector3 tangent(decoded.tangents[i * 4], decoded.tangents[i * 4 + 1], decoded.tangents[i * 4 + 2]);
		EXPECT_NEAR(tangent.dot(normals[i]), 0.0f, 1e-3f) << "vertex " << i;
		EXPECT_NEAR(tangent.length(), 1.0f, 1e-4f);
		EXPECT_EQ(decoded.tangents[i * 4 + 3], 1.0f);
	}
	EXPECT_EQ(rs->mesh_surface_get_arrays(mesh, 0)[RS::ARRAY_VERTEX], arrays[RS::ARRAY_VERTEX]);
}

TEST(RenderingServerOctahedral, NormalsOfEveryOctantRoundTrip) {
	// The first eight cover every combination of signs. Those with negative z matter most, as the
	// octahedral mapping folds that half over the outer corners of the square. The last four lie
	// on an axis or on the plane y = 0, at the borders between octants.
	const Vector3 directions[] = {
		Vector3(1, 2, 3), Vector3(-1, 2, 3), Vector3(1, -2, 3), Vector3(-1, -2, 3),
		Vector3(1, 2, -3), Vector3(-1, 2, -3), Vector3(1, -2, -3), Vector3(-1, -2, -3),
		Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0.6f, 0, -0.8f)
	};
	RS *rs = RS::get_singleton();
	RID mesh = rs->mesh_create();
	PackedVector3Array normals;
	PackedVector3Array positions;
	for (const Vector3 &direction : directions) {
		// Decoding yields unit vectors, so the expected values must have length 1 too: (1, 2, 3)
		// becomes about (0.267, 0.535, 0.802).
		normals.push_back(direction.normalized());
		// The position itself is irrelevant, but a surface needs vertices, and the normals must
		// match them in number.
		positions.push_back(Vector3());
	}
	Array arrays;
	arrays.resize(RS::ARRAY_MAX);
	arrays[RS::ARRAY_VERTEX] = positions;
	arrays[RS::ARRAY_NORMAL] = normals;
	// Points need no indices and no particular multiple of vertices. No format is passed, so the
	// arrays present decide what is stored.
	rs->mesh_add_surface_from_arrays(mesh, RS::PRIMITIVE_POINTS, arrays);
	standin::DecodedSurface decoded = standin::decode_surface(mesh, 0);
	ASSERT_EQ(decoded.normals.size(), normals.size());
	for (int64_t i = 0; i < normals.size(); i++) {
		SCOPED_TRACE(i);
		expect_near(decoded.normals[i], normals[i], 2e-4f);
	}
	rs->free_rid(mesh);
}

TEST_F(RenderingServerMeshTest, GivenTangentsKeepTheirSign) {
	Array arrays = quad_arrays();
	// Four groups of x, y, z and sign, with the signs -1, 1, -1, 1. Each vector is perpendicular
	// to the normal of its vertex. A lost sign would be off by 2, far beyond the tolerance.
	arrays[RS::ARRAY_TANGENT] = PackedFloat32Array{ 1, 0, 0, -1, 0, 1, 0, 1, 0, 0, 1, -1, 0, 0, -1, 1 };
	add_quad(arrays);
	PackedFloat32Array tangents = standin::decode_surface(mesh, 0).tangents;
	PackedFloat32Array given = arrays[RS::ARRAY_TANGENT];
	ASSERT_EQ(tangents.size(), 16);
	for (int i = 0; i < 16; i++) {
		EXPECT_NEAR(tangents[i], given[i], 1e-4f) << "float " << i;
	}
}

TEST(RenderingServerLayout, IndicesWidenTo32BitsPastWhatSixteenBitsAddress) {
	RS *rs = RS::get_singleton();
	uint64_t format = QUAD_FORMAT | RS::ARRAY_FORMAT_TANGENT;
	// The switch follows the vertex count, not the largest index in use. With 65536 vertices the
	// last index, 65535, would still fit 16 bits, yet the stride is already 4.
	EXPECT_EQ(rs->mesh_surface_get_format_index_stride(format, 65535), 2u);
	EXPECT_EQ(rs->mesh_surface_get_format_index_stride(format, 65536), 4u);
	// A format without the index bit has no index buffer, so its stride is 0.
	EXPECT_EQ(rs->mesh_surface_get_format_index_stride(RS::ARRAY_FORMAT_VERTEX, 4), 0u);

	RID mesh = rs->mesh_create();
	PackedVector3Array positions;
	// The smaller of the two counts would keep 16-bit indices; this one makes a real surface take
	// the wide path.
	positions.resize(65536);
	for (int i = 0; i < 65536; i++) {
		positions.set(i, Vector3(float(i), 0, 0));
	}
	Array arrays;
	arrays.resize(RS::ARRAY_MAX);
	arrays[RS::ARRAY_VERTEX] = positions;
	arrays[RS::ARRAY_INDEX] = PackedInt32Array{ 65535, 0, 65534 };
	rs->mesh_add_surface_from_arrays(mesh, RS::PRIMITIVE_TRIANGLES, arrays);
	Dictionary surface = rs->mesh_get_surface(mesh, 0);
	// Three wide indices take 12 bytes, where 16-bit ones would take 6.
	EXPECT_EQ(PackedByteArray(surface["index_data"]).size(), 3 * 4);
	// This overload decodes the dictionary already fetched, so the bytes measured above are the
	// ones decoded.
	EXPECT_EQ(standin::decode_surface(surface).indices, PackedInt32Array(arrays[RS::ARRAY_INDEX]));
	rs->free_rid(mesh);
}

// One way to break a valid quad. The name becomes part of the test name, spoil edits the arrays in
// place, and error is text the reported error must contain. The primitive needs naming only where
// triangles would not trigger the refusal.
struct RefusalCase {
	const char *name;
	std::function<void(Array &)> spoil;
	const char *error;
	RS::PrimitiveType primitive = RS::PRIMITIVE_TRIANGLES;
};

// Joins the mesh fixture with the case parameter, so the refusal test can use both add_quad() and
// GetParam().
class RenderingServerRefusalTest : public RenderingServerMeshTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused surface is reported, is not added, and leaves the surfaces before it as they were.
TEST_P(RenderingServerRefusalTest, ArraysItCannotEncodeAreRefused) {
	add_quad();
	// Taken before the refused call, to prove afterwards that surface 0 kept its bytes.
	PackedByteArray before = rs->mesh_get_surface(mesh, 0)["vertex_data"];
	Array arrays = quad_arrays();
	GetParam().spoil(arrays);
	standin::ErrorCapture capture;
	rs->mesh_add_surface_from_arrays(mesh, GetParam().primitive, arrays, Array(), Dictionary(), QUAD_FORMAT);
	EXPECT_TRUE(capture.has(GetParam().error)) << capture.dump();
	EXPECT_EQ(rs->mesh_get_surface_count(mesh), 1);
	EXPECT_EQ(PackedByteArray(rs->mesh_get_surface(mesh, 0)["vertex_data"]), before);
}

// Most counts are off by a traceable amount: one normal for 4 vertices, 4 tangent floats instead
// of 16, and 4 indices, which leave 1 over when divided by 3. Index 4 is one past the last vertex,
// 3. The line case also removes normals and UVs, because their 4 entries would not match its 3
// vertices and could be refused for that instead. PrimitiveOutOfRange leaves the arrays intact, so
// only the primitive is wrong.
const RefusalCase REFUSALS[] = {
	{ "TooFewSlots", [](Array &a) { a.resize(RS::ARRAY_MAX - 1); }, "p_arrays.size() != RS::ARRAY_MAX" },
	{ "VerticesOfWrongType", [](Array &a) { a[RS::ARRAY_VERTEX] = PackedInt32Array{ 1, 2, 3, 4 }; }, "Method/function failed. Returning: ERR_INVALID_DATA" },
	{ "NoVertices", [](Array &a) { a[RS::ARRAY_VERTEX] = Variant(); }, "RS::ARRAY_FORMAT_VERTEX) == 0" },
	{ "EmptyVertices", [](Array &a) { a[RS::ARRAY_VERTEX] = PackedVector3Array(); }, "vertex_count == 0" },
	{ "NormalsOfWrongType", [](Array &a) { a[RS::ARRAY_NORMAL] = PackedVector2Array{ Vector2(), Vector2(), Vector2(), Vector2() }; }, "Variant::PACKED_VECTOR3_ARRAY" },
	{ "TooFewNormals", [](Array &a) { a[RS::ARRAY_NORMAL] = PackedVector3Array{ Vector3(0, 0, 1) }; }, "array.size() != r_target.vertex_count" },
	{ "TooManyUVs", [](Array &a) { PackedVector2Array uvs = a[RS::ARRAY_TEX_UV]; uvs.push_back(Vector2()); a[RS::ARRAY_TEX_UV] = uvs; }, "array.size() != r_target.vertex_count" },
	{ "TangentsOfWrongLength", [](Array &a) { a[RS::ARRAY_TANGENT] = PackedFloat32Array{ 1, 0, 0, 1 }; }, "array.size() != r_target.vertex_count * 4" },
	{ "IndexPastTheVertices", [](Array &a) { a[RS::ARRAY_INDEX] = PackedInt32Array{ 0, 1, 4 }; }, "Index indices[i] = 4 is out of bounds (r_target.vertex_count = 4)" },
	{ "NegativeIndex", [](Array &a) { a[RS::ARRAY_INDEX] = PackedInt32Array{ 0, -1, 2 }; }, "Index indices[i] = -1 is out of bounds" },
	{ "IndicesNotInTriangles", [](Array &a) { a[RS::ARRAY_INDEX] = PackedInt32Array{ 0, 1, 3, 1 }; }, "element_count % 3 != 0" },
	{ "IndicesOfWrongType", [](Array &a) { a[RS::ARRAY_INDEX] = PackedFloat32Array{ 0, 1, 3 }; }, "Variant::PACKED_INT32_ARRAY" },
	{ "UnindexedVerticesNotInLines", [](Array &a) { a[RS::ARRAY_INDEX] = Variant(); a[RS::ARRAY_VERTEX] = PackedVector3Array{ Vector3(), Vector3(), Vector3() }; a[RS::ARRAY_NORMAL] = Variant(); a[RS::ARRAY_TEX_UV] = Variant(); }, "element_count % 2 != 0", RS::PRIMITIVE_LINES },
	{ "PrimitiveOutOfRange", [](Array &) {}, "is out of bounds", RS::PRIMITIVE_MAX },
	{ "Bones", [](Array &a) { a[RS::ARRAY_BONES] = PackedInt32Array{ 0, 0, 0, 0 }; }, "!_is_modelled(i)" },
};

// The generator replaces the default numbering with the case names, which must therefore be unique
// and contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RenderingServerRefusalTest, ::testing::ValuesIn(REFUSALS), [](const ::testing::TestParamInfo<RefusalCase> &p_info) { return std::string(p_info.param.name); });

TEST_F(RenderingServerMeshTest, BlendShapesAndAttributeCompressionAreRefusedNotDropped) {
	standin::ErrorCapture capture;
	Array shape;
	shape.resize(RS::ARRAY_MAX);
	Array shapes;
	// The single shape has only null slots; a list that is not empty is enough to be refused.
	shapes.push_back(shape);
	rs->mesh_add_surface_from_arrays(mesh, RS::PRIMITIVE_TRIANGLES, quad_arrays(), shapes);
	rs->mesh_add_surface_from_arrays(mesh, RS::PRIMITIVE_TRIANGLES, quad_arrays(), Array(), Dictionary(), RS::ARRAY_FLAG_COMPRESS_ATTRIBUTES);
	EXPECT_EQ(capture.count_of("!p_blend_shapes.is_empty()"), 1u) << capture.dump();
	EXPECT_EQ(capture.count_of("ARRAY_FLAG_COMPRESS_ATTRIBUTES"), 1u) << capture.dump();
	EXPECT_EQ(rs->mesh_get_surface_count(mesh), 0);
}

TEST_F(RenderingServerMeshTest, UnknownMeshesAndSurfacesAreReported) {
	add_quad();
	RID unknown = standin::make_rid(0xdead0000ull);
	standin::ErrorCapture capture;

	// Surface 1 is one past the only surface. The result is not an empty dictionary: vertex_count
	// is present and 0, as the default of -1 would otherwise show up. Decoding it gives no
	// positions.
	Dictionary missing = rs->mesh_get_surface(mesh, 1);
	EXPECT_TRUE(capture.has("Index (uint32_t)p_surface = 1 is out of bounds")) << capture.dump();
	EXPECT_EQ(PackedByteArray(missing.get("vertex_data", PackedByteArray())).size(), 0);
	EXPECT_EQ(int64_t(missing.get("vertex_count", -1)), 0);
	EXPECT_FALSE(missing.has("index_data"));
	EXPECT_TRUE(standin::decode_surface(missing).positions.is_empty());

	capture.clear();
	// The index is cast to uint32_t before the check, so -1 becomes 4294967295 and fails the same
	// upper bound as an index that is too large.
	rs->mesh_get_surface(mesh, -1);
	rs->mesh_surface_get_material(mesh, 1);
	rs->mesh_surface_set_material(mesh, 1, RID());
	EXPECT_EQ(capture.count_of("is out of bounds"), 3u) << capture.dump();

	capture.clear();
	EXPECT_EQ(rs->mesh_get_surface_count(unknown), 0);
	rs->mesh_clear(unknown);
	rs->mesh_add_surface_from_arrays(unknown, RS::PRIMITIVE_TRIANGLES, quad_arrays());
	rs->mesh_get_surface(unknown, 0);
	// One error for each of the four calls, so none of them passes over an unknown mesh silently.
	EXPECT_EQ(capture.count_of("Parameter \"mesh\" is null."), 4u) << capture.dump();
}

TEST_F(RenderingServerMeshTest, MaterialsPerSurface) {
	add_quad();
	add_quad();
	RID material = rs->material_create();
	// Only the second of two identical surfaces gets the material, which shows that the index is
	// respected. The getter, the surface dictionary and the decoder must then agree.
	rs->mesh_surface_set_material(mesh, 1, material);
	EXPECT_EQ(rs->mesh_surface_get_material(mesh, 0), RID());
	EXPECT_EQ(rs->mesh_surface_get_material(mesh, 1), material);
	EXPECT_EQ(RID(rs->mesh_get_surface(mesh, 1)["material"]), material);
	EXPECT_EQ(standin::decode_surface(mesh, 1).material, material);

	rs->mesh_surface_set_material(mesh, 1, RID());
	EXPECT_FALSE(rs->mesh_get_surface(mesh, 1).has("material"));
	// The mesh only refers to the material, so the test that created it has to free it.
	rs->free_rid(material);
}

TEST_F(RenderingServerMeshTest, ClearRemovesEverySurface) {
	add_quad();
	add_quad();
	rs->mesh_clear(mesh);
	EXPECT_EQ(rs->mesh_get_surface_count(mesh), 0);
	// The cleared mesh is still usable, and counting starts again from one surface.
	add_quad();
	EXPECT_EQ(rs->mesh_get_surface_count(mesh), 1);
}

// The buffer handed out is the caller's copy: only a region update changes what is drawn.
// The engine culls with the custom box while one is set; an empty box unsets
// it, and clearing the surfaces keeps it.
TEST_F(RenderingServerMeshTest, CustomAabbReplacesTheSurfacesBoxForCulling) {
	EXPECT_EQ(standin::mesh_culling_aabb(mesh), AABB());
	add_quad();
	Array far_quad = quad_arrays();
	far_quad[RS::ARRAY_VERTEX] = PackedVector3Array{ Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(6, 3, 0), Vector3(5, 1, 0) };
	add_quad(far_quad);
	const AABB surfaces = standin::mesh_culling_aabb(mesh);
	// The quad spans (0, 0, -2) to (1, 1, 0.5) and the far one (5, 0, 0) to (6, 3, 0), so the
	// merged box runs from (0, 0, -2) to (6, 3, 0.5).
	EXPECT_EQ(surfaces.position, Vector3(0, 0, -2));
	expect_near(surfaces.get_end(), Vector3(6, 3, 0.5f), 1e-4f);

	// Lies apart from both surfaces, so a result merged with their boxes could not equal it.
	const AABB custom(Vector3(-10, -10, -10), Vector3(1, 2, 3));
	rs->mesh_set_custom_aabb(mesh, custom);
	EXPECT_EQ(rs->mesh_get_custom_aabb(mesh), custom);
	EXPECT_EQ(standin::mesh_culling_aabb(mesh), custom);
	rs->mesh_clear(mesh);
	EXPECT_EQ(rs->mesh_get_custom_aabb(mesh), custom);

	add_quad(far_quad);
	rs->mesh_set_custom_aabb(mesh, AABB());
	// After the clear only the far quad is left, so the culling box must be that surface's own
	// box.
	EXPECT_EQ(standin::mesh_culling_aabb(mesh), AABB(rs->mesh_get_surface(mesh, 0)["aabb"]));

	standin::ErrorCapture capture;
	const RID unknown = standin::make_rid(0xdead0000ull);
	rs->mesh_set_custom_aabb(unknown, custom);
	EXPECT_EQ(rs->mesh_get_custom_aabb(unknown), AABB());
	EXPECT_EQ(capture.count_of("Parameter \"mesh\" is null."), 2u) << capture.dump();
}

TEST_F(RenderingServerMeshTest, VertexRegionUpdateWritesOnlyTheRegion) {
	add_quad();
	PackedByteArray bytes = rs->mesh_get_surface(mesh, 0)["vertex_data"];
	// The two arrays separate when bytes is written through ptrw(), so original keeps the old
	// contents.
	PackedByteArray original = bytes;
	float moved[3] = { 7, 8, 9 };
	// Byte 12 is where the position of vertex 1 starts. The write changes the local array only;
	// the next check confirms that the server still has the old bytes.
	memcpy(bytes.ptrw() + 12, moved, 12);
	EXPECT_EQ(PackedByteArray(rs->mesh_get_surface(mesh, 0)["vertex_data"]), original);

	PackedByteArray region;
	region.resize(12);
	memcpy(region.ptrw(), moved, 12);
	rs->mesh_surface_update_vertex_region(mesh, 0, 12, region);
	// The local array had the same 12 bytes patched by hand, so comparing the whole buffers also
	// proves that nothing outside the region changed.
	EXPECT_EQ(PackedByteArray(rs->mesh_get_surface(mesh, 0)["vertex_data"]), bytes);
	standin::DecodedSurface decoded = standin::decode_surface(mesh, 0);
	ASSERT_EQ(decoded.positions.size(), 4);
	ASSERT_EQ(decoded.normals.size(), 4);
	EXPECT_EQ(decoded.positions[1], Vector3(7, 8, 9));
	expect_near(decoded.normals[1], Vector3(0, 0, -1), 1e-4f);
}

TEST_F(RenderingServerMeshTest, VertexRegionPastTheEndIsRefusedWhole) {
	add_quad();
	PackedByteArray original = rs->mesh_get_surface(mesh, 0)["vertex_data"];
	PackedByteArray region;
	region.resize(16);
	region.fill(0xff);
	standin::ErrorCapture capture;

	// 68 + 16 = 84 is 4 bytes past the 80-byte buffer. The 12 bytes that would fit are not written
	// either.
	rs->mesh_surface_update_vertex_region(mesh, 0, 68, region);
	EXPECT_TRUE(capture.has("p_offset + p_size > buffer->size", "Attempted to write buffer (4 bytes) past the end.")) << capture.dump();
	// A negative offset, an empty region and a missing surface add one error each, four with the
	// call above.
	rs->mesh_surface_update_vertex_region(mesh, 0, -4, region);
	rs->mesh_surface_update_vertex_region(mesh, 0, 0, PackedByteArray());
	rs->mesh_surface_update_vertex_region(mesh, 1, 0, region);
	EXPECT_EQ(capture.count(), 4u) << capture.dump();
	EXPECT_EQ(PackedByteArray(rs->mesh_get_surface(mesh, 0)["vertex_data"]), original);

	capture.clear();
	// 64 + 16 = 80 ends exactly at the end of the buffer and is accepted. The bytes written are
	// the packed normals and tangents of vertices 2 and 3.
	rs->mesh_surface_update_vertex_region(mesh, 0, 64, region);
	EXPECT_TRUE(capture.empty()) << capture.dump();
}

} // namespace
