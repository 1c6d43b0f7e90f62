#pragma once
// A pool of worker threads kept for the life of the program, one for each processor beside the
// thread that hands them work, so that splitting a run over the processors creates no thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lamivex {

class WorkerPool {
public:
    // The program's pool, a worker for every processor but one.
    static WorkerPool& Shared();

    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads a run uses: the workers and the caller.
    unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Calls task(part, thread) once for every part in [0, parts), spread over the workers and the
    // calling thread, and returns once every part begun has ended; thread is 0 on the calling thread
    // and differs between threads running at once. Parts not yet begun when *cancel is set are left
    // out. While another run has the pool (from another thread, or from inside a task) the calling
    // thread runs every part itself, as thread 0. An exception from a task ends the run and is
    // thrown again here. False when parts were left out.
    bool run(std::int64_t parts, const std::function<void(std::int64_t part, unsigned thread)>& task,
             const std::atomic<bool>* cancel = nullptr);

private:
    struct Job;

    void work(unsigned thread);
    static void takeParts(Job& job, unsigned thread);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Job* job_ = nullptr;      // the run under way, while workers may still join it
    std::uint64_t runs_ = 0;  // runs handed out so far, so a worker joins each at most once
    unsigned busy_ = 0;       // workers inside the run under way
    bool stopping_ = false;
    std::atomic<bool> taken_{false};
    std::vector<std::thread> workers_;
};

}  // namespace lamivex
