/*
 * Tests RunTolerance, which scatters layer thicknesses per material over seeded trials and returns
 * the 5th, 50th and 95th percentiles of T and R at each point, with a yield when a target is
 * given. FiveLayers builds a small design of constant indices, and Scatter gives all three
 * materials the same random (nm) and systematic (%) scatter. The tests check exact agreement with
 * the simulation when there is no scatter, a band width that follows the slope of T, how
 * percentiles are interpolated, results that depend only on the seed, splitting of long grids,
 * yield, target checks and cancellation.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/tolerance.h"
#include "engine/model.h"

namespace lamivex {
namespace {

// n and k are the same at every point, so the only spectral features come from interference.
IndexOnPoints Constant(std::size_t points, double n, double k)
{
    return {std::vector<double>(points, n), std::vector<double>(points, k)};
}

// Five layers of three materials on polished glass over 41 points; material 2 is the middle layer's alone.
Design FiveLayers(int points = 41)
{
    // By default the grid runs from 400 to 800 nm in 10 nm steps: 41 points.
    Design design;
    for (int i = 0; i < points; ++i) design.wavelength.push_back(400 + 10.0 * i);
    const auto size = design.wavelength.size();
    // Material 2 is used only by the middle layer (index 2), so its scatter moves that layer
    // alone.
    design.materials = {Constant(size, 2.3, 0.001), Constant(size, 1.46, 0), Constant(size, 1.9, 0)};
    design.substrate = Constant(size, 1.52, 0);
    design.substrateThicknessMm = 1;
    design.specularBack = true;
    design.layers = {{0, 61.2}, {1, 98.4}, {2, 130.0}, {0, 72.5}, {1, 87.7}};
    return design;
}

// The fixed seed of 42 makes each run repeatable, which the exact comparisons below rely on.
ToleranceSettings Scatter(double randomNm, double systematicPercent, int trials)
{
    ToleranceSettings settings;
    settings.materials.assign(3, {randomNm, systematicPercent});
    settings.trials = trials;
    settings.seed = 42;
    return settings;
}

TEST(Tolerance, WithoutScatterTheBandIsTheSimulatedCurve)
{
    const Design design = FiveLayers(43);  // a count that leaves a partial group of points
    const Spectrum nominal = Simulate(design);
    const auto result = RunTolerance(design, Scatter(0, 0, 50));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->wavelength, design.wavelength);
    EXPECT_EQ(result->trials, 50);
    // With no scatter every trial equals the simulation, so all three percentiles must match it
    // exactly.
    for (const auto* p : {&result->T.p5, &result->T.p50, &result->T.p95}) EXPECT_EQ(*p, nominal.T);
    for (const auto* p : {&result->R.p5, &result->R.p50, &result->R.p95}) EXPECT_EQ(*p, nominal.R);
    // No target was given, so there is no yield.
    EXPECT_FALSE(result->yield);
}

// A layer's own error of small σ moves T by about T′·e, so the band from the 5th to the 95th
// percentile is about 2 · 1.645 · |T′| · σ wide at every point.
TEST(Tolerance, OneLayersScatterWidensTheBandWithTheSlopeOfT)
{
    const Design design = FiveLayers();
    ToleranceSettings settings = Scatter(0, 0, 2000);
    const double sigma = 0.2;
    // Only the middle layer's own random error of 0.2 nm is switched on.
    settings.materials[2].random = sigma;
    const auto result = RunTolerance(design, settings);
    ASSERT_TRUE(result);

    const auto withMiddleLayer = [&](double thickness) {
        Design changed = design;
        changed.layers[2].thickness = thickness;
        return Simulate(changed).T;
    };
    // A central difference with h = 1e-3 nm estimates dT/dthickness at each point.
    const double h = 1e-3;
    const std::vector<double> above = withMiddleLayer(130 + h), below = withMiddleLayer(130 - h);
    double steepest = 0;
    for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
        const double slope = (above[i] - below[i]) / (2 * h);
        steepest = std::max(steepest, std::fabs(slope));
        // For example, a slope of 0.01 per nm gives 2 · 1.6449 · 0.01 · 0.2 ≈ 0.0066 between the
        // 5th and 95th percentiles.
        const double expected = 2 * 1.6449 * std::fabs(slope) * sigma;
        // The 2e-6 term keeps the tolerance from vanishing at points where the slope is near zero.
        EXPECT_NEAR(result->T.p95[i] - result->T.p5[i], expected, 0.05 * expected + 2e-6) << design.wavelength[i];
        EXPECT_LE(result->T.p5[i], result->T.p50[i]);
        EXPECT_LE(result->T.p50[i], result->T.p95[i]);
    }
    // At least one point must respond noticeably, or the width checks would pass trivially.
    EXPECT_GT(steepest, 1e-3);  // the design does respond to the layer
}

TEST(Tolerance, PercentilesInterpolateBetweenSortedTrials)
{
    const Design design = FiveLayers(4);
    // A trial's stream depends on the seed and its number only, so trial 0 alone shows its value.
    const auto first = RunTolerance(design, Scatter(3, 2, 1));
    const auto two = RunTolerance(design, Scatter(3, 2, 2));
    ASSERT_TRUE(first && two);
    for (std::size_t i = 0; i < 4; ++i) {
        const double a = first->T.p50[i];
        EXPECT_EQ(first->T.p5[i], a);
        EXPECT_EQ(first->T.p95[i], a);
        // With two trials the median is their midpoint, so b = 2·p50 − a recovers the second
        // trial.
        const double b = 2 * two->T.p50[i] - a;
        const double low = std::min(a, b), high = std::max(a, b);
        // Percentiles interpolate linearly between the sorted pair; for example, a = 0.80 and b =
        // 0.90 give p5 = 0.805 and p95 = 0.895.
        EXPECT_NEAR(two->T.p5[i], low + 0.05 * (high - low), 1e-14);
        EXPECT_NEAR(two->T.p95[i], low + 0.95 * (high - low), 1e-14);
    }
}

TEST(Tolerance, TheSeedAloneDecidesTheResult)
{
    const Design design = FiveLayers();
    ToleranceSettings settings = Scatter(1.5, 1, 301);
    // The random scatter is now in percent of each thickness rather than in nm.
    settings.randomUnit = ScatterUnit::Percent;
    settings.target = ToleranceTarget{500, 600, TargetQuantity::R, TargetBound::Maximum, 0.2};
    std::vector<ToleranceResult> results;
    // 301 trials do not divide evenly among 2 or 3 threads, yet every run must give identical
    // results.
    for (const unsigned threads : {1u, 2u, 3u}) {
        settings.threads = threads;
        results.push_back(*RunTolerance(design, settings));
    }
    for (const ToleranceResult& r : results) {
        EXPECT_EQ(r.T.p5, results[0].T.p5);
        EXPECT_EQ(r.T.p50, results[0].T.p50);
        EXPECT_EQ(r.R.p95, results[0].R.p95);
        EXPECT_EQ(r.yield, results[0].yield);
    }
    settings.seed += 1;
    // A different seed must change the median.
    EXPECT_NE(RunTolerance(design, settings)->T.p50, results[0].T.p50);
}

TEST(Tolerance, AGridTooLongForOneBlockGivesWhatItsPartsGive)
{
    // Room for the values of 80 of the 84 points at once.
    Design design = FiveLayers(84);
    ToleranceSettings settings = Scatter(2, 1, 100);
    // keptValues caps how many values are held at once: 2 · 100 · 83, less than the 2 · 100 · 84
    // that the whole grid would need.
    settings.keptValues = 2 * 100 * 83;
    // A minimum T of 0 over the whole grid is always met, so the yield must be exactly 1.
    settings.target = ToleranceTarget{400, 1230, TargetQuantity::T, TargetBound::Minimum, 0};
    const auto whole = RunTolerance(design, settings);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->yield, 1.0);
    // The first 80 points and the last 4 are run on their own and compared against the whole grid.
    for (const int split : {0, 80}) {
        Design part = design;
        const auto keep = [&](std::vector<double>& v) {
            v.erase(v.begin(), v.begin() + split);
            // After removing the first split points, at most 80 remain.
            v.resize(std::min<std::size_t>(v.size(), 80));
        };
        keep(part.wavelength);
        keep(part.substrate.n);
        keep(part.substrate.k);
        for (IndexOnPoints& m : part.materials) keep(m.n), keep(m.k);
        const auto result = RunTolerance(part, settings);
        ASSERT_TRUE(result);
        for (std::size_t i = 0; i < part.wavelength.size(); ++i) {
            // Exact equality shows that splitting the grid changes neither the trials nor the
            // percentiles.
            EXPECT_EQ(result->T.p5[i], whole->T.p5[split + i]) << split + i;
            EXPECT_EQ(result->R.p95[i], whole->R.p95[split + i]) << split + i;
        }
    }
}

TEST(Tolerance, YieldCountsTheTrialsThatMeetTheTarget)
{
    const Design design = FiveLayers();
    ToleranceSettings settings = Scatter(1, 0.5, 1000);
    const auto band = RunTolerance(design, settings);
    ASSERT_TRUE(band);
    // At 600 nm (point 20) the median splits the trials in two.
    const double medianT = band->T.p50[20];
    // The lowest 5th-percentile T and the highest 95th-percentile R, each with 0.1 of margin, give
    // thresholds that all trials meet in the first two cases and none in the next two.
    const double lowestT = *std::min_element(band->T.p5.begin(), band->T.p5.end());
    const double highestR = *std::max_element(band->R.p95.begin(), band->R.p95.end());
    struct Case {
        ToleranceTarget target;
        double yield;
        double within;
    };
    const Case cases[] = {
        {{400, 800, TargetQuantity::T, TargetBound::Minimum, lowestT - 0.1}, 1, 0},
        {{400, 800, TargetQuantity::R, TargetBound::Maximum, highestR + 0.1}, 1, 0},
        {{400, 800, TargetQuantity::T, TargetBound::Maximum, lowestT - 0.1}, 0, 0},
        {{400, 800, TargetQuantity::R, TargetBound::Minimum, highestR + 0.1}, 0, 0},
        {{595, 605, TargetQuantity::T, TargetBound::Minimum, medianT}, 0.5, 0.01},
        {{595, 605, TargetQuantity::T, TargetBound::Maximum, medianT}, 0.5, 0.01},
    };
    for (const Case& c : cases) {
        settings.target = c.target;
        const auto result = RunTolerance(design, settings);
        ASSERT_TRUE(result && result->yield);
        EXPECT_NEAR(*result->yield, c.yield, c.within) << c.target.fromNm << " " << c.target.value;
        // The band comes from the same seeded trials, so adding a target must leave it unchanged.
        EXPECT_EQ(result->T.p50, band->T.p50);  // a target never changes the band
    }
}

TEST(Tolerance, ATargetOutsideTheGridOrWithoutAPointGivesNoYield)
{
    const Design design = FiveLayers();  // 400 to 800 nm every 10 nm
    ToleranceSettings settings = Scatter(1, 0.5, 20);
    // Two targets reach outside the 400–800 nm grid, and 401–409 nm falls between its points.
    const struct {
        ToleranceTarget target;
        const char* problem;
    } cases[] = {
        {{900, 1000, TargetQuantity::T, TargetBound::Minimum, 0},
         "目標の波長範囲が計算範囲(400〜800 nm)の外にはみ出しています。計算範囲の中で指定してください。"},
        {{350, 500, TargetQuantity::T, TargetBound::Minimum, 0},
         "目標の波長範囲が計算範囲(400〜800 nm)の外にはみ出しています。計算範囲の中で指定してください。"},
        {{401, 409, TargetQuantity::T, TargetBound::Minimum, 0}, "目標の波長範囲に計算点がありません。範囲を広げてください。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TargetProblem(design, c.target).value_or("accepted"), c.problem);
        settings.target = c.target;
        const auto result = RunTolerance(design, settings);
        ASSERT_TRUE(result);
        // An invalid target gives no yield rather than a yield computed over no points.
        EXPECT_FALSE(result->yield) << "never 100 % of nothing";
    }
    // A target covering exactly the grid is accepted.
    EXPECT_FALSE(TargetProblem(design, {400, 800, TargetQuantity::R, TargetBound::Maximum, 1}));
}

TEST(Tolerance, ACancelledRunGivesNoResultAndReportsItsProgress)
{
    const Design design = FiveLayers();
    std::atomic<bool> cancel{false};
    std::vector<double> reports;
    ToleranceSettings settings = Scatter(1, 0, 400);
    // A single thread makes the progress reports come in order.
    settings.threads = 1;
    ASSERT_TRUE(RunTolerance(design, settings, {&cancel, [&](double done) { reports.push_back(done); }}));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    // The last report is 1.0, when all trials are done.
    EXPECT_EQ(reports.back(), 1.0);

    // The caller's flag, set as the first trials end, stops the run before the next ones.
    reports.clear();
    // Setting the flag on the first report cancels the run, which then returns no result after
    // exactly one report.
    EXPECT_FALSE(RunTolerance(design, settings, {&cancel, [&](double done) {
                                                     reports.push_back(done);
                                                     cancel = true;
                                                 }}));
    EXPECT_EQ(reports.size(), 1u);
    settings.trials = 0;
    // Zero trials give no result.
    EXPECT_FALSE(RunTolerance(design, settings));
}

}  // namespace
}  // namespace lamivex
