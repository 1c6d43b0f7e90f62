#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/targetdesign.h"

namespace lamivex {
namespace {

IndexOnPoints Constant(std::size_t points, double n, double k = 0)
{
    return {std::vector<double>(points, n), std::vector<double>(points, k)};
}

// High- and low-index materials (0 and 1) and a weakly absorbing one (2) on glass, with the
// targets given point by point for one light.
DesignProblem Problem(const std::vector<double>& wavelength, const std::vector<TargetPoint>& points,
                      std::vector<DesignLayer> layers, double angle = 0, Polarisation polarisation = Polarisation::Mean)
{
    DesignProblem problem;
    problem.materialNames = {"H", "L", "M"};
    TargetGroup group;
    group.design.wavelength = wavelength;
    const std::size_t n = wavelength.size();
    group.design.materials = {Constant(n, 2.35), Constant(n, 1.46), Constant(n, 1.9, 0.01)};
    group.design.substrate = Constant(n, 1.52);
    group.design.substrateThicknessMm = 1;
    group.design.specularBack = false;
    group.design.incidentAngle = angle;
    group.design.polarisation = polarisation;
    group.points = points;
    problem.groups = {group};
    problem.layers = std::move(layers);
    return problem;
}

std::vector<double> Wavelengths(double from, double to, double step)
{
    std::vector<double> w;
    for (double at = from; at <= to + 1e-9; at += step) w.push_back(at);
    return w;
}

// R of the design at every point as = targets.
std::vector<TargetPoint> ReflectanceOf(const std::vector<double>& wavelength, const std::vector<DesignLayer>& layers,
                                       double angle, Polarisation polarisation)
{
    const DesignProblem bare = Problem(wavelength, {}, layers, angle, polarisation);
    const Spectrum spectrum = TargetSpectra(bare, layers).front();
    std::vector<TargetPoint> points;
    for (const double r : spectrum.R) points.push_back({TargetQuantity::R, TargetKind::Equal, r, 1});
    return points;
}

// An antireflection target, R ≤ 0.5 %.
std::vector<TargetPoint> Antireflection(std::size_t points)
{
    return std::vector<TargetPoint>(points, {TargetQuantity::R, TargetKind::AtMost, 0.005, 1});
}

// A broadband one, R = 0 from 400 to 900 nm, that no stack of these materials meets.
std::vector<TargetPoint> Broadband(std::size_t points)
{
    return std::vector<TargetPoint>(points, {TargetQuantity::R, TargetKind::Equal, 0, 1});
}

TEST(DesignRefinement, RecoversAKnownDesignFromItsOwnSpectrum)
{
    const std::vector<DesignLayer> known = {{0, 120}, {1, 85}, {0, 40}, {1, 105}};
    for (const double angle : {0.0, 45.0}) {
        SCOPED_TRACE(angle);
        const std::vector<double> wavelength = Wavelengths(400, 800, 10);
        std::vector<DesignLayer> start = known;
        for (std::size_t j = 0; j < start.size(); ++j) start[j].thickness *= j % 2 ? 0.95 : 1.05;
        const DesignProblem problem =
            Problem(wavelength, ReflectanceOf(wavelength, known, angle, Polarisation::Mean), start, angle);
        DesignSettings settings;
        settings.vary.assign(4, true);
        ASSERT_FALSE(DesignSettingsProblem(problem, settings));
        const DesignResult result = RunDesign(problem, settings);
        EXPECT_EQ(result.end, DesignEnd::Converged);
        EXPECT_GT(result.meritBefore, 1e-3);
        EXPECT_LT(result.meritAfter, 1e-7);
        ASSERT_EQ(result.layers.size(), known.size());
        for (std::size_t j = 0; j < known.size(); ++j) EXPECT_NEAR(result.layers[j].thickness, known[j].thickness, 1e-3);
    }
}

TEST(DesignRefinement, LeavesHeldLayersAlone)
{
    const std::vector<double> wavelength = Wavelengths(420, 680, 10);
    const DesignProblem problem = Problem(wavelength, Antireflection(wavelength.size()), {{0, 30}, {1, 100}});
    DesignSettings settings;
    settings.vary = {false, true};
    const DesignResult result = RunDesign(problem, settings);
    EXPECT_EQ(result.layers[0].thickness, 30);
    EXPECT_LT(result.meritAfter, result.meritBefore);
}

TEST(NeedleSynthesis, NeverRaisesTheMeritAndKeepsEveryLimit)
{
    const std::vector<double> wavelength = Wavelengths(400, 900, 10);
    constexpr double kNoLimit = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double start;  // the thickness of the low-index layer to start from, nm
        std::size_t maxLayers;
        double maxTotal;
        DesignEnd end;
        std::size_t fewestLayers;  // that the result has
    } cases[] = {{"free", 400, 999, kNoLimit, DesignEnd::Converged, 3},
                 {"few layers", 400, 3, kNoLimit, DesignEnd::LayerLimit, 3},
                 {"thin stack", 400, 999, 450, DesignEnd::ThicknessLimit, 3},
                 // From a thin layer no needle helps for long: the stack has to grow.
                 {"growing toward the limit", 95, 999, 600, DesignEnd::ThicknessLimit, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignProblem problem = Problem(wavelength, Broadband(wavelength.size()), {{1, c.start}});
        DesignSettings settings;
        settings.method = DesignMethod::Needle;
        settings.vary = {true};
        settings.candidates = {0, 1};
        settings.maxLayers = c.maxLayers;
        settings.maxTotal = c.maxTotal;
        std::vector<double> merits;
        DesignControl control;
        control.progress = [&](const DesignProgress& p) {
            merits.push_back(p.merit);
            EXPECT_LE(p.layers.size(), c.maxLayers);
            double total = 0;
            for (const DesignLayer& layer : p.layers) total += layer.thickness;
            EXPECT_LE(total, c.maxTotal);
        };
        const DesignResult result = RunDesign(problem, settings, control);
        EXPECT_EQ(result.end, c.end);
        EXPECT_LT(result.meritAfter, result.meritBefore);
        EXPECT_NEAR(result.meritAfter, Merit(problem, result.layers), 1e-12);
        for (std::size_t s = 1; s < merits.size(); ++s) EXPECT_LE(merits[s], merits[s - 1]) << "step " << s;
        double total = 0;
        for (std::size_t j = 0; j < result.layers.size(); ++j) {
            total += result.layers[j].thickness;
            EXPECT_GE(result.layers[j].thickness, settings.minThickness);
            if (j > 0) {
                EXPECT_NE(result.layers[j].material, result.layers[j - 1].material);
            }
        }
        EXPECT_LE(result.layers.size(), c.maxLayers);
        EXPECT_GE(result.layers.size(), c.fewestLayers);
        EXPECT_LE(total, c.maxTotal);
    }
}

TEST(NeedleSynthesis, CancelledKeepsTheBestDesignSoFar)
{
    const std::vector<double> wavelength = Wavelengths(400, 900, 10);
    const DesignProblem problem = Problem(wavelength, Broadband(wavelength.size()), {{1, 400}});
    DesignSettings settings;
    settings.method = DesignMethod::Needle;
    settings.vary = {true};
    settings.candidates = {0, 1};
    std::atomic<bool> cancel = false;
    DesignControl control;
    control.cancel = &cancel;
    control.progress = [&](const DesignProgress& p) {
        if (p.step >= 1) cancel = true;
    };
    const DesignResult result = RunDesign(problem, settings, control);
    EXPECT_EQ(result.end, DesignEnd::Cancelled);
    EXPECT_LE(result.steps, 1);
    EXPECT_LT(result.meritAfter, result.meritBefore);
    EXPECT_NEAR(result.meritAfter, Merit(problem, result.layers), 1e-12);
    EXPECT_FALSE(DesignEndMessage(result.end).empty());
}

TEST(NeedleSynthesis, CleaningRemovesThinLayersAndMergesTheirNeighbours)
{
    const struct {
        const char* name;
        std::vector<DesignLayer> layers;
        std::vector<bool> held;
        std::vector<DesignLayer> expected;
        std::vector<bool> expectedHeld;
    } cases[] = {
        {"thin layer between two of one material", {{0, 50}, {1, 3}, {0, 20}}, {false, false, false}, {{0, 70}}, {false}},
        {"thin layer on top", {{1, 4.9}, {0, 50}, {1, 20}}, {false, false, false}, {{0, 50}, {1, 20}}, {false, false}},
        {"held thin layer stays", {{0, 50}, {1, 3}, {0, 20}}, {false, true, false}, {{0, 50}, {1, 3}, {0, 20}}, {false, true, false}},
        {"held neighbour is not merged", {{0, 50}, {1, 3}, {0, 20}}, {true, false, false}, {{0, 50}, {0, 20}}, {true, false}},
        {"a run of removals", {{0, 50}, {1, 2}, {0, 1}, {1, 2}, {0, 10}}, {false, false, false, false, false}, {{0, 60}}, {false}},
        {"layers at the minimum stay", {{0, 5}, {1, 5}}, {false, false}, {{0, 5}, {1, 5}}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> held = c.held;
        const std::vector<DesignLayer> cleaned = CleanedLayers(c.layers, held, 5);
        ASSERT_EQ(cleaned.size(), c.expected.size());
        for (std::size_t j = 0; j < cleaned.size(); ++j) {
            EXPECT_EQ(cleaned[j].material, c.expected[j].material) << j;
            EXPECT_EQ(cleaned[j].thickness, c.expected[j].thickness) << j;
        }
        EXPECT_EQ(held, c.expectedHeld);
    }
}

TEST(DesignSettings, RefuseWhatCannotRunWithAMessage)
{
    const std::vector<double> wavelength = Wavelengths(420, 680, 10);
    const DesignProblem problem = Problem(wavelength, Antireflection(wavelength.size()), {{0, 100}, {1, 200}});
    DesignSettings good;
    good.method = DesignMethod::Needle;
    good.vary = {true, true};
    good.candidates = {0, 1};
    ASSERT_FALSE(DesignSettingsProblem(problem, good));
    DesignProblem noTargets = problem;
    noTargets.groups.clear();
    EXPECT_TRUE(DesignSettingsProblem(noTargets, good));
    const struct {
        const char* name;
        void (*change)(DesignSettings&);
    } cases[] = {
        {"no candidate", [](DesignSettings& s) { s.candidates.clear(); }},
        {"zero minimum", [](DesignSettings& s) { s.minThickness = 0; }},
        {"negative minimum", [](DesignSettings& s) { s.minThickness = -1; }},
        {"not-a-number minimum", [](DesignSettings& s) { s.minThickness = std::nan(""); }},
        {"too many layers already", [](DesignSettings& s) { s.maxLayers = 1; }},
        {"too thick already", [](DesignSettings& s) { s.maxTotal = 250; }},
        {"nothing varies in a refinement", [](DesignSettings& s) { s.method = DesignMethod::Refine, s.vary = {false, false}; }},
    };
    for (const auto& c : cases) {
        DesignSettings settings = good;
        c.change(settings);
        const auto message = DesignSettingsProblem(problem, settings);
        ASSERT_TRUE(message) << c.name;
        EXPECT_FALSE(message->empty()) << c.name;
    }
}

}  // namespace
}  // namespace lamivex
