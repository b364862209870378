#include "core/level_table_recorder.h"

#include <opensubdiv/far/primvarRefiner.h>

#include <algorithm>
#include <array>
#include <cstring>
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

// Finds a list of weights among those kept before, through a small table of
// the lists seen last, keyed by their bits: a level has a few distinct lists,
// met over and over. A list that its slot has forgotten is kept once more,
// which costs room but never a wrong weight.
class WeightLists {
public:
	explicit WeightLists(std::vector<float> &r_weights) : weights(r_weights) {}

	// Where the list starts in the weights.
	int32_t find_or_add(const float *p_weights, int32_t p_count) {
		Slot &slot = slots[_hash(p_weights, p_count) % SLOT_COUNT];
		if (slot.start >= 0 && slot.count == p_count && std::equal(p_weights, p_weights + p_count, weights.begin() + slot.start, _same_bits)) {
			return slot.start;
		}
		slot.start = int32_t(weights.size());
		slot.count = p_count;
		weights.insert(weights.end(), p_weights, p_weights + p_count);
		return slot.start;
	}

private:
	struct Slot {
		int32_t start = -1;
		int32_t count = 0;
	};
	static constexpr size_t SLOT_COUNT = 1024;
	std::vector<float> &weights;
	std::array<Slot, SLOT_COUNT> slots;

	static uint32_t _bits(float p_value) {
		uint32_t bits;
		std::memcpy(&bits, &p_value, sizeof(bits));
		return bits;
	}
	static bool _same_bits(float p_a, float p_b) { return _bits(p_a) == _bits(p_b); }
	static size_t _hash(const float *p_weights, int32_t p_count) {
		uint64_t hash = uint64_t(p_count);
		for (int32_t i = 0; i < p_count; i++) {
			hash = (hash ^ _bits(p_weights[i])) * 0x100000001b3ull;
		}
		return size_t(hash ^ (hash >> 29));
	}
};

// Takes the place of the finer level's vertex values. OpenSubdiv makes one
// finer vertex at a time (Clear, then its weighted terms), and the edge and
// vertex rules add face points of the finer level made before; those stay
// terms of their own, with sources past the coarser level. Only the vertices
// of one part are kept; the others pass by. Terms of one source are summed as
// they come: a vertex has a few sources only, so a scan of those already
// found is quick.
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

	// r_part: an empty part that starts at p_begin. p_term_bound: how many
	// terms it can have at most, so that it is allocated once.
	Recording(const LevelTable &p_table, int32_t p_begin, int32_t p_end, int64_t p_term_bound, LevelPart &r_part) : table(p_table), begin(p_begin), end(p_end), part(r_part), weight_lists(r_part.weights) {
		part.offsets.reserve(size_t(p_end - p_begin) + 1);
		part.offsets.push_back(0);
		part.weight_starts.reserve(size_t(p_end - p_begin));
		part.sources.reserve(size_t(p_term_bound));
	}

	FinerVertex operator[](int p_index) { return FinerVertex(this, p_index); }

	void finish();

private:
	const LevelTable &table;
	int32_t begin;
	int32_t end;
	// The part fills as its vertices are made, which must be in index order.
	LevelPart &part;
	WeightLists weight_lists;
	int32_t current = -1;
	// The terms of the vertex being made.
	std::vector<int32_t> current_sources;
	std::vector<float> current_weights;

	bool _in_part(int32_t p_vertex) const { return p_vertex >= begin && p_vertex < end; }
	void _begin(int32_t p_vertex) {
		_finish_current();
		if (!_in_part(p_vertex)) {
			return;
		}
		if (p_vertex != begin + part.get_vertex_count()) {
			throw std::logic_error("refined vertices were made out of order");
		}
		current = p_vertex;
	}
	void _add(int32_t p_vertex, int32_t p_source, float p_weight) {
		if (!_in_part(p_vertex)) {
			return;
		}
		if (p_vertex != current) {
			throw std::logic_error("refinement weights came for a vertex other than the one being made");
		}
		for (size_t k = 0; k < current_sources.size(); k++) {
			if (current_sources[k] == p_source) {
				current_weights[k] += p_weight;
				return;
			}
		}
		current_sources.push_back(p_source);
		current_weights.push_back(p_weight);
	}
	void _add_made(int32_t p_vertex, int32_t p_made, float p_weight) {
		if (p_made >= table.face_point_count || p_vertex < table.face_point_count || p_made >= p_vertex) {
			throw std::logic_error("a refined vertex was made from one that is not a face point made before it");
		}
		_add(p_vertex, table.coarser_count + p_made, p_weight);
	}
	// Terms that cancel out are left out.
	void _finish_current() {
		if (current < 0) {
			return;
		}
		size_t kept = 0;
		for (size_t k = 0; k < current_sources.size(); k++) {
			if (current_weights[k] != 0.0f) {
				current_sources[kept] = current_sources[k];
				current_weights[kept] = current_weights[k];
				kept++;
			}
		}
		part.sources.insert(part.sources.end(), current_sources.begin(), current_sources.begin() + ptrdiff_t(kept));
		part.offsets.push_back(int32_t(part.sources.size()));
		part.weight_starts.push_back(weight_lists.find_or_add(current_weights.data(), int32_t(kept)));
		current_sources.clear();
		current_weights.clear();
		current = -1;
	}
};

