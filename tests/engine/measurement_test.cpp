#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/measurement.h"

namespace lamivex {
namespace {

// A simulation at 400, 500 and 600 nm: T rising 0.5, 0.7, 0.9 and R rising 0.1, 0.2, 0.3.
Workspace simulated()
{
    Workspace ws;
    const double wavelength[] = {400, 500, 600}, T[] = {0.5, 0.7, 0.9}, R[] = {0.1, 0.2, 0.3};
    for (std::size_t i = 1; i <= 3; ++i) {
        ws.Wavelength(i) = wavelength[i - 1];
        ws.SimuT(i) = T[i - 1];
        ws.SimuR(i) = R[i - 1];
    }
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
    ws.CountMaxData = static_cast<Integer>(points.size());
}

TEST(SimulatedMinusMeasured, InterpolatesTheSimulationAtMeasuredWavelengthsInsideItsRange)
{
    Workspace ws = simulated();
    // Outside the simulated range on both sides, both ends exactly, and two points between grid
    // points; measured from long to short wavelengths, an order the result keeps.
    measure(ws, {{650, 0.9, 0.3}, {600, 0.8, 0.3}, {525, 0.75, 0.2}, {450, 0.6, 0.2}, {400, 0.5, 0.1}, {350, 0.5, 0.1}});
    const SpectrumDifferences d = SimulatedMinusMeasured(ws);
    EXPECT_EQ(d.T.wavelength, (std::vector<double>{600, 525, 450, 400}));
    EXPECT_EQ(d.R.wavelength, d.T.wavelength);
    const std::vector<double> expectedT = {0.1, 0, 0, 0}, expectedR = {0, 0.025, -0.05, 0};
    ASSERT_EQ(d.T.difference.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(d.T.difference[i], expectedT[i], 1e-12) << i;
        EXPECT_NEAR(d.R.difference[i], expectedR[i], 1e-12) << i;
    }
    EXPECT_NEAR(d.T.rms, std::sqrt(0.01 / 4), 1e-12);
    EXPECT_NEAR(d.R.rms, std::sqrt((0.025 * 0.025 + 0.05 * 0.05) / 4), 1e-12);
}

TEST(SimulatedMinusMeasured, ComparesBothColumnsInTheUnitDecidedForTheSpectrum)
{
    Workspace ws = simulated();
    // An anti-reflection measurement in percent: R never reaches 1.5, yet it is percent like T.
    measure(ws, {{400, 40, 10}, {500, 70, 0.4}});
    ws.MeasuredInPercent = IsPercentMeasurement(ws);
    ASSERT_TRUE(ws.MeasuredInPercent);
    const SpectrumDifferences d = SimulatedMinusMeasured(ws);
    ASSERT_EQ(d.T.difference.size(), 2u);
    EXPECT_NEAR(d.T.difference[0], 0.1, 1e-12);
    EXPECT_NEAR(d.T.difference[1], 0, 1e-12);
    EXPECT_NEAR(d.R.difference[0], 0, 1e-12);
    EXPECT_NEAR(d.R.difference[1], 0.196, 1e-12);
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
        {{{400, nan, 0.1}}, "参照データの 1 行目"},
        {{{400, 0.5, HUGE_VAL}}, "参照データの 1 行目"},
    };
    for (const auto& c : cases) {
        Workspace ws = simulated();
        measure(ws, c.rows);
        const auto problem = MeasuredRowProblem(ws);
        if (!c.problem) {
            EXPECT_FALSE(problem);
            continue;
        }
        ASSERT_TRUE(problem) << c.problem;
        EXPECT_EQ(problem->rfind(c.problem, 0), 0u) << *problem;
        EXPECT_TRUE(SimulatedMinusMeasured(ws).T.wavelength.empty());
    }
}

TEST(SimulatedMinusMeasured, IsEmptyWithoutSimulationOrMeasurementOrOverlap)
{
    Workspace noSimulation;
    measure(noSimulation, {{500, 0.5, 0.5}});
    Workspace noMeasurement = simulated();
    Workspace apart = simulated();
    measure(apart, {{300, 0.5, 0.5}, {700, 0.5, 0.5}});
    for (const Workspace* ws : {&noSimulation, &noMeasurement, &apart}) {
        const SpectrumDifferences d = SimulatedMinusMeasured(*ws);
        EXPECT_TRUE(d.T.wavelength.empty());
        EXPECT_TRUE(d.R.difference.empty());
        EXPECT_EQ(d.T.rms, 0);
    }
}

}  // namespace
}  // namespace lamivex
