// lamivex.simulate from Python beside the engine it wraps, in one process: the engine's Simulate on
// the design already on its points, and the module's whole call (its design put on the points,
// the model, the arrays handed back) on the same design and points; and many short calls.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bench_materials.h"

#include "engine/model.h"
#include "engine/simulation.h"
#include "engine/workspace.h"

namespace {

namespace py = pybind11;
using namespace lamivex;

const std::filesystem::path& Materials()
{
    static const std::filesystem::path folder = WriteBenchMaterials("lamivex-python-bench");
    return folder;
}

// Alternating materials with thicknesses that all differ a little, on a 1 mm polished substrate.
std::vector<std::pair<std::string, double>> Layers(int layers)
{
    std::vector<std::pair<std::string, double>> stack;
    for (int j = 1; j <= layers; ++j) stack.emplace_back(j % 2 ? "High" : "Low", (j % 2 ? 50 : 90) + 0.013 * j);
    return stack;
}

std::vector<double> Points(std::int64_t points)
{
    std::vector<double> wavelength;
    for (std::int64_t i = 0; i < points; ++i) wavelength.push_back(300 + 900.0 * static_cast<double>(i) / static_cast<double>(points - 1));
    return wavelength;
}

py::array_t<double> PointsArray(std::int64_t points)
{
    const std::vector<double> wavelength = Points(points);
    return py::array_t<double>(static_cast<py::ssize_t>(wavelength.size()), wavelength.data());
}

py::object ScriptDesign(int layers)
{
    py::module_ lamivex = py::module_::import("lamivex");
    return lamivex.attr("Design")("Substrate", py::cast(Layers(layers)), lamivex.attr("Materials")(Materials().string()),
                                  py::arg("specular_back") = true);
}

void EngineSimulate(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    Workspace ws;
    ws.MaterialsFolder = Materials();
    ws.SubstrateFileName = "Substrate";
    ws.SubstrateThickness = 1;
    ws.UramenKyomen = true;
    ws.LayerNumber = layers;
    const auto stack = Layers(layers);
    for (std::size_t j = 1; j <= stack.size(); ++j) {
        ws.LayerNameOfMaterials(j) = stack[j - 1].first;
        ws.LayerThickness(j) = stack[j - 1].second;
    }
    const DocumentDesign document = DesignOfDocument(ws, Points(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(Simulate(*document.design));
}

void ModuleSimulate(benchmark::State& state)
{
    const py::object design = ScriptDesign(static_cast<int>(state.range(0)));
    const py::object simulate = py::module_::import("lamivex").attr("simulate");
    const py::array_t<double> wavelengths = PointsArray(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(simulate(design, wavelengths));
}

// Calls as a script makes them, in a Python loop.
void ModuleLoop(benchmark::State& state)
{
    py::dict scope;
    scope["design"] = ScriptDesign(static_cast<int>(state.range(0)));
    scope["wavelengths"] = PointsArray(state.range(1));
    scope["calls"] = state.range(2);
    py::exec("import lamivex", scope);
    for (auto _ : state) py::exec("for _ in range(calls): lamivex.simulate(design, wavelengths)", scope);
}

// What a design cost when it held a whole document: making one, and copying one.
void EngineDocumentMake(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(std::make_unique<Workspace>());
}

void EngineDocumentCopy(benchmark::State& state)
{
    const Workspace document;
    for (auto _ : state) benchmark::DoNotOptimize(std::make_unique<Workspace>(document));
}

// What a script pays for a design before any simulation: making one, copying one, reading one.
void ModuleDesignMake(benchmark::State& state)
{
    py::module_ lamivex = py::module_::import("lamivex");
    const py::object materials = lamivex.attr("Materials")(Materials().string());
    const py::object layers = py::cast(Layers(static_cast<int>(state.range(0))));
    const py::object design = lamivex.attr("Design");
    for (auto _ : state) benchmark::DoNotOptimize(design("Substrate", layers, materials));
}

void ModuleDesignCopy(benchmark::State& state)
{
    const py::object design = ScriptDesign(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(design.attr("copy")());
}

void ModuleDesignRead(benchmark::State& state)
{
    const py::object design = ScriptDesign(static_cast<int>(state.range(0)));
    const std::string file = (std::filesystem::temp_directory_path() / "lamivex-python-bench.layer").string();
    design.attr("save")(file);
    const py::object read = py::module_::import("lamivex").attr("read_layer_file");
    const py::object materials = design.attr("materials");
    for (auto _ : state) benchmark::DoNotOptimize(read(file, materials));
    std::filesystem::remove(file);
}

// A fit of one layer's thickness to 100 measured points, started 5 % off.
void ModuleFitOneLayer(benchmark::State& state)
{
    py::module_ lamivex = py::module_::import("lamivex");
    const py::object truth = ScriptDesign(1);
    const py::array_t<double> points = PointsArray(100);
    const py::object measured = lamivex.attr("simulate")(truth, points);
    const py::object measurement = lamivex.attr("Measurement")(points, measured.attr("T"), measured.attr("R"));
    const py::object start = truth.attr("copy")();
    start.attr("thicknesses") = truth.attr("thicknesses").attr("__mul__")(1.05);
    const py::object fit = lamivex.attr("fit");
    for (auto _ : state) benchmark::DoNotOptimize(fit(start, measurement));
}

}  // namespace

BENCHMARK(EngineDocumentMake)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(EngineDocumentCopy)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(ModuleDesignMake)->Arg(4)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(ModuleDesignCopy)->Arg(4)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(ModuleDesignRead)->Arg(4)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(ModuleFitOneLayer)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(EngineSimulate)->Args({999, 3000})->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(EngineSimulate)->Args({4, 100})->Unit(benchmark::kMicrosecond)->MinTime(3);
BENCHMARK(ModuleSimulate)->Args({4, 100})->Unit(benchmark::kMicrosecond)->MinTime(3);
BENCHMARK(ModuleSimulate)->Args({999, 3000})->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(ModuleLoop)->Args({4, 100, 10000})->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv)
{
    py::scoped_interpreter python;
    py::module_::import("sys").attr("path").attr("insert")(0, LAMIVEX_PYTHON_PATH);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
