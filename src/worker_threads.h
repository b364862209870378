#ifndef WORKER_THREADS_H
#define WORKER_THREADS_H

#include <cstdint>
#include <functional>

namespace godot {

// The engine's WorkerThreadPool as the engine-free core sees it: range
// runners (subdiv::RangeRunner) that return once every range has run. The
// calling thread sleeps meanwhile. A caller that is itself one of the pool's
// tasks runs everything on its own thread, so that tasks never wait for
// tasks queued behind them; so does an engine built without threads, where
// the pool runs the tasks on the calling thread.
class WorkerThreads {
public:
	using Job = std::function<void(int64_t p_begin, int64_t p_end)>;

	// Ranges of p_block_size covering [0, p_count), taken in order, each by
	// one thread that runs it through. High priority: the frame waits.
	static void run_blocks(int64_t p_count, int64_t p_block_size, const Job &p_job);
	// A few ranges per thread for a big count, one range on the calling
	// thread for a small one.
	static void parallel_for(int64_t p_count, const Job &p_job);
	// One range per index: for few, long tasks.
	static void run_each(int64_t p_count, const Job &p_job);

private:
	struct Group;
	static void _run_block(void *p_group, uint32_t p_block);
};

} // namespace godot

#endif // WORKER_THREADS_H
