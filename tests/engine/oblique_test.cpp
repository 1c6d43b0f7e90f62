/*
 * Tests oblique incidence in the stack model: Fresnel reflectance of a bare substrate, Brewster's
 * angle, a quarter-wave layer at its tilted condition, and agreement of every kernel with an
 * independent transcription. It also checks that all polarisations give the same bits along the
 * normal, that splitting the points never changes the bits, and how an opaque layer behaves.
 * Transcription recomputes one point in std::complex. P is the product of the layer matrices taken
 * from the front, Q the product taken from the substrate side. The front and back faces and the
 * substrate's absorption are then joined in an incoherent sum of repeated passes.
 */
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model.h"

namespace lamivex {
namespace {

using C = std::complex<double>;

// Multiply degrees by this to get radians.
constexpr double kDegree = std::numbers::pi / 180;

IndexOnPoints Constant(std::size_t points, double n, double k)
{
    return {std::vector<double>(points, n), std::vector<double>(points, k)};
}

// A bare substrate of index n with a rough back, at one wavelength.
Design BareSubstrate(double n, double angle, Polarisation polarisation, bool specularBack = false)
{
    Design design;
    design.wavelength = {550};
    design.substrate = Constant(1, n, 0);
    design.substrateThicknessMm = 1;
    design.specularBack = specularBack;
    design.incidentAngle = angle;
    design.polarisation = polarisation;
    return design;
}

// The model written out point by point in complex arithmetic, from the formulas for tilted media.
struct Expected {
    double T, R;
};

Expected Transcription(const Design& d, std::size_t i)
{
    // The ambient index is 1, so N·sinθ equals sin0 in every medium; each layer's N·cosθ is
    // derived from this.
    const double sin0 = std::sin(d.incidentAngle * kDegree);
    const double cos0 = std::cos(d.incidentAngle * kDegree);
    const auto result = [&](bool p) {
        const auto tilted = [&](double n, double k) {
            // The complex index is n − ik, so absorption appears as a negative imaginary part.
            const C N(n, -k);
            C nCos = std::sqrt(N * N - sin0 * sin0);
            // Of the two square roots, the one with an imaginary part no greater than zero is
            // kept, so the wave decays into an absorbing medium under the n − ik sign convention.
            if (nCos.imag() > 0) nCos = -nCos;
            // s light uses N·cosθ as the tilted admittance and p light uses N² / (N·cosθ) = N /
            // cosθ; N·cosθ is returned as well for the phase.
            return std::pair{nCos, p ? N * N / nCos : nCos};
        };
        // The ambient's admittance follows the same rule with N = 1.
        const double eta0 = p ? 1 / cos0 : cos0;
        const double lambda = d.wavelength[i];
        // P is right-multiplied so it holds L1·…·Lm as seen from the front. Q is left-multiplied
        // so it holds Lm·…·L1 as seen from inside the substrate.
        C P[2][2] = {{1, 0}, {0, 1}}, Q[2][2] = {{1, 0}, {0, 1}};
        for (const DesignLayer& layer : d.layers) {
            const auto [nCos, eta] = tilted(d.materials[layer.material].n[i], d.materials[layer.material].k[i]);
            // Phase thickness 2π·N·cosθ·d/λ, with 2π written to seven decimals to match the model.
            const C delta = 6.2831853 * nCos * layer.thickness / lambda;
            const C I(0, 1);
            const C L[2][2] = {{std::cos(delta), I * std::sin(delta) / eta}, {I * eta * std::sin(delta), std::cos(delta)}};
            const C newP[2][2] = {{P[0][0] * L[0][0] + P[0][1] * L[1][0], P[0][0] * L[0][1] + P[0][1] * L[1][1]},
                                  {P[1][0] * L[0][0] + P[1][1] * L[1][0], P[1][0] * L[0][1] + P[1][1] * L[1][1]}};
            const C newQ[2][2] = {{L[0][0] * Q[0][0] + L[0][1] * Q[1][0], L[0][0] * Q[0][1] + L[0][1] * Q[1][1]},
                                  {L[1][0] * Q[0][0] + L[1][1] * Q[1][0], L[1][0] * Q[0][1] + L[1][1] * Q[1][1]}};
            // C arrays cannot be assigned, so each new product is copied in whole.
            std::memcpy(&P, &newP, sizeof P);
            std::memcpy(&Q, &newQ, sizeof Q);
        }
        const auto [sCos, etaS] = tilted(d.substrate.n[i], d.substrate.k[i]);
        // [E; H] = P·[1; ηs], and Y = H/E is the stack's admittance seen from the ambient.
        const C E = P[0][0] + P[0][1] * etaS, H = P[1][0] + P[1][1] * etaS;
        const C Y = H / E;
        const double Rf = std::norm((eta0 - Y) / (eta0 + Y));
        // Fraction of the incident power that reaches the substrate.
        const double Tf = 4 * eta0 * etaS.real() / std::norm(eta0 * E + H);
        // The same for light leaving the substrate through the stack: Q is ended by the ambient's
        // admittance, and ηs plays the incident medium.
        const C E2 = Q[0][0] + Q[0][1] * eta0, H2 = Q[1][0] + Q[1][1] * eta0;
        const C Y2 = H2 / E2;
        const double Rf2 = std::norm((etaS - Y2) / (etaS + Y2));
        const double Tf2 = 4 * eta0 * etaS.real() / std::norm(etaS * E2 + H2);
        // A rough back reflects nothing back into the stack; only a polished back has this bare
        // face reflectance.
        const double Rb = d.specularBack ? std::norm((etaS - eta0) / (etaS + eta0)) : 0;
        // Transmittance of the bare back face from the substrate into the ambient.
        const double Tb = eta0 * std::norm(2.0 * etaS / (etaS + eta0)) / etaS.real();
        // One-way intensity loss across the substrate: exp(−4π·κ·d/λ), with κ = −Im(N·cosθ) and
        // the thickness converted from mm to nm.
        const double x = std::exp(-12.5663706 * -sCos.imag() / lambda * d.substrateThicknessMm * 1e6);
        // Summing the light's repeated round trips inside the substrate gives a geometric series
        // with ratio Rb·Rf2·x²; D is 1 minus that ratio.
        const double D = 1 - Rb * Rf2 * x * x;
        // T is 0 for a rough back; otherwise it takes one pass plus the repeats. R adds to the
        // front reflection the light that returns through the stack after the back face.
        return Expected{d.specularBack ? Tf * Tb * x / D : 0, Tf * Rb * Tf2 * x * x / D + Rf};
    };
    const Expected s = result(false), p = result(true);
    switch (d.polarisation) {
    case Polarisation::S: return s;
    case Polarisation::P: return p;
    case Polarisation::Mean: break;
    }
    // Unpolarised light averages the s and p intensities.
    return {(s.T + p.T) / 2, (s.R + p.R) / 2};
}

// Runs every point through the chosen kernel into fresh buffers.
Spectrum SimulateWith(const Design& design, StackKernel kernel)
{
    Spectrum spectrum{std::vector<double>(design.wavelength.size()), std::vector<double>(design.wavelength.size())};
    ModelScratch scratch;
    Simulate(design, {0, design.points()}, spectrum.T.data(), spectrum.R.data(), scratch, kernel);
    return spectrum;
}

const char* NameOf(Polarisation polarisation)
{
    return polarisation == Polarisation::S ? "s" : polarisation == Polarisation::P ? "p" : "unpolarised";
}

TEST(ObliqueIncidence, BareSlabFollowsFresnelsFormulas)
{
    const double n = 1.52;
    for (const double angle : {10.0, 45.0, 70.0, 89.0}) {
        const double cos0 = std::cos(angle * kDegree);
        // cosθ in the glass, from Snell's law.
        const double cosT = std::sqrt(1 - std::pow(std::sin(angle * kDegree) / n, 2));
        // At 45° these give rs ≈ 0.0967 and rp ≈ 0.0094, the square of rs.
        const double rs = std::pow((cos0 - n * cosT) / (cos0 + n * cosT), 2);
        const double rp = std::pow((n * cos0 - cosT) / (n * cos0 + cosT), 2);
        for (const auto& [polarisation, expected] : {std::pair{Polarisation::S, rs}, std::pair{Polarisation::P, rp},
                                                    std::pair{Polarisation::Mean, (rs + rp) / 2}}) {
            SCOPED_TRACE(std::to_string(angle) + "° " + NameOf(polarisation));
            const Spectrum rough = Simulate(BareSubstrate(n, angle, polarisation));
            EXPECT_EQ(rough.T[0], 0);
            EXPECT_NEAR(rough.R[0], expected, 1e-15);
            // Both polarised checks use the closed forms below. Averaging s and p results in those
            // forms is not the same as applying the forms to the averaged reflectance, so the
            // unpolarised case is skipped.
            if (polarisation == Polarisation::Mean) continue;
            // A lossless slab with both faces alike: the classic incoherent sum, 2R/(1 + R) and (1 − R)/(1 + R).
            const Spectrum polished = Simulate(BareSubstrate(n, angle, polarisation, true));
            // With R = 0.0967, this gives 0.1764 reflected and 0.8236 transmitted, summing to 1 as
            // it must without loss.
            EXPECT_NEAR(polished.R[0], 2 * expected / (1 + expected), 1e-15);
            EXPECT_NEAR(polished.T[0], (1 - expected) / (1 + expected), 1e-15);
        }
    }
}

TEST(ObliqueIncidence, PLightAtBrewstersAngleIsNotReflected)
{
    const double n = 1.52;
    // tanθ = n gives about 56.66°, where p light meets zero reflectance at both faces, so the
    // polished slab passes all of it.
    const double brewster = std::atan(n) / kDegree;
    const Spectrum p = Simulate(BareSubstrate(n, brewster, Polarisation::P, true));
    EXPECT_NEAR(p.R[0], 0, 1e-15);
    EXPECT_NEAR(p.T[0], 1, 1e-15);
    // s light at the same angle still reflects, which shows the zero above belongs to p alone.
    EXPECT_GT(Simulate(BareSubstrate(n, brewster, Polarisation::S, true)).R[0], 0.1);
}

TEST(ObliqueIncidence, QuarterWaveLayerAtItsTiltedConditionGivesTheQuarterWaveReflectance)
{
    // n1·cosθ1·d = λ/4: R = ((η0·ηs − η1²) ÷ (η0·ηs + η1²))² with the tilted admittances.
    const double n1 = 2.1, ns = 1.52, angle = 50, wavelength = 600;
    const double sin0 = std::sin(angle * kDegree), cos0 = std::cos(angle * kDegree);
    const double cos1 = std::sqrt(1 - std::pow(sin0 / n1, 2)), cosS = std::sqrt(1 - std::pow(sin0 / ns, 2));
    struct Case {
        Polarisation polarisation;
        double eta0, eta1, etaS;
    };
    for (const Case c : {Case{Polarisation::S, cos0, n1 * cos1, ns * cosS},
                         Case{Polarisation::P, 1 / cos0, n1 / cos1, ns / cosS}}) {
        SCOPED_TRACE(NameOf(c.polarisation));
        Design design = BareSubstrate(ns, angle, c.polarisation);
        design.wavelength = {wavelength};
        design.materials = {Constant(1, n1, 0)};
        // This thickness makes the phase exactly π/2, so the layer matrix has zeros on its
        // diagonal and Y = η1² / ηs, which yields the formula below.
        design.layers = {{0, wavelength / 4 / (n1 * cos1)}};
        const double expected = std::pow((c.eta0 * c.etaS - c.eta1 * c.eta1) / (c.eta0 * c.etaS + c.eta1 * c.eta1), 2);
        EXPECT_NEAR(Simulate(design).R[0], expected, 1e-9);  // 6.2831853 is 2π only to seven decimals
    }
}

// Absorbing films of three materials on an absorbing substrate with a polished back, at 13 points:
// three whole groups of the vectorised kernel and a partial one.
Design AbsorbingStack(double angle, Polarisation polarisation)
{
    Design design;
    // Thirteen wavelengths from 380 nm to 1120.4 nm, with n and k changing at each point so every
    // point differs.
    for (int i = 0; i < 13; ++i) design.wavelength.push_back(380 + 61.7 * i);
    const auto varying = [&](double n, double k) {
        IndexOnPoints m;
        for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
            m.n.push_back(n + 0.01 * static_cast<double>(i));
            m.k.push_back(k * (1 + 0.05 * static_cast<double>(i)));
        }
        return m;
    };
    design.materials = {varying(2.35, 0.01), varying(1.46, 0), varying(0.2, 3.1)};
    const double thickness[] = {61.2, 98.4, 12.5, 130.0, 77.7, 8.0, 45.3};
    // Materials cycle 0, 1, 2, so layers 2 and 5 are the metal-like material (n 0.2, k 3.1) at
    // 12.5 and 8 nm.
    for (int j = 0; j < 7; ++j) design.layers.push_back({static_cast<std::size_t>(j % 3), thickness[j]});
    design.substrate = varying(1.7, 2e-4);
    design.substrateThicknessMm = 0.02;
    design.specularBack = true;
    design.incidentAngle = angle;
    design.polarisation = polarisation;
    return design;
}

TEST(ObliqueIncidence, AgreesWithTheFormulasWrittenOutPointByPoint)
{
    for (const StackKernel kernel : KernelsOfThisProcessor()) {
        // 1e-6 degrees drives the tilted path with an angle close to 0.
        for (const double angle : {1e-6, 8.0, 45.0, 75.0}) {
            for (const Polarisation polarisation : {Polarisation::S, Polarisation::P, Polarisation::Mean}) {
                SCOPED_TRACE(std::to_string(angle) + "° " + NameOf(polarisation) + ", kernel " +
                             std::to_string(static_cast<int>(kernel)));
                const Design design = AbsorbingStack(angle, polarisation);
                const Spectrum spectrum = SimulateWith(design, kernel);
                for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
                    const Expected expected = Transcription(design, i);
                    // The bound is relative, 1e-12 of the expected value.
                    EXPECT_NEAR(spectrum.T[i], expected.T, 1e-12 * expected.T) << i;
                    EXPECT_NEAR(spectrum.R[i], expected.R, 1e-12 * expected.R) << i;
                }
            }
        }
    }
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ObliqueIncidence, AlongTheNormalEveryPolarisationTakesTheNormalPathToTheBit)
{
    // Along the normal, s and p admittances coincide (ambient 1, layer N), so every polarisation
    // must give the same bits.
    const Design normal = AbsorbingStack(0, Polarisation::Mean);
    for (const StackKernel kernel : KernelsOfThisProcessor()) {
        const Spectrum expected = SimulateWith(normal, kernel);
        for (const Polarisation polarisation : {Polarisation::S, Polarisation::P}) {
            const Spectrum spectrum = SimulateWith(AbsorbingStack(0, polarisation), kernel);
            for (std::size_t i = 0; i < normal.wavelength.size(); ++i) {
                EXPECT_TRUE(SameBits(spectrum.T[i], expected.T[i]) && SameBits(spectrum.R[i], expected.R[i])) << i;
            }
        }
        // And the tilted path joins it as the angle goes to 0.
        const Spectrum nearlyNormal = SimulateWith(AbsorbingStack(1e-7, Polarisation::Mean), kernel);
        for (std::size_t i = 0; i < normal.wavelength.size(); ++i) {
            EXPECT_NEAR(nearlyNormal.T[i], expected.T[i], 1e-12 * expected.T[i]) << i;
            EXPECT_NEAR(nearlyNormal.R[i], expected.R[i], 1e-12 * expected.R[i]) << i;
        }
    }
}

