/*
 * Turns the triangle meshes of imported nodes into quad meshes and puts a subdivided node in the
 * place of each node converted. A surface is checked, welded by position, paired into quads and
 * given a separate UV index; its blend shapes become offsets on the same welded vertices, so both
 * weld from the same indices and positions. A surface that fails ends the conversion before the
 * scene is touched. Once all surfaces are in the new mesh, the new node is made, takes over the
 * old one's settings and is swapped in; only then are blend-shape tracks pointed at it.
 */
#include "import/gltf_quad_importer.h"

#include "core/triangle_pairing.h"
#include "core/vertex_welding.h"
#include "float_positions.h"
#include "object_argument.h"
#include "resources/subdiv_data_mesh.h"
#include "subdiv_mesh_instance_3d.h"

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_mixer.hpp>
#include <godot_cpp/classes/array_mesh.hpp>
#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/importer_mesh.hpp>
#include <godot_cpp/classes/importer_mesh_instance3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/templates/hash_map.hpp>
#include <godot_cpp/templates/vector.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <algorithm>
#include <vector>

namespace godot {

namespace {

// The stride of the bone and weight arrays: vertex v owns the entries 4v to 4v + 3, so vertex 2
// owns 8 to 11.
constexpr int64_t BONES_PER_VERTEX = 4;
// The engine lists an instance uniform as a property under this prefix; what follows it is the
// name of the parameter.
const char *const INSTANCE_PARAMETER_PREFIX = "instance_shader_parameters/";

// Engine arrays hand out a dangling slot when read past their end, so every
// slot of an array from outside is read through this.
Variant read_slot(const Array &p_arrays, int64_t p_slot) {
	// Only the upper end is checked, so p_slot must not be negative. A slot past the end gives a
	// null Variant, which the callers take as missing data.
	return p_slot < p_arrays.size() ? p_arrays[p_slot] : Variant();
}

// The node a conversion method takes, or null after a report naming what it
// was given instead.
template <typename T>
T *node_argument(Object *p_object, const char *p_method) {
	// The cast gives null for a null object as well as for one of another class, so one check
	// covers both and p_object only decides the wording.
	T *node = Object::cast_to<T>(p_object);
	ERR_FAIL_NULL_V_MSG(node, nullptr, vformat("%s takes a node of the class %s; it was given %s.", p_method, T::get_class_static(), p_object ? "an object of the class " + p_object->get_class() : String("null")));
	return node;
}

// Skin data is carried only when both halves of it are there.
bool has_skin_data(const PackedInt32Array &p_bones, const PackedFloat32Array &p_weights) {
	// With one half alone, the check and the welding both treat the surface as unskinned, so
	// neither reads a half whose length was not looked at.
	return !p_bones.is_empty() && !p_weights.is_empty();
}

// For each of p_count picks, the p_width entries of p_values that belong to
// the element it names.
template <typename T, typename Index>
T picked(const T &p_values, const Index *p_picks, int64_t p_count, int64_t p_width = 1) {
	// The picks must name elements that exist, since p_values is read through a plain pointer.
	// With a width of 4, the picks 2 and 0 give the entries 8 to 11 followed by 0 to 3.
	T picked_values;
	picked_values.resize(p_count * p_width);
	if (picked_values.is_empty()) {
		return picked_values;
	}
	auto *values = picked_values.ptrw();
	const auto *source_values = p_values.ptr();
	for (int64_t pick = 0; pick < p_count; pick++) {
		for (int64_t k = 0; k < p_width; k++) {
			// p_width is 64 bits wide, so the products are too, even when the picks are 32-bit
			// indices.
			values[p_width * pick + k] = source_values[p_width * p_picks[pick] + k];
		}
	}
	return picked_values;
}

// The welding of a surface's triangle corners, on the positions as the core
// reads them. The indices are checked beforehand; an empty array hands out
// no pointer without an error, so it is not asked for one.
subdiv::VertexWelding weld_surface(const PackedInt32Array &p_index_array, const PackedVector3Array &p_vertex_array) {
	if (p_index_array.is_empty()) {
		return subdiv::VertexWelding();
	}
	// Has to live until weld_vertices returns, because in a double-precision build the positions
	// it reads are in here.
	std::vector<float> position_copy;
	return subdiv::weld_vertices(p_index_array.ptr(), p_index_array.size(), float_positions(p_vertex_array, position_copy));
}

// How far a blend shape moves each welded vertex from its rest position.
PackedVector3Array shape_offsets(const PackedVector3Array &p_shape_values, const PackedVector3Array &p_rest_positions, const std::vector<int32_t> &p_welded_sources, bool p_relative) {
	// Offset i belongs to welded vertex i, as p_welded_sources is in welded order. Both position
	// arrays must reach the highest source vertex; nothing here checks that.
	PackedVector3Array offset_array;
	if (p_welded_sources.empty()) {
		return offset_array;
	}
	offset_array.resize(int64_t(p_welded_sources.size()));
	// Two buffers rather than one, since in a double-precision build both pointers are in use at
	// once in the step below.
	std::vector<float> value_copy;
	std::vector<float> rest_copy;
	const float *shape_values = float_positions(p_shape_values, value_copy);
	const float *rest_positions = float_positions(p_rest_positions, rest_copy);
	move_float_positions(offset_array, [&](float *p_offsets) {
		subdiv::welded_shape_offsets(shape_values, rest_positions, p_welded_sources.data(), int64_t(p_welded_sources.size()), p_relative, p_offsets);
	});
	return offset_array;
}

} // namespace

// Reads the slots that the conversion carries over and no others, so tangents and vertex colours,
// for example, do not reach the quad mesh.
GLTFQuadImporter::SurfaceVertexArrays::SurfaceVertexArrays(const Array &p_mesh_arrays) {
	vertex_array = read_slot(p_mesh_arrays, Mesh::ARRAY_VERTEX);
	normal_array = read_slot(p_mesh_arrays, Mesh::ARRAY_NORMAL);
	index_array = read_slot(p_mesh_arrays, Mesh::ARRAY_INDEX);
	// A surface without indices uses its vertices in order. Six vertices get the indices 0 to 5,
	// two triangles, and from here on the code can work from an index array in both cases.
	if (index_array.is_empty() && !vertex_array.is_empty()) {
		index_array.resize(vertex_array.size());
		int32_t *indices = index_array.ptrw();
		for (int64_t vertex = 0; vertex < vertex_array.size(); vertex++) {
			indices[vertex] = int32_t(vertex);
		}
	}
	uv_array = read_slot(p_mesh_arrays, Mesh::ARRAY_TEX_UV);
	const Variant bones = read_slot(p_mesh_arrays, Mesh::ARRAY_BONES);
	// A null or empty slot is not assigned, so the array stays empty and has_skin_data sees no
	// skin.
	if (bones.booleanize()) {
		bones_array = bones;
	}
	const Variant weights = read_slot(p_mesh_arrays, Mesh::ARRAY_WEIGHTS);
	if (weights.booleanize()) {
		weights_array = weights;
	}
}

// The surface is checked first: every index names a vertex that has its
// normal and UV where the surface has any and, with skin data, its four
// bones and weights.
GLTFQuadImporter::QuadSurfaceData GLTFQuadImporter::_remove_duplicate_vertices(const SurfaceVertexArrays &p_surface) {
	// The result has two layouts: positions, vertex normals, bones and weights are stored per
	// welded vertex, UVs and corner normals per entry of the index array. A square exported as two
	// triangles with six vertices of their own ends with four positions and six UVs. The corner
	// values are picked through the old indices, so both sides of a UV seam survive the weld.
	QuadSurfaceData quad_surface;
	if (p_surface.index_array.is_empty()) {
		return quad_surface;
	}
	const subdiv::VertexWelding welding = weld_surface(p_surface.index_array, p_surface.vertex_array);
	quad_surface.index_array.resize(int64_t(welding.corner_vertices.size()));
	std::copy(welding.corner_vertices.begin(), welding.corner_vertices.end(), quad_surface.index_array.ptrw());
	// A welded vertex takes its normal, bones and weights from this one source vertex; those of
	// the others that weld with it are not averaged in.
	const int32_t *sources = welding.source_vertices.data();
	const int64_t welded_count = int64_t(welding.source_vertices.size());
	quad_surface.vertex_array = picked(p_surface.vertex_array, sources, welded_count);
	if (!p_surface.normal_array.is_empty()) {
		quad_surface.normal_array = picked(p_surface.normal_array, sources, welded_count);
		// Kept beside the vertex normals so that _level_zero_normals can later see whether the
		// weld lost a difference between corners.
		quad_surface.corner_normal_array = picked(p_surface.normal_array, p_surface.index_array.ptr(), p_surface.index_array.size());
	}
	if (has_skin_data(p_surface.bones_array, p_surface.weights_array)) {
		quad_surface.bones_array = picked(p_surface.bones_array, sources, welded_count, BONES_PER_VERTEX);
		quad_surface.weights_array = picked(p_surface.weights_array, sources, welded_count, BONES_PER_VERTEX);
	}
	if (!p_surface.uv_array.is_empty()) {
		quad_surface.uv_array = picked(p_surface.uv_array, p_surface.index_array.ptr(), p_surface.index_array.size());
	}
	return quad_surface;
}

// Each quad goes round like its first triangle in the index array, and its
// shared corners take the second triangle's UVs and normals. r_face_sizes
// gets the size of every face when some triangle stays a face of its own, and
// stays empty (all quads) otherwise.
bool GLTFQuadImporter::_merge_to_quads(QuadSurfaceData &r_surface, PackedInt32Array &r_face_sizes) {
	// Works on r_surface in place. Indices, UVs and corner normals are reordered by one list of
	// entries, so entry i of each still describes the same corner. The refusals all come before
	// the first write, so after false the surface is as it was.
	PackedInt32Array &index_array = r_surface.index_array;
	PackedVector2Array &uv_array = r_surface.uv_array;
	const PackedVector3Array &positions = r_surface.vertex_array;
	ERR_FAIL_COND_V_MSG(index_array.size() % 3 != 0, false, "Mesh not convertible to quad mesh: its indices do not make whole triangles.");
	const int64_t triangle_count = index_array.size() / 3;
	const bool with_uvs = !uv_array.is_empty();
	// The UVs are picked by corner further down without a bounds check, so their number has to
	// match the indices exactly.
	ERR_FAIL_COND_V_MSG(with_uvs && uv_array.size() != index_array.size(), false, "Every triangle corner needs its own UV.");
	if (triangle_count == 0) {
		return true;
	}
	const int32_t *triangles = index_array.ptr();
	for (int64_t triangle = 0; triangle < triangle_count; triangle++) {
		const int32_t *corners = triangles + 3 * triangle;
		// The indices are welded by now, so two source vertices that became one count as the same
		// corner. Corners 4, 7, 4 fail on the last comparison.
		if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) {
			ERR_FAIL_V_MSG(false, vformat("Mesh not convertible to quad mesh: triangle %d has two corners at one position.", triangle));
		}
	}
	ERR_FAIL_COND_V_MSG(subdiv::has_repeated_triangle(triangles, triangle_count), false, "Mesh not convertible to quad mesh: one of its triangles is given twice.");
	std::vector<float> position_copy;
	std::vector<int32_t> partners;
	// partners tells for a triangle which other one it forms a quad with; -1 marks a triangle that
	// stays alone.
	subdiv::pair_faces(triangles, triangle_count, float_positions(positions, position_copy), partners);
	std::vector<int32_t> face_sizes;
	// entries names, face by face, the old corner that each new corner is taken from. A quad keeps
	// four of the six corners of its two triangles, so the corner arrays get shorter here.
	const std::vector<int64_t> entries = subdiv::face_corner_entries(triangles, partners, &face_sizes);
	// One pair and one lone triangle, for example, give two sizes, a 4 and a 3, for seven corners
	// in all.
	if (std::count(partners.begin(), partners.end(), -1) > 0) {
		r_face_sizes.resize(int64_t(face_sizes.size()));
		std::copy(face_sizes.begin(), face_sizes.end(), r_face_sizes.ptrw());
	}
	if (with_uvs) {
		uv_array = picked(uv_array, entries.data(), int64_t(entries.size()));
	}
	if (!r_surface.corner_normal_array.is_empty()) {
		r_surface.corner_normal_array = picked(r_surface.corner_normal_array, entries.data(), int64_t(entries.size()));
	}
	// Comes last because triangles points into the array that is replaced here.
	index_array = picked(index_array, entries.data(), int64_t(entries.size()));
	return true;
}

