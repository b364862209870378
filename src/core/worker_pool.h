#ifndef SUBDIV_CORE_WORKER_POOL_H
#define SUBDIV_CORE_WORKER_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace subdiv {

// Threads made once that share the blocks of one job at a time with the
// calling thread. A pose runs several short stages one after the other, so
// between jobs the threads first spin for a moment, ready for the next stage
// at once, and only then sleep.
class WorkerPool {
public:
	// p_threads besides the caller's own; 0 runs every job on the caller.
	explicit WorkerPool(int p_threads);
	~WorkerPool();
	WorkerPool(const WorkerPool &) = delete;
	WorkerPool &operator=(const WorkerPool &) = delete;

	int get_thread_count() const { return int(threads.size()) + 1; }

	// Runs p_job on blocks of p_block_size covering [0, p_count) and returns
	// when all of them have run. Callers on several threads take turns; a job
	// must not run another.
	void run(int64_t p_count, int64_t p_block_size, const std::function<void(int64_t p_begin, int64_t p_end)> &p_job);

private:
	std::vector<std::thread> threads;
	std::mutex run_mutex;
	std::mutex mutex;
	std::condition_variable wake;
	std::condition_variable idle;
	// What the current job is; written by run() under the mutex, and only
	// while no thread is taking part in a job.
	const std::function<void(int64_t, int64_t)> *job = nullptr;
	int64_t count = 0;
	int64_t block_size = 1;
	int64_t block_count = 0;
	int taking_part = 0;
	bool stopping = false;
	std::atomic<uint64_t> generation{ 0 };
	std::atomic<int64_t> next_block{ 0 };
	std::atomic<int64_t> blocks_done{ 0 };

	void _work();
	void _run_blocks(const std::function<void(int64_t, int64_t)> *p_job, int64_t p_count, int64_t p_block_size, int64_t p_block_count);
};

} // namespace subdiv

#endif // SUBDIV_CORE_WORKER_POOL_H
