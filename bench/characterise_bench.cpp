// The characterisation of one Tauc–Lorentz film from 1000 points of T and R: the whole fit of its
// five parameters and thickness (one fit, and the fits from a scan over the fringe orders), and one
// evaluation of the Jacobian under it, beside a plain simulation run of the same design. Then how
// often the fit reaches the truth from noisy spectra and starts 5 % off. With LAMIVEX_FILM_CASES
// naming a file, every fit (the spectra, the start, the bounds, the truth) is written there, so that
// bench/film_reference.py can make the same fits with scipy.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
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
Design Film(const DispersionModel& model = kTruth, double thickness = kThickness)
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
    design.layers = {{0, thickness}};
    SetFilm(design, 0, model, thickness);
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

std::FILE* CasesFile()
{
    const char* name = std::getenv("LAMIVEX_FILM_CASES");
    return name ? std::fopen(name, "a") : nullptr;
}

// One fit as bench/film_reference.py reads it: the kind of run, then the spectra, the start, bounds
// and truth (the model's parameters, then the thickness).
void WriteCase(std::FILE* file, const char* kind, const FitInput& input, const CharacterisationSettings& settings,
               const DispersionModel& truth, double thickness)
{
    if (!file) return;
    const auto line = [file](const char* name, const std::vector<double>& values) {
        std::fprintf(file, "%s", name);
        for (double v : values) std::fprintf(file, " %.17g", v);
        std::fprintf(file, "\n");
    };
    std::fprintf(file, "case %s\n", kind);
    line("wavelength", input.design.wavelength);
    line("substrate", input.design.substrate.n);
    line("T", input.measuredT);
    line("R", input.measuredR);
    const auto withThickness = [](std::vector<double> values, double d) {
        values.push_back(d);
        return values;
    };
    line("start", withThickness(settings.start.values, input.design.layers[0].thickness));
    line("lower", withThickness(settings.lower, settings.thicknessLower));
    line("upper", withThickness(settings.upper, settings.thicknessUpper));
    line("truth", withThickness(truth.values, thickness));
}

void TaucLorentzFilm(benchmark::State& state)
{
    const bool scan = state.range(0) != 0;
    Design design = Film();
    const Spectrum measured = Simulate(design);
    SetFilm(design, 0, kTruth, kThickness * 1.03);
    const FitInput input{design, measured.T, measured.R, {"film"}};
    CharacterisationSettings settings = Settings();
    settings.scanFringeOrders = scan;
    if (std::FILE* cases = CasesFile()) {
        WriteCase(cases, scan ? "timed-scan" : "timed", input, settings, kTruth, kThickness);
        std::fclose(cases);
    }
    int iterations = 0;
    for (auto _ : state) {
        const CharacterisationResult result = Characterise(input, settings);
        iterations = result.iterations;
        benchmark::DoNotOptimize(result.rmsAfter);
    }
    state.counters["iterations"] = iterations;
}

struct TruthCase {
    DispersionModel truth;
    double thickness;
    int fits;
};

// The Tauc–Lorentz film of 500 nm, and a wide-gap oxide of the same thickness whose gap lies near
// the band's short end.
const TruthCase kTruthCases[] = {
    {{DispersionKind::TaucLorentz, 0, {4.1, 180, 5.2, 1.4, 2.3}}, 500, 60},
    {{DispersionKind::TaucLorentz, 0, {5.4, 110, 7.5, 1.6, 2.4}}, 500, 24},
};

// Fits of noisy spectra (0.2 % on T and R) from starts 5 % off the truth, each value up or down at
// random; "reached" counts the fits whose cost ends no more than 1 % above the truth's.
void FilmFitReachesTheTruth(benchmark::State& state)
{
    const TruthCase& c = kTruthCases[state.range(0)];
    const bool scan = state.range(1) != 0;
    const Design truth = Film(c.truth, c.thickness);
    const Spectrum clean = Simulate(truth);
    std::FILE* cases = scan ? nullptr : CasesFile();
    int reached = 0, fits = 0, iterations = 0;
    for (auto _ : state) {
        std::mt19937 random(static_cast<unsigned>(17 + state.range(0)));
        std::normal_distribution<double> gauss(0, 0.002);
        std::bernoulli_distribution up(0.5);
        for (int f = 0; f < c.fits; ++f) {
            FitInput input{truth, clean.T, clean.R, {"film"}};
            for (double& t : input.measuredT) t += gauss(random);
            for (double& r : input.measuredR) r += gauss(random);
            CharacterisationSettings settings;
            ChooseModel(settings, c.truth.kind, c.truth.terms);
            settings.startFromMaterial = false;
            settings.scanFringeOrders = scan;
            for (std::size_t p = 0; p < c.truth.values.size(); ++p)
                settings.start.values[p] = c.truth.values[p] * (up(random) ? 1.05 : 0.95);
            const double start = c.thickness * (up(random) ? 1.05 : 0.95);
            SetFilm(input.design, 0, settings.start, start);
            settings.thicknessLower = start / 2;
            settings.thicknessUpper = start * 3 / 2;
            WriteCase(cases, "truth", input, settings, c.truth, c.thickness);
            const CharacterisationResult result = Characterise(input, settings);
            FitInput atTruth = input;
            SetFilm(atTruth.design, 0, c.truth, c.thickness);
            const double truthRms = RmsDifference(atTruth, {});
            ++fits;
            iterations += result.iterations;
            if (result.rmsAfter * result.rmsAfter <= 1.01 * truthRms * truthRms) ++reached;
        }
    }
    if (cases) std::fclose(cases);
    state.counters["reached"] = reached;
    state.counters["fits"] = fits;
    state.counters["iterations"] = iterations;
}

BENCHMARK(SimulationRun)->Unit(benchmark::kMillisecond);
BENCHMARK(FilmJacobian)->Unit(benchmark::kMillisecond);
BENCHMARK(TaucLorentzFilm)->ArgName("scan")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FilmFitReachesTheTruth)->ArgNames({"case", "scan"})->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
