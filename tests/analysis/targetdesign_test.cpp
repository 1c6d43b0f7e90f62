/*
 * Tests thin-film design in two modes. Refinement moves the thicknesses of a given stack. Needle
 * synthesis inserts new layers chosen from candidate materials. `Problem` builds one target group
 * of constant-index materials on 1.52 glass, and `RunDesign` returns a `DesignResult` with the
 * layers, the merit before and after, and why the run ended. The runs also check what
 * `DesignControl` observes: the progress callback sees each accepted design, and setting the
 * atomic cancel flag stops the run. Other tests pin down the merit as a weighted RMS, the cleanup
 * that removes sub-minimum layers, and `DesignSettingsProblem`, which refuses settings or problems
 * that cannot run, with a message.
 */
#include <atomic>
#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/targetdesign.h"

namespace lamivex {
namespace {

// The same n and k at every wavelength point.
IndexOnPoints Constant(std::size_t points, double n, double k = 0)
{
    return {std::vector<double>(points, n), std::vector<double>(points, k)};
}

// High- and low-index materials (0 and 1), a weakly absorbing one (2) and a metal-like Al, Ag and Si
// (3, 4, 5) on glass, with the
// targets given point by point for one light.
DesignProblem Problem(const std::vector<double>& wavelength, const std::vector<TargetPoint>& points,
                      std::vector<DesignLayer> layers, double angle = 0, Polarisation polarisation = Polarisation::Mean)
{
    // Material indices in `DesignLayer` refer to the position in `materials`, which runs parallel
    // to `materialNames`.
    DesignProblem problem;
    problem.materialNames = {"H", "L", "M", "Al", "Ag", "Si"};
    TargetGroup group;
    group.design.wavelength = wavelength;
    const std::size_t n = wavelength.size();
    group.design.materials = {Constant(n, 2.35),     Constant(n, 1.46),     Constant(n, 1.9, 0.01),
                              Constant(n, 1.0, 6.5), Constant(n, 0.12, 3.4), Constant(n, 4.0, 0.03)};
    group.design.substrate = Constant(n, 1.52);
    // The back side is 1 mm of substrate, not specular. Tests that target T set `specularBack` to
    // true, because a T target on a rough back is refused.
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
    // The 1e-9 slack keeps the end point despite the accumulated rounding of `at += step`, so 400
    // to 800 by 10 gives 41 points.
    for (double at = from; at <= to + 1e-9; at += step) w.push_back(at);
    return w;
}

// R of the design at every point as = targets.
std::vector<TargetPoint> ReflectanceOf(const std::vector<double>& wavelength, const std::vector<DesignLayer>& layers,
                                       double angle, Polarisation polarisation)
{
    const DesignProblem bare = Problem(wavelength, {}, layers, angle, polarisation);
    // Only one group is built, so the first spectrum is the only one. With no points it just
    // evaluates R and T of `layers`.
    const Spectrum spectrum = TargetSpectra(bare, layers).front();
    std::vector<TargetPoint> points;
    // Each point asks for exactly the design's own R with weight 1, so that design has merit zero.
    for (const double r : spectrum.R) points.push_back({TargetQuantity::R, TargetKind::Equal, r, 1});
    return points;
}

// An antireflection target, R ≤ 0.5 %.
std::vector<TargetPoint> Antireflection(std::size_t points)
{
    // AtMost targets are met below the value, so a stack that reaches 0.5 % everywhere scores
    // zero.
    return std::vector<TargetPoint>(points, {TargetQuantity::R, TargetKind::AtMost, 0.005, 1});
}

// A broadband one, R = 0 from 400 to 900 nm, that no stack of these materials meets.
std::vector<TargetPoint> Broadband(std::size_t points)
{
    return std::vector<TargetPoint>(points, {TargetQuantity::R, TargetKind::Equal, 0, 1});
}

TEST(DesignRefinement, RecoversAKnownDesignFromItsOwnSpectrum)
{
    // Alternating high and low index, all four thicknesses varied.
    const std::vector<DesignLayer> known = {{0, 120}, {1, 85}, {0, 40}, {1, 105}};
    for (const double angle : {0.0, 45.0}) {
        SCOPED_TRACE(angle);
        const std::vector<double> wavelength = Wavelengths(400, 800, 10);
        std::vector<DesignLayer> start = known;
        // Even layers start 5 % thick and odd ones 5 % thin (126, 80.75, 42, 99.75 nm). The known
        // design must be found again to 1e-3 nm.
        for (std::size_t j = 0; j < start.size(); ++j) start[j].thickness *= j % 2 ? 0.95 : 1.05;
        const DesignProblem problem =
            Problem(wavelength, ReflectanceOf(wavelength, known, angle, Polarisation::Mean), start, angle);
        DesignSettings settings;
        settings.vary.assign(4, true);
        // An empty result means the settings are accepted. It is checked first so a failure points
        // to validation rather than to the run.
        ASSERT_FALSE(DesignSettingsProblem(problem, settings));
        const DesignResult result = RunDesign(problem, settings);
        EXPECT_EQ(result.end, DesignEnd::Converged);
        // The perturbed start must miss clearly, above 1e-3, and the result must fit almost
        // exactly, below 1e-7.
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
    // `vary` runs parallel to the layers. The first layer is held and must come back bit-for-bit
    // 30 nm.
    settings.vary = {false, true};
    const DesignResult result = RunDesign(problem, settings);
    EXPECT_EQ(result.layers[0].thickness, 30);
    EXPECT_LT(result.meritAfter, result.meritBefore);
}

TEST(NeedleSynthesis, NeverRaisesTheMeritAndKeepsEveryLimit)
{
    const std::vector<double> wavelength = Wavelengths(400, 900, 10);
    // An infinite limit means no thickness limit.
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
                 // Needles that fit within the limit may leave the design short of it.
                 {"thin stack", 400, 999, 450, DesignEnd::Converged, 3},
                 // From a thin layer no needle helps for long: the stack has to grow.
                 {"growing toward the limit", 95, 999, 600, DesignEnd::ThicknessLimit, 5}};
    // Broadband R = 0 can never be met, so a run ends only by convergence or a limit. The limits
    // are checked at every progress report as well as at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from one low-index layer with material 1, and only materials 0 and 1
        // may be inserted.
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
            // A limit must hold for every design shown, not only the final one.
            EXPECT_LE(p.layers.size(), c.maxLayers);
            double total = 0;
            for (const DesignLayer& layer : p.layers) total += layer.thickness;
            EXPECT_LE(total, c.maxTotal);
        };
        const DesignResult result = RunDesign(problem, settings, control);
        // Under a limit a run ends converged below it or standing at it.
        const bool atLimitInstead = c.end == DesignEnd::Converged && result.end == DesignEnd::ThicknessLimit;
        EXPECT_TRUE(result.end == c.end || atLimitInstead) << DesignEndName(result.end);
        EXPECT_LT(result.meritAfter, result.meritBefore);
        // `meritAfter` must be the true merit of the returned layers, not a value left over inside
        // the solver.
        EXPECT_NEAR(result.meritAfter, Merit(problem, result.layers), 1e-12);
        // Under a limit the solver's cost holds the pinned sum's residual beside the merit, so its
        // last iterate may leave the merit higher than one it passed, by parts in 1e11.
        for (std::size_t s = 1; s < merits.size(); ++s)
            EXPECT_LE(merits[s], merits[s - 1] * (1 + 1e-9)) << std::setprecision(17) << "step " << s << ": "
                                                              << merits[s] << " after " << merits[s - 1];
        // The result needs every layer at least `minThickness` thick and no two neighbours of one
        // material, since such a pair would be a single layer.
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
        // A run that says it reached the limit stands at it.
        if (result.end == DesignEnd::ThicknessLimit) {
            // With a finite limit, a run that ends at it must stand within one part in a million
            // of the limit.
            EXPECT_GT(total, c.maxTotal * (1 - 1e-6));
        }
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
        // Cancelling from inside the callback, once the first needle step is reported, lets at
        // most that step complete.
        if (p.step >= 1) cancel = true;
    };
    const DesignResult result = RunDesign(problem, settings, control);
    EXPECT_EQ(result.end, DesignEnd::Cancelled);
    // The run must be cut short by the cancel, yet it still returns an improved design with its
    // true merit and a message for the end.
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
    // The minimum thickness is 5. Only layers strictly thinner are removed, so the two 5 nm layers
    // stay. A removed layer's thickness is dropped, not shared: 50 + 3 + 20 becomes 70. In the run
    // of removals every thin layer goes, including the 1 nm one of material 0, leaving 50 + 10 =
    // 60. A held layer is never removed, and a held neighbour blocks the merge. `held` is passed
    // by reference and shrinks with the layers.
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

// The merit worked out by hand from the model's own T and R.
TEST(DesignMerit, IsTheWeightedRootMeanSquareOfTheMisses)
{
    const std::vector<double> wavelength = {500, 600};
    const std::vector<DesignLayer> layers = {{0, 80}};
    DesignProblem problem = Problem(wavelength, {}, layers);
    TargetGroup tilted = problem.groups[0];
    tilted.design.incidentAngle = 45;
    tilted.design.specularBack = true;
    problem.groups.push_back(tilted);
    // The second group, at 45° with a specular back, supplies T. The expected merits below are
    // built from these exact model values.
    const std::vector<Spectrum> model = TargetSpectra(problem, layers);
    // r0 and r1 are R at 500 and 600 nm for normal light; t0 and t1 are T for the oblique light.
    const double r0 = model[0].R[0], r1 = model[0].R[1], t0 = model[1].T[0], t1 = model[1].T[1];
    const auto point = [](TargetQuantity q, TargetKind k, double value, double weight) { return TargetPoint{q, k, value, weight}; };
    const auto R = TargetQuantity::R, T = TargetQuantity::T;
    const struct {
        const char* name;
        std::vector<TargetPoint> normal, oblique;
        double merit;
    } cases[] = {
        {"equal", {point(R, TargetKind::Equal, 0, 1), point(R, TargetKind::Equal, 0, 1)}, {},
         std::sqrt((r0 * r0 + r1 * r1) / 2)},
        {"a met bound adds nothing but counts in the mean",
         {point(R, TargetKind::AtMost, 1, 1), point(R, TargetKind::AtLeast, r1 + 0.1, 1)}, {}, std::sqrt(0.01 / 2)},
        {"a missed ≦ counts its excess", {point(R, TargetKind::AtMost, r0 - 0.02, 1), point(R, TargetKind::AtMost, 1, 1)},
         {}, std::sqrt(0.0004 / 2)},
        {"weights", {point(R, TargetKind::Equal, 0, 3), point(R, TargetKind::Equal, 0, 1)}, {},
         std::sqrt((3 * r0 * r0 + r1 * r1) / 4)},
        {"huge weights count only by their ratio", {point(R, TargetKind::Equal, 0, 1e308), point(R, TargetKind::Equal, 0, 1e308)}, {},
         std::sqrt((r0 * r0 + r1 * r1) / 2)},
        {"two lights together", {point(R, TargetKind::Equal, 0, 1), point(R, TargetKind::Equal, 0, 1)},
         {point(T, TargetKind::Equal, 1, 2), point(T, TargetKind::AtLeast, 1, 2)},
         std::sqrt((r0 * r0 + r1 * r1 + 2 * (1 - t0) * (1 - t0) + 2 * (1 - t1) * (1 - t1)) / 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem with = problem;
        with.groups[0].points = c.normal;
        with.groups[1].points = c.oblique;
        // Cases with no oblique points drop the second group altogether, so its weight cannot
        // enter.
        if (c.oblique.empty()) with.groups.pop_back();
        // The expected values reuse the model's own R and T, so the tolerance can be 1e-15.
        EXPECT_NEAR(Merit(with, layers), c.merit, 1e-15);
    }
}

// A band-pass of one cavity, T = 1 across its pass band and 0 around it, from quarter waves.
DesignProblem BandPass()
{
    const std::vector<double> wavelength = Wavelengths(480, 620, 10);
    std::vector<TargetPoint> points;
    // The 530 and 570 nm points are transitions with no target. Only the pass band (T = 1) and the
    // stop bands (T = 0) are scored.
    for (const double w : wavelength) {
        const bool pass = w >= 540 && w <= 560;
        const bool stop = w <= 520 || w >= 580;
        if (pass || stop) points.push_back({TargetQuantity::T, TargetKind::Equal, pass ? 1.0 : 0.0, 1});
    }
    // The wavelength grid keeps only the targeted points, so it stays parallel to `points`.
    std::vector<double> onPoints;
    for (const double w : wavelength) {
        if ((w >= 540 && w <= 560) || w <= 520 || w >= 580) onPoints.push_back(w);
    }
    std::vector<DesignLayer> layers;
    // Quarter-wave thicknesses for 550 nm in materials 0 and 1. They form (HL)² 2H (LH)²: nine
    // layers around a half-wave high-index cavity.
    const double h = 550 / 4 / 2.35, l = 550 / 4 / 1.46;
    for (int pair = 0; pair < 2; ++pair) layers.insert(layers.end(), {{0, h}, {1, l}});
    layers.push_back({0, 2 * h});
    for (int pair = 0; pair < 2; ++pair) layers.insert(layers.end(), {{1, l}, {0, h}});
    DesignProblem problem = Problem(onPoints, points, layers);
    // T is targeted, so the back must be specular or `DesignSettingsProblem` refuses it.
    problem.groups[0].design.specularBack = true;
    return problem;
}

TEST(DesignRefinement, RunsToConvergenceOrSaysWhichLimitEndedIt)
{
    const DesignProblem problem = BandPass();
    DesignSettings settings;
    settings.vary.assign(problem.layers.size(), true);
    settings.minThickness = 1;
    ASSERT_FALSE(DesignSettingsProblem(problem, settings));
    const DesignResult converged = RunDesign(problem, settings);
    EXPECT_EQ(converged.end, DesignEnd::Converged);
    // More than three iterations are expected, so the limit of three set later is sure to cut the
    // same run short.
    EXPECT_GT(converged.iterations, 3);
    EXPECT_LT(converged.meritAfter, converged.meritBefore);
    // Run again from its own result it finds nothing more.
    DesignProblem again = problem;
    again.layers = converged.layers;
    settings.vary.assign(again.layers.size(), true);
    const DesignResult rerun = RunDesign(again, settings);
    // Restarting from the converged layers may improve by at most 1e-4 relative, which shows the
    // first run really stopped at a minimum.
    EXPECT_GT(rerun.meritAfter, converged.meritAfter * (1 - 1e-4));

    settings.vary.assign(problem.layers.size(), true);
    settings.maxIterations = 3;
    const DesignResult limited = RunDesign(problem, settings);
    // The run must report the iteration limit as its end, not convergence, and still return an
    // improved design.
    EXPECT_EQ(limited.end, DesignEnd::IterationLimit);
    EXPECT_LE(limited.iterations, 3);
    EXPECT_LT(limited.meritAfter, limited.meritBefore);
    EXPECT_FALSE(DesignEndMessage(limited.end).empty());
}

TEST(DesignRefinement, CancelledKeepsTheBestIterate)
{
    const DesignProblem problem = BandPass();
    DesignSettings settings;
    settings.vary.assign(problem.layers.size(), true);
    std::atomic<bool> cancel = false;
    std::vector<DesignLayer> lastShown;
    double lastMerit = 0;
    DesignControl control;
    control.cancel = &cancel;
    // Each report overwrites the record, so `lastShown` ends as the last design reported before
    // the cancel took effect.
    control.progress = [&](const DesignProgress& p) {
        lastShown = p.layers;
        lastMerit = p.merit;
        if (p.iterations >= 2) cancel = true;
    };
    const DesignResult result = RunDesign(problem, settings, control);
    EXPECT_EQ(result.end, DesignEnd::Cancelled);
    EXPECT_LT(result.meritAfter, result.meritBefore);
    // A cancelled run returns exactly the last reported iterate, merit and thicknesses, with no
    // further step.
    EXPECT_EQ(result.meritAfter, lastMerit);
    ASSERT_EQ(result.layers.size(), lastShown.size());
    for (std::size_t j = 0; j < lastShown.size(); ++j) EXPECT_EQ(result.layers[j].thickness, lastShown[j].thickness);
}

TEST(DesignRefinement, UnderATotalLimitFindsTheBestDesignWithinIt)
{
    // Two layers against a broad antireflection target: unlimited they take more than the limit.
    const std::vector<double> wavelength = Wavelengths(450, 650, 25);
    // The stack is empty here and is filled below by the best grid point.
    DesignProblem problem = Problem(wavelength, Broadband(wavelength.size()), {});
    constexpr double kLimit = 80;
    double best = 1;
    // The grid is exhaustive at 0.5 nm steps with a + b ≤ 80. `best` starts at 1 and the layers
    // are replaced only on a strict improvement.
    for (double a = 0; a <= kLimit; a += 0.5) {
        for (double b = 0; a + b <= kLimit; b += 0.5) {
            const double merit = Merit(problem, {{0, a}, {1, b}});
            if (merit < best) problem.layers = {{0, a}, {1, b}};
            best = std::min(best, merit);
        }
    }
    // From a few nm off that optimum, well inside the limit.
    for (DesignLayer& layer : problem.layers) layer.thickness = std::max(0.1, layer.thickness - 4);
    DesignSettings settings;
    settings.vary = {true, true};
    settings.maxTotal = kLimit;
    settings.minThickness = 0.01;  // below the grid's thinnest layer
    // The optimum lies on the a + b = 80 edge, so the run must end pressed against it
    // (`ThicknessLimit`). It must match the grid's best to within the 0.5 nm grid's coarseness,
    // 1e-4, and never do worse by more than 1e-12.
    const DesignResult result = RunDesign(problem, settings);
    double total = 0;
    for (const DesignLayer& layer : result.layers) total += layer.thickness;
    EXPECT_LE(total, kLimit);
    EXPECT_GT(total, kLimit - 1e-6);
    EXPECT_EQ(result.end, DesignEnd::ThicknessLimit);
    EXPECT_LE(result.meritAfter, best + 1e-12);
    EXPECT_GT(result.meritAfter, best - 1e-4);
}

TEST(DesignRefinement, RemovesLayersThinnerThanTheMinimumAndRefinesAgain)
{
    const std::vector<double> wavelength = Wavelengths(400, 800, 10);
    const std::vector<DesignLayer> known = {{0, 120}, {1, 85}};
    const DesignProblem problem = Problem(wavelength, ReflectanceOf(wavelength, known, 0, Polarisation::Mean),
                                          {{0, 100}, {1, 4}, {0, 15}, {1, 80}});
    DesignSettings settings;
    settings.vary.assign(4, true);
    const DesignResult result = RunDesign(problem, settings);
    ASSERT_EQ(result.layers.size(), known.size());
    for (std::size_t j = 0; j < known.size(); ++j) {
        EXPECT_EQ(result.layers[j].material, known[j].material);
        EXPECT_NEAR(result.layers[j].thickness, known[j].thickness, 1e-3);
    }
    EXPECT_LT(result.meritAfter, 1e-7);
}

TEST(NeedleSynthesis, GrowsFromABareSubstrate)
{
    const std::vector<double> wavelength = Wavelengths(450, 650, 20);
    // With no layers, `vary` stays empty and all growth comes from needles.
    const DesignProblem problem = Problem(wavelength, Antireflection(wavelength.size()), {});
    DesignSettings settings;
    settings.method = DesignMethod::Needle;
    settings.candidates = {0, 1};
    ASSERT_FALSE(DesignSettingsProblem(problem, settings));
    const DesignResult result = RunDesign(problem, settings);
    EXPECT_FALSE(result.layers.empty());
    EXPECT_GE(result.steps, 1);
    EXPECT_LT(result.meritAfter, result.meritBefore);
}

TEST(NeedleSynthesis, AlreadyMetTargetsAddNoLayer)
{
    const std::vector<double> wavelength = Wavelengths(450, 650, 20);
    // R ≤ 0.5 is met by the 100 nm starting layer, so the run must stop at once.
    std::vector<TargetPoint> loose(wavelength.size(), {TargetQuantity::R, TargetKind::AtMost, 0.5, 1});
    const DesignProblem problem = Problem(wavelength, loose, {{1, 100}});
    DesignSettings settings;
    settings.method = DesignMethod::Needle;
    settings.vary = {true};
    settings.candidates = {0, 1};
    const DesignResult result = RunDesign(problem, settings);
    // It must end `TargetsMet` with no needle step, and the layer must come back unchanged.
    EXPECT_EQ(result.end, DesignEnd::TargetsMet);
    EXPECT_EQ(result.layers.size(), 1u);
    EXPECT_EQ(result.layers[0].thickness, 100);
    EXPECT_EQ(result.steps, 0);
}

TEST(NeedleSynthesis, MoreCandidatesNeverEndWorse)
{
    const std::vector<double> wavelength = Wavelengths(420, 680, 20);
    const DesignProblem problem = Problem(wavelength, Broadband(wavelength.size()), {{1, 250}});
    DesignSettings settings;
    settings.method = DesignMethod::Needle;
    settings.vary = {true};
    settings.candidates = {0, 1};
    // A cap of 10 layers keeps every run to a bounded number of needle steps.
    settings.maxLayers = 10;
    const double base = RunDesign(problem, settings).meritAfter;
    const struct {
        const char* name;
        std::size_t added;
    } cases[] = {{"+Al", 3}, {"+Ag", 4}, {"+Si", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignSettings more = settings;
        more.candidates.push_back(c.added);
        // A superset of candidates must never end worse, apart from 1e-6 relative slack.
        EXPECT_LE(RunDesign(problem, more).meritAfter, base * (1 + 1e-6));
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
    // With no target groups there is nothing to optimise, so this is refused.
    noTargets.groups.clear();
    EXPECT_TRUE(DesignSettingsProblem(noTargets, good));
    const struct {
        const char* name;
        // Each case changes one field from `good` and must give a non-empty message.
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

    const struct {
        const char* name;
        void (*change)(DesignProblem&);
        const char* says;
    } problems[] = {
        {"T target on a rough back", [](DesignProblem& p) { p.groups[0].points[3].quantity = TargetQuantity::T; }, "鏡面"},
        {"layer beyond any thickness", [](DesignProblem& p) { p.layers[1].thickness = 1e308; }, "層 2"},
        {"negative layer", [](DesignProblem& p) { p.layers[0].thickness = -1; }, "層 1"},
    };
    for (const auto& c : problems) {
        DesignProblem changed = problem;
        c.change(changed);
        const auto message = DesignSettingsProblem(changed, good);
        ASSERT_TRUE(message) << c.name;
        EXPECT_NE(message->find(c.says), std::string::npos) << *message;
    }
    DesignProblem polished = problem;
    polished.groups[0].points[3].quantity = TargetQuantity::T;
    polished.groups[0].design.specularBack = true;
    // The same T target is accepted once the back is specular, so its refusal above came only from
    // the rough back.
    EXPECT_FALSE(DesignSettingsProblem(polished, good));
}

}  // namespace
}  // namespace lamivex
