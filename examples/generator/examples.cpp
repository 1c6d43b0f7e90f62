#include "examples/generator/examples.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>

#include "cli/batchio.h"
#include "engine/grid.h"
#include "engine/simulation.h"
#include "files/layerfile.h"
#include "files/textfile.h"
#include "files/writefailure.h"

namespace lamivex::examples {

namespace {

// count layers alternating between a high- and a low-index material, high first, each made
// factor times its design thickness.
std::vector<ExampleLayer> Alternating(int count, const char* high, double highNm, double highFactor, const char* low,
                                      double lowNm, double lowFactor)
{
    std::vector<ExampleLayer> layers;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) layers.push_back({high, highNm, highNm * highFactor});
        else layers.push_back({low, lowNm, lowNm * lowFactor});
    }
    return layers;
}

// A long-pass edge: the quarter-wave stack (L/2 H L/2)^periods, whose half layers of L merge
// into whole ones between the periods.
std::vector<ExampleLayer> LongPassEdge(int periods)
{
    constexpr double kHigh = 47, kLow = 80, kHighMade = 1.012, kLowMade = 0.992;
    std::vector<ExampleLayer> layers{{"SiO2", kLow / 2, kLow / 2 * kLowMade}};
    for (const ExampleLayer& layer : Alternating(2 * periods - 1, "TiO2", kHigh, kHighMade, "SiO2", kLow, kLowMade))
        layers.push_back(layer);
    layers.push_back(layers.front());
    return layers;
}

}  // namespace

const std::vector<Example>& Examples()
{
    static const std::vector<Example> examples{
        {"antireflection-bk7",
         {{"MgF2", 93, 95.4}, {"Ta2O5", 113, 110.2}, {"SiO2", 31, 32.6}, {"Ta2O5", 13.5, 12.9}},
         "BK7", 1, false, 0, Polarisation::Mean, 380, 1000, 2, false, true, 0.0005, false, false},
        {"high-reflector", Alternating(9, "TiO2", 60, 1.02, "SiO2", 100, 0.985), "BK7", 1, true, 0,
         Polarisation::Mean, 400, 900, 2, true, true, 0.002, true, true},
        {"long-pass-edge", LongPassEdge(8), "BK7", 1, true, 0, Polarisation::Mean, 400, 900, 2, true, false, 0.003,
         false, true},
        {"metal-dielectric", {{"TiO2", 30, 28.6}, {"Ag", 14, 15.1}, {"TiO2", 30, 31.2}}, "BK7", 1, true, 0,
         Polarisation::Mean, 400, 1000, 4, true, true, 0.003, false, false},
        {"dichroic-45p", Alternating(11, "Ta2O5", 82, 0.985, "SiO2", 127, 1.01), "BK7", 1, true, 45,
         Polarisation::P, 450, 900, 2, true, false, 0.002, false, true},
    };
    return examples;
}

std::vector<std::string> FitOptions(const Example& example)
{
    std::vector<std::string> options;
    if (example.polishedBack) options.push_back("--specular-back");
    if (example.perMaterial) options.push_back("--per-material");
    return options;
}

namespace {

// The design as the program saves it, with the given thicknesses.
void SetStack(Workspace& ws, const Example& example, bool made)
{
    ws.LayerNumber = static_cast<Integer>(example.layers.size());
    for (std::size_t i = 0; i < example.layers.size(); ++i) {
        ws.LayerNameOfMaterials(i + 1) = example.layers[i].material;
        ws.LayerThickness(i + 1) = made ? example.layers[i].made : example.layers[i].designed;
    }
}

// Normally distributed numbers of mean 0 and deviation 1 by the Box–Muller transform of the
// Mersenne Twister, whose sequence every standard library gives alike, so the files come out
// the same wherever they are made.
class Noise {
public:
    double next()
    {
        const double u1 = uniform();
        const double u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }

private:
    double uniform() { return (static_cast<double>(random_()) + 0.5) / 4294967296.0; }
    std::mt19937 random_{1};
};

std::string MeasuredText(const Workspace& ws, const Example& example)
{
    const double scale = example.percent ? 100 : 1;
    const char* unit = example.percent ? " (%)" : "";
    std::string text = "// " + example.name + ": the stack as made, a little off the design, measured with noise\n";
    text += std::string("Wavelength (nm)\tT") + unit + "\tR" + unit + "\n";
    Noise noise;
    char line[96];
    for (Integer i = 1; i <= ws.CountMax; ++i) {
        const auto j = static_cast<std::size_t>(i);
        const double T = example.measuredT ? (ws.SimuT(j) + example.noise * noise.next()) * scale : 0;
        const double R = example.measuredR ? (ws.SimuR(j) + example.noise * noise.next()) * scale : 0;
        std::snprintf(line, sizeof line, example.percent ? "%g\t%.3f\t%.3f\n" : "%g\t%.5f\t%.5f\n", ws.Wavelength(j), T,
                      R);
        text += line;
    }
    return text;
}

bool WriteExample(const std::filesystem::path& materials, const std::filesystem::path& folder, const Example& example)
{
    BatchIO io({});
    Workspace ws = StartWorkspace(materials, "");
    ws.SubstrateFileName = example.substrate;
    ws.SubstrateThickness = example.substrateMm;
    ws.UramenKyomen = example.polishedBack;
    ws.IncidentAngle = example.angle;
    ws.IncidentPolarisation = example.polarisation;
    ws.waveMin = example.start;
    ws.waveMax = example.end;
    ws.waveStep = example.step;
    // Both simulated curves shown, as the application shows them from its start.
    ws.VisiSimuT = true;
    ws.VisiSimuR = true;
    SetStack(ws, example, false);
    const std::filesystem::path design = folder / (example.name + ".layer");
    if (!WriteFileReplacing(design, LayerFileText(ws))) {
        io.message(CannotWriteMessage(design.filename().string()));
        return false;
    }

    SetStack(ws, example, true);
    if (!BuildGridByAddition(ws, io, example.start, example.end, example.step, static_cast<double>(kMaxGridPoints)))
        return false;
    // The plain kernel, so that no processor's own sine rounds a value differently.
    NewCalcMultiRT(ws, io, StackKernel::Baseline);
    if (io.anyMessage()) return false;
    const std::filesystem::path measured = folder / (example.name + "-measured.dat");
    if (!WriteFileReplacing(measured, MeasuredText(ws, example))) {
        io.message(CannotWriteMessage(measured.filename().string()));
        return false;
    }
    return true;
}

}  // namespace

bool WriteExamples(const std::filesystem::path& materials, const std::filesystem::path& folder)
{
    for (const Example& example : Examples()) {
        if (!WriteExample(materials, folder, example)) return false;
    }
    return true;
}

}  // namespace lamivex::examples
