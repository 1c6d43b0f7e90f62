// Whole simulation runs, reading of the optical-constant files included: "before" is the
// point-by-point model of the tests (bisection lookups, two-slot complex arithmetic, one file read
// per layer), "after" the engine's NewCalcMultiRT, each design measured both ways in one process.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/simulation.h"
#include "reference_model.h"

namespace {

using namespace lamivex;

class QuietIO : public UserIO {
public:
    void message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    std::optional<std::filesystem::path> openFile(FileKind) override { return std::nullopt; }
    std::optional<std::filesystem::path> saveFile(FileKind, const std::string&) override { return std::nullopt; }
    void yield() override {}
    void progress(double) override {}
};

// Two film materials and a substrate with 500-row tables from 250 to 1248 nm.
std::filesystem::path WriteMaterials()
{
    const auto folder = std::filesystem::temp_directory_path() / ("lamivex-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&folder](const char* name, auto n, auto k) {
        std::ofstream out(folder / (std::string(name) + ".nk"), std::ios::binary);
        out << "NK File ver 1.0\n" << name << "\n500\nwavelength\tn\tk\n";
        char row[96];
        for (int i = 0; i < 500; ++i) {
            const double w = 250 + 2 * i;
            std::snprintf(row, sizeof row, "%g\t%.6f\t%.6g\n", w, n(w), k(w));
            out << row;
        }
        out << "Comment:\nbenchmark material\nEOF\n";
    };
    write("High", [](double w) { return 2.25 + 6e4 / (w * w); }, [](double w) { return 0.3 * std::exp(-(w - 250) / 40); });
    write("Low", [](double w) { return 1.445 + 3.6e3 / (w * w); }, [](double) { return 0.0; });
    write("Substrate", [](double w) { return 1.5046 + 4.2e3 / (w * w); }, [](double) { return 0.0; });
    return folder;
}

const std::filesystem::path& Materials()
{
    static const std::filesystem::path folder = WriteMaterials();
    return folder;
}

// Alternating materials with thicknesses that all differ a little, on a 1 mm polished substrate, over
// points evenly spaced from 300 to 1200 nm.
Workspace Design(Integer layers, Integer points)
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
    Workspace ws = Design(layers, points);
    QuietIO io;
    for (auto _ : state) {
        run(ws, io);
        benchmark::DoNotOptimize(ws.SimuR(points));
    }
}

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void Register(const std::string& name, Integer layers, Integer points, void (*run)(Workspace&, UserIO&))
{
    benchmark::RegisterBenchmark((name + "/" + std::to_string(layers) + "x" + std::to_string(points)).c_str(),
                                 [=](benchmark::State& state) { Measure(state, layers, points, run); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ComputeStatistics("min", Minimum)
        ->ComputeStatistics("max", Maximum)
        ->ReportAggregatesOnly(true);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Materials());
}
