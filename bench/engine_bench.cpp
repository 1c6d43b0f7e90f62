// Whole simulation runs, reading of the optical-constant files included: "before" is the
// point-by-point model of the tests (bisection lookups, two-slot complex arithmetic, one file read
// per layer), "after" the engine's NewCalcMultiRT, each design measured both ways in one process;
// the engine also with light at an angle. Then the engine alone on the design by value, each kernel
// on one thread and on the worker pool, beside "reference_avx2_one_thread", a tight loop of the same
// model that shares no code with the engine. CPU times are those of every thread of the process;
// on a busy machine run with --benchmark_enable_random_interleaving=true and compare medians.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_materials.h"

#include "engine/simulation.h"
#include "reference_kernel.h"
#include "reference_model.h"

namespace {

using namespace lamivex;

class QuietIO : public UserIO {
public:
    void message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    std::optional<std::filesystem::path> openFile(FileKind) override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(FileKind, const std::string&) override { return std::nullopt; }
    std::optional<ChosenSave> saveFileOfKind(const std::vector<SaveKind>&, const std::string&) override
    {
        return std::nullopt;
    }
    void yield() override {}
    void progress(double) override {}
};

const std::filesystem::path& Materials()
{
    static const std::filesystem::path folder = WriteBenchMaterials("lamivex-bench");
    return folder;
}

// Alternating materials with thicknesses that all differ a little, on a 1 mm polished substrate, over
// points evenly spaced from 300 to 1200 nm.
Workspace BenchWorkspace(Integer layers, Integer points)
{
    Workspace ws;
    ws.CRcord.push_back('\r');
    ws.MaterialsFolder = Materials();
    ws.SubstrateFileName = "Substrate";
    ws.SubstrateThickness = 1;
    ws.UramenKyomen = true;
    ws.LayerNumber = layers;
    for (Integer j = 1; j <= layers; ++j) {
        ws.LayerNameOfMaterials(j) = j % 2 ? "High" : "Low";
        ws.LayerThickness(j) = (j % 2 ? 50 : 90) + 0.013 * j;  // no two layers alike
    }
    ws.CountMax = points;
    for (Integer i = 1; i <= points; ++i) ws.Wavelength(i) = 300 + 900.0 * (i - 1) / (points - 1);
    return ws;
}

template <typename Run>
void Measure(benchmark::State& state, Integer layers, Integer points, Run run)
{
    Workspace ws = BenchWorkspace(layers, points);
    QuietIO io;
    for (auto _ : state) {
        run(ws, io);
        benchmark::DoNotOptimize(ws.SimuR(points));
    }
}

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

std::string SizeName(Integer layers, Integer points) { return std::to_string(layers) + "x" + std::to_string(points); }

template <typename Run>
void Register(const std::string& name, Run run)
{
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Repetitions(9)
        ->ComputeStatistics("min", Minimum)
        ->ComputeStatistics("max", Maximum)
        ->ReportAggregatesOnly(true);
}

void Register(const std::string& name, Integer layers, Integer points, void (*run)(Workspace&, UserIO&))
{
    Register(name + "/" + SizeName(layers, points),
             [=](benchmark::State& state) { Measure(state, layers, points, run); });
}

// The benchmark's design by value, its n and k looked up in the files as a run looks them up.
Design DesignByValue(Integer layers, Integer points, double angle)
{
    Workspace ws = BenchWorkspace(layers, points);
    ws.IncidentAngle = angle;
    ws.IncidentPolarisation = Polarisation::Mean;
    return *DesignOfDocument(ws, std::vector<double>(ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + points)).design;
}

const char* KernelName(StackKernel kernel)
{
    switch (kernel) {
    case StackKernel::Baseline: return "baseline";
    case StackKernel::Avx2Fma: return "avx2";
    case StackKernel::Avx512: return "avx512";
    }
    return "";
}

void RegisterEngineAlone(Integer layers, Integer points, double angle)
{
    const std::string light = angle == 0 ? "" : "_45deg_unpolarised";
    for (const StackKernel kernel : KernelsOfThisProcessor()) {
        if (kernel == StackKernel::Baseline && layers > 30) continue;
        for (const bool pool : {false, true}) {
            Register(std::string("engine") + light + "/" + KernelName(kernel) + (pool ? "/pool/" : "/one_thread/") +
                         SizeName(layers, points),
                     [=](benchmark::State& state) {
                         const Design design = DesignByValue(layers, points, angle);
                         std::vector<double> T(points), R(points);
                         ModelScratch scratch;
                         for (auto _ : state) {
                             if (pool) {
                                 SimulateOnWorkers(design, {0, points}, T.data(), R.data(), scratch, kernel);
                             } else {
                                 Simulate(design, {0, points}, T.data(), R.data(), scratch, kernel);
                             }
                             benchmark::DoNotOptimize(R.data());
                         }
                     });
        }
    }
}

// The yardstick on the same n and k, with how far its R strays from the engine's.
void RegisterReference(Integer layers, Integer points)
{
    Register("reference_avx2_one_thread/" + SizeName(layers, points), [=](benchmark::State& state) {
        const Design design = DesignByValue(layers, points, 0);
        std::vector<const double*> n, k;
        std::vector<double> thickness;
        for (const DesignLayer& layer : design.layers) {
            n.push_back(design.materials[layer.material].n.data());
            k.push_back(design.materials[layer.material].k.data());
            thickness.push_back(layer.thickness);
        }
        const ReferenceDesign reference{static_cast<int>(points), design.wavelength.data(), static_cast<int>(layers),
                                        n.data(), k.data(), thickness.data(), design.substrate.n.data()};
        std::vector<double> T(points), R(points);
        for (auto _ : state) {
            ReferenceSpectrum(reference, T.data(), R.data());
            benchmark::DoNotOptimize(R.data());
        }
        const Spectrum engine = Simulate(design);
        double stray = 0;
        for (Integer i = 0; i < points; ++i) stray = std::max({stray, std::abs(R[i] - engine.R[i]), std::abs(T[i] - engine.T[i])});
        state.counters["largest_difference_from_engine"] = stray;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    struct Size {
        Integer layers, points;
    };
    const Size sizes[] = {{999, 3000}, {30, 1000}, {1, 1000}, {1, 3000}, {200, 1000}, {200, 3000}, {999, 1000}};
    for (const Size& s : sizes) {
        Register("before", s.layers, s.points, reference::Run);
        Register("after", s.layers, s.points, [](Workspace& ws, UserIO& io) { NewCalcMultiRT(ws, io); });
        Register("after_baseline_kernel", s.layers, s.points,
                 [](Workspace& ws, UserIO& io) { NewCalcMultiRT(ws, io, StackKernel::Baseline); });
    }
    // Light at 45°, unpolarised: the runs of s and p light together, against "after" on the same design.
    for (const Size& s : {sizes[0], sizes[1]}) {
        Register("after_45deg_unpolarised", s.layers, s.points, [](Workspace& ws, UserIO& io) {
            ws.IncidentAngle = 45;
            ws.IncidentPolarisation = Polarisation::Mean;
            NewCalcMultiRT(ws, io);
        });
    }
    for (const Size& s : {sizes[0], sizes[1]}) {
        RegisterReference(s.layers, s.points);
        RegisterEngineAlone(s.layers, s.points, 0);
        RegisterEngineAlone(s.layers, s.points, 45);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Materials());
}
