#pragma once
// A stop as a window asks for it: from another thread, while the analysis runs, so that it lands
// wherever the analysis then is, mostly inside a run of the model.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lamivex {

template <typename Result>
struct StoppedRun {
    Result result;
    std::vector<double> reported;  // the RMS of every iteration reported
    std::size_t reportsBeforeStop = 0;  // those reported before the stop was asked for
};

// Runs analysis(cancel, report) on a thread of its own, where report(rms) is called once per
// iteration, and asks it to stop once it has reported `reports` iterations (or it has ended).
template <typename Result>
StoppedRun<Result> StopAfterReports(
    std::size_t reports,
    const std::function<Result(const std::atomic<bool>*, const std::function<void(double)>&)>& analysis)
{
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable changed;
    StoppedRun<Result> run;
    bool ended = false;
    std::thread worker([&] {
        Result result = analysis(&cancel, [&](double rms) {
            const std::lock_guard lock(mutex);
            run.reported.push_back(rms);
            changed.notify_one();
        });
        const std::lock_guard lock(mutex);
        run.result = std::move(result);
        ended = true;
        changed.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ended || run.reported.size() >= reports; });
        run.reportsBeforeStop = run.reported.size();
    }
    cancel = true;
    worker.join();
    return run;
}

}  // namespace lamivex
