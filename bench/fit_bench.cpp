// The thickness fit and the Jacobian under it, beside a plain simulation run of the same design in
// the same process.

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/thicknessfit.h"
#include "bench_stack.h"

namespace {

using namespace lamivex;

Design Stack(int layers, int points) { return BenchStack(layers, points); }

void SimulationRun(benchmark::State& state) { RunSimulation(state, Stack(state.range(0), state.range(1))); }

void Jacobian(benchmark::State& state) { RunJacobian(state, Stack(state.range(0), state.range(1))); }

// A fit of every thickness from 5 % off (alternately above and below) to the noise-free spectrum
// of the design.
void WholeFit(benchmark::State& state)
{
    const Design truth = Stack(state.range(0), state.range(1));
    const Spectrum measured = Simulate(truth);
    FitInput input{truth, measured.T, measured.R, {"High", "Low"}};
    FitSettings settings;
    for (std::size_t j = 0; j < truth.layers.size(); ++j) {
        input.design.layers[j].thickness *= j % 2 ? 0.95 : 1.05;
        settings.vary.push_back(true);
        settings.lower.push_back(0);
        settings.upper.push_back(2 * input.design.layers[j].thickness);
    }
    FitResult result;
    for (auto _ : state) {
        result = FitThicknesses(input, settings);
        benchmark::DoNotOptimize(result.rmsAfter);
    }
    state.counters["iterations"] = result.iterations;
    state.counters["rmsAfter"] = result.rmsAfter;
}

BENCHMARK(SimulationRun)->Args({30, 1000})->Args({200, 1000})->Unit(benchmark::kMicrosecond);
BENCHMARK(Jacobian)->Args({30, 1000})->Args({200, 1000})->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeFit)->Args({30, 1000})->Args({200, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
