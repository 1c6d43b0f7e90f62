// Design to targets beside a plain simulation run of the same design in the same process: the
// needle function, the Jacobian at an angle, and a whole needle synthesis of a broadband
// antireflection coating.

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/targetdesign.h"
#include "engine/derivatives.h"
#include "engine/model.h"

namespace {

using namespace lamivex;

// Alternating absorbing high-index and transparent low-index layers, thicknesses all a little
// different, on a polished 1 mm substrate, at points evenly spaced from 300 to 1200 nm; the third
// material a medium index one.
Design Stack(int layers, int points, double angle)
{
    Design design;
    for (int i = 0; i < points; ++i) design.wavelength.push_back(300 + 900.0 * i / (points - 1));
    IndexOnPoints high, low, medium;
    for (double w : design.wavelength) {
        high.n.push_back(2.25 + 6e4 / (w * w));
        high.k.push_back(0.3 * std::exp(-(w - 250) / 40));
        low.n.push_back(1.445 + 3.6e3 / (w * w));
        low.k.push_back(0);
        medium.n.push_back(1.62 + 5e3 / (w * w));
        medium.k.push_back(0);
        design.substrate.n.push_back(1.5046 + 4.2e3 / (w * w));
        design.substrate.k.push_back(0);
    }
    design.materials = {high, low, medium};
    design.substrateThicknessMm = 1;
    design.specularBack = true;
    design.incidentAngle = angle;
    for (int j = 1; j <= layers; ++j) design.layers.push_back({static_cast<std::size_t>(j % 2 ? 0 : 1), (j % 2 ? 50 : 90) + 0.013 * j});
    return design;
}

// Arguments: layers, points, angle in degrees.
void SimulationRun(benchmark::State& state)
{
    const Design design = Stack(state.range(0), state.range(1), static_cast<double>(state.range(2)));
    std::vector<double> T(design.wavelength.size()), R(design.wavelength.size());
    ModelScratch scratch;
    for (auto _ : state) {
        Simulate(design, {0, design.points()}, T.data(), R.data(), scratch);
        benchmark::DoNotOptimize(R.back());
    }
}

void Jacobian(benchmark::State& state)
{
    const Design design = Stack(state.range(0), state.range(1), static_cast<double>(state.range(2)));
    SpectrumWithDerivatives out;
    DerivativeScratch scratch;
    for (auto _ : state) {
        SimulateWithDerivatives(design, out, scratch);
        benchmark::DoNotOptimize(out.dR.back());
    }
}

// Three candidates at 1 nm depth steps through the whole stack.
void NeedleFunctionOfStack(benchmark::State& state)
{
    const Design design = Stack(state.range(0), state.range(1), static_cast<double>(state.range(2)));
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
    group.design = Stack(0, 101, 0);
    group.design.wavelength.clear();
    for (int i = 0; i <= 100; ++i) group.design.wavelength.push_back(400 + 5 * i);
    // The materials on the target points: the same formulas at 400…900 nm.
    for (IndexOnPoints* m : {&group.design.materials[0], &group.design.materials[1], &group.design.substrate}) {
        m->n.clear();
        m->k.clear();
    }
    group.design.materials.resize(2);
    for (const double w : group.design.wavelength) {
        group.design.materials[0].n.push_back(2.25 + 6e4 / (w * w));
        group.design.materials[0].k.push_back(0.3 * std::exp(-(w - 250) / 40));
        group.design.materials[1].n.push_back(1.445 + 3.6e3 / (w * w));
        group.design.materials[1].k.push_back(0);
        group.design.substrate.n.push_back(1.5046 + 4.2e3 / (w * w));
        group.design.substrate.k.push_back(0);
        group.points.push_back({TargetQuantity::R, TargetKind::Equal, 0, 1});
    }
    group.design.specularBack = false;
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