// Shortens the UVs from one per corner to the distinct ones, in order of first use, and returns
// for each corner the slot of its UV. Corners with the UVs p, q, p, r leave the list p, q, r and
// get the indices 0, 1, 0, 2. UVs that are merely close keep slots of their own.
PackedInt32Array GLTFQuadImporter::_generate_uv_index_array(PackedVector2Array &r_uv_array) {
	PackedInt32Array uv_index_array;
	if (r_uv_array.is_empty()) {
		return uv_index_array;
	}
	// Points into the caller's array, which therefore is replaced only after the loop.
	const Vector2 *corner_uvs = r_uv_array.ptr();
	PackedVector2Array distinct_uvs;
	HashMap<Vector2, int> uv_slots;
	for (int64_t corner = 0; corner < r_uv_array.size(); corner++) {
		const Vector2 &uv = corner_uvs[corner];
		const int *slot = uv_slots.getptr(uv);
		if (slot) {
			uv_index_array.push_back(*slot);
			continue;
		}
		// The size before the UV is appended is the slot it is about to take.
		const int new_slot = distinct_uvs.size();
		uv_index_array.push_back(new_slot);
		uv_slots.insert(uv, new_slot);
		distinct_uvs.push_back(uv);
	}
	r_uv_array = distinct_uvs;
	return uv_index_array;
}

