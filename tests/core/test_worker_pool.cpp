// The worker pool: every index of a job runs once, the job's writes are seen
// when run returns, and jobs from several threads take turns.

#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryIndexRunsOnceAndIsSeenWhenRunReturns) {
	subdiv::WorkerPool pool(3);
	struct Case {
		int64_t count;
		int64_t block_size;
	};
	// Empty, one block, uneven blocks, more blocks than threads, blocks of one.
	const Case cases[] = { { 0, 4 }, { 5, 8 }, { 1000, 7 }, { 100000, 1024 }, { 300, 1 }, { 10, 0 } };
	for (const Case &c : cases) {
		std::vector<int> runs(size_t(c.count), 0);
		// Many jobs one after the other, as the stages of poses come.
		for (int repeat = 0; repeat < 50; repeat++) {
			pool.run(c.count, c.block_size, [&](int64_t p_begin, int64_t p_end) {
				for (int64_t i = p_begin; i < p_end; i++) {
					runs[i]++;
				}
			});
		}
		for (int64_t i = 0; i < c.count; i++) {
			ASSERT_EQ(runs[i], 50) << "index " << i << " of " << c.count << " in blocks of " << c.block_size;
		}
	}
}

TEST(WorkerPool, CallersOnSeveralThreadsTakeTurns) {
	subdiv::WorkerPool pool(2);
	std::atomic<int64_t> total{ 0 };
	std::vector<std::thread> callers;
	for (int t = 0; t < 3; t++) {
		callers.emplace_back([&] {
			for (int repeat = 0; repeat < 100; repeat++) {
				pool.run(64, 4, [&](int64_t p_begin, int64_t p_end) { total += p_end - p_begin; });
			}
		});
	}
	for (std::thread &caller : callers) {
		caller.join();
	}
	EXPECT_EQ(total.load(), 3 * 100 * 64);
}

TEST(WorkerPool, WithoutThreadsTheCallerRunsTheJob) {
	subdiv::WorkerPool pool(0);
	const std::thread::id caller = std::this_thread::get_id();
	bool on_caller = true;
	pool.run(100, 10, [&](int64_t, int64_t) { on_caller = on_caller && std::this_thread::get_id() == caller; });
	EXPECT_TRUE(on_caller);
}

} // namespace
