// The threads quintaro arranges tracks and converts files on, and results
// made ahead of the one that takes them in order.
//
// The modern layer's modules stay single-threaded, values in and values
// out; the threads live here, in the program, which alone decides how much
// of the machine a run may take. The pool belongs to the run that makes it
// and outlives every `ordered_results` over it.
//
// Output never depends on the number of threads: a result is made by the
// same call whichever thread makes it, and the bytes are written by the
// one thread that takes the results in order.
//
// Nesting: a job may itself take from an `ordered_results` over the same
// pool (a file's tracks inside a file's job). Taking a result whose job no
// thread has started yet runs it on the taking thread, so every wait is
// for a job that is running, and a run of jobs waiting on each other
// always ends. With no worker thread (a build without threads such as the
// web page's, or a pool of 0) every result is made when it is taken, on
// the taking thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The processors this process may run on (its affinity mask), at least 1;
// 1 where the build has no threads.
unsigned usable_processors();

class work_pool {
public:
    // `jobs` worker threads (none without threads). The thread that takes
    // the results is besides them: it writes while they arrange, as one
    // helper thread did before there was a pool, so --jobs 1 costs what a
    // run cost then.
    explicit work_pool(unsigned jobs);
    work_pool(const work_pool&) = delete;
    work_pool& operator=(const work_pool&) = delete;
    ~work_pool();

    // The workers, at least 1: what a caller sizes its work ahead by.
    unsigned jobs() const { return workers_.empty() ? 1 : static_cast<unsigned>(workers_.size()); }
    // Queues `job` for a worker; with no worker it is dropped, and whoever
    // needs its result makes it.
    void post(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// make(0), make(1), ... make(count - 1), started on the pool at most
// `ahead` past the one being taken, and taken with `take(k)` in order
// (k = 0, 1, ...): so at most `ahead` + 1 results are held at once.
// `make` must not throw and may be called on any thread.
template <typename T>
class ordered_results {
public:
    ordered_results(work_pool& pool, size_t count, size_t ahead, std::function<T(size_t)> make)
        : pool_(pool), make_(std::make_shared<const maker>(std::move(make))), slots_(count), ahead_(ahead < 1 ? 1 : ahead)
    {
        for (auto& slot : slots_)
            slot = std::make_shared<state>();
        start_up_to(ahead_);
    }
    ordered_results(const ordered_results&) = delete;
    ordered_results& operator=(const ordered_results&) = delete;

    // Waits for every job started, whose slots (and `make`) it uses.
    ~ordered_results()
    {
        for (size_t k = 0; k < started_; ++k)
            if (slots_[k])
                settle(*slots_[k], k, false);
    }

    size_t size() const { return slots_.size(); }

    // The k-th result, k one more than the last taken (0 first); its slot
    // is emptied and the next job is started.
    T take(size_t k)
    {
        start_up_to(k + 1 + ahead_);
        std::shared_ptr<state> slot = std::move(slots_[k]);
        settle(*slot, k, true);
        return std::move(*slot->value);
    }

private:
    using maker = std::function<T(size_t)>;
    enum : int { waiting, running, done };
    struct state {
        std::atomic<int> phase{waiting};
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<T> value;
    };

    void start_up_to(size_t end)
    {
        end = end < slots_.size() ? end : slots_.size();
        for (; started_ < end; ++started_) {
            std::shared_ptr<state> slot = slots_[started_];
            const size_t k = started_;
            // A job outlives nothing it needs: it holds its slot and the
            // maker, never the results object, which may be gone by then.
            pool_.post([make = make_, slot, k] { run(*slot, k, *make); });
        }
    }

    // Makes the result unless another thread has begun it.
    static bool run(state& slot, size_t k, const maker& make)
    {
        int expected = waiting;
        if (!slot.phase.compare_exchange_strong(expected, running))
            return false;
        T value = make(k);
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.value.emplace(std::move(value));
            slot.phase = done;
        }
        slot.finished.notify_all();
        return true;
    }

    // A job not begun is made here when its result is wanted, and dropped
    // (marked done, never made) when it is not.
    void settle(state& slot, size_t k, bool wanted)
    {
        if (wanted) {
            if (run(slot, k, *make_))
                return;
        } else {
            int expected = waiting;
            if (slot.phase.compare_exchange_strong(expected, done))
                return;
        }
        std::unique_lock<std::mutex> lock(slot.mutex);
        slot.finished.wait(lock, [&slot] { return slot.phase.load() == done; });
    }

    work_pool& pool_;
    std::shared_ptr<const maker> make_;
    std::vector<std::shared_ptr<state>> slots_;
    const size_t ahead_;
    size_t started_ = 0;
};
