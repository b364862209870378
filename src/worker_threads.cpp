#include "worker_threads.h"

#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/worker_thread_pool.hpp>
#include <godot_cpp/core/math.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

// Below this many outputs a stage stays on the calling thread: handing it to
// the worker threads would cost more than it saves.
static constexpr int64_t PARALLEL_MIN_COUNT = 8192;
static constexpr int64_t MIN_BLOCK_SIZE = 2048;
// A few blocks per thread, so that a thread held up elsewhere delays little.
static constexpr int64_t BLOCKS_PER_THREAD = 4;

struct WorkerThreads::Group {
	const Job *job;
	int64_t count;
	int64_t block_size;
};

void WorkerThreads::_run_block(void *p_group, uint32_t p_block) {
	const Group &group = *static_cast<const Group *>(p_group);
	const int64_t begin = int64_t(p_block) * group.block_size;
	(*group.job)(begin, MIN(begin + group.block_size, group.count));
}

void WorkerThreads::run_blocks(int64_t p_count, int64_t p_block_size, const Job &p_job) {
	if (p_count <= 0) {
		return;
	}
	const int64_t block_size = MAX(int64_t(1), p_block_size);
	const int64_t blocks = (p_count + block_size - 1) / block_size;
	WorkerThreadPool *pool = WorkerThreadPool::get_singleton();
	const bool inside_pool_task = pool == nullptr || pool->get_caller_task_id() >= 0 || pool->get_caller_group_id() >= 0;
	if (blocks == 1 || inside_pool_task) {
		p_job(0, p_count);
		return;
	}
	Group group{ &p_job, p_count, block_size };
	const int64_t group_id = pool->add_native_group_task(&WorkerThreads::_run_block, &group, int(blocks), -1, true, String("Subdivision surfaces"));
	pool->wait_for_group_task_completion(group_id);
}

// Each output of a stage depends only on its inputs, so the result does not
// depend on the split.
void WorkerThreads::parallel_for(int64_t p_count, const Job &p_job) {
	if (p_count < PARALLEL_MIN_COUNT) {
		p_job(0, p_count);
		return;
	}
	const int64_t blocks = MIN(int64_t(OS::get_singleton()->get_processor_count()) * BLOCKS_PER_THREAD, p_count / MIN_BLOCK_SIZE);
	run_blocks(p_count, (p_count + blocks - 1) / blocks, p_job);
}

void WorkerThreads::run_each(int64_t p_count, const Job &p_job) {
	run_blocks(p_count, 1, p_job);
}

} // namespace godot
