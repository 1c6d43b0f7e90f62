#pragma once
// The stack the analyses' benchmarks run on, and the runs they stand beside: a plain simulation of
// the same design and its Jacobian, in the same process.

#include <vector>

#include <benchmark/benchmark.h>

#include "bench_materials.h"
#include "engine/derivatives.h"
#include "engine/model.h"

// Alternating absorbing high-index and transparent low-index layers (materials 0 and 1),
// thicknesses all a little different, on a polished 1 mm substrate, at points evenly spaced from
// 300 to 1200 nm (or as given), the light at the angle given.
inline lamivex::Design BenchStack(int layers, int points, double angle = 0, double from = 300, double to = 1200)
{
    lamivex::Design design;
    for (int i = 0; i < points; ++i) design.wavelength.push_back(from + (to - from) * i / (points - 1));
    lamivex::IndexOnPoints high, low;
    for (const double w : design.wavelength) {
        high.n.push_back(HighN(w));
        high.k.push_back(HighK(w));
        low.n.push_back(LowN(w));
        low.k.push_back(0);
        design.substrate.n.push_back(SubstrateN(w));
        design.substrate.k.push_back(0);
    }
    design.materials = {high, low};
    design.substrateThicknessMm = 1;
    design.specularBack = true;
    design.incidentAngle = angle;
    for (int j = 1; j <= layers; ++j) {
        design.layers.push_back({static_cast<std::size_t>(j % 2 ? 0 : 1), (j % 2 ? 50 : 90) + 0.013 * j});
    }
    return design;
}

inline void RunSimulation(benchmark::State& state, const lamivex::Design& design)
{
    std::vector<double> T(design.wavelength.size()), R(design.wavelength.size());
    lamivex::ModelScratch scratch;
    for (auto _ : state) {
        lamivex::Simulate(design, {0, design.points()}, T.data(), R.data(), scratch);
        benchmark::DoNotOptimize(R.back());
    }
}

inline void RunJacobian(benchmark::State& state, const lamivex::Design& design)
{
    lamivex::SpectrumWithDerivatives out;
    lamivex::DerivativeScratch scratch;
    for (auto _ : state) {
        lamivex::SimulateWithDerivatives(design, out, scratch);
        benchmark::DoNotOptimize(out.dR.back());
    }
}
