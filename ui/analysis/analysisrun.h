#pragma once

#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace lamivex {

// One analysis at a time on a thread of its own, for a window that follows it. The thread leaves
// what the window is to show (Shown) and at last its Result; the window looks at them at most 30
// times a second on its own thread, so that a fast analysis never floods it. Destroying the run
// stops the thread and waits for it.
template <typename Shown, typename Result>
class AnalysisRun {
public:
    // show: with what the thread left since the last look; finish: with the result, once the
    // thread has ended (running() is false by then). Both run on the window's thread.
    AnalysisRun(std::function<void(const Shown&)> show, std::function<void(Result)> finish)
        : show_(std::move(show)), finish_(std::move(finish))
    {
        poll_.setInterval(kLookIntervalMs);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { look(); });
    }
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;
    ~AnalysisRun() { stop(); }

    // Runs work on a new thread (not while a run goes on); work returns the result and may call
    // leave() and look at cancelled() as it goes.
    void start(std::function<Result()> work)
    {
        if (running()) return;
        {
            const std::lock_guard lock(mutex_);
            shown_ = Shown{};
            fresh_ = false;
            result_.reset();
        }
        cancel_ = false;
        finished_ = false;
        worker_ = std::jthread([this, work = std::move(work)] {
            Result result = work();
            {
                const std::lock_guard lock(mutex_);
                result_ = std::move(result);
            }
            finished_ = true;
        });
        poll_.start();
    }

    // From the thread: changes what the window is to show at its next look.
    template <typename Change>
    void leave(Change change)
    {
        const std::lock_guard lock(mutex_);
        change(shown_);
        fresh_ = true;
    }

    const std::atomic<bool>* cancelled() const { return &cancel_; }
    bool running() const { return worker_.joinable(); }
    // Whether the thread has left its result, though the window has not taken it yet.
    bool ended() const { return finished_; }

    // Asks the analysis to stop; its result, the best so far, comes as usual.
    void cancel() { cancel_ = true; }

    // Stops the analysis and waits for it, without its result.
    void stop()
    {
        if (!running()) return;
        cancel_ = true;
        poll_.stop();
        worker_.join();
    }

private:
    static constexpr int kLookIntervalMs = 34;

    void look()
    {
        // Whether the thread has ended is read first: what it left before then is taken now, so
        // that the last of it is shown before the result, however fast the thread ends meanwhile.
        const bool finished = finished_;
        std::optional<Shown> shown;
        {
            const std::lock_guard lock(mutex_);
            if (std::exchange(fresh_, false)) shown = shown_;
        }
        if (shown) show_(*shown);
        if (!finished) return;
        poll_.stop();
        worker_.join();
        std::optional<Result> result;
        {
            const std::lock_guard lock(mutex_);
            result = std::exchange(result_, std::nullopt);
        }
        finish_(std::move(*result));
    }

    std::function<void(const Shown&)> show_;
    std::function<void(Result)> finish_;
    std::mutex mutex_;
    Shown shown_;
    bool fresh_ = false;
    std::optional<Result> result_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    QTimer poll_;
    std::jthread worker_;
};

}  // namespace lamivex
