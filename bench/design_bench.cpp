// Design to targets beside a plain simulation run of the same design in the same process: the
// needle function, the Jacobian at an angle, and a whole needle synthesis of a broadband
// antireflection coating.

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/targetdesign.h"
#include "bench_stack.h"

namespace {

using namespace lamivex;

// The benchmarks' stack with a third material, of medium index.
Design Stack(int layers, int points, double angle)
{
    Design design = BenchStack(layers, points, angle);
    IndexOnPoints medium;
    for (const double w : design.wavelength) {
        medium.n.push_back(1.62 + 5e3 / (w * w));
        medium.k.push_back(0);
    }
    design.materials.push_back(medium);
    return design;
}

// Arguments: layers, points, angle in degrees.
Design StackOf(const benchmark::State& state)
{
    return Stack(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<double>(state.range(2)));
}

void SimulationRun(benchmark::State& state) { RunSimulation(state, StackOf(state)); }

void Jacobian(benchmark::State& state) { RunJacobian(state, StackOf(state)); }

// Three candidates at 1 nm depth steps through the whole stack.
void NeedleFunctionOfStack(benchmark::State& state)
{
    const Design design = StackOf(state);
    const std::vector<IndexOnPoints> candidates = design.materials;
    std::vector<double> weightT(design.wavelength.size()), weightR(design.wavelength.size());
    for (std::size_t i = 0; i < weightT.size(); ++i) {
        weightT[i] = std::sin(0.1 * static_cast<double>(i));
        weightR[i] = std::cos(0.07 * static_cast<double>(i));
    }
    SpectrumWithDerivatives spectrum;
    NeedleFunction needle;
    DerivativeScratch scratch;
    for (auto _ : state) {
        NeedleValues(design, {&candidates, &weightT, &weightR, 1}, spectrum, needle, scratch);
        benchmark::DoNotOptimize(needle.value.back());
    }
    state.counters["positions"] = static_cast<double>(needle.positions.size());
}

// A broadband antireflection coating, R = 0 from 400 to 900 nm every 5 nm on glass, from one thick
// layer of the low-index material, with needles of both, until no needle helps.
void AntireflectionSynthesis(benchmark::State& state)
{
    DesignProblem problem;
    problem.materialNames = {"High", "Low"};
    TargetGroup group;
    group.design = BenchStack(0, 101, 0, 400, 900);
    group.design.specularBack = false;
    group.points.assign(group.design.wavelength.size(), {TargetQuantity::R, TargetKind::Equal, 0, 1});
    problem.groups = {group};
    problem.layers = {ThickStartLayer(problem, 1, static_cast<double>(state.range(0)))};
    DesignSettings settings;
    settings.method = DesignMethod::Needle;
    settings.vary = {true};
    settings.candidates = {0, 1};
    if (state.range(1) > 0) settings.maxTotal = static_cast<double>(state.range(1));
    DesignResult result;
    for (auto _ : state) {
        result = RunDesign(problem, settings);
        benchmark::DoNotOptimize(result.meritAfter);
    }
    double total = 0;
    for (const DesignLayer& layer : result.layers) total += layer.thickness;
    state.counters["merit_percent"] = result.meritAfter * 100;
    state.counters["layers"] = static_cast<double>(result.layers.size());
    state.counters["total_nm"] = total;
    state.counters["steps"] = result.steps;
}

}  // namespace

// 30 layers, 500 points: a run along the normal and at 45° unpolarised, the Jacobian at 45°
// unpolarised, and the needle function of three candidates along the normal.
BENCHMARK(SimulationRun)->Args({30, 500, 0})->Args({30, 500, 45})->Unit(benchmark::kMicrosecond);
BENCHMARK(Jacobian)->Args({30, 500, 0})->Args({30, 500, 45})->Unit(benchmark::kMicrosecond);
BENCHMARK(NeedleFunctionOfStack)->Args({30, 500, 0})->Args({30, 500, 45})->Unit(benchmark::kMicrosecond);
// The start's optical thickness and the limit on the total physical thickness (0: none), nm.
BENCHMARK(AntireflectionSynthesis)
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({1000, 1000})
    ->Args({140, 1000})
    ->Args({1000, 1500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