void Recording::finish() {
	_finish_current();
	if (part.get_vertex_count() != end - begin) {
		throw std::logic_error("a refined vertex was never made");
	}
	// Kept for as long as the mesh is drawn: much room to spare is given back.
	if (part.sources.capacity() - part.sources.size() > part.sources.size() / 16) {
		part.sources.shrink_to_fit();
	}
	part.weights.shrink_to_fit();
}

// How many terms the vertices [p_begin, p_end) of level p_level can have at
// most. With vertices ordered from faces first, a level's first vertices are
// the points of the faces of the level before, then those of its edges, then
// those of its vertices. A face point has a term per corner of its face, an
// edge point its two ends and two face points, a vertex point itself and its
// neighbours and face points, two per edge: smooth surfaces reach the bound,
// boundaries and creases stay below it.
int64_t term_bound(const Far::TopologyLevel &p_coarser, int32_t p_begin, int32_t p_end) {
	const int32_t edge_points = p_coarser.GetNumFaces();
	const int32_t vertex_points = edge_points + p_coarser.GetNumEdges();
	int64_t bound = 0;
	for (int32_t vertex = p_begin; vertex < p_end; vertex++) {
		if (vertex < edge_points) {
			bound += p_coarser.GetFaceVertices(vertex).size();
		} else if (vertex < vertex_points) {
			bound += 4;
		} else {
			bound += 1 + 2 * int64_t(p_coarser.GetVertexEdges(vertex - vertex_points).size());
		}
	}
	return bound;
}

// A limit mask has a term for a vertex, its neighbours across its edges and
// those opposite it in its faces.
int64_t limit_term_bound(const Far::TopologyLevel &p_last, int32_t p_begin, int32_t p_end) {
	int64_t bound = 0;
	for (int32_t vertex = p_begin; vertex < p_end; vertex++) {
		bound += 1 + 2 * int64_t(p_last.GetVertexEdges(vertex).size());
	}
	return bound;
}

// Each part passes by all of OpenSubdiv's weights of its level and keeps its
// own, which take some four times longer: so a part is big enough for its
// share of the keeping to outweigh the passing.
constexpr int32_t PART_VERTICES = 131072;
constexpr int32_t MAX_PARTS = 8;

} // namespace

namespace {

void plan_parts(LevelTable &r_table) {
	const int32_t part_count = std::clamp((r_table.vertex_count + PART_VERTICES - 1) / PART_VERTICES, 1, MAX_PARTS);
	r_table.parts.resize(size_t(part_count));
	for (int32_t part = 0; part < part_count; part++) {
		r_table.parts[size_t(part)].first_vertex = int32_t(int64_t(r_table.vertex_count) * part / part_count);
	}
}

int32_t part_end(const LevelTable &p_table, size_t p_part) {
	return p_part + 1 < p_table.parts.size() ? p_table.parts[p_part + 1].first_vertex : p_table.vertex_count;
}

} // namespace

LevelTable plan_level_table(const Far::TopologyRefiner &p_refiner, int p_level) {
	const Far::TopologyLevel &coarser = p_refiner.GetLevel(p_level - 1);
	LevelTable table;
	table.coarser_count = coarser.GetNumVertices();
	table.face_point_count = coarser.GetNumFaces();
	table.vertex_count = p_refiner.GetLevel(p_level).GetNumVertices();
	plan_parts(table);
	return table;
}

LimitTables plan_limit_tables(const Far::TopologyRefiner &p_refiner) {
	LimitTables tables;
	for (LevelTable *table : { &tables.positions, &tables.first_derivatives, &tables.second_derivatives }) {
		table->coarser_count = p_refiner.GetLevel(p_refiner.GetMaxLevel()).GetNumVertices();
		table->vertex_count = table->coarser_count;
		plan_parts(*table);
	}
	return tables;
}

void record_limit_part(const Far::TopologyRefiner &p_refiner, LimitTables &r_tables, size_t p_part) {
	const int32_t begin = r_tables.positions.parts[p_part].first_vertex;
	const int32_t end = part_end(r_tables.positions, p_part);
	const int64_t bound = limit_term_bound(p_refiner.GetLevel(p_refiner.GetMaxLevel()), begin, end);
	Recording positions(r_tables.positions, begin, end, bound, r_tables.positions.parts[p_part]);
	Recording first(r_tables.first_derivatives, begin, end, bound, r_tables.first_derivatives.parts[p_part]);
	Recording second(r_tables.second_derivatives, begin, end, bound, r_tables.second_derivatives.parts[p_part]);
	const Far::PrimvarRefiner primvar_refiner(p_refiner);
	primvar_refiner.Limit(CoarserLevel(), positions, first, second);
	positions.finish();
	first.finish();
	second.finish();
}

void record_level_part(const Far::TopologyRefiner &p_refiner, int p_level, LevelTable &r_table, size_t p_part) {
	const int32_t begin = r_table.parts[p_part].first_vertex;
	const int32_t end = part_end(r_table, p_part);
	Recording recording(r_table, begin, end, term_bound(p_refiner.GetLevel(p_level - 1), begin, end), r_table.parts[p_part]);
	const Far::PrimvarRefiner primvar_refiner(p_refiner);
	primvar_refiner.Interpolate(p_level, CoarserLevel(), recording);
	recording.finish();
}

} // namespace subdiv
