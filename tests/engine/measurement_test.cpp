/*
 * Tests how a measured spectrum is compared with a simulated one held in a Workspace, and how the
 * measurement's unit, percent or fraction, is decided. simulated() fills three simulated points
 * and CountMax, and measure() fills the measured columns and CountMaxData, both through 1-based
 * accessors. SimulatedMinusMeasured keeps the measured wavelengths inside the simulated range,
 * interpolates the simulation there and subtracts the measurement, giving per-point differences
 * and an RMS for T and for R. DecideMeasuredUnit is exercised both on plain value lists and on a
 * Workspace, where it sets MeasuredInPercent and MeasuredUnitWhy. MeasuredRowProblem is checked
 * for rows that must stop any comparison.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/measurement.h"

namespace lamivex {
namespace {

// A simulation at 400, 500 and 600 nm: T rising 0.5, 0.7, 0.9 and R rising 0.1, 0.2, 0.3.
Workspace simulated()
{
    // The Workspace accessors are indexed from 1, so points 1 to 3 are filled.
    Workspace ws;
    const double wavelength[] = {400, 500, 600}, T[] = {0.5, 0.7, 0.9}, R[] = {0.1, 0.2, 0.3};
    for (std::size_t i = 1; i <= 3; ++i) {
        ws.Wavelength(i) = wavelength[i - 1];
        ws.SimuT(i) = T[i - 1];
        ws.SimuR(i) = R[i - 1];
    }
    // CountMax gives how many simulated rows are in use.
    ws.CountMax = 3;
    return ws;
}

struct Measured {
    double wavelength, T, R;
};

void measure(Workspace& ws, const std::vector<Measured>& points)
{
    for (std::size_t i = 1; i <= points.size(); ++i) {
        ws.WavelengthData(i) = points[i - 1].wavelength;
        ws.Transmittance(i) = points[i - 1].T;
        ws.Reflectance(i) = points[i - 1].R;
    }
    // Sets CountMaxData to the number of rows written, which the functions under test rely on to
    // know how many rows to read.
    ws.CountMaxData = static_cast<Integer>(points.size());
}

TEST(SimulatedMinusMeasured, InterpolatesTheSimulationAtMeasuredWavelengthsInsideItsRange)
{
    Workspace ws = simulated();
    // Outside the simulated range on both sides, both ends exactly, and two points between grid
    // points; measured from long to short wavelengths, an order the result keeps.
    measure(ws, {{650, 0.9, 0.3}, {600, 0.8, 0.3}, {525, 0.75, 0.2}, {450, 0.6, 0.2}, {400, 0.5, 0.1}, {350, 0.5, 0.1}});
    // Traced at 525 nm: the simulation is a quarter of the way from 500 to 600, so T = 0.75 and R
    // = 0.225, giving differences 0 and 0.025. At 450 nm, R = 0.15 − 0.2 = −0.05. At 600 nm, T =
    // 0.9 − 0.8 = 0.1.
    const SpectrumDifferences d = SimulatedMinusMeasured(ws);
    EXPECT_EQ(d.T.wavelength, (std::vector<double>{600, 525, 450, 400}));
    EXPECT_EQ(d.R.wavelength, d.T.wavelength);
    const std::vector<double> expectedT = {0.1, 0, 0, 0}, expectedR = {0, 0.025, -0.05, 0};
    ASSERT_EQ(d.T.difference.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(d.T.difference[i], expectedT[i], 1e-12) << i;
        EXPECT_NEAR(d.R.difference[i], expectedR[i], 1e-12) << i;
    }
    // The RMS divides by the 4 points kept, so for T it is sqrt(0.1² / 4) = 0.05.
    EXPECT_NEAR(d.T.rms, std::sqrt(0.01 / 4), 1e-12);
    EXPECT_NEAR(d.R.rms, std::sqrt((0.025 * 0.025 + 0.05 * 0.05) / 4), 1e-12);
}

TEST(SimulatedMinusMeasured, ComparesBothColumnsInTheUnitDecidedForTheSpectrum)
{
    Workspace ws = simulated();
    // An anti-reflection measurement in percent: R never reaches 1.5, yet it is percent like T.
    measure(ws, {{400, 40, 10}, {500, 70, 0.4}});
    // Sets ws.MeasuredInPercent, which makes SimulatedMinusMeasured divide both measured columns
    // by 100. At 400 nm, T gives 0.5 − 0.40 = 0.1; at 500 nm, R gives 0.2 − 0.004 = 0.196.
    DecideMeasuredUnit(ws);
    ASSERT_TRUE(ws.MeasuredInPercent);
    const SpectrumDifferences d = SimulatedMinusMeasured(ws);
    ASSERT_EQ(d.T.difference.size(), 2u);
    EXPECT_NEAR(d.T.difference[0], 0.1, 1e-12);
    EXPECT_NEAR(d.T.difference[1], 0, 1e-12);
    EXPECT_NEAR(d.R.difference[0], 0, 1e-12);
    EXPECT_NEAR(d.R.difference[1], 0.196, 1e-12);
}

TEST(MeasuredUnit, IsJudgedFromTheValuesUsedAndTheDesignAtHand)
{
    // NaN marks a cell without a number.
    const double nan = std::nan("");
    const struct {
        const char* name;
        std::vector<double> measured;
        std::vector<double> design;  // empty: no design at hand
        bool percent;
        // The basis records what settled the unit: values above 1.05, the design being nearer,
        // having no design, or a unit given from outside.
        MeasuredUnitBasis basis;
    } cases[] = {
        {"a noisy fraction mirror", {0.998, 1.0017, 0.9991}, {0.999, 0.999, 0.999}, false, MeasuredUnitBasis::NearerDesign},
        {"a noisy fraction mirror, no design", {0.998, 1.0017, 0.9991}, {}, false, MeasuredUnitBasis::NoDesign},
        {"a percent mirror", {99.2, 99.6, 98.9}, {0.992, 0.996, 0.989}, true, MeasuredUnitBasis::LargeValues},
        {"a percent anti-reflection coating", {0.42, 0.8, 0.25}, {0.0041, 0.0082, 0.0024}, true,
         MeasuredUnitBasis::NearerDesign},
        {"a fraction anti-reflection coating", {0.0042, 0.0079, 0.0026}, {0.0041, 0.0082, 0.0024}, false,
         MeasuredUnitBasis::NearerDesign},
        {"largest value exactly 1", {1, 0.93, 0.5}, {0.99, 0.92, 0.51}, false, MeasuredUnitBasis::NearerDesign},
        {"largest value exactly 1, no design", {1, 0.93, 0.5}, {}, false, MeasuredUnitBasis::NoDesign},
        {"cells without a number take no part", {nan, 0.6, 0.8, 0.4}, {0.5, 0.006, nan, 0.004}, true,
         MeasuredUnitBasis::NearerDesign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the anti-reflection cases the measured values sit near the design only after division
        // by 100, so percent is chosen. In the NaN case the pairs at points 0 and 2 each hold a
        // NaN; the remaining pairs, 0.6 against 0.006 and 0.4 against 0.004, point to percent.
        const MeasuredUnitDecision d = DecideMeasuredUnit(c.measured, c.design);
        EXPECT_EQ(d.percent, c.percent);
        EXPECT_EQ(d.basis, c.basis);
    }
    // The line names the unit, the largest measured value and the basis, so a reader can see why
    // the unit was chosen.
    EXPECT_EQ(MeasuredUnitLine(DecideMeasuredUnit({0.998, 1.0017}, {0.999, 0.999})),
              "fraction (values up to 1.0017, nearer the design)");
    EXPECT_EQ(MeasuredUnitLine(DecideMeasuredUnit({99.5}, {})), "percent (values up to 99.5, above 1.05)");
    EXPECT_EQ(MeasuredUnitLine(DecideMeasuredUnit({0.5}, {})), "fraction (values up to 0.5, no design to compare)");
    // A decision built by hand with the Given basis prints no largest value.
    EXPECT_EQ(MeasuredUnitLine({true, MeasuredUnitBasis::Given, 0}), "percent (as given)");
}

TEST(MeasuredUnit, OfAReferenceSpectrumFollowsTheSimulationOnceThereIsOne)
{
    // An anti-reflection coating measured in percent: nothing above 1.05, so only the design can
    // tell that 0.4 means 0.4 %.
    Workspace ws;
    measure(ws, {{400, 0.45, 0.4}, {500, 0.7, 0.2}, {600, 0.9, 0.3}});
    // The workspace holds no simulation, so there is no design to compare against; fraction is
    // chosen with the NoDesign basis.
    DecideMeasuredUnit(ws);
    EXPECT_FALSE(ws.MeasuredInPercent);
    EXPECT_EQ(ws.MeasuredUnitWhy, MeasuredUnitBasis::NoDesign);
    EXPECT_EQ(MeasuredUnitName(ws), "割合(最大値 0.9、比べる設計なし)");

    Workspace withDesign = simulated();
    for (Integer i = 1; i <= 3; ++i) {
        withDesign.SimuT(i) = 0.005;
        withDesign.SimuR(i) = 0.004;
    }
    measure(withDesign, {{400, 0.45, 0.4}, {500, 0.7, 0.2}, {600, 0.9, 0.3}, {700, 50, 50}});
    // Lowered after measure so the fourth row is ignored. Were it read, its 50 would exceed 1.05
    // and decide percent from large values, and the largest value named would be 50 rather than
    // 0.9.
    withDesign.CountMaxData = 3;  // the row beyond the simulation is not looked at
    // The measured values sit near the simulated 0.005 and 0.004 only after division by 100, so
    // percent is chosen as the nearer option.
    DecideMeasuredUnit(withDesign);
    EXPECT_TRUE(withDesign.MeasuredInPercent);
    EXPECT_EQ(MeasuredUnitName(withDesign), "パーセント(最大値 0.9、設計のスペクトルに近い方)");
}

TEST(MeasuredRows, AnUnusableRowIsNamedAndNothingIsCompared)
{
    const double nan = std::nan("");
    const struct {
        std::vector<Measured> rows;
        const char* problem;
    } cases[] = {
        {{{400, 0.5, 0.1}, {500, 0.7, 0.2}}, nullptr},
        {{{400, 0.5, 0.1}, {0, 0.7, 0.2}},
         "参照データの 2 行目(波長 0、T 0.7、R 0.2)は使えません。波長は正の数、T と R は数値でなければなりません。"},
        {{{-400, 0.5, 0.1}}, "参照データの 1 行目(波長 -400、T 0.5、R 0.1)は使えません。波長は正の数、T と R は数値でなければなりません。"},
        {{{400, 0.5, 0.1}, {450, 0.5, 0.1}, {nan, 0.5, 0.1}}, "参照データの 3 行目"},
        {{{400, nan, 0.1}}, "参照データの 1 行目(波長 400、T nan、R 0.1)は使えません。"},
        {{{400, 0.5, -HUGE_VAL}}, "参照データの 1 行目(波長 400、T 0.5、R -inf)は使えません。"},
    };
    for (const auto& c : cases) {
        Workspace ws = simulated();
        measure(ws, c.rows);
        // Names the first unusable row, counting from 1, with its wavelength, T and R. The
        // wavelength must be positive, and T and R must be finite numbers; the −inf case shows an
        // infinity is refused.
        const auto problem = MeasuredRowProblem(ws);
        if (!c.problem) {
            EXPECT_FALSE(problem);
            continue;
        }
        ASSERT_TRUE(problem) << c.problem;
        // rfind with position 0 is a starts-with test, so a case may give just the start of the
        // message.
        EXPECT_EQ(problem->rfind(c.problem, 0), 0u) << *problem;
        // Once any row is unusable, the comparison returns no points at all.
        EXPECT_TRUE(SimulatedMinusMeasured(ws).T.wavelength.empty());
    }
    // A column the analysis leaves out may hold what it likes, a T-only measurement's R of nan.
    Workspace ws = simulated();
    measure(ws, {{400, 0.5, nan}, {500, 0.7, nan}});
    // The two flags pick which of T and R are checked. Checking T alone passes with R full of NaN,
    // while checking R reports a problem.
    EXPECT_FALSE(MeasuredRowProblem(ws, true, false));
    EXPECT_TRUE(MeasuredRowProblem(ws, false, true));
}

TEST(SimulatedMinusMeasured, IsEmptyWithoutSimulationOrMeasurementOrOverlap)
{
    Workspace noSimulation;
    measure(noSimulation, {{500, 0.5, 0.5}});
    Workspace noMeasurement = simulated();
    Workspace apart = simulated();
    // 300 and 700 nm both lie outside the simulated 400 to 600 nm, so no point overlaps.
    measure(apart, {{300, 0.5, 0.5}, {700, 0.5, 0.5}});
    for (const Workspace* ws : {&noSimulation, &noMeasurement, &apart}) {
        const SpectrumDifferences d = SimulatedMinusMeasured(*ws);
        EXPECT_TRUE(d.T.wavelength.empty());
        EXPECT_TRUE(d.R.difference.empty());
        // With nothing compared, the RMS is 0 rather than a division by zero.
        EXPECT_EQ(d.T.rms, 0);
    }
}

}  // namespace
}  // namespace lamivex