// Returns one more than the highest index, 0 without indices, or -1 after an error when an index
// is negative or too high. The indices 0, 5, 2 on eight vertices give 6. Callers measure the other
// arrays against this count, so vertices at the end that no triangle uses need no attributes.
int64_t GLTFQuadImporter::_referenced_vertex_count(const PackedInt32Array &p_index_array, int64_t p_vertex_count) {
	int64_t referenced_count = 0;
	if (p_index_array.is_empty()) {
		return referenced_count;
	}
	const int32_t *indices = p_index_array.ptr();
	for (int64_t corner = 0; corner < p_index_array.size(); corner++) {
		const int32_t vertex_index = indices[corner];
		ERR_FAIL_INDEX_V_MSG(vertex_index, p_vertex_count, -1, "An index of the surface names a vertex it does not have.");
		referenced_count = MAX(referenced_count, int64_t(vertex_index) + 1);
	}
	return referenced_count;
}

// Normals and UVs may be missing altogether, since they can be made; arrays
// that are there but too short mean a broken surface.
bool GLTFQuadImporter::_can_read_surface(const SurfaceVertexArrays &p_surface) {
	// Comes before the other checks, which need the count, and before the welding and picking,
	// which follow the indices without checking them.
	const int64_t vertex_count = _referenced_vertex_count(p_surface.index_array, p_surface.vertex_array.size());
	if (vertex_count < 0) {
		return false;
	}
	// An array longer than needed passes, as only the part that the indices reach is read.
	ERR_FAIL_COND_V_MSG(!p_surface.normal_array.is_empty() && p_surface.normal_array.size() < vertex_count, false, "The surface has fewer normals than vertices; it cannot become quads.");
	ERR_FAIL_COND_V_MSG(!p_surface.uv_array.is_empty() && p_surface.uv_array.size() < vertex_count, false, "The surface has fewer UVs than vertices; it cannot become quads.");
	if (has_skin_data(p_surface.bones_array, p_surface.weights_array)) {
		ERR_FAIL_COND_V_MSG(p_surface.bones_array.size() < BONES_PER_VERTEX * vertex_count, false, "The surface has fewer than four bones per vertex; it cannot become quads.");
		ERR_FAIL_COND_V_MSG(p_surface.weights_array.size() < BONES_PER_VERTEX * vertex_count, false, "The surface has fewer than four weights per vertex; it cannot become quads.");
		// Eight influences per vertex without the engine's flag for them would
		// be read four at a time, each vertex taking another's.
		const int64_t influences = BONES_PER_VERTEX * p_surface.vertex_array.size();
		// With 100 vertices up to 400 entries pass; eight influences per vertex would make 800.
		ERR_FAIL_COND_V_MSG(p_surface.bones_array.size() > influences || p_surface.weights_array.size() > influences, false,
							"The surface has more than four bone weights per vertex; only four can become quads.");
	}
	return true;
}

// A welded vertex whose corners the file gave different normals (a sharp
// edge, a flat-shaded face) keeps them all, one per corner, so that level 0
// shades as the file does; otherwise one normal per vertex is enough. When
// the counts of vertices and corners are equal, one normal per corner could
// not be told apart from one per vertex, so the vertices' normals stay.
PackedVector3Array GLTFQuadImporter::_level_zero_normals(const QuadSurfaceData &p_surface) {
	// A flat-shaded cube welds to 8 vertices while its 6 quads have 24 corners. Three different
	// normals meet at each vertex, so 24 normals come back; a smoothly shaded one would return 8.
	const int64_t corner_count = p_surface.index_array.size();
	// A surface without corner normals leaves here too, before any pointer is taken.
	if (p_surface.corner_normal_array.size() != corner_count || corner_count == p_surface.vertex_array.size()) {
		return p_surface.normal_array;
	}
	const Vector3 *corner_normals = p_surface.corner_normal_array.ptr();
	const Vector3 *vertex_normals = p_surface.normal_array.ptr();
	const int32_t *corner_vertices = p_surface.index_array.ptr();
	for (int64_t corner = 0; corner < corner_count; corner++) {
		// An exact comparison is enough, since the vertex normal was itself copied from a source
		// vertex and not computed. One corner that differs switches the whole surface to corner
		// normals.
		if (corner_normals[corner] != vertex_normals[corner_vertices[corner]]) {
			return p_surface.corner_normal_array;
		}
	}
	return p_surface.normal_array;
}

