/*
 * Tests thickness fitting against spectra simulated from a known six-layer design. TrueDesign
 * builds the design, Synthetic simulates its spectrum, optionally adds seeded noise and shifts the
 * start thicknesses, and AllFree varies every layer between zero and twice its start. Each test
 * then checks what FitThicknesses returns: thicknesses, error bars, how the fit ended, notes and
 * warnings, and how progress is reported. FitSettingsProblem is expected to accept or refuse
 * settings before a fit runs. The DocumentFit tests check default settings and fit inputs built
 * from a Workspace, whose layer and data accessors count from 1.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/documentfit.h"
#include "analysis/thicknessfit.h"
#include "support/recording_io.h"
#include "support/stop_midway.h"

namespace lamivex {
namespace {

// A six-layer filter of a weakly absorbing, dispersive high-index material and a transparent
// low-index one on a slightly absorbing substrate, at 161 points from 380 to 1100 nm.
Design TrueDesign(bool specularBack = true)
{
    // The fit tests compare against these wavelengths, indices and thicknesses exactly, so any
    // change here changes what every fit has to recover.
    Design design;
    // The wavelengths run from 380 to 1100 nm in 4.5 nm steps, 161 points in all: 380 + 4.5 · 160
    // = 1100.
    for (int i = 0; i <= 160; ++i) design.wavelength.push_back(380 + 4.5 * i);
    IndexOnPoints high, low;
    for (double w : design.wavelength) {
        // Each index falls off as 1/w², so the high-index material has n = 2.2 + 40000/160000 =
        // 2.45 at 400 nm.
        high.n.push_back(2.2 + 4e4 / (w * w));
        // The absorption is 0.02 at 380 nm and falls by a factor of e every 120 nm, so the
        // high-index layers absorb mostly in the blue.
        high.k.push_back(0.02 * std::exp(-(w - 380) / 120));
        low.n.push_back(1.45 + 3e3 / (w * w));
        low.k.push_back(0);
        design.substrate.n.push_back(1.52 + 4e3 / (w * w));
        design.substrate.k.push_back(1e-6);
    }
    // Material 0 is the high-index one and material 1 the low-index one; layers refer to them by
    // this position.
    design.materials = {high, low};
    design.substrateThicknessMm = 1;
    design.specularBack = specularBack;
    const double thickness[] = {112.3, 181.7, 64.2, 143.9, 97.5, 210.4};
    // j % 2 alternates the materials, so layers 1, 3 and 5 are high-index and layers 2, 4 and 6
    // low-index.
    for (int j = 0; j < 6; ++j) design.layers.push_back({static_cast<std::size_t>(j % 2), thickness[j]});
    return design;
}

// The measured spectrum of the true design (with noise of the given deviation), and a design to
// start from whose thicknesses are off by the given relative amounts.
FitInput Synthetic(const Design& truth, const std::vector<double>& offBy, double noise = 0)
{
    // The design is simulated before any change, so the measured values hold the true thicknesses
    // while the returned start design does not.
    const Spectrum measured = Simulate(truth);
    FitInput input{truth, measured.T, measured.R, {"High", "Low"}};
    // The fixed seed makes every noisy input the same from run to run, so the noise tolerances
    // below stay stable.
    std::mt19937 random(7);
    // A normal distribution needs a positive deviation, so 1 stands in when noise is 0; the loop
    // below then draws nothing.
    std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
    // T and R draws alternate from a single stream, so for a given seed each point's noise depends
    // on how many points come before it.
    for (std::size_t i = 0; noise > 0 && i < measured.T.size(); ++i) {
        input.measuredT[i] += gauss(random);
        input.measuredR[i] += gauss(random);
    }
    // offBy needs at least one entry per layer; for example, layer 1 starts at 112.3 · 1.05 =
    // 117.915 nm.
    for (std::size_t j = 0; j < truth.layers.size(); ++j) input.design.layers[j].thickness *= 1 + offBy[j];
    return input;
}

// Every layer is varied within [0, 2 × its start thickness], so a start off by a few percent still
// has the truth well inside its bounds.
FitSettings AllFree(const Design& design)
{
    FitSettings settings;
    for (const DesignLayer& layer : design.layers) {
        settings.vary.push_back(true);
        settings.lower.push_back(0);
        settings.upper.push_back(2 * layer.thickness);
    }
    return settings;
}

// The offsets have mixed signs so the fit has to move some layers up and others down.
const std::vector<double> kFivePercentOff = {0.05, -0.05, 0.04, -0.03, 0.05, -0.04};

TEST(ThicknessFit, RecoversNoiseFreeThicknessesWhateverIsFitted)
{
    struct Case {
        const char* name;
        bool specular, fitT, fitR;
    };
    // The rough-back case fits R only, because settings that fit T with a rough back are refused
    // (see the last settings check).
    for (const Case c : {Case{"T and R, polished back", true, true, true}, Case{"T only", true, true, false},
                         Case{"R only, rough back", false, false, true}}) {
        SCOPED_TRACE(c.name);
        const Design truth = TrueDesign(c.specular);
        const FitInput input = Synthetic(truth, kFivePercentOff);
        FitSettings settings = AllFree(input.design);
        settings.fitT = c.fitT;
        settings.fitR = c.fitR;
        // FitSettingsProblem returns a message only when the settings are refused, so an empty
        // result means the fit may run.
        ASSERT_FALSE(FitSettingsProblem(input.design, truth.wavelength.size(), settings));
        const FitResult result = FitThicknesses(input, settings);
        EXPECT_EQ(result.end, FitEnd::Converged);
        for (std::size_t j = 0; j < truth.layers.size(); ++j) {
            EXPECT_NEAR(result.thickness[j], truth.layers[j].thickness, 1e-6) << "layer " << j + 1;
        }
        // With noise-free data the residual of the true thicknesses is zero, so rmsAfter below
        // 1e-9 shows that the fit has reached them.
        EXPECT_GT(result.rmsBefore, 1e-3);
        EXPECT_LT(result.rmsAfter, 1e-9);
        EXPECT_GT(result.iterations, 0);
    }
}

TEST(ThicknessFit, RecoversThicknessesFromLightAtAnAngle)
{
    // Mean is checked alongside S and P, so an averaged polarisation must fit as exactly as the
    // pure ones.
    for (const Polarisation polarisation : {Polarisation::S, Polarisation::P, Polarisation::Mean}) {
        Design truth = TrueDesign();
        truth.incidentAngle = 45;
        truth.polarisation = polarisation;
        const FitInput input = Synthetic(truth, kFivePercentOff);
        const FitSettings settings = AllFree(input.design);
        ASSERT_FALSE(FitSettingsProblem(input.design, truth.wavelength.size(), settings));
        const FitResult result = FitThicknesses(input, settings);
        EXPECT_EQ(result.end, FitEnd::Converged);
        for (std::size_t j = 0; j < truth.layers.size(); ++j) {
            EXPECT_NEAR(result.thickness[j], truth.layers[j].thickness, 1e-6) << "layer " << j + 1;
        }
        EXPECT_LT(result.rmsAfter, 1e-9);
    }
}

TEST(ThicknessFit, HeldLayersStayAndPercentValuesAreReportedInPercent)
{
    const Design truth = TrueDesign();
    // Only the layers to be varied are moved off the truth, so holding the others still leaves an
    // exact solution.
    const FitInput input = Synthetic(truth, {0.05, 0, -0.04, 0, 0.03, 0});
    FitSettings settings = AllFree(input.design);
    settings.vary = {true, false, true, false, true, false};
    settings.percent = true;
    // The fit works on fractions, the measured values divided by 100, and gives its figures in percent.
    const FitResult result = FitThicknesses(input, settings);
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_NEAR(result.thickness[j], truth.layers[j].thickness, 1e-6) << "layer " << j + 1;
        if (!settings.vary[j]) {
            // A held layer must come back bit for bit, not merely close.
            EXPECT_EQ(result.thickness[j], input.design.layers[j].thickness) << "held layer " << j + 1;
            // A held layer has an error of 0, unlike a layer stopped on a bound, whose error is
            // NaN.
            EXPECT_EQ(result.sigma[j], 0);
        }
    }
    // Only the three varied layers become parameters.
    ASSERT_EQ(result.parameters.size(), 3u);
    settings.percent = false;
    // The same input with percent switched off gives the RMS as a fraction, and the percent report
    // is expected to be exactly 100 times it.
    EXPECT_NEAR(result.rmsBefore, 100 * RmsDifference(input, settings), 1e-9);
}

TEST(ThicknessFit, OneFactorPerMaterialScalesAllItsLayersTogether)
{
    const Design start = TrueDesign();
    Design truth = start;
    // Material 0 layers grow by 3.1 % and material 1 layers shrink by 2.3 %, so one factor per
    // material explains the whole change.
    for (DesignLayer& layer : truth.layers) layer.thickness *= layer.material == 0 ? 1.031 : 0.977;
    const Spectrum measured = Simulate(truth);
    // The fit starts at the unscaled design, so both factors start at 1.
    const FitInput input{start, measured.T, measured.R, {"High", "Low"}};
    FitSettings settings = AllFree(start);
    settings.perMaterial = true;
    settings.vary[5] = false;  // a held layer keeps its thickness, so the data no longer fit exactly
    const FitResult result = FitThicknesses(input, settings);
    // perMaterial gives one parameter per material, indexed by material: 0 is High and 1 is Low.
    ASSERT_EQ(result.parameters.size(), 2u);
    // The parameter name is built from the material name given in the FitInput.
    EXPECT_EQ(ParameterName(input, result.parameters[1]), "材料 Low の係数");
    EXPECT_EQ(result.thickness[5], start.layers[5].thickness);
    // The tolerance is loose because layer 6 (material 1) is held at its unscaled 210.4 nm, which
    // pulls the Low factor off 0.977.
    EXPECT_NEAR(result.parameters[0].value, 1.031, 0.01);
    EXPECT_NEAR(result.parameters[1].value, 0.977, 0.01);
    for (std::size_t j = 0; j < 5; ++j) {
        // Each layer's thickness and error come from its material's factor; for example, layer 1
        // should be 112.3 · 1.031 ≈ 115.78 nm.
        const FitParameter& factor = result.parameters[start.layers[j].material];
        EXPECT_DOUBLE_EQ(result.thickness[j], start.layers[j].thickness * factor.value);
        EXPECT_DOUBLE_EQ(result.sigma[j], start.layers[j].thickness * factor.sigma);
    }

    settings.vary[5] = true;
    // With layer 6 free again the scaled design fits exactly, so the factors must match to 1e-8.
    const FitResult exact = FitThicknesses(input, settings);
    EXPECT_NEAR(exact.parameters[0].value, 1.031, 1e-8);
    EXPECT_NEAR(exact.parameters[1].value, 0.977, 1e-8);
}

TEST(ThicknessFit, NoisyDataLandWithinThreeSigmaOfTheTruth)
{
    const Design truth = TrueDesign();
    // Noise with a deviation of 0.002 goes on every T and R value.
    const FitInput input = Synthetic(truth, kFivePercentOff, 0.002);
    const FitResult result = FitThicknesses(input, AllFree(input.design));
    EXPECT_EQ(result.end, FitEnd::Converged);
    // At the optimum the residual is mostly the added noise, so rmsAfter should be within 20 % of
    // 0.002.
    EXPECT_NEAR(result.rmsAfter, 0.002, 0.0004) << "the residuals are the noise";
    for (std::size_t j = 0; j < 6; ++j) {
        ASSERT_TRUE(std::isfinite(result.sigma[j]));
        EXPECT_GT(result.sigma[j], 0);
        // Three error bars bound the miss for each layer, so a reported sigma that is too small
        // fails here.
        EXPECT_LT(std::abs(result.thickness[j] - truth.layers[j].thickness), 3 * result.sigma[j]) << "layer " << j + 1;
    }
}

TEST(ThicknessFit, StaysWithinBoundsThatExcludeTheOptimum)
{
    const Design truth = TrueDesign();
    // All offsets are 0, so the start is the truth itself, 181.7 nm for layer 2, before layer 2 is
    // moved below.
    const FitInput input = Synthetic(truth, {0, 0, 0, 0, 0, 0});
    FitSettings settings = AllFree(input.design);
    settings.lower[1] = 150;
    settings.upper[1] = 175;  // the truth, 181.7, lies above
    FitInput fromInside = input;
    // The start is moved inside the new bounds, since a start outside them is refused (the "start
    // outside" settings case).
    fromInside.design.layers[1].thickness = 160;
    const FitResult result = FitThicknesses(fromInside, settings);
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_GE(result.thickness[j], settings.lower[j]);
        EXPECT_LE(result.thickness[j], settings.upper[j]);
    }
    EXPECT_NEAR(result.thickness[1], 175, 1e-9) << "the best it may do is the bound nearest the optimum";

    // The constrained optimum is the fit with that layer held on its bound: the others reach the
    // same thicknesses and error bars, and the held one is marked and has none.
    FitInput onBound = fromInside;
    onBound.design.layers[1].thickness = 175;
    FitSettings held = settings;
    held.vary[1] = false;
    // The reference fit holds layer 2 at 175 nm. The bounded fit must match its RMS, its other
    // thicknesses and its error bars.
    const FitResult reference = FitThicknesses(onBound, held);
    EXPECT_EQ(result.end, FitEnd::Converged);
    EXPECT_NEAR(result.rmsAfter, reference.rmsAfter, 1e-9 * reference.rmsAfter);
    for (std::size_t j : {0, 2, 3, 4, 5}) {
        EXPECT_NEAR(result.thickness[j], reference.thickness[j], 1e-4) << "layer " << j + 1;
        // The error bars only need to agree to within 1 %, because they come from two separate
        // fits.
        EXPECT_NEAR(result.sigma[j], reference.sigma[j], 1e-2 * reference.sigma[j]) << "layer " << j + 1;
    }
    // The bounded parameter is flagged and its error is NaN, so the notes can explain that it has
    // no error bar.
    EXPECT_TRUE(result.parameters[1].atBound);
    EXPECT_TRUE(std::isnan(result.sigma[1]));
    const std::vector<std::string> notes = FitNotes(input, result);
    ASSERT_FALSE(notes.empty());
    // The first note has to be the bound note, with its exact wording.
    EXPECT_EQ(notes[0], "境界: 層 2 は下限または上限で止まりました。ほかの誤差はそれを固定して求めています。");
}

TEST(ThicknessFit, IterationLimitAndCancellationKeepTheBestSoFar)
{
    // The offsets here are larger, 6 to 8 %, so that one iteration cannot already converge.
    const FitInput input = Synthetic(TrueDesign(), {0.08, -0.08, 0.06, -0.07, 0.08, -0.06});
    FitSettings limited = AllFree(input.design);
    limited.maxIterations = 1;
    const FitResult stopped = FitThicknesses(input, limited);
    EXPECT_EQ(stopped.end, FitEnd::IterationLimit);
    // With maxIterations = 1 exactly one iteration runs and is counted.
    EXPECT_EQ(stopped.iterations, 1) << "the limit is the count";
    EXPECT_EQ(FitEndMessage(stopped.end), "反復回数の上限に達しました。それまでの最良の結果を示します。");
    // The single iteration must still improve on the start, since the best values reached are
    // kept.
    EXPECT_LT(stopped.rmsAfter, stopped.rmsBefore);

    std::atomic<bool> cancel{false};
    std::vector<double> reported;
    // FitControl holds a pointer to the cancel flag and a progress callback. The callback records
    // each RMS and asks to stop once iteration 2 is reported.
    FitControl control{&cancel, [&](const FitProgress& progress) {
                           reported.push_back(progress.rms);
                           EXPECT_EQ(progress.thickness.size(), 6u);
                           if (progress.iteration >= 2) cancel = true;
                       }};
    const FitResult cancelled = FitThicknesses(input, AllFree(input.design), control);
    EXPECT_EQ(cancelled.end, FitEnd::Cancelled);
    // Iteration 0, the start, is reported too, so stopping at iteration 2 leaves three reports.
    ASSERT_EQ(reported.size(), 3u) << "iterations 0, 1 and 2 reported, then stopped";
    EXPECT_NEAR(cancelled.rmsAfter, reported.back(), 1e-12) << "the values of the last iteration are kept";
    EXPECT_LT(cancelled.rmsAfter, cancelled.rmsBefore);
    // A stopped fit reports NaN for every error bar instead of error bars for values that may not
    // be optimal.
    for (const FitParameter& p : cancelled.parameters) EXPECT_TRUE(std::isnan(p.sigma)) << "no error bars after a stop";
    const std::vector<std::string> notes = FitNotes(input, cancelled);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "中止したため、誤差は求めていません。"), notes.end());

    // A stop asked for before the first run of the model ends the fit there, at the start.
    for (const double angle : {0.0, 45.0}) {
        FitInput angled = input;
        angled.design.incidentAngle = angle;
        std::atomic<bool> stopAtOnce{true};
        // An empty callback is passed, so the fit must run without progress reports.
        const FitResult atOnce = FitThicknesses(angled, AllFree(input.design), {&stopAtOnce, {}});
        EXPECT_EQ(atOnce.end, FitEnd::Cancelled);
        EXPECT_EQ(atOnce.iterations, 0);
        // A stop seen before any step leaves every thickness at its start value.
        for (std::size_t j = 0; j < 6; ++j) EXPECT_EQ(atOnce.thickness[j], input.design.layers[j].thickness);
    }
}

TEST(ThicknessFit, AStopWhileTheModelRunsKeepsTheValuesReachedNotTheStart)
{
    Design truth = TrueDesign();
    truth.incidentAngle = 45;
    const FitInput input = Synthetic(truth, {0.08, -0.08, 0.06, -0.07, 0.08, -0.06});
    // The helper is given 3 and a callback that starts the fit with its cancel flag and forwards
    // each reported RMS to it.
    const StoppedRun<FitResult> run = StopAfterReports<FitResult>(
        3, [&](const std::atomic<bool>* cancel, const std::function<void(double)>& report) {
            return FitThicknesses(input, AllFree(input.design),
                                  {cancel, [&](const FitProgress& progress) { report(progress.rms); }});
        });
    ASSERT_EQ(run.reportsBeforeStop, 3u);
    // Either ending is accepted, because the fit may also finish on its own before it sees the
    // stop.
    EXPECT_TRUE(run.result.end == FitEnd::Cancelled || run.result.end == FitEnd::Converged);
    // The 1e-9 relative slack lets the final RMS equal the third reported one up to rounding.
    EXPECT_LE(run.result.rmsAfter, run.reported[2] * (1 + 1e-9)) << "at least as good as before the stop";
    // The stop may be seen at once, after the iterations reported: below the start is all it promises.
    EXPECT_LT(run.result.rmsAfter, run.result.rmsBefore) << "never the start";
}

TEST(ThicknessFit, ErrorBarsMatchTheSpreadOverNoiseDraws)
{
    const Design truth = TrueDesign();
    const Spectrum clean = Simulate(truth);
    // Forty fits bound the run time while still estimating the spread to about 11 %.
    constexpr int kDraws = 40;
    std::mt19937 random(2024);
    std::normal_distribution<double> gauss(0, 0.002);
    std::vector<double> sum(6, 0), sumOfSquares(6, 0), sigma(6, 0);
    for (int draw = 0; draw < kDraws; ++draw) {
        // Each draw fits from the true thicknesses, so only the noise moves the result.
        FitInput input{truth, clean.T, clean.R, {"High", "Low"}};
        for (double& t : input.measuredT) t += gauss(random);
        for (double& r : input.measuredR) r += gauss(random);
        const FitResult result = FitThicknesses(input, AllFree(truth));
        ASSERT_EQ(result.end, FitEnd::Converged);
        for (std::size_t j = 0; j < 6; ++j) {
            sum[j] += result.thickness[j];
            sumOfSquares[j] += result.thickness[j] * result.thickness[j];
            // Dividing each sigma by kDraws as it is added gives the mean reported error bar.
            sigma[j] += result.sigma[j] / kDraws;
        }
    }
    for (std::size_t j = 0; j < 6; ++j) {
        const double mean = sum[j] / kDraws;
        // The sample standard deviation comes from the sums: (Σx² − n·mean²) / (n − 1) under the
        // root.
        const double spread = std::sqrt((sumOfSquares[j] - kDraws * mean * mean) / (kDraws - 1));
        // Forty draws give the spread to about 11 %.
        EXPECT_GT(sigma[j], 0.7 * spread) << "layer " << j + 1;
        EXPECT_LT(sigma[j], 1.4 * spread) << "layer " << j + 1;
    }
}

TEST(ThicknessFit, VerdictNamesALocalMinimumAndStaysSilentOnAGoodFit)
{
    const Design truth = TrueDesign();
    const FitInput good = Synthetic(truth, kFivePercentOff, 0.002);
    const FitResult met = FitThicknesses(good, AllFree(good.design));
    // The noise estimate comes from the residuals, so it should land near the 0.002 that was
    // added.
    EXPECT_NEAR(met.noise, 0.002, 0.0003) << "the noise is read off the residuals";
    // A good fit must give no note containing the verdict marker.
    for (const std::string& note : FitNotes(good, met)) EXPECT_EQ(note.find("判定"), std::string::npos) << note;
    const FitInput exact = Synthetic(truth, kFivePercentOff);
    const FitResult noiseFree = FitThicknesses(exact, AllFree(exact.design));
    // A noise-free fit reports exactly 1e-5 as its noise, not its near-zero residual.
    EXPECT_EQ(noiseFree.noise, 1e-5) << "the last digits of a noise-free fit are no noise";
    for (const std::string& note : FitNotes(exact, noiseFree)) EXPECT_EQ(note.find("判定"), std::string::npos) << note;

    // Every layer 40 % thick: the fit ends in another fringe order.
    const FitInput far = Synthetic(truth, std::vector<double>(6, 0.4), 0.002);
    FitSettings settings = AllFree(far.design);
    const FitResult stuck = FitThicknesses(far, settings);
    // An RMS above five times the noise shows the fit really is stuck.
    ASSERT_GT(stuck.rmsAfter, 5 * 0.002);
    const std::vector<std::string> notes = FitNotes(far, stuck);
    // rfind with position 0 checks whether the note starts with the verdict marker.
    const auto verdict = std::find_if(notes.begin(), notes.end(), [](const std::string& n) { return n.rfind("判定", 0) == 0; });
    ASSERT_NE(verdict, notes.end());
    // The verdict must suggest a per-material fit, because the stack repeats its two materials,
    // and it must also suggest a different start.
    EXPECT_NE(verdict->find("材料ごとの係数でのフィット"), std::string::npos) << "the stack repeats its materials";
    EXPECT_NE(verdict->find("別の開始膜厚"), std::string::npos);
}

TEST(ThicknessFit, ProgressCountsIterationsAsTheResultDoes)
{
    const Design truth = TrueDesign();
    const FitInput input = Synthetic(truth, {0, 0, 0, 0, 0, 0});
    FitSettings settings = AllFree(input.design);
    settings.upper[1] = 175;  // held on its bound after the first solve: a second one follows
    FitInput fromInside = input;
    // The start is placed inside the tightened bounds, so the fit is accepted and later reaches
    // the upper bound.
    fromInside.design.layers[1].thickness = 160;
    std::vector<int> reported;
    const FitResult result = FitThicknesses(fromInside, settings, {nullptr, [&](const FitProgress& p) {
                                                                       reported.push_back(p.iteration);
                                                                   }});
    ASSERT_FALSE(reported.empty());
    // The reports must count 0, 1, 2, … with no gap or restart when the second solve begins.
    for (std::size_t i = 0; i < reported.size(); ++i) EXPECT_EQ(reported[i], static_cast<int>(i));
    // The last reported iteration must equal the count in the result.
    EXPECT_EQ(reported.back(), result.iterations);
}

TEST(ThicknessFit, ModelThatIsNotANumberEndsTheFitWithAMessageNotACrash)
{
    const Design truth = TrueDesign();
    FitInput input = Synthetic(truth, kFivePercentOff);
    // One NaN in the measured R is enough to make the RMS at the start not a number.
    input.measuredR[40] = std::numeric_limits<double>::quiet_NaN();
    const FitResult result = FitThicknesses(input, AllFree(input.design));
    EXPECT_EQ(result.end, FitEnd::NotANumber);
    EXPECT_EQ(FitEndMessage(result.end), "開始の膜厚で設計のスペクトルが数値になりません。膜厚は元のままです。");
    // The fit ends before it moves anything, so the start thicknesses come back unchanged and no
    // correlations are reported.
    for (std::size_t j = 0; j < 6; ++j) EXPECT_EQ(result.thickness[j], input.design.layers[j].thickness);
    EXPECT_TRUE(result.correlated.empty());
}

TEST(ThicknessFit, FitsOverAnOpaqueLayer)
{
    // A metal thick enough that the products of the layer matrices leave the range of doubles: the
    // layers over it still fit, and its own thickness hardly matters.
    for (const double angle : {0.0, 45.0}) {
        // The back is rough because only R is fitted here; an opaque layer lets no light through
        // to the back anyway.
        Design truth = TrueDesign(false);
        truth.incidentAngle = angle;
        IndexOnPoints metal;
        for (std::size_t i = 0; i < truth.wavelength.size(); ++i) {
            metal.n.push_back(3.1);
            // The metal's index is the same at every point, with k = 3.3.
            metal.k.push_back(3.3);
        }
        truth.materials.push_back(metal);
        truth.layers.resize(2);
        // The 15000 nm metal layer, material 2, goes after the first two layers.
        truth.layers.push_back({2, 15000});
        // The metal starts at its true thickness, so only the two layers over it have to move.
        FitInput input = Synthetic(truth, {0.04, -0.03, 0});
        FitSettings settings = AllFree(input.design);
        settings.fitT = false;
        settings.fitR = true;
        const FitResult result = FitThicknesses(input, settings);
        EXPECT_EQ(result.end, FitEnd::Converged) << angle;
        EXPECT_NEAR(result.thickness[0], truth.layers[0].thickness, 1e-5) << angle;
        EXPECT_NEAR(result.thickness[1], truth.layers[1].thickness, 1e-5) << angle;
    }
}

TEST(ThicknessFit, NamesPairsTheDataCannotTellApart)
{
    // Two transparent layers of nearly the same index next to each other: only their sum shows.
    Design truth = TrueDesign();
    // The new material is the low-index one raised by 0.01, which is too little for the data to
    // separate.
    IndexOnPoints nearlyLow = truth.materials[1];
    for (double& n : nearlyLow.n) n += 0.01;
    truth.materials.push_back(nearlyLow);
    // It is inserted as layer 3, right after the low-index layer 2.
    truth.layers.insert(truth.layers.begin() + 2, {2, 80.0});
    FitInput input = Synthetic(truth, {0.02, -0.02, 0.02, 0.01, -0.01, 0.02, 0.01}, 0.001);
    // The new material needs a name so that the notes and warnings can refer to it.
    input.materialNames.push_back("NearlyLow");
    const FitResult result = FitThicknesses(input, AllFree(input.design));
    ASSERT_FALSE(result.correlated.empty());
    EXPECT_EQ(result.correlated[0].first, 1u);
    EXPECT_EQ(result.correlated[0].second, 2u);
    // A strongly negative correlation is expected, because thickening one layer can be undone by
    // thinning the other.
    EXPECT_LT(result.correlated[0].correlation, -0.95);
    EXPECT_NE(CorrelationWarning(input, result).find("層 2 と 層 3"), std::string::npos) << CorrelationWarning(input, result);
    // The unmodified design must give an empty warning.
    EXPECT_EQ(CorrelationWarning(input, FitThicknesses(Synthetic(TrueDesign(), kFivePercentOff), AllFree(TrueDesign()))), "");
}

TEST(ThicknessFit, NeighboursOfOneMaterialAreNamedAndTheOthersKeepTheirErrors)
{
    // Layer 2 split into two layers of the same material: to the light they are one.
    Design truth = TrueDesign();
    truth.layers[1].thickness = 100;
    // Layer 2's 181.7 nm is split into 100 and 81.7 nm layers of material 1, so only the sum shows
    // in the spectrum.
    truth.layers.insert(truth.layers.begin() + 2, {1, 81.7});
    FitInput input = Synthetic(truth, {0.02, -0.02, 0.03, 0.01, -0.01, 0.02, 0.01}, 0.001);
    const FitResult result = FitThicknesses(input, AllFree(input.design));
    EXPECT_EQ(result.end, FitEnd::Converged);
    ASSERT_EQ(result.inseparable.size(), 1u);
    // Layers 2 and 3 (indices 1 and 2) are reported as one inseparable group.
    EXPECT_EQ(result.inseparable[0], (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(std::isnan(result.sigma[1]) && std::isnan(result.sigma[2]));
    // Their sum is still determined to within 1 nm of 181.7.
    EXPECT_NEAR(result.thickness[1] + result.thickness[2], 181.7, 1);
    for (std::size_t j : {0, 3, 4, 5, 6}) {
        EXPECT_TRUE(std::isfinite(result.sigma[j]) && result.sigma[j] > 0) << "layer " << j + 1;
        // The other layers keep finite, positive error bars; the 4σ tolerance is wider than the 3σ
        // used in the noisy-data test.
        EXPECT_LT(std::abs(result.thickness[j] - truth.layers[j].thickness), 4 * result.sigma[j]) << "layer " << j + 1;
    }
    const std::vector<std::string> notes = FitNotes(input, result);
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "層 2 と 層 3 は同じ材料が隣り合っているため、合計の膜厚しか決まりません(誤差は —)。"),
              notes.end())
        << ::testing::PrintToString(notes);
}

TEST(ThicknessFit, CorrelationWarningNamesTheStrongestPairsAndCountsTheRest)
{
    // The warning is built from the result alone, so empty spectra are enough here.
    FitInput input{TrueDesign(), {}, {}, {"High", "Low"}};
    FitResult result;
    // Six single-layer parameters are set up so that the warning can name layers 1 to 6.
    for (std::size_t j = 0; j < 6; ++j) result.parameters.push_back({{j}, {1.0}, std::nullopt});
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t b = a + 1; b < 5; ++b) result.correlated.push_back({a, b, 0.99 - 0.001 * static_cast<double>(a + b)});
    const std::string warning = CorrelationWarning(input, result);
    // The text lists the first five stored pairs in their stored order, with correlations to three
    // decimals, and counts the other 5.
    EXPECT_EQ(warning, "注意: 層 1 と 層 2 (相関 0.989)、層 1 と 層 3 (相関 0.988)、層 1 と 層 4 (相関 0.987)、"
                       "層 1 と 層 5 (相関 0.986)、層 2 と 層 3 (相関 0.987) ほか 5 組 は相関が強く、測定データから区別しにくい組です。");
}

TEST(ThicknessFit, SettingsThatCannotMakeAFitAreRefusedWithAMessage)
{
    const Design design = TrueDesign();
    struct Case {
        const char* name;
        void (*change)(FitSettings&);
        std::size_t points;
        const char* message;
    };
    // Each case changes one setting or the point count and expects exactly one refusal message.
    const Case cases[] = {
        {"no layer varied", [](FitSettings& s) { s.vary.assign(6, false); }, 161,
         "可変の層がありません。フィットする層に印を付けてください。"},
        {"nothing to fit", [](FitSettings& s) { s.fitT = s.fitR = false; }, 161,
         "透過率と反射率のどちらもフィットの対象になっていません。"},
        {"negative bound", [](FitSettings& s) { s.lower[2] = -1; }, 161,
         "層 3 の下限と上限が正しくありません。下限は0以上、上限は下限より大きくしてください。"},
        {"lower above upper", [](FitSettings& s) { s.lower[0] = 120, s.upper[0] = 110; }, 161,
         "層 1 の下限と上限が正しくありません。下限は0以上、上限は下限より大きくしてください。"},
        {"no room between the bounds", [](FitSettings& s) { s.lower[0] = s.upper[0] = 112.3; }, 161,
         "層 1 の下限と上限が正しくありません。下限は0以上、上限は下限より大きくしてください。"},
        {"start outside", [](FitSettings& s) { s.upper[3] = 100; }, 161, "層 4 の膜厚(143.9)が下限と上限の範囲外です。"},
        {"empty band", [](FitSettings&) {}, 0, "波長範囲内に測定点がありません。"},
        {"fewer values than parameters", [](FitSettings& s) { s.fitR = false; }, 5,
         "波長範囲内の測定値(5)がパラメータの数(6)より少ないため、フィットできません。"},
    };
    for (const Case& c : cases) {
        FitSettings settings = AllFree(design);
        c.change(settings);
        // value_or turns "no problem" into a string, so an unexpected acceptance shows up as a
        // readable mismatch.
        EXPECT_EQ(FitSettingsProblem(design, c.points, settings).value_or("accepted"), c.message) << c.name;
    }
    Design bare = design;
    bare.layers[5].thickness = 0;
    FitSettings settings = AllFree(bare);
    settings.perMaterial = true;
    // Only layer 6 is varied, and it has 0 nm, so its material factor cannot change it and the
    // settings have nothing varied.
    settings.vary = {false, false, false, false, false, true};
    settings.upper[5] = 10;
    EXPECT_EQ(FitSettingsProblem(bare, 161, settings).value_or("accepted"),
              "可変の層がありません。フィットする層に印を付けてください。")
        << "a factor cannot move a layer of no thickness";
    FitSettings enough = AllFree(design);
    // The count is of values, not points: 3 points with both T and R give 6 values for 6
    // parameters.
    EXPECT_FALSE(FitSettingsProblem(design, 3, enough)) << "three points give six values with T and R";
    // A design whose back is not specular cannot fit T, even though the settings enabling T are
    // otherwise valid.
    EXPECT_EQ(FitSettingsProblem(TrueDesign(false), 161, AllFree(design)).value_or("accepted"),
              "基板裏面が粗面の設計では透過率を計算しないため、透過率はフィットできません。"
              "基板裏面を鏡面にするか、反射率だけをフィットしてください。")
        << "with a rough back the model's T is 0 everywhere";
}

TEST(DocumentFit, DefaultsFollowTheMeasuredColumnsAndTheStack)
{
    Workspace ws;
    ws.LayerNumber = 2;
    ws.LayerThickness(1) = 55.5;
    ws.LayerThickness(2) = 90;
    ws.CountMaxData = 3;
    ws.MeasuredInPercent = true;
    // The wavelengths are out of order, so the band must come from the smallest and largest
    // wavelength, not from the first and last entries.
    const double wavelength[] = {700, 400, 550}, T[] = {91.5, 88, 90}, R[] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        ws.WavelengthData(i + 1) = wavelength[i];
        ws.Transmittance(i + 1) = T[i];
        ws.Reflectance(i + 1) = R[i];
    }
    const FitSettings settings = DefaultFitSettings(ws);
    EXPECT_TRUE(settings.fitT);
    // An R column that is zero everywhere counts as not measured, so only T is fitted.
    EXPECT_FALSE(settings.fitR) << "an all-zero column was not measured";
    EXPECT_TRUE(settings.percent);
    EXPECT_EQ(settings.bandFrom, 400);
    EXPECT_EQ(settings.bandTo, 700);
    EXPECT_EQ(settings.vary, (std::vector<bool>{true, true}));
    EXPECT_EQ(settings.lower, (std::vector<double>{0, 0}));
    // The upper bounds are twice each layer thickness: 2 · 55.5 = 111 and 2 · 90 = 180.
    EXPECT_EQ(settings.upper, (std::vector<double>{111, 180}));

    ws.MeasuredInPercent = false;
    // percent follows MeasuredInPercent, not the size of the values, since 91.5 would look like
    // percent either way.
    EXPECT_FALSE(DefaultFitSettings(ws).percent) << "the unit decided for the spectrum, not the values, counts";

    ws.LayerThickness(2) = 0;
    // A layer of 0 nm is held by default and named in its own note.
    EXPECT_EQ(DefaultFitSettings(ws).vary, (std::vector<bool>{true, false})) << "a 0 nm layer has no room to move";
    EXPECT_EQ(HeldZeroLayersNote(ws), "膜厚 0 nm の層 2 は固定しています。");
}

TEST(DocumentFit, NeedsAReferenceSpectrumAndReadableFiles)
{
    Workspace ws;
    ws.MaterialsFolder = std::filesystem::path(LAMIVEX_TEST_DATA) / "cli" / "Materials";
    ws.SubstrateFileName = "Glass";
    ws.LayerNumber = 2;
    ws.LayerNameOfMaterials(1) = "TiO2";
    ws.LayerThickness(1) = 55.5;
    ws.LayerNameOfMaterials(2) = "Nowhere";
    ws.LayerThickness(2) = 90;
    // With no measured points, the reference spectrum is reported missing before any material file
    // is read.
    EXPECT_EQ(FitInputOfDocument(ws, DefaultFitSettings(ws)).message,
              "参照スペクトルが読み込まれていません。先に参照データを開いてください。");

    ws.CountMaxData = 20;
    for (int i = 1; i <= 20; ++i) {
        // The points run from 420 to 800 nm in 20 nm steps.
        ws.WavelengthData(i) = 400 + 20 * i;
        ws.Transmittance(i) = 0.9;
    }
    // The layer material named "Nowhere" has no file, and the message gives that name.
    EXPECT_EQ(FitInputOfDocument(ws, DefaultFitSettings(ws)).message,
              "Matrialフォルダ内のファイルが開けません(Nowhere)。ファイルの存在を確認してください。");

    ws.LayerNameOfMaterials(2) = "SiO2";
    ws.UramenKyomen = true;
    FitSettings settings = DefaultFitSettings(ws);
    // Limiting the band to 500–600 nm keeps 500, 520, 540, 560, 580 and 600, both ends included.
    settings.bandFrom = 500;
    settings.bandTo = 600;
    const DocumentFitInput input = FitInputOfDocument(ws, settings);
    ASSERT_TRUE(input.input) << input.message;
    EXPECT_EQ(input.input->design.wavelength, (std::vector<double>{500, 520, 540, 560, 580, 600}));
    EXPECT_EQ(input.input->measuredT, std::vector<double>(6, 0.9));
    EXPECT_EQ(input.input->materialNames, (std::vector<std::string>{"TiO2", "SiO2"}));
}

}  // namespace
}  // namespace lamivex
