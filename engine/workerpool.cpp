#include "engine/workerpool.h"

#include <algorithm>

namespace lamivex {

struct WorkerPool::Job {
    const std::function<void(std::int64_t, unsigned)>& task;
    std::int64_t parts;
    const std::atomic<bool>* cancel;
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error{};  // the first task's exception, written by the thread that set failed
};

WorkerPool& WorkerPool::Shared()
{
    // Never destroyed: its workers wait for work until the program ends, and runs may come from
    // other threads until then.
    static WorkerPool* const pool = new WorkerPool(std::max(1u, std::thread::hardware_concurrency()) - 1);
    return *pool;
}

WorkerPool::WorkerPool(unsigned workers)
{
    for (unsigned t = 1; t <= workers; ++t) workers_.emplace_back([this, t] { work(t); });
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::takeParts(Job& job, unsigned thread)
{
    for (std::int64_t part; !job.failed.load(std::memory_order_relaxed) &&
                            !(job.cancel && job.cancel->load(std::memory_order_relaxed)) &&
                            (part = job.next.fetch_add(1, std::memory_order_relaxed)) < job.parts;) {
        try {
            job.task(part, thread);
        } catch (...) {
            if (!job.failed.exchange(true)) job.error = std::current_exception();
        }
    }
}

void WorkerPool::work(unsigned thread)
{
    std::uint64_t joined = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || (job_ && runs_ != joined); });
        if (stopping_) return;
        joined = runs_;
        Job& job = *job_;
        ++busy_;
        lock.unlock();
        takeParts(job, thread);
        lock.lock();
        if (--busy_ == 0) idle_.notify_all();
    }
}

bool WorkerPool::run(std::int64_t parts, const std::function<void(std::int64_t, unsigned)>& task,
                     const std::atomic<bool>* cancel)
{
    Job job{task, parts, cancel};
    const bool shared = parts > 1 && !workers_.empty() && !taken_.exchange(true);
    if (shared) {
        {
            const std::lock_guard lock(mutex_);
            job_ = &job;
            ++runs_;
        }
        wake_.notify_all();
    }
    takeParts(job, 0);
    if (shared) {
        std::unique_lock lock(mutex_);
        job_ = nullptr;
        idle_.wait(lock, [&] { return busy_ == 0; });
        lock.unlock();
        taken_.store(false);
    }
    if (job.error) std::rethrow_exception(job.error);
    return job.next.load() >= parts && !job.failed;
}

}  // namespace lamivex