// Every welded vertex takes the sum of the unit normals of its triangles'
// fronts, as the engine's SurfaceTool makes smooth normals.
PackedVector3Array GLTFQuadImporter::_face_normals(const PackedInt32Array &p_index_array, const PackedVector3Array &p_positions) {
	// Needs the triangles from before the merge, three indices each; quad indices would be cut up
	// wrongly. As each front counts with length one, a large triangle weighs no more than a small
	// one.
	PackedVector3Array normal_array;
	normal_array.resize(p_positions.size());
	normal_array.fill(Vector3());
	if (p_positions.is_empty()) {
		return normal_array;
	}
	Vector3 *normals = normal_array.ptrw();
	const Vector3 *positions = p_positions.ptr();
	const int32_t *indices = p_index_array.ptr();
	// The bound leaves out a last group of fewer than three indices.
	for (int64_t first = 0; first + 2 < p_index_array.size(); first += 3) {
		const Vector3 &a = positions[indices[first]];
		const Vector3 &b = positions[indices[first + 1]];
		const Vector3 &c = positions[indices[first + 2]];
		// Front faces wind clockwise in the engine, hence c before b. With a at the origin, b at
		// (0, 1, 0) and c at (1, 0, 0), the result is (0, 0, 1), towards a viewer who sees a, b, c
		// run clockwise. A triangle without area gives zero and adds nothing.
		const Vector3 face_normal = (c - a).cross(b - a).normalized();
		for (int corner = 0; corner < 3; corner++) {
			normals[indices[first + corner]] += face_normal;
		}
	}
	for (int64_t vertex = 0; vertex < normal_array.size(); vertex++) {
		// Where the fronts around a vertex cancel out, the sum is zero and stays zero, as
		// normalized() does not divide by a zero length.
		normals[vertex] = normals[vertex].normalized();
	}
	return normal_array;
}

// Takes one surface through the whole conversion and returns the arrays for
// SubdivDataMesh::add_surface, or an empty Array after an error. The order is fixed: the checks
// make the unchecked reads of the weld possible, the merge needs welded indices, and the normals
// are chosen once the corners are in quad order.
Array GLTFQuadImporter::generate_quad_mesh_arrays(const SurfaceVertexArrays &p_surface) {
	ERR_FAIL_COND_V_MSG(p_surface.index_array.is_empty(), Array(), "The surface has no triangles; it cannot become quads.");
	if (!_can_read_surface(p_surface)) {
		return Array();
	}
	QuadSurfaceData quad_surface = _remove_duplicate_vertices(p_surface);
	// Taken before the merge rewrites the index array. Packed arrays copy on write, so this one
	// keeps the triangles that _face_normals needs.
	const PackedInt32Array welded_triangles = quad_surface.index_array;
	PackedInt32Array face_sizes;
	if (!_merge_to_quads(quad_surface, face_sizes)) {
		return Array();
	}
	if (p_surface.normal_array.is_empty()) {
		WARN_PRINT("The surface has no normals; its quads take normals made from its faces.");
		// These are one per welded vertex, so a surface that came without normals starts out
		// smooth, without sharp edges.
		quad_surface.normal_array = _face_normals(welded_triangles, quad_surface.vertex_array);
	} else {
		// The merge has reordered the corner normals along with the indices by now, so the two can
		// be compared corner by corner.
		quad_surface.normal_array = _level_zero_normals(quad_surface);
	}
	if (p_surface.uv_array.is_empty()) {
		WARN_PRINT("The surface has no UVs; its quads have none either.");
	}

	Array quad_arrays;
	// SubdivDataMesh has slots beyond the engine's own. Those not filled below stay null, such as
	// the face sizes of a surface made of quads alone.
	quad_arrays.resize(SubdivDataMesh::ARRAY_MAX);
	quad_arrays[Mesh::ARRAY_VERTEX] = quad_surface.vertex_array;
	quad_arrays[Mesh::ARRAY_NORMAL] = quad_surface.normal_array;
	quad_arrays[Mesh::ARRAY_BONES] = quad_surface.bones_array;
	quad_arrays[Mesh::ARRAY_WEIGHTS] = quad_surface.weights_array;
	quad_arrays[Mesh::ARRAY_INDEX] = quad_surface.index_array;
	// Has to run before the UVs are stored, because it shortens uv_array to the distinct ones in
	// place.
	const PackedInt32Array uv_index_array = _generate_uv_index_array(quad_surface.uv_array);
	quad_arrays[Mesh::ARRAY_TEX_UV] = quad_surface.uv_array;
	quad_arrays[SubdivDataMesh::ARRAY_UV_INDEX] = uv_index_array;
	if (!face_sizes.is_empty()) {
		quad_arrays[SubdivDataMesh::ARRAY_FACE_SIZES] = face_sizes;
	}
	return quad_arrays;
}

// Returns one set of arrays per blend shape, with only the vertex slot filled, or an empty Array
// after an error. It welds the source indices and positions a second time; these are the same
// input as in _remove_duplicate_vertices, so the numbering agrees and offset i moves vertex i of
// the quad surface.
Array GLTFQuadImporter::_generate_packed_blend_shapes(const Array &p_blend_shape_arrays, const PackedInt32Array &p_index_array, const PackedVector3Array &p_vertex_array, bool p_relative) {
	const int64_t vertex_count = _referenced_vertex_count(p_index_array, p_vertex_array.size());
	if (vertex_count < 0) {
		return Array();
	}
	const int64_t shape_count = p_blend_shape_arrays.size();
	Vector<PackedVector3Array> shape_values;
	for (int64_t shape = 0; shape < shape_count; shape++) {
		const PackedVector3Array values = read_slot(p_blend_shape_arrays[shape], Mesh::ARRAY_VERTEX);
		// The source vertices come from the index array and so lie below vertex_count; a shape of
		// that length covers each read in shape_offsets.
		ERR_FAIL_COND_V_MSG(values.size() < vertex_count, Array(), "A blend shape has fewer positions than the surface has vertices.");
		shape_values.push_back(values);
	}

	// The weld depends on the rest positions and not on a shape, so one result serves all shapes.
	const std::vector<int32_t> welded_sources = weld_surface(p_index_array, p_vertex_array).source_vertices;
	Array blend_shape_data;
	blend_shape_data.resize(shape_count);
	for (int64_t shape = 0; shape < shape_count; shape++) {
		Array shape_arrays;
		shape_arrays.resize(SubdivDataMesh::ARRAY_MAX);
		shape_arrays[Mesh::ARRAY_VERTEX] = shape_offsets(shape_values[shape], p_vertex_array, welded_sources, p_relative);
		blend_shape_data[shape] = shape_arrays;
	}
	return blend_shape_data;
}

