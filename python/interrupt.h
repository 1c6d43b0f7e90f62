#pragma once
// Long calls run without the GIL, so other Python threads go on, and still stop at Ctrl+C: Python
// only notes a signal, and its handler (KeyboardInterrupt by default) runs when asked to on the main
// thread, holding the GIL.

#include <chrono>
#include <future>

#include <pybind11/pybind11.h>

namespace lamivex::python {

// Called without the GIL between two pieces of work on the calling thread: takes the GIL for a
// moment and raises what the signal handler raised, if a signal came.
void RaiseOnSignal();

// How often a waiting thread looks for a signal.
inline constexpr std::chrono::milliseconds kSignalPoll{50};

// Runs work() on a thread of its own while this one, without the GIL, looks for a signal: on one,
// calls stop(), waits for work to end and raises what the signal handler raised. For work that is
// long however small its input, since starting the thread costs tens of microseconds.
template <typename Work, typename Stop>
auto RunCancellable(Work work, Stop stop)
{
    auto result = std::async(std::launch::async, std::move(work));
    for (;;) {
        {
            pybind11::gil_scoped_release unlocked;
            if (result.wait_for(kSignalPoll) == std::future_status::ready) break;
        }
        if (PyErr_CheckSignals() != 0) {
            stop();
            {
                pybind11::gil_scoped_release unlocked;
                result.wait();
            }
            throw pybind11::error_already_set();
        }
    }
    return result.get();
}

}  // namespace lamivex::python
