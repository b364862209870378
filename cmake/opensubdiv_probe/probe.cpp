/*
 * Compiles only if OpenSubdiv's Far headers are found and provide TopologyDescriptor.
 */
#include <opensubdiv/far/topologyRefinerFactory.h>

int main() {
	OpenSubdiv::Far::TopologyDescriptor descriptor;
	return descriptor.numVertices;
}
