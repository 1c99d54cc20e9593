#include "console/work_pool.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool have_threads = false;
#else
constexpr bool have_threads = true;
#endif

}

unsigned usable_processors()
{
    if (!have_threads)
        return 1;
#if defined(__linux__)
    // The affinity mask, not the machine's count: a run under taskset or a
    // container's CPU set must not start threads that only take turns.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

work_pool::work_pool(unsigned jobs)
{
    if (!have_threads)
        return;
    for (unsigned i = 0; i < jobs; ++i)
        workers_.emplace_back([this] { work(); });
}

work_pool::~work_pool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void work_pool::post(std::function<void()> job)
{
    if (workers_.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void work_pool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Jobs still queued at the end belong to results no one takes.
            if (stop_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}