// Converts one surface and appends it to p_quad_mesh; false means that it was not added. Surface
// and blend shapes are both converted before the mesh is changed, so a bad shape does not leave a
// surface without its shapes behind.
bool GLTFQuadImporter::_add_quad_surface(const Ref<SubdivDataMesh> &p_quad_mesh, const Array &p_surface_arrays, const Array &p_blend_shape_arrays, bool p_relative, const Ref<Material> &p_material, const String &p_name, const String &p_description) {
	const SurfaceVertexArrays surface(p_surface_arrays);
	const Array quad_surface_arrays = generate_quad_mesh_arrays(surface);
	if (quad_surface_arrays.is_empty()) {
		return false;
	}
	// Without blend shapes, an empty Array is the right answer and the sizes below match at 0.
	// With two shapes, an empty Array means that the conversion failed, and 0 against 2 shows it.
	const Array blend_shape_data = p_blend_shape_arrays.is_empty() ? Array() : _generate_packed_blend_shapes(p_blend_shape_arrays, surface.index_array, surface.vertex_array, p_relative);
	if (blend_shape_data.size() != p_blend_shape_arrays.size()) {
		return false;
	}
	// Serves twice: an unchanged count after the call shows that the surface was not taken, and
	// otherwise this is the new surface's number for the message.
	const int32_t surface_count = p_quad_mesh->get_surface_count();
	p_quad_mesh->add_surface(quad_surface_arrays, blend_shape_data, p_material, p_name);
	if (p_quad_mesh->get_surface_count() == surface_count) {
		return false;
	}
	// The slot is null for a surface of quads alone, which reads as an empty array with no 3 to
	// count, so nothing is printed.
	const PackedInt32Array face_sizes = quad_surface_arrays[SubdivDataMesh::ARRAY_FACE_SIZES];
	const int64_t triangle_count = face_sizes.count(3);
	if (triangle_count > 0) {
		// Face sizes 4, 4, 3 are reported as 1 of 3 faces.
		UtilityFunctions::print(vformat("%s: surface %d keeps %d of its %d faces as triangles, as the file's own order gives them.", p_description, surface_count, triangle_count, face_sizes.size()));
	}
	return true;
}

// Reports name the node by its path, from the root of the scene being
// imported when it is not in the tree.
String GLTFQuadImporter::_describe(Node *p_node) {
	if (p_node->is_inside_tree()) {
		return String(p_node->get_path());
	}
	// get_path() works only inside the tree, so the path is put together from the topmost
	// ancestor: a node Head below Body in a scene Hero gives Hero/Body/Head.
	Node *top = p_node;
	while (top->get_parent()) {
		top = top->get_parent();
	}
	// The path from a node to itself would be a dot, so a node without a parent is named by its
	// name alone.
	if (top == p_node) {
		return String(p_node->get_name());
	}
	return String(top->get_name()) + "/" + String(top->get_path_to(p_node));
}

// Builds the complete quad mesh before it changes the scene, so an early return leaves the node as
// it was. Returns the new node, already standing in the old one's place, or null after an error.
// On success the old node is queued for deletion, and the caller should go on with the returned
// one.
SubdivMeshInstance3D *GLTFQuadImporter::convert_meshinstance_to_quad(const Variant &p_node) {
	Object *object = object_argument(p_node, "convert_meshinstance_to_quad");
	// An argument that is not null but yields no object ends here. A plain null goes on to
	// node_argument, which reports it.
	if (!object && p_node.get_type() != Variant::NIL) {
		return nullptr;
	}
	MeshInstance3D *mesh_instance = node_argument<MeshInstance3D>(object, "convert_meshinstance_to_quad");
	if (mesh_instance == nullptr) {
		return nullptr;
	}
	ERR_FAIL_COND_V_MSG(mesh_instance->get_mesh().is_null(), nullptr, vformat("%s has no mesh to convert.", _describe(mesh_instance)));
	// Assigning to a Ref of a narrower class casts, so a mesh of another class becomes null here
	// and gets its own message below.
	const Ref<ArrayMesh> p_mesh = mesh_instance->get_mesh();
	ERR_FAIL_COND_V_MSG(p_mesh.is_null(), nullptr,
						vformat("%s is left as it was: its mesh is a %s, and only an ArrayMesh can become quads.", _describe(mesh_instance), mesh_instance->get_mesh()->get_class()));
	// Without a parent the new node would have nowhere to go while the old one is freed.
	ERR_FAIL_NULL_V_MSG(mesh_instance->get_parent(), nullptr, "Only a node that has a parent can be replaced.");

	Ref<SubdivDataMesh> quad_mesh;
	quad_mesh.instantiate();
	quad_mesh->set_name(p_mesh->get_name());
	const bool relative = p_mesh->get_blend_shape_mode() == Mesh::BLEND_SHAPE_MODE_RELATIVE;
	for (int32_t surface_index = 0; surface_index < p_mesh->get_surface_count(); surface_index++) {
		ERR_FAIL_COND_V_MSG(p_mesh->surface_get_primitive_type(surface_index) != Mesh::PRIMITIVE_TRIANGLES, nullptr,
							vformat("%s is left as it was: its surface %d is not made of triangles, and only triangles can become quads.", _describe(mesh_instance), surface_index));
		// The flag is looked at before the arrays are fetched; _can_read_surface later catches
		// surplus influences that come without the flag.
		ERR_FAIL_COND_V_MSG(p_mesh->surface_get_format(surface_index) & Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS, nullptr, "Currently only 4 bone weights are supported. Conversion unsuccesful.");
		Array surface_arrays = p_mesh->surface_get_arrays(surface_index);
		// The order matters: _bones_within_skin may rewrite bones in surface_arrays, which
		// _add_quad_surface then reads. After a refusal by the first, the second is not called.
		if (!_bones_within_skin(surface_arrays, mesh_instance->get_skin()) ||
			!_add_quad_surface(quad_mesh, surface_arrays, p_mesh->surface_get_blend_shape_arrays(surface_index), relative,
							   p_mesh->surface_get_material(surface_index), p_mesh->surface_get_name(surface_index), _describe(mesh_instance))) {
			// Surfaces converted so far are dropped together with quad_mesh, which nothing else
			// refers to yet.
			ERR_FAIL_V_MSG(nullptr, vformat("%s is left as it was: its surface %d cannot become quads.", _describe(mesh_instance), surface_index));
		}
	}
	// Added in the old mesh's order, so that name n belongs to entry n of each surface's
	// blend-shape data.
	for (int32_t shape = 0; shape < p_mesh->get_blend_shape_count(); shape++) {
		quad_mesh->add_blend_shape(p_mesh->get_blend_shape_name(shape));
	}
	SubdivMeshInstance3D *subdiv_instance = _new_subdiv_instance(quad_mesh, mesh_instance->get_skeleton_path(), mesh_instance->get_skin());
	_carry_over_node(mesh_instance, subdiv_instance);
	_carry_over_geometry(mesh_instance, subdiv_instance);
	_replace(mesh_instance, subdiv_instance);
	// The old node has left its place but can still be read, since _replace only queues its
	// deletion.
	_carry_over_surface_materials(mesh_instance, subdiv_instance);
	// Comes after _replace because it finds tracks by following their paths, which lead to the new
	// node only once that has the old one's place and name.
	_retarget_blend_shape_tracks(subdiv_instance);
	return subdiv_instance;
}

