/*
 * Checks the dispersion models against hand-worked values, a numerical Kramers–Kronig transform
 * and central differences. It also checks the physical-validity messages, the parsing of
 * `name=value` text and the printed description. Every numeric test goes through `IndexOfModel`,
 * which turns a model and a wavelength in nm into n and k. With the two extra arrays it also
 * returns the derivatives of n and k by each parameter. Photon energies come from `kEvNm /
 * wavelength`, so a wavelength of `kEvNm / E` puts the light at E eV.
 */
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/dispersion.h"

namespace lamivex {
namespace {

// Each model with values typical of a film it describes, and every term it can have.
std::vector<DispersionModel> TypicalModels()
{
    // Both the derivative test and the no-problem check use this list. The number of values
    // follows the term count: Sellmeier takes two per term (2 values for 1 term, 6 for 3), and
    // Drude-Lorentz goes from 3 values with no terms to 12 with three.
    return {
        {DispersionKind::Constant, 0, {2.05, 0.003}},
        {DispersionKind::Cauchy, 0, {2.1, 0.021, 0.0012, 0.002, 2.5, 3.8}},
        {DispersionKind::Sellmeier, 1, {1.1, 0.0095}},
        {DispersionKind::Sellmeier, 3, {0.69, 0.0047, 0.41, 0.0135, 0.9, 97.9}},
        {DispersionKind::TaucLorentz, 0, {4.1, 180, 5.2, 1.4, 2.3}},
        {DispersionKind::DrudeLorentz, 0, {3.8, 1.9, 0.12}},
        {DispersionKind::DrudeLorentz, 3, {1.2, 2.4, 0.15, 1.8, 5.1, 0.9, 0.3, 3.2, 0.4, 0.05, 1.1, 0.2}},
    };
}

TEST(Dispersion, FormulasGiveTheValuesWorkedOutByHand)
{
    struct Case {
        const char* name;
        DispersionModel model;
        double wavelength;
        double n;
        double k;
    };
    // The photon energy of 500 nm light in eV.
    const double photon500 = kEvNm / 500;
    // The Cauchy tail sets its edge 1 eV below the 500 nm photon with exponent 2, so k = 0.001·e².
    // The 2 µm Sellmeier case gives n² = 1 + 1·4/(4 − 1) = 1 + 4/3.
    const Case cases[] = {
        {"constant", {DispersionKind::Constant, 0, {1.7, 0.02}}, 500, 1.7, 0.02},
        // 1 µm: n = A + B + C; the tail at its band edge is its amplitude.
        {"Cauchy at 1 µm", {DispersionKind::Cauchy, 0, {1.5, 0.01, 0.001, 0.02, 2, kEvNm / 1000}}, 1000, 1.511, 0.02},
        {"Cauchy tail one eV above the edge",
         {DispersionKind::Cauchy, 0, {1.5, 0, 0, 0.001, 2, photon500 - 1}}, 500, 1.5, 0.001 * std::exp(2.0)},
        // B = 1, C = 0: n² = 2 at every wavelength.
        {"Sellmeier without resonance", {DispersionKind::Sellmeier, 1, {1, 0}}, 700, std::sqrt(2.0), 0},
        {"Sellmeier at 2 µm", {DispersionKind::Sellmeier, 1, {1, 1}}, 2000, std::sqrt(1 + 4.0 / 3), 0},
        // ε = ε∞ alone; ε∞ − Ep²/E² (no damping) for a free-electron gas above its plasma energy.
        {"Drude-Lorentz without carriers", {DispersionKind::DrudeLorentz, 0, {4, 0, 0}}, 600, 2, 0},
        {"Drude above the plasma edge", {DispersionKind::DrudeLorentz, 0, {1, 1, 0}}, 500,
         std::sqrt(1 - 1 / (photon500 * photon500)), 0},
        // ε = −3 + 4i: √ε = 1 + 2i.
        {"Drude absorbing", {DispersionKind::DrudeLorentz, 0, {1, std::sqrt(8.0), 1}}, kEvNm / 1,
         1, 2},
    };
    // Each expected value is closed-form, so the tolerance is 1e-12 rather than a numerical one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpticalIndex index = IndexOfModel(c.model, c.wavelength);
        EXPECT_NEAR(index.n, c.n, 1e-12);
        EXPECT_NEAR(index.k, c.k, 1e-12);
    }
}

// ε1 − ε∞ = (2/π)·P∫ ξ·ε2(ξ)/(ξ² − E²) dξ over the energies where ε2 is not zero, by the
// trapezoid rule; at E above the gap the pole is taken out analytically.
double KramersKronig(const DispersionModel& model, double E)
{
    // For a Tauc-Lorentz model values[0] is Eg, below which ε2 is zero, so the integral starts
    // there.
    const double Eg = model.values[0];
    // The integrand is taken in energy ξ, so each call converts ξ back to a wavelength. ε2 = Im((n
    // + ik)²) = 2nk.
    const auto epsilon2 = [&](double xi) {
        const OpticalIndex index = IndexOfModel(model, kEvNm / xi);
        return 2 * index.n * index.k;
    };
    // ε2(E) is subtracted at the pole and added back analytically below. With E at or under the
    // gap there is no pole in the range, and atE = 0 turns both terms off.
    const double atE = E > Eg ? epsilon2(E) : 0;
    const double top = 400;
    const int steps = 400000;
    double sum = 0;
    for (int s = 0; s <= steps; ++s) {
        // ξ from just above Eg to the top, denser near the gap.
        const double u = static_cast<double>(s) / steps;
        // The grid is u², which crowds points near Eg where ε2 rises from zero. `dxi` is the
        // Jacobian 2(top − Eg)u times du = 1/steps.
        const double xi = Eg + (top - Eg) * u * u;
        const double dxi = 2 * (top - Eg) * u / steps;
        const double difference = xi * xi - E * E;
        const double integrand =
            std::abs(difference) < 1e-9 ? 0 : (xi * epsilon2(xi) - E * atE) / difference;
        // Trapezoid rule: the end points count half.
        sum += (s == 0 || s == steps ? 0.5 : 1) * integrand * dxi;
    }
    // P∫_Eg^top dξ/(ξ² − E²) = ln|(top − E)(Eg + E)/((top + E)(Eg − E))|/(2E).
    const double pole = E * atE * std::log(std::abs((top - E) * (Eg + E) / ((top + E) * (Eg - E)))) / (2 * E);
    // The integral stops at 400 eV, not infinity. The tail of ε2 there is assumed small enough for
    // the test's 2e-3 tolerance.
    return 2 / std::numbers::pi * (sum + pole);
}

TEST(Dispersion, TaucLorentzRealPartIsTheKramersKronigTransformOfItsImaginaryPart)
{
    // The values are Eg, A, E0, C and einf in the order `DispersionDescription` prints them, so
    // values[4] is ε∞.
    const DispersionModel model{DispersionKind::TaucLorentz, 0, {3.2, 120, 4.6, 1.8, 1.9}};
    // The energies sit on both sides of the 3.2 eV gap. At 1.0 and 2.5 eV there is no pole to
    // subtract.
    for (const double E : {1.0, 2.5, 3.3, 4.0, 6.5}) {
        SCOPED_TRACE(E);
        const OpticalIndex index = IndexOfModel(model, kEvNm / E);
        // ε1 = Re((n + ik)²) = n² − k².
        const double epsilon1 = index.n * index.n - index.k * index.k;
        EXPECT_NEAR(epsilon1 - model.values[4], KramersKronig(model, E), 2e-3);
    }
    // At the gap itself the formula's two logarithms of |E − Eg| meet; n is continuous there.
    const double atGap = IndexOfModel(model, kEvNm / 3.2).n;
    // The model is probed 1e-9 eV above and below the gap, and each side must match the value at
    // the gap to 1e-7.
    EXPECT_NEAR(atGap, IndexOfModel(model, kEvNm / (3.2 + 1e-9)).n, 1e-7);
    EXPECT_NEAR(atGap, IndexOfModel(model, kEvNm / (3.2 - 1e-9)).n, 1e-7);
}

TEST(Dispersion, DerivativesAgreeWithCentralDifferencesForEveryModelAndParameter)
{
    for (const DispersionModel& model : TypicalModels()) {
        // Each model must name exactly one parameter per value, or the indices below would
        // misalign.
        const std::vector<DispersionParameter> parameters = DispersionParameters(model.kind, model.terms);
        ASSERT_EQ(parameters.size(), model.values.size());
        for (const double wavelength : {250.0, 320.0, 480.0, 900.0, 1700.0}) {
            double dn[kMaxDispersionParameters], dk[kMaxDispersionParameters];
            // With the arrays passed, the call fills dn[p] and dk[p] for every parameter alongside
            // n and k.
            IndexOfModel(model, wavelength, dn, dk);
            for (std::size_t p = 0; p < parameters.size(); ++p) {
                SCOPED_TRACE(std::string(DispersionName(model.kind)) + " " + parameters[p].name + " at " +
                             std::to_string(wavelength) + " nm");
                // The step is relative to the value. The 1e-3 floor keeps it from vanishing for
                // parameters that are zero or tiny.
                const double h = 1e-6 * std::max(std::abs(model.values[p]), 1e-3);
                DispersionModel plus = model, minus = model;
                plus.values[p] += h;
                minus.values[p] -= h;
                const OpticalIndex up = IndexOfModel(plus, wavelength), down = IndexOfModel(minus, wavelength);
                const double differenceN = (up.n - down.n) / (2 * h), differenceK = (up.k - down.k) / (2 * h);
                // The tolerance is relative above magnitude 1 and absolute below it.
                EXPECT_NEAR(dn[p], differenceN, 1e-6 * std::max(1.0, std::abs(differenceN)));
                EXPECT_NEAR(dk[p], differenceK, 1e-6 * std::max(1.0, std::abs(differenceK)));
            }
        }
    }
}

TEST(Dispersion, UnphysicalValuesAreRefusedWithTheReason)
{
    struct Case {
        const char* name;
        DispersionModel model;
        const char* says;
    };
    // A NaN parameter must be caught as "not a number" before any formula runs on it.
    const double nan = std::nan("");
    const Case cases[] = {
        {"not a number", {DispersionKind::Cauchy, 0, {1.5, nan, 0, 0, 1, 3}}, "B の値が数値ではありません"},
        {"E0 not above Eg/2", {DispersionKind::TaucLorentz, 0, {4, 100, 2, 1, 2}}, "E0 が Eg/2 より大きく"},
        {"C not below 2·E0", {DispersionKind::TaucLorentz, 0, {4, 100, 5, 10, 2}}, "C が 2×E0 より小さく"},
        {"Sellmeier resonance inside the range", {DispersionKind::Sellmeier, 1, {1, 0.36}}, "n が正の数になりません"},
        {"negative n", {DispersionKind::Cauchy, 0, {-0.5, 0, 0, 0, 1, 3}}, "n が正の数になりません"},
        {"negative k", {DispersionKind::Constant, 0, {1.5, -0.01}}, "k が0以上の数になりません"},
        {"metal without damping", {DispersionKind::DrudeLorentz, 0, {1, 9, 0}}, "n が正の数になりません"},
        {"too few values", {DispersionKind::TaucLorentz, 0, {4, 100, 5, 1}}, "パラメータの数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These cases use 400–800 nm. Sellmeier C = 0.36 µm² puts a resonance at 600 nm, inside
        // that range. For the undamped metal, ε = 1 − 9/E² turns negative near 800 nm (E ≈ 1.55
        // eV, E² ≈ 2.4), so √ε has no positive real part.
        const auto problem = DispersionProblem(c.model, {400, 500, 600, 700, 800});
        ASSERT_TRUE(problem);
        // Only a fragment of the message must occur, so the wording around it can change.
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    }
    for (const DispersionModel& model : TypicalModels()) {
        // The typical models must pass over a wider range, 250 to 1700 nm.
        EXPECT_FALSE(DispersionProblem(model, {250, 500, 1700})) << DispersionDescription(model);
    }
}

TEST(Dispersion, CommandLineTextSetsValuesAndMarksParametersByName)
{
    DispersionModel model = DefaultDispersionModel(DispersionKind::TaucLorentz, 0);
    // An empty result means success, and values are matched by name, not by position.
    EXPECT_FALSE(AssignDispersionValues(model, "Eg=4.25,einf=2e0"));
    EXPECT_EQ(model.values[0], 4.25);
    EXPECT_EQ(model.values[4], 2);
    std::vector<bool> marked(5, false);
    // Marks fall at the parameter's index, C → 3 and A → 1, whatever order the names come in.
    EXPECT_FALSE(MarkDispersionParameters(model, "C,A", marked));
    EXPECT_EQ(marked, (std::vector<bool>{false, true, false, true, false}));

    const DispersionModel before = model;
    // Each bad text must leave every value untouched, even "Eg=4,B=1" whose first part is valid.
    // Assignment is all or nothing. Overflow (1e999), NaN, a missing name or value, trailing
    // characters and an empty string are all refused.
    for (const char* bad : {"Eg=4,B=1", "Eg=", "Eg", "Eg=4x", "Eg=nan", "Eg=1e999", "=3", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(AssignDispersionValues(model, bad));
        EXPECT_EQ(model.values, before.values);
    }
    // Neither "B1" nor any other name outside the model is accepted. The marks from before must
    // survive the refusal, so this call is all or nothing too.
    EXPECT_TRUE(MarkDispersionParameters(model, "Eg,B1", marked));
    EXPECT_EQ(marked, (std::vector<bool>{false, true, false, true, false}));
}

TEST(Dispersion, DescriptionNamesTheModelAndEveryValueWithItsUnit)
{
    // Energies carry eV, einf has no unit, and Sellmeier C values carry µm².
    EXPECT_EQ(DispersionDescription({DispersionKind::TaucLorentz, 0, {4.1, 180, 5.2, 1.4, 2.3}}),
              "Tauc-Lorentz: Eg = 4.1 eV, A = 180 eV, E0 = 5.2 eV, C = 1.4 eV, einf = 2.3");
    EXPECT_EQ(DispersionDescription({DispersionKind::Sellmeier, 2, {1, 0.01, 0.5, 100}}),
              "Sellmeier: B1 = 1, C1 = 0.01 µm², B2 = 0.5, C2 = 100 µm²");
}

}  // namespace
}  // namespace lamivex
