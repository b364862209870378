// The full build and the vertex-only update of SubdivisionMesh against the bare
// OpenSubdiv work for the same torus, with the ratios in a closing table.
//
// Baselines: the full build's is topology creation, uniform refinement and
// primvar interpolation of positions and face-varying UVs. The vertex-only
// update has two: the same work for positions alone, which is what the update
// asks of OpenSubdiv, and topology creation and refinement with a
// Far::StencilTable for the last level and its evaluation.

#include "models/quad_models.h"
#include "register_types.h"
#include "subdiv_types/subdivision_mesh.h"

#include <godot_cpp/classes/rendering_server.hpp>
#include <standin/host.hpp>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/stencilTable.h>
#include <opensubdiv/far/stencilTableFactory.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace godot;
using namespace OpenSubdiv;

namespace {

// The torus has rings x segments quads, as case_name counts them.
struct ModelSize {
	int rings;
	int segments;
};

// These sizes give 25 x 40 = 1000 and 100 x 100 = 10000 quads. Registration and the closing table
// both loop over MODEL_SIZES and LEVELS, so a size or level added here shows up in both.
const ModelSize MODEL_SIZES[] = { { 25, 40 }, { 100, 100 } };
const int LEVELS[] = { 1, 2, 3 };

// OpenSubdiv's interpolation templates ask a value type for Clear and AddWithWeight: a refined
// value is cleared, then gathers its weighted sources. Clear must zero every component, or old
// contents of the buffer would leak into the sum.
struct Point {
	float x, y, z;
	void Clear(void * = nullptr) { x = y = z = 0.0f; }
	void AddWithWeight(const Point &p_src, float p_weight) {
		x += p_weight * p_src.x;
		y += p_weight * p_src.y;
		z += p_weight * p_src.z;
	}
};

struct TexCoord {
	float u, v;
	void Clear(void * = nullptr) { u = v = 0.0f; }
	void AddWithWeight(const TexCoord &p_src, float p_weight) {
		u += p_weight * p_src.u;
		v += p_weight * p_src.v;
	}
};

// The torus as plain arrays, so that the baselines time OpenSubdiv alone.
struct BareModel {
	std::vector<Point> points;
	std::vector<TexCoord> uvs;
	std::vector<int> indices;
	std::vector<int> uv_indices;
	std::vector<int> verts_per_face;

	// Copies the Godot arrays into vectors once, outside the timed loops. Expects four indices per
	// face: 4000 indices give 1000 entries of 4 in verts_per_face.
	explicit BareModel(const Array &p_arrays) {
		const PackedVector3Array vertices = p_arrays[Mesh::ARRAY_VERTEX];
		const PackedVector2Array tex_uvs = p_arrays[Mesh::ARRAY_TEX_UV];
		const PackedInt32Array quad_indices = p_arrays[Mesh::ARRAY_INDEX];
		const PackedInt32Array quad_uv_indices = p_arrays[SubdivDataMesh::ARRAY_UV_INDEX];
		for (int64_t i = 0; i < vertices.size(); i++) {
			points.push_back({ vertices[i].x, vertices[i].y, vertices[i].z });
		}
		for (int64_t i = 0; i < tex_uvs.size(); i++) {
			uvs.push_back({ tex_uvs[i].x, tex_uvs[i].y });
		}
		indices.assign(quad_indices.ptr(), quad_indices.ptr() + quad_indices.size());
		uv_indices.assign(quad_uv_indices.ptr(), quad_uv_indices.ptr() + quad_uv_indices.size());
		verts_per_face.assign(indices.size() / 4, 4);
	}

	// Builds a refiner for the control topology and refines it uniformly to p_level. The
	// descriptor only points into this model's vectors, which must therefore stay unchanged until
	// Create has read them.
	std::unique_ptr<Far::TopologyRefiner> refine(int p_level, bool p_with_uvs) const {
		Far::TopologyDescriptor descriptor;
		descriptor.numVertices = int(points.size());
		descriptor.numFaces = int(verts_per_face.size());
		descriptor.numVertsPerFace = verts_per_face.data();
		descriptor.vertIndicesPerFace = indices.data();
		// Declared outside the if block because the descriptor keeps its address, which must still
		// be valid when Create runs.
		Far::TopologyDescriptor::FVarChannel channel;
		if (p_with_uvs) {
			channel.numValues = int(uv_indices.size());
			channel.valueIndices = uv_indices.data();
			descriptor.numFVarChannels = 1;
			descriptor.fvarChannels = &channel;
		}
		Sdc::Options options;
		options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
		// UVs are interpolated linearly everywhere, while positions follow the smooth
		// Catmull-Clark rules.
		options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_ALL);
		std::unique_ptr<Far::TopologyRefiner> refiner(Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
			descriptor, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(Sdc::SCHEME_CATMARK, options)));
		Far::TopologyRefiner::UniformOptions uniform_options(p_level);
		// Asks for the last level's complete topology. Without it OpenSubdiv builds only the part
		// that interpolation needs there, and the baseline would do less work.
		uniform_options.fullTopologyInLastLevel = true;
		refiner->RefineUniform(uniform_options);
		return refiner;
	}
};