TEST(ObliqueIncidence, AnySplitOfThePointsGivesTheSameBits)
{
    const Design design = AbsorbingStack(45, Polarisation::Mean);
    const Spectrum whole = Simulate(design);
    ModelScratch scratch;
    // With groups of four points, {4, 12} covers two whole groups, {8, 13} one whole group and the
    // partial one, and {12, 13} the partial group alone.
    for (const PointRange split : {PointRange{0, 4}, PointRange{4, 12}, PointRange{8, 13}, PointRange{12, 13}}) {
        std::vector<double> T(split.end - split.begin), R(split.end - split.begin);
        Simulate(design, split, T.data(), R.data(), scratch);
        for (Integer i = split.begin; i < split.end; ++i) {
            EXPECT_TRUE(SameBits(T[i - split.begin], whole.T[i])) << i;
            EXPECT_TRUE(SameBits(R[i - split.begin], whole.R[i])) << i;
        }
    }
}

TEST(ObliqueIncidence, OpaqueLayerReflectsAsASemiInfiniteSlabOfItsMaterial)
{
    for (const Polarisation polarisation : {Polarisation::S, Polarisation::P}) {
        Design design = AbsorbingStack(60, polarisation);
        // 1e5 nm of the metal-like material lets no light reach the layer beneath it, so T is
        // exactly 0.
        design.layers = {{1, 98.4}, {2, 1e5}, {0, 61.2}};
        Design slab = design;
        slab.layers = {{1, 98.4}};
        slab.substrate = design.materials[2];
        // With a rough back, the slab's substrate reflects nothing from behind and stands for an
        // unbounded slab of the metal.
        slab.specularBack = false;
        const Spectrum expected = Simulate(slab);
        for (const StackKernel kernel : KernelsOfThisProcessor()) {
            const Spectrum spectrum = SimulateWith(design, kernel);
            for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
                EXPECT_EQ(spectrum.T[i], 0) << i;
                EXPECT_NEAR(spectrum.R[i], expected.R[i], 1e-12 * expected.R[i]) << i;
            }
        }
    }
}

}  // namespace
}  // namespace lamivex
