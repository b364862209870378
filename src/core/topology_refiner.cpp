#include "core/topology_refiner.h"

#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <vector>

using namespace OpenSubdiv;

namespace subdiv {

std::unique_ptr<Far::TopologyRefiner> create_topology_refiner(const QuadCage &p_cage, bool p_with_uvs) {
	const std::vector<int> verts_per_face(p_cage.quad_count, 4);
	Far::TopologyDescriptor descriptor;
	descriptor.numVertices = p_cage.vertex_count;
	descriptor.numFaces = int(p_cage.quad_count);
	descriptor.numVertsPerFace = verts_per_face.data();
	descriptor.vertIndicesPerFace = p_cage.corner_vertices;
	Far::TopologyDescriptor::FVarChannel channel;
	if (p_with_uvs) {
		channel.numValues = p_cage.uv_count;
		channel.valueIndices = p_cage.corner_uvs;
		descriptor.numFVarChannels = 1;
		descriptor.fvarChannels = &channel;
	}

	Sdc::Options options;
	options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
	options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_ALL);
	options.SetCreasingMethod(Sdc::Options::CREASE_UNIFORM);
	options.SetTriangleSubdivision(Sdc::Options::TRI_SUB_CATMARK);
	Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options factory_options(Sdc::SCHEME_CATMARK, options);
	factory_options.validateFullTopology = false;
	return std::unique_ptr<Far::TopologyRefiner>(Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(descriptor, factory_options));
}

} // namespace subdiv
