// The drawn level drops one step per threshold the camera is past, and a
// threshold counts only once the distance is a margin beyond it, so a surface
// that hovers at one keeps its level.

#include "core/level_by_distance.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
	const char *what;
	std::vector<float> distances;
	float margin;
	int32_t current_drop;
	float distance;
	int32_t expected_drop;
};

TEST(LevelByDistance, StepsOnlyOnceAMarginPastAThreshold) {
	const std::vector<float> two = { 10.0f, 20.0f };
	const std::vector<Case> cases = {
		{ "close", two, 1.0f, 0, 5.0f, 0 },
		{ "inside the margin, outwards", two, 1.0f, 0, 10.5f, 0 },
		{ "past the margin, outwards", two, 1.0f, 0, 11.5f, 1 },
		{ "inside the margin, inwards", two, 1.0f, 1, 9.5f, 1 },
		{ "past the margin, inwards", two, 1.0f, 1, 8.5f, 0 },
		{ "past both at once", two, 1.0f, 0, 50.0f, 2 },
		{ "back past both at once", two, 1.0f, 2, 2.0f, 0 },
		{ "between the thresholds from the far side", two, 1.0f, 2, 15.0f, 1 },
		{ "no margin", two, 0.0f, 0, 10.01f, 1 },
		{ "exactly at a threshold without a margin keeps the level", two, 0.0f, 1, 10.0f, 1 },
		{ "a threshold at 0 drops from the start", { 0.0f }, 0.0f, 0, 0.001f, 1 },
		{ "equal thresholds drop two steps together", { 10.0f, 10.0f }, 1.0f, 0, 12.0f, 2 },
		{ "no thresholds", {}, 1.0f, 0, 1000.0f, 0 },
		{ "a drop left from more thresholds is brought in range", { 10.0f }, 1.0f, 3, 50.0f, 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(subdiv::level_drop(c.distances.data(), int32_t(c.distances.size()), c.margin, c.current_drop, c.distance), c.expected_drop) << c.what;
	}
}

// Margins wider than the gap between thresholds overlap; walking out and back
// in over a fine grid of distances, no distance flips between two drops.
TEST(LevelByDistance, OverlappingMarginsSettle) {
	const std::vector<float> distances = { 10.0f, 11.0f, 12.0f };
	const float margin = 2.0f;
	int32_t drop = 0;
	for (float distance = 0.0f; distance <= 20.0f; distance += 0.125f) {
		const int32_t next = subdiv::level_drop(distances.data(), 3, margin, drop, distance);
		EXPECT_GE(next, drop) << "walking out, at " << distance;
		EXPECT_EQ(subdiv::level_drop(distances.data(), 3, margin, next, distance), next) << "settled at " << distance;
		drop = next;
	}
	EXPECT_EQ(drop, 3);
	for (float distance = 20.0f; distance >= 0.0f; distance -= 0.125f) {
		const int32_t next = subdiv::level_drop(distances.data(), 3, margin, drop, distance);
		EXPECT_LE(next, drop) << "walking in, at " << distance;
		EXPECT_EQ(subdiv::level_drop(distances.data(), 3, margin, next, distance), next) << "settled at " << distance;
		drop = next;
	}
	EXPECT_EQ(drop, 0);
}

} // namespace
