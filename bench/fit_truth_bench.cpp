// How often the thickness fit reaches the truth from starts a few percent off, on designs of 4, 10
// and 20 layers, with and without measurement noise. "reached" counts the fits whose cost ends no
// more than 1 % above the cost of the true thicknesses. With LAMIVEX_FIT_CASES naming a file, every
// case (the design, the measured values and the start) is written there, so that
// bench/fit_reference.py can fit the same cases with a plain bounded trust-region fit.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/thicknessfit.h"
#include "engine/model.h"

namespace {

using namespace lamivex;

constexpr int kStartsPerDesign = 32;

// Alternating high- and low-index layers of uneven thicknesses (a broad-band mirror's cousin) on
// glass with a rough back, fitted on R alone from 400 to 900 nm.
Design Stack(int layers)
{
    Design design;
    for (int i = 0; i <= 200; ++i) design.wavelength.push_back(400 + 2.5 * i);
    IndexOnPoints high, low;
    for (double w : design.wavelength) {
        high.n.push_back(2.2 + 4e4 / (w * w));
        high.k.push_back(0);
        low.n.push_back(1.45 + 3e3 / (w * w));
        low.k.push_back(0);
        design.substrate.n.push_back(1.52 + 4e3 / (w * w));
        design.substrate.k.push_back(0);
    }
    design.materials = {high, low};
    design.substrateThicknessMm = 1;
    std::mt19937 random(static_cast<unsigned>(layers));
    std::uniform_real_distribution<double> spread(0.7, 1.4);
    for (int j = 0; j < layers; ++j) {
        const bool isHigh = j % 2 == 0;
        design.layers.push_back({isHigh ? 0u : 1u, (isHigh ? 75.0 : 110.0) * spread(random)});
    }
    return design;
}

double Cost(const FitInput& input, const std::vector<double>& thickness)
{
    FitInput at = input;
    for (std::size_t j = 0; j < thickness.size(); ++j) at.design.layers[j].thickness = thickness[j];
    const Spectrum model = Simulate(at.design);
    double sum = 0;
    for (std::size_t i = 0; i < model.R.size(); ++i) sum += std::pow(model.R[i] - input.measuredR[i], 2);
    return sum;
}

void WriteCase(std::FILE* file, const FitInput& input, const std::vector<double>& truth, int layers, double noise)
{
    if (!file) return;
    const auto line = [file](const char* name, const std::vector<double>& values) {
        std::fprintf(file, "%s", name);
        for (double v : values) std::fprintf(file, " %.17g", v);
        std::fprintf(file, "\n");
    };
    std::fprintf(file, "case %d %g\n", layers, noise);
    line("wavelength", input.design.wavelength);
    line("high", input.design.materials[0].n);
    line("low", input.design.materials[1].n);
    line("substrate", input.design.substrate.n);
    std::vector<double> materials, start;
    for (const DesignLayer& layer : input.design.layers) {
        materials.push_back(static_cast<double>(layer.material));
        start.push_back(layer.thickness);
    }
    line("materials", materials);
    line("truth", truth);
    line("start", start);
    line("measured", input.measuredR);
}

void FitReachesTheTruth(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    const double noise = static_cast<double>(state.range(1)) / 1000;  // the argument is in thousandths
    const char* casesFile = std::getenv("LAMIVEX_FIT_CASES");
    std::FILE* cases = casesFile ? std::fopen(casesFile, "a") : nullptr;
    const Design truth = Stack(layers);
    std::vector<double> trueThickness;
    for (const DesignLayer& layer : truth.layers) trueThickness.push_back(layer.thickness);
    const Spectrum measured = Simulate(truth);
    int reached = 0, fits = 0;
    for (auto _ : state) {
        std::mt19937 random(1000u * static_cast<unsigned>(layers) + static_cast<unsigned>(state.range(1)));
        std::uniform_real_distribution<double> off(0.02, 0.08);
        std::bernoulli_distribution sign(0.5);
        std::normal_distribution<double> gauss(0, 1);
        for (int s = 0; s < kStartsPerDesign; ++s) {
            FitInput input{truth, measured.T, measured.R, {"High", "Low"}};
            for (double& r : input.measuredR) r += noise * gauss(random);
            FitSettings settings;
            settings.fitT = false;
            for (DesignLayer& layer : input.design.layers) {
                layer.thickness *= 1 + (sign(random) ? 1 : -1) * off(random);
                settings.vary.push_back(true);
                settings.lower.push_back(0);
                settings.upper.push_back(2 * layer.thickness);
            }
            WriteCase(cases, input, trueThickness, layers, noise);
            const FitResult result = FitThicknesses(input, settings);
            ++fits;
            if (Cost(input, result.thickness) <= 1.01 * Cost(input, trueThickness) + 1e-20) ++reached;
        }
    }
    if (cases) std::fclose(cases);
    state.counters["reached"] = reached;
    state.counters["fits"] = fits;
}

BENCHMARK(FitReachesTheTruth)
    ->ArgsProduct({{4, 10, 20}, {0, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