// Follows the same steps as convert_meshinstance_to_quad for the node that stands in a scene
// during import. The differences are in how an ImporterMesh is read and in how little there is to
// carry over: no material overrides for single surfaces and no blend-shape weights.
SubdivMeshInstance3D *GLTFQuadImporter::convert_importer_meshinstance_to_quad(const Variant &p_node) {
	Object *object = object_argument(p_node, "convert_importer_meshinstance_to_quad");
	if (!object && p_node.get_type() != Variant::NIL) {
		return nullptr;
	}
	ImporterMeshInstance3D *mesh_instance = node_argument<ImporterMeshInstance3D>(object, "convert_importer_meshinstance_to_quad");
	if (mesh_instance == nullptr) {
		return nullptr;
	}
	const Ref<ImporterMesh> p_mesh = mesh_instance->get_mesh();
	ERR_FAIL_COND_V_MSG(p_mesh.is_null(), nullptr, vformat("%s has no mesh to convert.", _describe(mesh_instance)));
	// Without a parent the new node would have nowhere to go while the old one is freed.
	ERR_FAIL_NULL_V_MSG(mesh_instance->get_parent(), nullptr, "Only a node that has a parent can be replaced.");

	Ref<SubdivDataMesh> quad_mesh;
	quad_mesh.instantiate();
	quad_mesh->set_name(p_mesh->get_name());
	const bool relative = p_mesh->get_blend_shape_mode() == Mesh::BLEND_SHAPE_MODE_RELATIVE;
	for (int32_t surface_index = 0; surface_index < p_mesh->get_surface_count(); surface_index++) {
		ERR_FAIL_COND_V_MSG(p_mesh->get_surface_primitive_type(surface_index) != Mesh::PRIMITIVE_TRIANGLES, nullptr,
							vformat("%s is left as it was: its surface %d is not made of triangles, and only triangles can become quads.", _describe(mesh_instance), surface_index));
		ERR_FAIL_COND_V_MSG(p_mesh->get_surface_format(surface_index) & Mesh::ARRAY_FLAG_USE_8_BONE_WEIGHTS, nullptr, "Currently only 4 bone weights are supported. Conversion unsuccesful.");
		// An ImporterMesh gives out its blend shapes one at a time, so they are gathered, in shape
		// order, into the single Array that _add_quad_surface takes.
		Array blend_shape_arrays;
		for (int32_t shape = 0; shape < p_mesh->get_blend_shape_count(); shape++) {
			blend_shape_arrays.push_back(p_mesh->get_surface_blend_shape_arrays(surface_index, shape));
		}
		// Fetched into a variable because _bones_within_skin changes the arrays in place before
		// they are converted.
		Array surface_arrays = p_mesh->get_surface_arrays(surface_index);
		if (!_bones_within_skin(surface_arrays, mesh_instance->get_skin()) ||
			!_add_quad_surface(quad_mesh, surface_arrays, blend_shape_arrays, relative,
							   p_mesh->get_surface_material(surface_index), p_mesh->get_surface_name(surface_index), _describe(mesh_instance))) {
			ERR_FAIL_V_MSG(nullptr, vformat("%s is left as it was: its surface %d cannot become quads.", _describe(mesh_instance), surface_index));
		}
	}
	for (int32_t shape = 0; shape < p_mesh->get_blend_shape_count(); shape++) {
		quad_mesh->add_blend_shape(StringName(p_mesh->get_blend_shape_name(shape)));
	}
	SubdivMeshInstance3D *subdiv_instance = _new_subdiv_instance(quad_mesh, mesh_instance->get_skeleton_path(), mesh_instance->get_skin());
	_carry_over_node(mesh_instance, subdiv_instance);
	_carry_over_importer_geometry(mesh_instance, subdiv_instance);
	_replace(mesh_instance, subdiv_instance);
	_retarget_blend_shape_tracks(subdiv_instance);
	return subdiv_instance;
}

// The bones of a node with a skin are its binds. An influence without weight
// on a bone past them (the engine's import fills unused influences so) is
// set on bind 0, where it moves nothing; one with weight is refused here,
// once, rather than at every pose of the new node.
bool GLTFQuadImporter::_bones_within_skin(Array &r_surface_arrays, const Ref<Skin> &p_skin) {
	// Without a skin there are no binds to measure bones against, and without packed bones and
	// weights there is nothing to go through, so both cases pass unchanged.
	if (p_skin.is_null() || read_slot(r_surface_arrays, Mesh::ARRAY_BONES).get_type() != Variant::PACKED_INT32_ARRAY ||
		read_slot(r_surface_arrays, Mesh::ARRAY_WEIGHTS).get_type() != Variant::PACKED_FLOAT32_ARRAY) {
		return true;
	}
	PackedInt32Array bones = r_surface_arrays[Mesh::ARRAY_BONES];
	const PackedFloat32Array weights = r_surface_arrays[Mesh::ARRAY_WEIGHTS];
	const int32_t bind_count = p_skin->get_bind_count();
	// Goes only as far as both arrays reach; whether they are long enough for the vertices is
	// decided later in _can_read_surface.
	for (int64_t i = 0; i < MIN(bones.size(), weights.size()); i++) {
		// With 20 binds, bone 19 stays as it is. Bone 25 becomes 0 if its weight is 0 and ends the
		// conversion if its weight is 0.3.
		if (bones[i] < bind_count) {
			continue;
		}
		ERR_FAIL_COND_V_MSG(weights[i] != 0.0f, false, vformat("The surface names bone %d, but its node's skin binds %d bones.", bones[i], bind_count));
		bones.set(i, 0);
	}
	// The changes went into a copy of the packed array, so it has to be put back for the caller to
	// see them.
	r_surface_arrays[Mesh::ARRAY_BONES] = bones;
	return true;
}

