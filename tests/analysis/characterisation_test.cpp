/*
 * Tests fitting a dispersion model and a film's thickness to T and R. Each case builds one film on
 * glass and makes its spectrum with the program's own Simulate. It may add seeded Gaussian noise,
 * and it starts the fit off the truth by given amounts. The assertions then check the recovered
 * values, the error bars, the way the fit ended, the progress reports and the notes. The last
 * tests check that a model written as a material file reads back close to the model, and that
 * unusable material names are refused.
 */
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/characterisation.h"
#include "analysis/modelmaterial.h"
#include "engine/interpolation.h"
#include "files/nkfile.h"
#include "support/scratch_folder.h"
#include "support/stop_midway.h"

namespace lamivex {
namespace {

// One film of the model on a glass substrate with a polished back, at 1 nm steps over the band,
// its spectrum made by the program's own model.
Design FilmOnGlass(const DispersionModel& model, double thickness, double from = 300, double to = 1200)
{
    Design design;
    // The steps are 5 nm: from 300 to 1200 this gives 181 wavelengths.
    for (double w = from; w <= to; w += 5) design.wavelength.push_back(w);
    const std::size_t points = design.wavelength.size();
    // There is one material of zeros, which SetFilm below fills from the model. Layer 0 names it.
    design.materials = {{std::vector<double>(points), std::vector<double>(points)}};
    design.substrate = {std::vector<double>(points), std::vector<double>(points, 0)};
    for (std::size_t i = 0; i < points; ++i) {
        // The glass has dispersion but no absorption, since k stays 0. At 400 nm, n = 1.5 +
        // 4000/160000 = 1.525.
        design.substrate.n[i] = 1.5 + 4e3 / (design.wavelength[i] * design.wavelength[i]);
    }
    design.substrateThicknessMm = 1;
    design.specularBack = true;
    design.layers = {{0, thickness}};
    SetFilm(design, 0, model, thickness);
    return design;
}

FitInput Measured(const Design& truth, double noise = 0)
{
    // The measurement is the exact model spectrum, so a fit that reaches the truth can drive its
    // cost close to 0.
    const Spectrum spectrum = Simulate(truth);
    FitInput input{truth, spectrum.T, spectrum.R, {"film"}};
    std::mt19937 random(11);
    // normal_distribution needs a positive sigma, so a zero noise builds it with 1. The loop
    // condition then draws nothing.
    std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
    // A fixed seed makes each noisy spectrum the same on every run. T and R each get their own
    // draw at every point, taken alternately.
    for (std::size_t i = 0; noise > 0 && i < spectrum.T.size(); ++i) {
        input.measuredT[i] += gauss(random);
        input.measuredR[i] += gauss(random);
    }
    return input;
}

// Settings of the model with every parameter free but those the model holds by default, starting
// off the truth by a few percent each way.
CharacterisationSettings StartingOff(const DispersionModel& truth, double thickness, double off)
{
    CharacterisationSettings settings;
    ChooseModel(settings, truth.kind, truth.terms);
    for (std::size_t p = 0; p < truth.values.size(); ++p) {
        // Parameters alternate up and down. With off = 0.03, A = 2.08 starts at 2.1424 and the
        // next value, 0.022, starts at 0.02134.
        const double sign = p % 2 == 0 ? 1 : -1;
        settings.start.values[p] = settings.held[p] ? truth.values[p] : truth.values[p] * (1 + sign * off);
    }
    settings.startFromMaterial = false;
    // The thickness may range from half to one and a half times the truth: 460 nm gives 230 to 690
    // nm.
    settings.thicknessLower = thickness / 2;
    settings.thicknessUpper = thickness * 3 / 2;
    return settings;
}

struct RecoveryCase {
    const char* name;
    DispersionModel truth;
    double thickness;
    double off;  // how far each start is from the truth, relative
};

// Each case gives the kind, the number of terms, the true values, the thickness in nm and the
// relative start offset.
const RecoveryCase kRecoveryCases[] = {
    {"constant", {DispersionKind::Constant, 0, {2.05, 0.004}}, 420, 0.02},
    {"Cauchy with Urbach tail", {DispersionKind::Cauchy, 0, {2.08, 0.022, 0.0011, 0.0015, 2.2, 3.6}}, 510, 0.03},
    {"Sellmeier", {DispersionKind::Sellmeier, 1, {3.1, 0.045}}, 380, 0.03},
    {"Tauc-Lorentz", {DispersionKind::TaucLorentz, 0, {4.1, 180, 5.2, 1.4, 2.3}}, 460, 0.03},
    {"Drude-Lorentz, conductive oxide", {DispersionKind::DrudeLorentz, 1, {3.6, 1.9, 0.13, 1.4, 5.6, 0.8}}, 180, 0.02},
};

TEST(Characterisation, RecoversEachModelAndTheThicknessFromNoiseFreeSpectra)
{
    for (const RecoveryCase& c : kRecoveryCases) {
        SCOPED_TRACE(c.name);
        const FitInput input = Measured(FilmOnGlass(c.truth, c.thickness));
        const CharacterisationSettings settings = StartingOff(c.truth, c.thickness, c.off);
        // A problem reported here would mean the fixture, not the fit, is at fault, so the test
        // stops.
        ASSERT_FALSE(CharacterisationProblem(input.design, input.design.wavelength, settings));
        const CharacterisationResult result = Characterise(input, settings);
        EXPECT_EQ(result.end, FitEnd::Converged);
        for (std::size_t p = 0; p < c.truth.values.size(); ++p) {
            // The tolerance is 1e-6 relative, with a floor of 1e-3 for the scale. For 0.0011 it is
            // 1.1e-9.
            EXPECT_NEAR(result.model.values[p], c.truth.values[p], 1e-6 * std::max(std::abs(c.truth.values[p]), 1e-3))
                << result.values[p].name;
        }
        EXPECT_NEAR(result.thickness, c.thickness, 1e-6 * c.thickness);
        EXPECT_LT(result.rmsAfter, 1e-8);
        EXPECT_GT(result.rmsBefore, result.rmsAfter);
        // The values hold every model parameter plus one more, the thickness, and that entry is
        // last.
        EXPECT_EQ(result.values.size(), c.truth.values.size() + 1);
        EXPECT_EQ(result.values.back().name, "膜厚");
    }
}

TEST(Characterisation, NoisySpectraGiveValuesWithinThreeSigmaOfTheTruth)
{
    // Only the Cauchy with Urbach tail and the Tauc-Lorentz cases are run noisy.
    for (const RecoveryCase& c : {kRecoveryCases[1], kRecoveryCases[3]}) {
        SCOPED_TRACE(c.name);
        const FitInput input = Measured(FilmOnGlass(c.truth, c.thickness), 0.002);
        const CharacterisationResult result = Characterise(input, StartingOff(c.truth, c.thickness, c.off));
        ASSERT_NE(result.end, FitEnd::Failed);
        // The condition p + 1 < size skips the last entry, the thickness, which is checked against
        // its own sigma below. Held values carry no error bar and are skipped.
        for (std::size_t p = 0; p + 1 < result.values.size(); ++p) {
            const FittedValue& v = result.values[p];
            if (v.held) continue;
            ASSERT_TRUE(std::isfinite(v.sigma)) << v.name;
            EXPECT_LE(std::abs(v.value - c.truth.values[p]), 3 * v.sigma) << v.name;
        }
        EXPECT_LE(std::abs(result.thickness - c.thickness), 3 * result.values.back().sigma);
        // The noise itself is all that is left.
        EXPECT_NEAR(result.rmsAfter, 0.002, 0.0003);
    }
}

TEST(Characterisation, HeldParametersAndAHeldThicknessStayAndAreNotCounted)
{
    const RecoveryCase& c = kRecoveryCases[3];
    const FitInput input = Measured(FilmOnGlass(c.truth, c.thickness));
    // The start is 2 % off, and parameter 4 is held at its true value along with the thickness.
    CharacterisationSettings settings = StartingOff(c.truth, c.thickness, 0.02);
    settings.start.values[4] = c.truth.values[4];
    settings.held[4] = true;
    settings.fitThickness = false;
    const CharacterisationResult result = Characterise(input, settings);
    EXPECT_EQ(result.model.values[4], c.truth.values[4]);
    EXPECT_EQ(result.thickness, c.thickness);
    // Held values are reported with a sigma of 0.
    EXPECT_EQ(result.values[4].sigma, 0);
    EXPECT_TRUE(result.values.back().held);
    // With one value held at the truth, the free ones still reach it.
    EXPECT_NEAR(result.model.values[0], c.truth.values[0], 1e-6 * c.truth.values[0]);
}

TEST(Characterisation, ACancelledFitEndsWithItsBestValuesSoFar)
{
    const RecoveryCase& c = kRecoveryCases[3];
    const FitInput input = Measured(FilmOnGlass(c.truth, c.thickness));
    std::atomic<bool> cancel{false};
    int reports = 0;
    CharacterisationControl control{&cancel, [&](const CharacterisationProgress& progress) {
                                        ++reports;
                                        EXPECT_EQ(progress.model.kind, DispersionKind::TaucLorentz);
                                        // Iteration numbers start at 0, so stopping after
                                        // iteration 1 leaves two reports: 0 and 1.
                                        if (progress.iteration == 1) cancel = true;
                                    }};
    const CharacterisationResult result = Characterise(input, StartingOff(c.truth, c.thickness, 0.03), control);
    EXPECT_EQ(result.end, FitEnd::Cancelled);
    EXPECT_EQ(reports, 2);
    // Even a stopped fit reports values better than its start.
    EXPECT_LT(result.rmsAfter, result.rmsBefore);
}

TEST(Characterisation, ProgressCountsIterationsAsTheResultDoes)
{
    const RecoveryCase& c = kRecoveryCases[3];
    const FitInput input = Measured(FilmOnGlass(c.truth, c.thickness));
    struct CountCase {
        const char* name;
        int maxIterations;
        int cancelAt;  // the iteration after which a stop is asked for; -1: none
        FitEnd end;
    };
    // Three runs: one to convergence, one with 3 iterations as the limit, and one stopped after
    // iteration 2. A cancelAt of -1 never matches, since reports start at 0.
    for (const CountCase& count : {CountCase{"converged", 200, -1, FitEnd::Converged},
                                   CountCase{"at the limit", 3, -1, FitEnd::IterationLimit},
                                   CountCase{"cancelled", 200, 2, FitEnd::Cancelled}}) {
        SCOPED_TRACE(count.name);
        CharacterisationSettings settings = StartingOff(c.truth, c.thickness, 0.03);
        settings.maxIterations = count.maxIterations;
        std::atomic<bool> cancel{false};
        std::vector<int> reported;
        const CharacterisationResult result =
            Characterise(input, settings, {&cancel, [&](const CharacterisationProgress& progress) {
                                               reported.push_back(progress.iteration);
                                               if (progress.iteration == count.cancelAt) cancel = true;
                                           }});
        EXPECT_EQ(result.end, count.end);
        ASSERT_FALSE(reported.empty());
        // Reports are numbered 0, 1, 2 and so on without gaps. The last one matches the count in
        // the result.
        for (std::size_t i = 0; i < reported.size(); ++i) EXPECT_EQ(reported[i], static_cast<int>(i));
        EXPECT_EQ(reported.back(), result.iterations);
        if (count.end == FitEnd::IterationLimit) {
            EXPECT_EQ(result.iterations, count.maxIterations);
        }
    }
}

bool HasNote(const std::vector<std::string>& notes, const std::string& part)
{
    // Notes are matched by substring, so a test can look for one phrase of a longer note.
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// The cost of the truth against the noisy measurement: a fit that reaches the truth ends no more
// than 1 % above it.
double RmsAtTheTruth(const FitInput& input, const DispersionModel& truth, double thickness)
{
    FitInput atTruth = input;
    // The film is put back to the true model and thickness, so the cost is measured against the
    // same noisy data.
    SetFilm(atTruth.design, 0, truth, thickness);
    return RmsDifference(atTruth, {});
}

TEST(Characterisation, AStopWhileTheModelRunsKeepsTheValuesReachedNotTheStart)
{
    const RecoveryCase& c = kRecoveryCases[3];
    const FitInput input = Measured(FilmOnGlass(c.truth, c.thickness));
    CharacterisationSettings settings = StartingOff(c.truth, c.thickness, 0.03);
    // The fringe-order scan is turned off, so the run is one fit that the stop can interrupt.
    settings.scanFringeOrders = false;
    // The test asks for a stop after the third progress report and keeps both the reports and the
    // result.
    const StoppedRun<CharacterisationResult> run = StopAfterReports<CharacterisationResult>(
        3, [&](const std::atomic<bool>* cancel, const std::function<void(double)>& report) {
            return Characterise(input, settings, {cancel, [&](const CharacterisationProgress& p) { report(p.rms); }});
        });
    ASSERT_EQ(run.reportsBeforeStop, 3u);
    EXPECT_TRUE(run.result.end == FitEnd::Cancelled || run.result.end == FitEnd::Converged);
    // A tolerance of 1e-9 relative lets the result equal the third report within rounding.
    EXPECT_LE(run.result.rmsAfter, run.reported[2] * (1 + 1e-9)) << "at least as good as before the stop";
    // The stop may be seen at once, after the iterations reported: below the start is all it promises.
    EXPECT_LT(run.result.rmsAfter, run.result.rmsBefore) << "never the start";
}

TEST(Characterisation, NoisyFilmsFromStartsFivePercentOffReachTheTruth)
{
    // A 500 nm Tauc–Lorentz film with 0.2 % noise on T and R; each start has every value 5 % up
    // (+) or down (−), the thickness last. From some of these one fit alone ends in another fringe
    // order; the fits from the scan's thicknesses find the truth.
    const DispersionModel truth{DispersionKind::TaucLorentz, 0, {4.1, 180, 5.2, 1.4, 2.3}};
    constexpr double kThickness = 500;
    // Six characters each: five for the model's values, in order, and the sixth for the thickness.
    const char* starts[] = {"+-++-+", "-+--+-", "++-+--", "--+-++", "+++---", "---+++"};
    const FitInput clean = Measured(FilmOnGlass(truth, kThickness));
    std::mt19937 random(31);
    std::normal_distribution<double> gauss(0, 0.002);
    for (const char* signs : starts) {
        SCOPED_TRACE(signs);
        // Each start gets its own noise, drawn in turn from one seeded generator.
        FitInput input = clean;
        for (double& t : input.measuredT) t += gauss(random);
        for (double& r : input.measuredR) r += gauss(random);
        // With an offset of 0 the bounds are 250 to 750 nm, and the starts of 525 or 475 nm lie
        // inside them.
        CharacterisationSettings settings = StartingOff(truth, kThickness, 0);
        for (std::size_t p = 0; p < 5; ++p) settings.start.values[p] = truth.values[p] * (signs[p] == '+' ? 1.05 : 0.95);
        const double start = kThickness * (signs[5] == '+' ? 1.05 : 0.95);
        // The design starts at the same model and thickness as the settings, so the starting
        // spectrum matches the start values.
        SetFilm(input.design, 0, settings.start, start);
        const CharacterisationResult result = Characterise(input, settings);
        // A fit counts as reaching the truth when its cost is within 0.5 % of the truth's own cost
        // on the same noise.
        EXPECT_LE(result.rmsAfter, 1.005 * RmsAtTheTruth(input, truth, kThickness));
        EXPECT_NEAR(result.thickness, kThickness, 3);
    }
}

TEST(Characterisation, TheModelsOwnStartIsFittedToTheLayersMaterialFirst)
{
    // A film of n ≈ 2 whose layer holds a material a little off it; the model's own start (A = 1.5)
    // is far from both.
    const DispersionModel truth{DispersionKind::Cauchy, 0, {1.98, 0.021, 0.0008, 0.002, 2.5, 3.5}};
    const DispersionModel material{DispersionKind::Cauchy, 0, {1.94, 0.025, 0.0005, 0.001, 2.0, 3.5}};
    constexpr double kThickness = 312;
    FitInput input = Measured(FilmOnGlass(truth, kThickness));
    const Design layer = FilmOnGlass(material, kThickness);
    // Only the layer's material is swapped. The measured spectrum stays that of the true film.
    input.design.materials = layer.materials;
    CharacterisationSettings settings = StartingOff(truth, kThickness, 0);
    // The model is chosen again after StartingOff, which had turned startFromMaterial off. The
    // assert checks that ChooseModel turns it back on.
    ChooseModel(settings, truth.kind, truth.terms);
    ASSERT_TRUE(settings.startFromMaterial);
    const CharacterisationResult result = Characterise(input, settings);
    // "film" is the name the fit's input gives the layer's material in Measured.
    EXPECT_EQ(result.startMaterial, "film");
    // A starts near the material's 1.94 rather than the truth's 1.98.
    EXPECT_NEAR(result.values[0].start, 1.94, 0.01) << "the start is the material's";
    EXPECT_LT(result.rmsAfter, 1e-7);
    EXPECT_NEAR(result.model.values[0], truth.values[0], 1e-5);
    EXPECT_NEAR(result.thickness, kThickness, 1e-3);
    EXPECT_TRUE(HasNote(CharacterisationNotes(result), "層の材料 film の n, k に合わせた値から始めました"));
}

TEST(Characterisation, AThickFilmFromAnotherFringeOrderFindsItsOwnAndMeetsTheNoise)
{
    // 2 µm of a clear film: one fringe order at 300 nm is about 66 nm of it. The start is a whole
    // order thick, with the true dispersion.
    const DispersionModel truth{DispersionKind::Cauchy, 0, {2.0, 0.02, 0.0005, 0, 1.5, 3.5}};
    constexpr double kThickness = 2000;
    FitInput input = Measured(FilmOnGlass(truth, kThickness), 0.002);
    // The design starts one fringe order thick, at 2066 nm, with the true dispersion.
    input.design.layers[0].thickness = kThickness + 66;
    CharacterisationSettings settings = StartingOff(truth, kThickness, 0);
    // The Urbach values 3, 4 and 5 are held, so only A, B, C and the thickness are free.
    for (const std::size_t p : {3, 4, 5}) settings.held[p] = true;
    settings.thicknessLower = 1500;
    settings.thicknessUpper = 2500;

    settings.scanFringeOrders = false;
    const CharacterisationResult stuck = Characterise(input, settings);
    // Without the scan the fit must end more than 20 nm off. Otherwise the fixture would not test
    // the scan at all.
    ASSERT_GT(std::abs(stuck.thickness - kThickness), 20) << "the fixture's start lies in another order";

    settings.scanFringeOrders = true;
    const CharacterisationResult found = Characterise(input, settings);
    EXPECT_NEAR(found.thickness, kThickness, 3 * found.values.back().sigma);
    EXPECT_LE(found.rmsAfter, 1.005 * RmsAtTheTruth(input, truth, kThickness));
    // starts greater than 1 shows that the scan tried more than one starting thickness.
    EXPECT_GT(found.starts, 1);
    EXPECT_LT(found.rmsAfter, stuck.rmsAfter);
    // The noise the fit estimates matches the 0.002 that was added.
    EXPECT_NEAR(found.noise, 0.002, 0.0003);
    const std::vector<std::string> notes = CharacterisationNotes(found);
    EXPECT_FALSE(HasNote(notes, "判定")) << "a fit that met the data has no verdict";
    EXPECT_TRUE(HasNote(notes, "干渉次数の異なる"));
}

TEST(Characterisation, ValuesPressedOntoABoundAreHeldThereAndTheOthersKeepTheirErrors)
{
    // A clear film fitted with the Urbach tail free, measured with T + R a little above 1: no
    // absorption explains that, so its amplitude goes to 0, where its exponent no longer matters.
    const DispersionModel truth{DispersionKind::Cauchy, 0, {2.0, 0.02, 0.0005, 0, 1.5, 3.5}};
    constexpr double kThickness = 400;
    FitInput input = Measured(FilmOnGlass(truth, kThickness), 0.002);
    // Raising T by 0.004 at every point pushes T + R beyond anything the film could give.
    for (double& t : input.measuredT) t += 0.004;
    CharacterisationSettings settings = StartingOff(truth, kThickness, 0);
    // The tail's amplitude starts just above 0 so that the fit has something to drive down.
    settings.start.values[3] = 0.001;
    const CharacterisationResult clear = Characterise(input, settings);
    EXPECT_NE(clear.end, FitEnd::Failed);
    EXPECT_NEAR(clear.model.values[3], 0, 1e-12);
    EXPECT_TRUE(clear.values[3].atBound);
    EXPECT_TRUE(std::isnan(clear.values[3].sigma));
    // Indices 0, 1 and 2 are A, B and C; index 6 is the thickness, which comes after the model's
    // six values.
    for (const std::size_t v : {0, 1, 2, 6}) {
        EXPECT_FALSE(clear.values[v].atBound) << clear.values[v].name;
        EXPECT_TRUE(std::isfinite(clear.values[v].sigma) && clear.values[v].sigma > 0) << clear.values[v].name;
    }
    const std::vector<std::string> notes = CharacterisationNotes(clear);
    EXPECT_TRUE(HasNote(notes, "境界: Ak は下限または上限で止まりました"));
    EXPECT_TRUE(HasNote(notes, "beta は測定データから決められません"));
    const std::vector<std::string> comment = CharacterisationComment(clear, "the measured spectrum");
    // The second comment line names the value held at a bound and gives the error bars of the
    // others.
    EXPECT_NE(comment[1].find("Ak at a bound"), std::string::npos) << comment[1];
    EXPECT_NE(comment[1].find("A +-"), std::string::npos) << comment[1];

    // An upper bound below the true A: A stays on it and the thickness takes up the rest.
    settings.upper[0] = 1.95;
    settings.start.values[0] = 1.94;
    const CharacterisationResult pressed = Characterise(input, settings);
    EXPECT_NEAR(pressed.model.values[0], 1.95, 1e-9);
    EXPECT_TRUE(pressed.values[0].atBound);
    EXPECT_TRUE(std::isfinite(pressed.values.back().sigma));
    EXPECT_TRUE(HasNote(CharacterisationNotes(pressed), "境界: "));
}

TEST(Characterisation, ErrorBarsMatchTheSpreadOverNoiseDraws)
{
    const DispersionModel truth{DispersionKind::Cauchy, 0, {2.0, 0.02, 0.0005, 0, 1.5, 3.5}};
    constexpr double kThickness = 400;
    constexpr int kDraws = 30;
    const FitInput clean = Measured(FilmOnGlass(truth, kThickness));
    CharacterisationSettings settings = StartingOff(truth, kThickness, 0);
    // Only A, B and the thickness are free, and the scan is off, so each draw is one plain fit.
    for (const std::size_t p : {2, 3, 4, 5}) settings.held[p] = true;
    settings.scanFringeOrders = false;
    std::mt19937 random(8);
    std::normal_distribution<double> gauss(0, 0.002);
    const std::size_t fitted[] = {0, 1, 6};  // A, B and the thickness
    std::vector<double> sum(3, 0), sumOfSquares(3, 0), sigma(3, 0);
    for (int draw = 0; draw < kDraws; ++draw) {
        FitInput input = clean;
        for (double& t : input.measuredT) t += gauss(random);
        for (double& r : input.measuredR) r += gauss(random);
        const CharacterisationResult result = Characterise(input, settings);
        ASSERT_EQ(result.end, FitEnd::Converged);
        for (std::size_t i = 0; i < 3; ++i) {
            const FittedValue& v = result.values[fitted[i]];
            sum[i] += v.value;
            sumOfSquares[i] += v.value * v.value;
            // Each draw adds one thirtieth of its sigma, so the loop ends with the mean error bar.
            sigma[i] += v.sigma / kDraws;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const double mean = sum[i] / kDraws;
        // This is the sample standard deviation over the draws, with n − 1 in the denominator.
        const double spread = std::sqrt((sumOfSquares[i] - kDraws * mean * mean) / (kDraws - 1));
        // Thirty draws give the spread to about 13 %.
        EXPECT_GT(sigma[i], 0.65 * spread) << fitted[i];
        EXPECT_LT(sigma[i], 1.5 * spread) << fitted[i];
    }
}

TEST(Characterisation, BadSettingsAreRefusedWithAMessage)
{
    const RecoveryCase& c = kRecoveryCases[3];
    const Design design = FilmOnGlass(c.truth, c.thickness);
    const CharacterisationSettings good = StartingOff(c.truth, c.thickness, 0);
    // The unchanged settings must pass the checks, so each case below fails only for its own
    // change.
    ASSERT_FALSE(CharacterisationProblem(design, design.wavelength, good));
    struct Case {
        const char* name;
        std::function<void(CharacterisationSettings&)> change;
        const char* says;
        // A value here cuts the band to that many wavelengths.
        std::optional<std::size_t> points = std::nullopt;  // in the band; all without a value
    };
    const Case cases[] = {
        {"a layer that does not exist", [](auto& s) { s.layer = 1; }, "層 2 はありません"},
        {"neither T nor R", [](auto& s) { s.fitT = s.fitR = false; }, "どちらも"},
        {"a start outside the bounds", [](auto& s) { s.start.values[0] = 30; }, "Eg の開始値(30)が"},
        {"a start that is not a number", [](auto& s) { s.start.values[1] = std::nan(""); }, "A の開始値が数値ではありません"},
        {"bounds the wrong way round", [](auto& s) { std::swap(s.lower[2], s.upper[2]); }, "E0 の下限と上限"},
        {"an upper bound that is not a number", [](auto& s) { s.upper[3] = std::nan(""); }, "C の上限が数値ではありません"},
        {"a lower bound that is not a number", [](auto& s) { s.lower[3] = std::nan(""); }, "C の下限が数値ではありません"},
        {"a lower bound below the physical one", [](auto& s) { s.lower[1] = -5; }, "A の下限は 0.01 以上"},
        {"E0 not above Eg/2", [](auto& s) { s.start.values[2] = 1.9; s.lower[2] = 1; }, "E0 が Eg/2"},
        {"thickness bounds the wrong way round", [](auto& s) { std::swap(s.thicknessLower, s.thicknessUpper); },
         "膜厚の下限と上限"},
        {"a thickness bound that is not a number", [](auto& s) { s.thicknessLower = std::nan(""); },
         "膜厚の下限が数値ではありません"},
        {"a thickness outside its bounds", [](auto& s) { s.thicknessUpper = 100; s.thicknessLower = 50; }, "膜厚(460)"},
        {"nothing left to fit",
         [](auto& s) {
             s.held.assign(s.held.size(), true);
             s.fitThickness = false;
         },
         "可変のパラメータがありません"},
        {"fewer points than parameters", [](auto& s) { s.fitR = false; }, "より少ない", 5},
        {"no points in the band", [](auto&) {}, "測定点がありません", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterisationSettings settings = good;
        c.change(settings);
        std::vector<double> wavelengths = design.wavelength;
        if (c.points) wavelengths.resize(*c.points);
        const auto problem = CharacterisationProblem(design, wavelengths, settings);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    }
}

TEST(ModelMaterial, AWrittenModelReadsBackWithinTheToleranceBetweenItsRows)
{
    const DispersionModel models[] = {
        {DispersionKind::Cauchy, 0, {2.08, 0.022, 0.0011, 0.0015, 2.2, 3.6}},
        {DispersionKind::Sellmeier, 3, {0.69, 0.0047, 0.41, 0.0135, 0.9, 97.9}},
        {DispersionKind::TaucLorentz, 0, {4.1, 180, 5.2, 1.4, 2.3}},
        {DispersionKind::DrudeLorentz, 3, {1.2, 2.4, 0.15, 1.8, 5.1, 0.9, 0.3, 3.2, 0.4, 0.05, 1.1, 0.2}},
    };
    const testing::ScratchFolder folder;
    for (const DispersionModel& model : models) {
        SCOPED_TRACE(DispersionDescription(model));
        // The sample runs from 250 to 2000 nm, and the table must keep its two end wavelengths
        // exactly.
        const ModelTable table = SampleModel(model, 250, 2000);
        EXPECT_LE(table.rows.size(), 1000u);
        EXPECT_EQ(table.rows.front().wavelength, 250);
        EXPECT_EQ(table.rows.back().wavelength, 2000);
        folder.write("Film.nk", ModelMaterialFileText("Film", model, table, {"fitted to nothing"}));
        // A fresh Workspace, not the thread's own, points the reader at the scratch folder.
        Workspace ws;
        ws.MaterialsFolder = folder.path();
        const auto read = ReadMaterialFile(ws, "Film");
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->refusal.empty());
        ASSERT_EQ(read->count, static_cast<Integer>(table.rows.size()));
        EXPECT_NE(read->comment->find("Model: " + DispersionDescription(model)), std::string::npos);
        EXPECT_NE(read->comment->find("fitted to nothing"), std::string::npos);
        const NKTable nk{read->wavelength.data(), read->n.data(), read->k.data(), read->count};
        double largest = 0;
        // The 0.37 nm steps make the probes fall between rows, where interpolation departs
        // furthest from the model.
        for (double w = 250; w <= 2000; w += 0.37) {
            const NK looked = LookupNK(nk, w);
            const OpticalIndex exact = IndexOfModel(model, w);
            largest = std::max({largest, std::abs(looked.n - exact.n), std::abs(looked.k - exact.k)});
        }
        EXPECT_LT(largest, kModelMaterialTolerance);
    }
}

TEST(ModelMaterial, NamesThatNoMaterialFileCouldHaveAreRefused)
{
    // The refused names are empty, contain a dot, comma, slash, tab or newline, or are "..".
    for (const char* bad : {"", "a.b", "a,b", "a/b", "..", "tab\there", "line\nbreak"}) {
        EXPECT_TRUE(MaterialNameProblem(bad)) << bad;
    }
    // Spaces, non-ASCII letters, hyphens, underscores and digits are all accepted.
    for (const char* good : {"TiO2-fit", "酸化チタン 2", "ITO_2026"}) EXPECT_FALSE(MaterialNameProblem(good)) << good;
}

}  // namespace
}  // namespace lamivex
