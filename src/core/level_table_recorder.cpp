#include "core/level_table_recorder.h"

#include <opensubdiv/far/primvarRefiner.h>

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
// finer vertex at a time (Clear, then its weighted terms), and the edge and
// vertex rules add face points of the finer level made before; those stay
// terms of their own, with sources past the coarser level. Terms of one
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

	// p_term_bound: how many terms the level can have at most, so that the
	// table is allocated once.
	Recording(int32_t p_vertex_count, int32_t p_coarser_count, int32_t p_face_point_count, int64_t p_term_bound) : vertex_count(p_vertex_count), coarser_count(p_coarser_count), face_point_count(p_face_point_count) {
		table.coarser_count = p_coarser_count;
		table.face_point_count = p_face_point_count;
		table.offsets.reserve(size_t(p_vertex_count) + 1);
		table.offsets.push_back(0);
		table.sources.reserve(size_t(p_term_bound));
		table.weights.reserve(size_t(p_term_bound));
	}

	FinerVertex operator[](int p_index) { return FinerVertex(this, p_index); }

	LevelTable take_table();

private:
	int32_t vertex_count;
	int32_t coarser_count;
	int32_t face_point_count;
	// The table fills as the vertices are made, which must be in index order.
	LevelTable table;
	int32_t current = -1;

	void _begin(int32_t p_vertex) {
		_finish_current();
		if (p_vertex != table.get_vertex_count() || p_vertex >= vertex_count) {
			throw std::logic_error("refined vertices were made out of order");
		}
		current = p_vertex;
	}
	void _add(int32_t p_vertex, int32_t p_source, float p_weight) {
		if (p_vertex != current) {
			throw std::logic_error("refinement weights came for a vertex other than the one being made");
		}
		for (size_t k = size_t(table.offsets.back()); k < table.sources.size(); k++) {
			if (table.sources[k] == p_source) {
				table.weights[k] += p_weight;
				return;
			}
		}
		table.sources.push_back(p_source);
		table.weights.push_back(p_weight);
	}
	void _add_made(int32_t p_vertex, int32_t p_made, float p_weight) {
		if (p_made >= face_point_count || p_vertex < face_point_count || p_made >= p_vertex) {
			throw std::logic_error("a refined vertex was made from one that is not a face point made before it");
		}
		_add(p_vertex, coarser_count + p_made, p_weight);
	}
	// Terms that cancel out are left out.
	void _finish_current() {
		if (current < 0) {
			return;
		}
		size_t kept = size_t(table.offsets.back());
		for (size_t k = kept; k < table.sources.size(); k++) {
			if (table.weights[k] != 0.0f) {
				table.sources[kept] = table.sources[k];
				table.weights[kept] = table.weights[k];
				kept++;
			}
		}
		table.sources.resize(kept);
		table.weights.resize(kept);
		table.offsets.push_back(int32_t(kept));
		current = -1;
	}
};

LevelTable Recording::take_table() {
	_finish_current();
	if (table.get_vertex_count() != vertex_count) {
		throw std::logic_error("a refined vertex was never made");
	}
	// Kept for as long as the mesh is drawn: much room to spare is given back.
	if (table.sources.capacity() - table.sources.size() > table.sources.size() / 16) {
		table.sources.shrink_to_fit();
		table.weights.shrink_to_fit();
	}
	return std::move(table);
}

} // namespace

LevelTable record_level_table(const Far::TopologyRefiner &p_refiner, int p_level) {
	// A face point has a term per corner of its face, an edge point its two
	// ends and two face points, a vertex point itself and its neighbours and
	// face points, two per edge: smooth surfaces reach the bound, boundaries
	// and creases stay below it.
	const Far::TopologyLevel &coarser = p_refiner.GetLevel(p_level - 1);
	const int64_t term_bound = int64_t(coarser.GetNumFaceVertices()) + 8 * int64_t(coarser.GetNumEdges()) + coarser.GetNumVertices();
	// With vertices ordered from faces first, a level's first vertices are the
	// points of the faces of the level before.
	Recording recording(p_refiner.GetLevel(p_level).GetNumVertices(), coarser.GetNumVertices(), coarser.GetNumFaces(), term_bound);
	const Far::PrimvarRefiner primvar_refiner(p_refiner);
	primvar_refiner.Interpolate(p_level, CoarserLevel(), recording);
	return recording.take_table();
}

} // namespace subdiv