// The node is made outside the tree and belongs to the caller until _replace gives it a parent.
// Skeleton path and skin are set first, so they are there by the time the mesh arrives.
SubdivMeshInstance3D *GLTFQuadImporter::_new_subdiv_instance(const Ref<SubdivDataMesh> &p_mesh, const NodePath &p_skeleton_path, const Ref<Skin> &p_skin) {
	SubdivMeshInstance3D *subdiv_instance = memnew(SubdivMeshInstance3D);
	subdiv_instance->set_skeleton_path(p_skeleton_path);
	if (p_skin.is_valid()) {
		subdiv_instance->set_skin(p_skin);
	}
	subdiv_instance->set_mesh(p_mesh);
	return subdiv_instance;
}

// What both kinds of imported node share: the place in the scene, whether
// and how the node runs and shows, and what the file or a script left on it.
void GLTFQuadImporter::_carry_over_node(Node3D *p_old_node, SubdivMeshInstance3D *p_new_node) {
	// The rotation settings first: they decide how the transform is kept.
	p_new_node->set_rotation_edit_mode(p_old_node->get_rotation_edit_mode());
	p_new_node->set_rotation_order(p_old_node->get_rotation_order());
	p_new_node->set_transform(p_old_node->get_transform());
	p_new_node->set_as_top_level(p_old_node->is_set_as_top_level());
	p_new_node->set_visible(p_old_node->is_visible());
	// A path relative to the node, like this one, stays right because the new node ends up at the
	// same place in the scene.
	p_new_node->set_visibility_parent(p_old_node->get_visibility_parent());
	p_new_node->set_process_mode(p_old_node->get_process_mode());
	p_new_node->set_process_priority(p_old_node->get_process_priority());
	p_new_node->set_physics_process_priority(p_old_node->get_physics_process_priority());
	p_new_node->set_physics_interpolation_mode(p_old_node->get_physics_interpolation_mode());
	p_new_node->set_auto_translate_mode(p_old_node->get_auto_translate_mode());
	p_new_node->set_editor_description(p_old_node->get_editor_description());
	const TypedArray<StringName> meta_names = p_old_node->get_meta_list();
	for (int64_t k = 0; k < meta_names.size(); k++) {
		// The values are handed on as they are, so an object kept as metadata is shared with the
		// old node and not duplicated.
		const StringName meta_name = meta_names[k];
		p_new_node->set_meta(meta_name, p_old_node->get_meta(meta_name));
	}
}

// Copies the display settings one by one; a setting that is not listed here falls back to the new
// node's default. The new node needs its mesh beforehand, since the blend-shape weights at the end
// are limited by the shapes in it. Overrides for single surfaces wait for
// _carry_over_surface_materials.
void GLTFQuadImporter::_carry_over_geometry(MeshInstance3D *p_old_node, SubdivMeshInstance3D *p_new_node) {
	p_new_node->set_layer_mask(p_old_node->get_layer_mask());
	p_new_node->set_sorting_offset(p_old_node->get_sorting_offset());
	p_new_node->set_sorting_use_aabb_center(p_old_node->is_sorting_use_aabb_center());
	p_new_node->set_material_override(p_old_node->get_material_override());
	p_new_node->set_material_overlay(p_old_node->get_material_overlay());
	p_new_node->set_transparency(p_old_node->get_transparency());
	p_new_node->set_cast_shadows_setting(p_old_node->get_cast_shadows_setting());
	p_new_node->set_extra_cull_margin(p_old_node->get_extra_cull_margin());
	p_new_node->set_custom_aabb(p_old_node->get_custom_aabb());
	p_new_node->set_lod_bias(p_old_node->get_lod_bias());
	p_new_node->set_ignore_occlusion_culling(p_old_node->is_ignoring_occlusion_culling());
	p_new_node->set_gi_mode(p_old_node->get_gi_mode());
	p_new_node->set_lightmap_texel_scale(p_old_node->get_lightmap_texel_scale());
	p_new_node->set_visibility_range_begin(p_old_node->get_visibility_range_begin());
	p_new_node->set_visibility_range_begin_margin(p_old_node->get_visibility_range_begin_margin());
	p_new_node->set_visibility_range_end(p_old_node->get_visibility_range_end());
	p_new_node->set_visibility_range_end_margin(p_old_node->get_visibility_range_end_margin());
	p_new_node->set_visibility_range_fade_mode(p_old_node->get_visibility_range_fade_mode());

	// Instance uniforms are listed only as properties of the old node.
	const String prefix = INSTANCE_PARAMETER_PREFIX;
	const TypedArray<Dictionary> properties = p_old_node->get_property_list();
	for (int64_t k = 0; k < properties.size(); k++) {
		const String property_name = Dictionary(properties[k])["name"];
		if (property_name.begins_with(prefix)) {
			// A property instance_shader_parameters/tint gives the parameter tint, the name that
			// the getter and setter take.
			const StringName parameter = property_name.substr(prefix.length());
			p_new_node->set_instance_shader_parameter(parameter, p_old_node->get_instance_shader_parameter(parameter));
		}
	}

	// The smaller of the two counts, so that neither node is asked for a shape it does not have.
	const int32_t shape_count = MIN(p_old_node->get_blend_shape_count(), int32_t(p_new_node->get_mesh()->get_blend_shape_data_count()));
	for (int32_t shape = 0; shape < shape_count; shape++) {
		const float weight = p_old_node->get_blend_shape_value(shape);
		if (weight != 0.0f) {
			p_new_node->set_blend_shape_value(shape, weight);
		}
	}
}

// The shorter counterpart of _carry_over_geometry: layers, shadows and visibility ranges are what
// it passes on from an importer node.
void GLTFQuadImporter::_carry_over_importer_geometry(ImporterMeshInstance3D *p_old_node, SubdivMeshInstance3D *p_new_node) {
	p_new_node->set_layer_mask(p_old_node->get_layer_mask());
	p_new_node->set_cast_shadows_setting(p_old_node->get_cast_shadows_setting());
	p_new_node->set_visibility_range_begin(p_old_node->get_visibility_range_begin());
	p_new_node->set_visibility_range_begin_margin(p_old_node->get_visibility_range_begin_margin());
	p_new_node->set_visibility_range_end(p_old_node->get_visibility_range_end());
	p_new_node->set_visibility_range_end_margin(p_old_node->get_visibility_range_end_margin());
	p_new_node->set_visibility_range_fade_mode(p_old_node->get_visibility_range_fade_mode());
}

