// Surfaces share a refinement plan when their keys are equal, so everything
// that changes the plan must change the key.

#include "core/refinement_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two quads over six vertices, or the same eight corners as other faces.
struct Faces {
	std::vector<int32_t> corners = { 0, 1, 4, 3, 1, 2, 5, 4 };
	std::vector<int32_t> sizes;

	// The cage points into this object's vectors, so the object must outlive it and the vectors
	// must not be resized meanwhile.
	subdiv::QuadCage view() const {
		subdiv::QuadCage cage;
		cage.vertex_count = 6;
		cage.face_count = sizes.empty() ? 2 : int64_t(sizes.size());
		cage.face_sizes = sizes.empty() ? nullptr : sizes.data();
		cage.corner_vertices = corners.data();
		return cage;
	}
};

TEST(RefinementKey, EverythingThePlanDependsOnChangesTheKey) {
	const Faces quads;
	const std::string key = subdiv::refinement_key(quads.view(), 1);
	Faces triangle_and_pentagon;
	// 3 + 5 corners are the same 8 as 4 + 4, so the corner list stays valid and only the face
	// sizes differ.
	triangle_and_pentagon.sizes = { 3, 5 };
	Faces pentagon_and_triangle;
	pentagon_and_triangle.sizes = { 5, 3 };
	const std::vector<std::pair<std::string, std::function<std::string()>>> changes = {
		{ "another level", [&] { return subdiv::refinement_key(quads.view(), 2); } },
		{ "a triangle and a pentagon", [&] { return subdiv::refinement_key(triangle_and_pentagon.view(), 1); } },
		{ "a pentagon and a triangle", [&] { return subdiv::refinement_key(pentagon_and_triangle.view(), 1); } },
		{ "smoothed UVs", [&] {
			 subdiv::QuadCage cage = quads.view();
			 cage.uv_smooth = subdiv::UVSmooth::KEEP_BOUNDARIES;
			 return subdiv::refinement_key(cage, 1);
		 } },
		{ "kept corners", [&] {
			 subdiv::QuadCage cage = quads.view();
			 cage.boundary_smooth = subdiv::BoundarySmooth::KEEP_CORNERS;
			 return subdiv::refinement_key(cage, 1);
		 } },
		{ "the limit surface", [&] {
			 subdiv::QuadCage cage = quads.view();
			 cage.limit_surface = true;
			 return subdiv::refinement_key(cage, 1);
		 } },
	};
	// Each new key is compared with all the earlier ones, not just the first. That also catches
	// two changes that collide with each other, such as sizes { 3, 5 } and { 5, 3 }.
	std::vector<std::string> keys = { key };
	for (const auto &[name, make_key] : changes) {
		SCOPED_TRACE(name);
		const std::string changed = make_key();
		for (const std::string &other : keys) {
			EXPECT_NE(changed, other);
		}
		keys.push_back(changed);
	}
	// A fresh object holds equal corners at another address, so the key must come from the
	// contents, not the pointers. The temporary lives until the full expression ends, which keeps
	// the view valid during the call.
	EXPECT_EQ(subdiv::refinement_key(Faces().view(), 1), key) << "the same cage, the same key";
}

} // namespace