// Returns a copy of the mesh arrays with every vertex shifted by the same small offset; indices
// and UVs stay as they were, so the topology still matches.
Array moved_positions(const Array &p_arrays) {
	PackedVector3Array vertices = p_arrays[Mesh::ARRAY_VERTEX];
	for (int64_t i = 0; i < vertices.size(); i++) {
		vertices.set(i, vertices[i] + Vector3(0.01f, 0.02f, 0.03f));
	}
	// A Godot Array is shared by reference, so assigning the new vertices into p_arrays itself
	// would also change the caller's array.
	Array moved = p_arrays.duplicate();
	moved[Mesh::ARRAY_VERTEX] = vertices;
	return moved;
}

// The source mesh and the SubdivisionMesh are made before the loop, so only update_subdivision is
// timed. The same object is updated again in each iteration.
void full_build(benchmark::State &p_state, ModelSize p_size, int p_level) {
	const Ref<SubdivDataMesh> mesh = quad_models::make_torus_mesh(p_size.rings, p_size.segments);
	Ref<SubdivisionMesh> subdivision_mesh;
	subdivision_mesh.instantiate();
	for (auto _ : p_state) {
		subdivision_mesh->update_subdivision(mesh, p_level);
	}
}

// Positions of every level, and UVs with p_with_uvs, as a bare program refines them.
void bare_refine(const BareModel &p_model, int p_level, bool p_with_uvs) {
	// The refiner is made anew on each call, so topology creation and refinement are part of the
	// time that the callers measure.
	const std::unique_ptr<Far::TopologyRefiner> refiner = p_model.refine(p_level, p_with_uvs);
	const Far::PrimvarRefiner primvar_refiner(*refiner);
	// One buffer holds all levels end to end, with the control points first. Each pass reads level
	// - 1 and writes right behind it: if level 0 has 1000 vertices and level 1 has 4000, level 1
	// starts at entry 1000 and level 2 at entry 5000.
	std::vector<Point> points(refiner->GetNumVerticesTotal());
	std::copy(p_model.points.begin(), p_model.points.end(), points.begin());
	Point *point_src = points.data();
	for (int level = 1; level <= p_level; level++) {
		Point *point_dst = point_src + refiner->GetLevel(level - 1).GetNumVertices();
		primvar_refiner.Interpolate(level, point_src, point_dst);
		point_src = point_dst;
	}
	// Nothing reads the refined values, so the buffer is marked as used to keep the compiler from
	// dropping the work.
	benchmark::DoNotOptimize(points.data());
	if (!p_with_uvs) {
		return;
	}
	std::vector<TexCoord> uvs(refiner->GetNumFVarValuesTotal(0));
	// The smaller of the two sizes bounds the copy, so it neither reads past the model's UVs nor
	// writes past the buffer.
	std::copy(p_model.uvs.begin(), p_model.uvs.begin() + std::min(p_model.uvs.size(), uvs.size()), uvs.begin());
	TexCoord *uv_src = uvs.data();
	for (int level = 1; level <= p_level; level++) {
		// Face-varying values are counted apart from vertices, because a vertex can have several
		// UVs along a seam. The step between levels must therefore use the count of channel 0.
		TexCoord *uv_dst = uv_src + refiner->GetLevel(level - 1).GetNumFVarValues(0);
		primvar_refiner.InterpolateFaceVarying(level, uv_src, uv_dst, 0);
		uv_src = uv_dst;
	}
	benchmark::DoNotOptimize(uvs.data());
}

void bare_full_build(benchmark::State &p_state, ModelSize p_size, int p_level) {
	const BareModel model(quad_models::make_torus_arrays(p_size.rings, p_size.segments));
	for (auto _ : p_state) {
		bare_refine(model, p_level, true);
	}
}

void bare_position_refinement(benchmark::State &p_state, ModelSize p_size, int p_level) {
	const BareModel model(quad_models::make_torus_arrays(p_size.rings, p_size.segments));
	for (auto _ : p_state) {
		bare_refine(model, p_level, false);
	}
}

// The one full build before the loop sets up surface 0, which the timed calls then update. The
// moved arrays are also unpacked beforehand, so that their conversion is not timed.
void vertex_update(benchmark::State &p_state, ModelSize p_size, int p_level) {
	const Ref<SubdivDataMesh> mesh = quad_models::make_torus_mesh(p_size.rings, p_size.segments);
	Ref<SubdivisionMesh> subdivision_mesh;
	subdivision_mesh.instantiate();
	subdivision_mesh->update_subdivision(mesh, p_level);
	const Array moved = moved_positions(mesh->surface_get_data_arrays(0));
	const PackedVector3Array vertices = moved[Mesh::ARRAY_VERTEX];
	const PackedInt32Array indices = moved[Mesh::ARRAY_INDEX];
	for (auto _ : p_state) {
		subdivision_mesh->update_subdivision_vertices(0, vertices, indices);
	}
}