// Every surface was converted, so the surfaces keep their numbers. Set once
// the node stands in its place, and only where there is an override, since
// each one is handed to the rendering instance.
void GLTFQuadImporter::_carry_over_surface_materials(MeshInstance3D *p_old_node, SubdivMeshInstance3D *p_new_node) {
	// The smaller count keeps the surface number in range on both nodes.
	const int32_t surface_count = MIN(p_old_node->get_surface_override_material_count(), p_new_node->get_surface_override_material_count());
	for (int32_t surface = 0; surface < surface_count; surface++) {
		const Ref<Material> material = p_old_node->get_surface_override_material(surface);
		if (material.is_valid()) {
			p_new_node->set_surface_override_material(surface, material);
		}
	}
}

// The engine's blend-shape tracks set weights through the mesh that the
// node's base class knows, which has none, so every such track that names
// p_node becomes a track of the same keys on its weight property.
void GLTFQuadImporter::_retarget_blend_shape_tracks(SubdivMeshInstance3D *p_node) {
	// Goes up by parents rather than asking the scene tree, so it also works on a scene that is
	// still being imported. The node must already have its parent, or only its own branch would be
	// searched.
	Node *top = p_node;
	while (top->get_parent()) {
		top = top->get_parent();
	}
	Vector<AnimationMixer *> mixers;
	_collect_mixers(top, mixers);
	for (AnimationMixer *mixer : mixers) {
		// Track paths start from this node. Without it none of them can be resolved, so the
		// mixer's animations stay as they are.
		Node *root = mixer->get_node_or_null(mixer->get_root_node());
		if (!root) {
			continue;
		}
		const TypedArray<StringName> libraries = mixer->get_animation_library_list();
		for (int64_t l = 0; l < libraries.size(); l++) {
			const Ref<AnimationLibrary> library = mixer->get_animation_library(libraries[l]);
			const TypedArray<StringName> names = library->get_animation_list();
			for (int64_t a = 0; a < names.size(); a++) {
				// An animation that is reached again under the same root, through a library that
				// two mixers share, has no matching blend-shape track left and is not changed
				// twice.
				_retarget_animation(library->get_animation(names[a]), root, p_node);
			}
		}
	}
}

// Searches p_node and the whole branch below it. AnimationMixer is the base of both
// AnimationPlayer and AnimationTree, so one cast finds either.
void GLTFQuadImporter::_collect_mixers(Node *p_node, Vector<AnimationMixer *> &r_mixers) {
	AnimationMixer *mixer = Object::cast_to<AnimationMixer>(p_node);
	if (mixer) {
		r_mixers.push_back(mixer);
	}
	for (int32_t k = 0; k < p_node->get_child_count(); k++) {
		_collect_mixers(p_node->get_child(k), r_mixers);
	}
}

// Changes the animation resource itself, so whoever else uses it gets the new tracks as well.
// Tracks of other types, and those that lead to other nodes, are left alone.
void GLTFQuadImporter::_retarget_animation(const Ref<Animation> &p_animation, Node *p_root, SubdivMeshInstance3D *p_node) {
	if (p_animation.is_null()) {
		return;
	}
	for (int32_t track = 0; track < p_animation->get_track_count(); track++) {
		const NodePath path = p_animation->track_get_path(track);
		// A blend-shape track names its node and then, as the single subname, the shape, as in
		// Body/Head:Smile.
		if (p_animation->track_get_type(track) != Animation::TYPE_BLEND_SHAPE || path.get_subname_count() != 1) {
			continue;
		}
		const String node_path = String(path.get_concatenated_names());
		// The path is resolved and the nodes are compared, not their texts, so a path that reaches
		// p_node by a detour matches too.
		if (p_root->get_node_or_null(NodePath(path.is_absolute() ? "/" + node_path : node_path)) != p_node) {
			continue;
		}
		// Inserted in front of the track it replaces, which moves up by one: with track at 3, the
		// new track is 3 and the blend-shape track is 4.
		const int32_t weights = p_animation->add_track(Animation::TYPE_VALUE, track);
		// For Body/Head:Smile the new path is Body/Head, a colon, and then the prefix with Smile
		// joined to it as one property name.
		p_animation->track_set_path(weights, NodePath(node_path + String(":") + String(SubdivMeshInstance3D::BLEND_SHAPE_PREFIX) + String(path.get_subname(0))));
		// Continuous update blends the weight between keys as a blend-shape track does; a discrete
		// one would jump from key to key.
		p_animation->value_track_set_update_mode(weights, Animation::UPDATE_CONTINUOUS);
		const int32_t shape = track + 1;
		p_animation->track_set_interpolation_type(weights, p_animation->track_get_interpolation_type(shape));
		p_animation->track_set_interpolation_loop_wrap(weights, p_animation->track_get_interpolation_loop_wrap(shape));
		p_animation->track_set_enabled(weights, p_animation->track_is_enabled(shape));
		for (int32_t key = 0; key < p_animation->track_get_key_count(shape); key++) {
			// The key of a blend-shape track is the weight as a plain number, so it can go into a
			// value track unchanged.
			p_animation->track_insert_key(weights, p_animation->track_get_key_time(shape, key), p_animation->track_get_key_value(shape, key), p_animation->track_get_key_transition(shape, key));
		}
		// Everything has been copied from it by now. Its removal moves the following track back to
		// track + 1, where the loop goes on, so none is skipped or visited twice.
		p_animation->remove_track(shape);
	}
}

// The new node takes the old one's place, children, owner, signal
// connections and groups; the name goes last, once the old node has left.
void GLTFQuadImporter::_replace(Node3D *p_old_node, SubdivMeshInstance3D *p_new_node) {
	const StringName node_name = p_old_node->get_name();
	const bool unique_name = p_old_node->is_unique_name_in_owner();
	// The second argument asks for the groups to be carried over as well.
	p_old_node->replace_by(p_new_node, true);
	p_new_node->set_name(node_name);
	// Set after the swap, because a unique name is registered with the node's owner and the new
	// node has one only from then on.
	p_new_node->set_unique_name_in_owner(unique_name);
	// Deferred rather than immediate, since the calling conversion still holds the pointer and may
	// read from it.
	p_old_node->queue_free();
}

// Makes the two conversions callable from scripts; the helper steps are not bound, as they rely on
// checks that these two make first.
void GLTFQuadImporter::_bind_methods() {
	ClassDB::bind_method(D_METHOD("convert_meshinstance_to_quad", "node"), &GLTFQuadImporter::convert_meshinstance_to_quad);
	ClassDB::bind_method(D_METHOD("convert_importer_meshinstance_to_quad", "node"), &GLTFQuadImporter::convert_importer_meshinstance_to_quad);
}

} // namespace godot
