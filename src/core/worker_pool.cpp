#include "core/worker_pool.h"

#include <algorithm>
#include <chrono>

namespace subdiv {

namespace {

// How long a thread stays ready after a job before it sleeps: longer than the
// gap between two stages of one pose, far shorter than a frame.
constexpr std::chrono::microseconds SPIN_TIME(200);

} // namespace

WorkerPool::WorkerPool(int p_threads) {
	for (int i = 0; i < p_threads; i++) {
		threads.emplace_back([this] { _work(); });
	}
}

WorkerPool::~WorkerPool() {
	{
		const std::lock_guard<std::mutex> lock(mutex);
		stopping = true;
		generation.fetch_add(1);
	}
	wake.notify_all();
	for (std::thread &thread : threads) {
		thread.join();
	}
}

void WorkerPool::run(int64_t p_count, int64_t p_block_size, const std::function<void(int64_t, int64_t)> &p_job) {
	if (p_count <= 0) {
		return;
	}
	const int64_t size = std::max<int64_t>(1, p_block_size);
	const int64_t blocks = (p_count + size - 1) / size;
	if (threads.empty() || blocks == 1) {
		p_job(0, p_count);
		return;
	}
	const std::lock_guard<std::mutex> one_job_at_a_time(run_mutex);
	{
		// A thread still finishing the last job reads its fields: wait for it.
		std::unique_lock<std::mutex> lock(mutex);
		idle.wait(lock, [this] { return taking_part == 0; });
		job = &p_job;
		count = p_count;
		block_size = size;
		block_count = blocks;
		next_block.store(0);
		blocks_done.store(0);
		generation.fetch_add(1);
	}
	wake.notify_all();
	_run_blocks(&p_job, p_count, size, blocks);
	while (blocks_done.load(std::memory_order_acquire) < blocks) {
		std::this_thread::yield();
	}
}

// A thread that comes late finds every block taken and leaves p_job, which
// may be gone by then, alone.
void WorkerPool::_run_blocks(const std::function<void(int64_t, int64_t)> *p_job, int64_t p_count, int64_t p_block_size, int64_t p_block_count) {
	for (int64_t block = next_block.fetch_add(1); block < p_block_count; block = next_block.fetch_add(1)) {
		const int64_t begin = block * p_block_size;
		(*p_job)(begin, std::min(begin + p_block_size, p_count));
		blocks_done.fetch_add(1, std::memory_order_release);
	}
}

void WorkerPool::_work() {
	uint64_t seen = 0;
	for (;;) {
		const auto spin_end = std::chrono::steady_clock::now() + SPIN_TIME;
		while (generation.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < spin_end) {
			std::this_thread::yield();
		}
		std::unique_lock<std::mutex> lock(mutex);
		wake.wait(lock, [&] { return generation.load() != seen; });
		if (stopping) {
			return;
		}
		seen = generation.load();
		const std::function<void(int64_t, int64_t)> *current = job;
		const int64_t current_count = count;
		const int64_t current_block_size = block_size;
		const int64_t current_block_count = block_count;
		taking_part++;
		lock.unlock();

		_run_blocks(current, current_count, current_block_size, current_block_count);

		lock.lock();
		if (--taking_part == 0) {
			idle.notify_all();
		}
	}
}

} // namespace subdiv
