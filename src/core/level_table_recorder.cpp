#include "core/level_table_recorder.h"

#include <opensubdiv/far/primvarRefiner.h>

#include <algorithm>
#include <stdexcept>

using namespace OpenSubdiv;

namespace subdiv {

namespace {

// Stands for the vertex of the coarser level that OpenSubdiv reads.
struct CoarserVertex {
	int32_t index;
};

struct CoarserLevel {
	CoarserVertex operator[](int p_index) const { return CoarserVertex{ p_index }; }
};

// Takes the place of the finer level's vertex values. OpenSubdiv makes one
// finer vertex at a time (Clear, then its weighted terms), and some rules
// add finer vertices made before (the face points around an edge or a
// vertex), whose terms are then taken in with their weight. Terms of one
// source are summed as they come: a vertex has a few sources only, so a scan
// of those already found is quick.
class Recording {
public:
	class FinerVertex {
	public:
		FinerVertex(Recording *p_recording, int32_t p_index) : recording(p_recording), index(p_index) {}
		void Clear(void * = nullptr) { recording->_begin(index); }
		void AddWithWeight(const CoarserVertex &p_source, float p_weight) { recording->_add(index, p_source.index, p_weight); }
		void AddWithWeight(const FinerVertex &p_made, float p_weight) { recording->_add_made(index, p_made.index, p_weight); }

	private:
		Recording *recording;
		int32_t index;
	};

	explicit Recording(int32_t p_vertex_count) : begins(p_vertex_count, -1), ends(p_vertex_count, -1) {
		// About what a quad level needs: 4 terms per face point, 6 per edge
		// point, 9 per vertex point of valence 4.
		sources.reserve(size_t(p_vertex_count) * 7);
		weights.reserve(size_t(p_vertex_count) * 7);
	}

	FinerVertex operator[](int p_index) { return FinerVertex(this, p_index); }

	// The vertices in index order, whatever order they were made in.
	LevelTable make_table();

private:
	// Every vertex's terms, in the order the vertices were made.
	std::vector<int32_t> sources;
	std::vector<float> weights;
	std::vector<int64_t> begins;
	std::vector<int64_t> ends;
	int32_t current = -1;

	void _begin(int32_t p_vertex) {
		_finish_current();
		current = p_vertex;
		begins[p_vertex] = int64_t(sources.size());
	}
	void _add(int32_t p_vertex, int32_t p_source, float p_weight) {
		if (p_vertex != current) {
			throw std::logic_error("refinement weights came for a vertex other than the one being made");
		}
		for (size_t k = size_t(begins[p_vertex]); k < sources.size(); k++) {
			if (sources[k] == p_source) {
				weights[k] += p_weight;
				return;
			}
		}
		sources.push_back(p_source);
		weights.push_back(p_weight);
	}
	void _add_made(int32_t p_vertex, int32_t p_made, float p_weight) {
		if (ends[p_made] < 0) {
			throw std::logic_error("a refined vertex was made from one not made yet");
		}
		for (int64_t k = begins[p_made]; k < ends[p_made]; k++) {
			_add(p_vertex, sources[k], weights[k] * p_weight);
		}
	}
	// Terms that cancel out are left out.
	void _finish_current() {
		if (current < 0) {
			return;
		}
		size_t kept = size_t(begins[current]);
		for (size_t k = kept; k < sources.size(); k++) {
			if (weights[k] != 0.0f) {
				sources[kept] = sources[k];
				weights[kept] = weights[k];
				kept++;
			}
		}
		sources.resize(kept);
		weights.resize(kept);
		ends[current] = int64_t(kept);
		current = -1;
	}
};

LevelTable Recording::make_table() {
	_finish_current();
	LevelTable table;
	const int32_t vertex_count = int32_t(begins.size());
	table.offsets.resize(size_t(vertex_count) + 1);
	table.offsets[0] = 0;
	for (int32_t vertex = 0; vertex < vertex_count; vertex++) {
		if (ends[vertex] < 0) {
			throw std::logic_error("a refined vertex was never made");
		}
		table.offsets[size_t(vertex) + 1] = table.offsets[vertex] + int32_t(ends[vertex] - begins[vertex]);
	}
	// Made in index order, the terms are the table's already.
	if (vertex_count > 0 && begins[0] == 0 && table.offsets[vertex_count] == int32_t(sources.size()) &&
		std::equal(table.offsets.begin(), table.offsets.end() - 1, begins.begin())) {
		table.sources = std::move(sources);
		table.weights = std::move(weights);
		// Kept for as long as the mesh is drawn: the room to spare is given back.
		table.sources.shrink_to_fit();
		table.weights.shrink_to_fit();
		return table;
	}
	table.sources.resize(sources.size());
	table.weights.resize(weights.size());
	for (int32_t vertex = 0; vertex < vertex_count; vertex++) {
		std::copy(sources.begin() + begins[vertex], sources.begin() + ends[vertex], table.sources.begin() + table.offsets[vertex]);
		std::copy(weights.begin() + begins[vertex], weights.begin() + ends[vertex], table.weights.begin() + table.offsets[vertex]);
	}
	return table;
}

} // namespace

std::vector<LevelTable> record_level_tables(const Far::TopologyRefiner &p_refiner) {
	const Far::PrimvarRefiner primvar_refiner(p_refiner);
	std::vector<LevelTable> tables;
	for (int level = 1; level <= p_refiner.GetMaxLevel(); level++) {
		Recording recording(p_refiner.GetLevel(level).GetNumVertices());
		primvar_refiner.Interpolate(level, CoarserLevel(), recording);
		tables.push_back(recording.make_table());
	}
	return tables;
}

} // namespace subdiv
