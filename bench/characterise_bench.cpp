// The characterisation of one Tauc–Lorentz film from 1000 points of T and R: the whole fit of its
// five parameters and thickness, and one evaluation of the Jacobian under it, beside a plain
// simulation run of the same design.

#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/characterisation.h"
#include "engine/derivatives.h"
#include "engine/model.h"

namespace {

using namespace lamivex;

const DispersionModel kTruth{DispersionKind::TaucLorentz, 0, {4.1, 180, 5.2, 1.4, 2.3}};
constexpr double kThickness = 460;

// The film on glass with a polished back, at 1000 points from 300 to 1200 nm.
Design Film()
{
    Design design;
    for (int i = 0; i < 1000; ++i) design.wavelength.push_back(300 + 900.0 * i / 999);
    const std::size_t points = design.wavelength.size();
    design.materials = {{std::vector<double>(points), std::vector<double>(points)}};
    design.substrate = {std::vector<double>(points), std::vector<double>(points, 0)};
    for (std::size_t i = 0; i < points; ++i) {
        design.substrate.n[i] = 1.5 + 4e3 / (design.wavelength[i] * design.wavelength[i]);
    }
    design.substrateThicknessMm = 1;
    design.specularBack = true;
    design.layers = {{0, kThickness}};
    SetFilm(design, 0, kTruth, kThickness);
    return design;
}

// Every start 3 % off the truth, in turn above and below.
CharacterisationSettings Settings()
{
    CharacterisationSettings settings;
    ChooseModel(settings, kTruth.kind, kTruth.terms);
    for (std::size_t p = 0; p < kTruth.values.size(); ++p) settings.start.values[p] = kTruth.values[p] * (p % 2 ? 0.97 : 1.03);
    settings.startFromMaterial = false;
    settings.thicknessLower = kThickness / 2;
    settings.thicknessUpper = kThickness * 3 / 2;
    return settings;
}

void SimulationRun(benchmark::State& state)
{
    const Design design = Film();
    std::vector<double> T(design.wavelength.size()), R(design.wavelength.size());
    ModelScratch scratch;
    for (auto _ : state) {
        Simulate(design, {0, design.points()}, T.data(), R.data(), scratch);
        benchmark::DoNotOptimize(R.back());
    }
}

void FilmJacobian(benchmark::State& state)
{
    const Design design = Film();
    LayerDerivatives out;
    DerivativeScratch scratch;
    for (auto _ : state) {
        SimulateWithLayerDerivatives(design, 0, out, scratch);
        benchmark::DoNotOptimize(out.dRdk.back());
    }
}

void TaucLorentzFilm(benchmark::State& state)
{
    Design design = Film();
    const Spectrum measured = Simulate(design);
    SetFilm(design, 0, kTruth, kThickness * 1.03);
    const FitInput input{design, measured.T, measured.R, {"film"}};
    const CharacterisationSettings settings = Settings();
    int iterations = 0;
    for (auto _ : state) {
        const CharacterisationResult result = Characterise(input, settings);
        iterations = result.iterations;
        benchmark::DoNotOptimize(result.rmsAfter);
    }
    state.counters["iterations"] = iterations;
}

BENCHMARK(SimulationRun)->Unit(benchmark::kMillisecond);
BENCHMARK(FilmJacobian)->Unit(benchmark::kMillisecond);
BENCHMARK(TaucLorentzFilm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
