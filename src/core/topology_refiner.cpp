/*
 * Turns a quad cage's connectivity into an OpenSubdiv refiner: a descriptor points at the face
 * sizes, vertex indices and optional UV indices, and the cage's smoothing settings become
 * Catmull-Clark options. The descriptor copies none of these arrays, so they must outlive the call
 * to Create.
 */
#include "core/topology_refiner.h"

#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <vector>

using namespace OpenSubdiv;

namespace subdiv {

namespace {

Sdc::Options::FVarLinearInterpolation fvar_interpolation(UVSmooth p_uv_smooth) {
	switch (p_uv_smooth) {
		case UVSmooth::KEEP_CORNERS:
			return Sdc::Options::FVAR_LINEAR_CORNERS_ONLY;
		case UVSmooth::KEEP_CORNERS_AND_JUNCTIONS:
			return Sdc::Options::FVAR_LINEAR_CORNERS_PLUS1;
		case UVSmooth::KEEP_CORNERS_JUNCTIONS_AND_CONCAVE:
			return Sdc::Options::FVAR_LINEAR_CORNERS_PLUS2;
		case UVSmooth::KEEP_BOUNDARIES:
			return Sdc::Options::FVAR_LINEAR_BOUNDARIES;
		case UVSmooth::ALL:
			return Sdc::Options::FVAR_LINEAR_NONE;
		case UVSmooth::NONE:
			break;
	}
	// NONE, like a value outside the enum, ends here: UVs are interpolated linearly everywhere.
	return Sdc::Options::FVAR_LINEAR_ALL;
}

} // namespace

std::unique_ptr<Far::TopologyRefiner> create_topology_refiner(const QuadCage &p_cage, bool p_with_uvs) {
	// Without face sizes each face counts as a quad; otherwise the sizes replace this list
	// entirely.
	std::vector<int> verts_per_face(size_t(p_cage.face_count), 4);
	if (p_cage.face_sizes) {
		verts_per_face.assign(p_cage.face_sizes, p_cage.face_sizes + p_cage.face_count);
	}
	Far::TopologyDescriptor descriptor;
	descriptor.numVertices = p_cage.vertex_count;
	descriptor.numFaces = int(p_cage.face_count);
	descriptor.numVertsPerFace = verts_per_face.data();
	descriptor.vertIndicesPerFace = p_cage.corner_vertices;
	// Declared outside the branch because the descriptor keeps its address until Create reads it.
	Far::TopologyDescriptor::FVarChannel channel;
	if (p_with_uvs) {
		channel.numValues = p_cage.uv_count;
		channel.valueIndices = p_cage.corner_uvs;
		descriptor.numFVarChannels = 1;
		descriptor.fvarChannels = &channel;
	}

	Sdc::Options options;
	// Both choices keep boundary edges sharp; KEEP_CORNERS also pins boundary vertices that belong
	// to a single face.
	options.SetVtxBoundaryInterpolation(p_cage.boundary_smooth == BoundarySmooth::KEEP_CORNERS ? Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER : Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
	options.SetFVarLinearInterpolation(fvar_interpolation(p_cage.uv_smooth));
	options.SetCreasingMethod(Sdc::Options::CREASE_UNIFORM);
	options.SetTriangleSubdivision(Sdc::Options::TRI_SUB_CATMARK);
	Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options factory_options(Sdc::SCHEME_CATMARK, options);
	// Skips OpenSubdiv's full topology validation, which is why callers must check indices first.
	factory_options.validateFullTopology = false;
	return std::unique_ptr<Far::TopologyRefiner>(Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(descriptor, factory_options));
}

} // namespace subdiv