// Refiner, stencil table and output buffer are all made inside the loop, so this baseline includes
// the setup and not just the evaluation.
void bare_stencil_update(benchmark::State &p_state, ModelSize p_size, int p_level) {
	const BareModel model(quad_models::make_torus_arrays(p_size.rings, p_size.segments));
	for (auto _ : p_state) {
		const std::unique_ptr<Far::TopologyRefiner> refiner = model.refine(p_level, false);
		Far::StencilTableFactory::Options options;
		// Leaves out stencils for the levels in between. Those of the last level refer straight to
		// the control points, so one UpdateValues call gives the final positions and refined needs
		// room for that level alone.
		options.generateIntermediateLevels = false;
		options.generateOffsets = true;
		const std::unique_ptr<const Far::StencilTable> stencils(Far::StencilTableFactory::Create(*refiner, options));
		std::vector<Point> refined(stencils->GetNumStencils());
		stencils->UpdateValues(model.points.data(), refined.data());
		benchmark::DoNotOptimize(refined.data());
	}
}

// The part of a benchmark's name that all five kinds share, such as "quads:1000/level:2". The
// ratios are looked up by it, so registration and print_ratios must both take it from here.
std::string case_name(ModelSize p_size, int p_level) {
	return "quads:" + std::to_string(p_size.rings * p_size.segments) + "/level:" + std::to_string(p_level);
}

// Collects each run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	std::map<std::string, double> times;

	void ReportRuns(const std::vector<Run> &p_runs) override {
		// The base class prints the usual console table; without this call only the ratios would
		// appear.
		ConsoleReporter::ReportRuns(p_runs);
		for (const Run &run : p_runs) {
			// A later run of the same name replaces the earlier time.
			times[run.benchmark_name()] = run.GetAdjustedRealTime();
		}
	}

	void print_ratios() const {
		std::printf("\nRatios of time per call to the bare OpenSubdiv work for the same torus\n");
		std::printf("%-24s %12s %22s %22s\n", "case", "full/bare", "update/bare positions", "update/bare stencils");
		for (const ModelSize &size : MODEL_SIZES) {
			for (int level : LEVELS) {
				const std::string name = case_name(size, level);
				std::printf("%-24s %12s %22s %22s\n", name.c_str(), ratio("full_build/", "bare_full_build/", name).c_str(),
							ratio("vertex_update/", "bare_position_refinement/", name).c_str(), ratio("vertex_update/", "bare_stencil_update/", name).c_str());
			}
		}
	}

private:
	// Divides two collected times: 6 ms against 4 ms gives "1.50". Gives "-" if either case did
	// not run, for instance because a filter left it out, or if the baseline time is not positive.
	std::string ratio(const std::string &p_measured, const std::string &p_baseline, const std::string &p_case) const {
		const auto measured = times.find(p_measured + p_case);
		const auto baseline = times.find(p_baseline + p_case);
		if (measured == times.end() || baseline == times.end() || baseline->second <= 0.0) {
			return "-";
		}
		char text[32];
		std::snprintf(text, sizeof(text), "%.2f", measured->second / baseline->second);
		return text;
	}
};

void register_benchmarks() {
	for (const ModelSize &size : MODEL_SIZES) {
		for (int level : LEVELS) {
			const std::string name = case_name(size, level);
			// All five kinds use the same time unit. The adjusted times are expressed in it, so
			// the ratios would be off by a factor if one kind differed.
			benchmark::RegisterBenchmark(("full_build/" + name).c_str(), full_build, size, level)->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark(("bare_full_build/" + name).c_str(), bare_full_build, size, level)->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark(("vertex_update/" + name).c_str(), vertex_update, size, level)->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark(("bare_position_refinement/" + name).c_str(), bare_position_refinement, size, level)->Unit(benchmark::kMillisecond);
			benchmark::RegisterBenchmark(("bare_stencil_update/" + name).c_str(), bare_stencil_update, size, level)->Unit(benchmark::kMillisecond);
		}
	}
}

} // namespace

int main(int argc, char **argv) {
	register_benchmarks();
	// Initialize takes the library's own flags out of argv; whatever remains is reported as
	// unknown and ends the program before the extension is loaded.
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return 1;
	}
	// The subdivision classes exist once the extension is loaded, as in the engine.
	standin::Host host;
	if (!host.load(gdextension_init)) {
		return 1;
	}
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// Needs the times that the reporter gathered during the run, so it must come after
	// RunSpecifiedBenchmarks.
	reporter.print_ratios();
	host.unload();
	benchmark::Shutdown();
	return 0;
}
