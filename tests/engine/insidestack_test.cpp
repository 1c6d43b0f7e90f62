#include "engine/insidestack.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/optics.h"
#include "files/nkfile.h"

namespace lamivex {
namespace {

using C = std::complex<double>;

constexpr double kLightSpeed = 299.792458;  // nm/fs
constexpr double kDegree = std::numbers::pi / 180;

// A medium whose n and k run linearly with the wavelength: n + dn·(λ − λc) about the centre λc.
struct Medium {
    double n, k;
    double dn = 0, dk = 0;
};

constexpr double kCentre = 800;

// A design of the given media at the given wavelengths: layers of materials[...] from the front, the
// substrate semi-infinite in effect (rough back), with the dispersion of every medium.
struct Stack {
    Design design;
    DesignDispersion dispersion;
};

Stack StackOf(const std::vector<double>& wavelength, const std::vector<Medium>& materials,
              const std::vector<DesignLayer>& layers, Medium substrate, double angle = 0,
              Polarisation polarisation = Polarisation::S)
{
    const auto onPoints = [&](const Medium& m, IndexOnPoints& index, IndexOnPoints& slopes) {
        for (const double w : wavelength) {
            index.n.push_back(m.n + m.dn * (w - kCentre));
            index.k.push_back(m.k + m.dk * (w - kCentre));
            slopes.n.push_back(m.dn);
            slopes.k.push_back(m.dk);
        }
    };
    Stack s;
    s.design.wavelength = wavelength;
    for (const Medium& m : materials) {
        onPoints(m, s.design.materials.emplace_back(), s.dispersion.materials.emplace_back());
    }
    onPoints(substrate, s.design.substrate, s.dispersion.substrate);
    s.design.layers = layers;
    s.design.substrateThicknessMm = 1;
    s.design.incidentAngle = angle;
    s.design.polarisation = polarisation;
    return s;
}

// (HL)^pairs at quarter waves of the centre, H at the front.
std::vector<DesignLayer> QuarterWavePairs(int pairs, double nH, double nL)
{
    std::vector<DesignLayer> layers;
    for (int p = 0; p < pairs; ++p) {
        layers.push_back({0, kCentre / (4 * nH)});
        layers.push_back({1, kCentre / (4 * nL)});
    }
    return layers;
}

TEST(InsideStack, GroupDelayThroughOneLayerIsItsGroupOpticalThickness)
{
    // On a substrate of its own index nothing reflects behind the layer: t is the front face's
    // transmission times the phase across the layer, so GD = q·d/c with q = N·cosθ, and the group
    // index n − λ·dn/dλ where the layer disperses. With n linear in λ the GDD vanishes.
    const struct {
        Medium layer;
        double thickness, angle;
        Polarisation polarisation;
    } cases[] = {
        {{1.5, 0}, 10000, 0, Polarisation::S},
        {{2.1, 0}, 3000, 0, Polarisation::P},
        {{1.5, 0}, 10000, 40, Polarisation::S},
        {{1.5, 0}, 10000, 60, Polarisation::P},
        {{1.5, 0, -4e-5}, 10000, 0, Polarisation::S},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer.n + c.angle);
        const Stack s = StackOf({kCentre}, {c.layer}, {{0, c.thickness}}, c.layer, c.angle, c.polarisation);
        const LightAmplitudes a = QuantitiesOf(s.design, s.dispersion).lights.at(0);
        const double sine = std::sin(c.angle * kDegree);
        const double q = std::sqrt(c.layer.n * c.layer.n - sine * sine);
        // d(ω·q)/dω = q − λ·n·(dn/dλ)/q.
        const double expected = (q - kCentre * c.layer.n * c.layer.dn / q) * c.thickness / kLightSpeed;
        EXPECT_NEAR(a.gdT[0], expected, 1e-9 * expected);
        EXPECT_NEAR(a.gddT[0], 0, 1e-9 * expected * expected);
    }
}

TEST(InsideStack, QuarterWaveMirrorDelaysByTheTextbookValueAtItsCentre)
{
    // H at the front of many pairs: Z = 1/Y ≈ i·x/(nH − nL) for the phase x past a quarter wave, so
    // r ≈ −exp(−2i·x/(nH − nL)) and GD = λ0/(2c·(nH − nL)); by symmetry the GDD vanishes there.
    const struct {
        double nH, nL;
    } cases[] = {{2.35, 1.45}, {1.9, 1.38}, {4.0, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nH);
        const Stack s = StackOf({kCentre}, {{c.nH, 0}, {c.nL, 0}}, QuarterWavePairs(60, c.nH, c.nL), {1.52, 0});
        const LightAmplitudes a = QuantitiesOf(s.design, s.dispersion).lights.at(0);
        const double expected = kCentre / (2 * kLightSpeed * (c.nH - c.nL));
        EXPECT_NEAR(a.gdR[0], expected, 1e-6 * expected);
        EXPECT_NEAR(std::abs(a.phaseR[0]), 180, 1e-6);
        EXPECT_NEAR(a.gddR[0], 0, 1e-6 * expected * expected);
    }
}

TEST(InsideStack, BareInterfaceNeitherDelaysNorDisperses)
{
    // No layer: r and t of a face between non-dispersive media do not change with ω, even on a metal
    // or beyond the critical angle.
    const struct {
        Medium substrate;
        double angle;
        Polarisation polarisation;
    } cases[] = {
        {{1.52, 0}, 0, Polarisation::S},    {{1.52, 0}, 70, Polarisation::P}, {{0.2, 3.4}, 0, Polarisation::S},
        {{0.2, 3.4}, 45, Polarisation::P}, {{1.52, 0}, 45, Polarisation::Mean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const Stack s = StackOf({500, kCentre}, {}, {}, c.substrate, c.angle, c.polarisation);
        for (const LightAmplitudes& a : QuantitiesOf(s.design, s.dispersion).lights) {
            for (int i = 0; i < 2; ++i) {
                for (const double v : {a.gdR[i], a.gdT[i], a.gddR[i], a.gddT[i]}) EXPECT_NEAR(v, 0, 1e-12);
            }
        }
    }
}

TEST(InsideStack, PhaseDelayAndDispersionAgreeWithDifferencesOfThePhase)
{
    // Three dispersive layers, one absorbing, on a dispersive substrate: the phase at ω ± h against
    // GD and GDD at ω, in each light at an angle.
    const std::vector<Medium> materials{{2.2, 0, -2e-4}, {1.46, 0, -3e-5}, {0.8, 2.5, 1e-3, 4e-3}};
    const std::vector<DesignLayer> layers{{0, 95}, {1, 140}, {2, 12}, {0, 210}, {1, 60}};
    const double omega = kTwoPi * kLightSpeed / kCentre, h = omega * 1e-4;
    std::vector<double> wavelength;
    for (const double w : {omega - h, omega, omega + h}) wavelength.push_back(kTwoPi * kLightSpeed / w);
    for (const Polarisation polarisation : {Polarisation::S, Polarisation::P}) {
        const Stack s = StackOf(wavelength, materials, layers, {1.7, 0.01, -1e-4, 0}, 35, polarisation);
        const LightAmplitudes a = QuantitiesOf(s.design, s.dispersion).lights.at(0);
        const auto check = [&](const std::vector<C>& amplitude, const std::vector<double>& phase,
                               const std::vector<double>& gd, const std::vector<double>& gdd) {
            EXPECT_NEAR(phase[1], std::arg(amplitude[1]) / kDegree, 1e-9);
            const double below = std::arg(amplitude[0] / amplitude[1]), above = std::arg(amplitude[2] / amplitude[1]);
            EXPECT_NEAR(gd[1], -(above - below) / (2 * h), 1e-6 * std::abs(gd[1]) + 1e-6);
            EXPECT_NEAR(gdd[1], -(above + below) / (h * h), 1e-3 * std::abs(gdd[1]) + 1e-2);
        };
        check(a.r, a.phaseR, a.gdR, a.gddR);
        check(a.t, a.phaseT, a.gdT, a.gddT);
    }
}

// The field of a design at one wavelength on a fine grid.
struct FieldAt {
    std::vector<DepthSample> samples;
    StackField field;
};

FieldAt FieldOfStack(const Stack& s, double step)
{
    FieldAt f{SampledDepths(s.design, step), {}};
    f.field = FieldOf(s.design, f.samples);
    return f;
}

TEST(InsideStack, FieldIsIncidentPlusReflectedInFrontContinuousInsideAndTransmittedBehind)
{
    const std::vector<Medium> materials{{2.35, 0}, {1.45, 0}, {1.2, 1.8}};
    const std::vector<DesignLayer> layers{{0, 85}, {1, 137}, {2, 9}, {0, 85}, {1, 137}};
    for (const double angle : {0.0, 30.0}) {
        SCOPED_TRACE(angle);
        const Stack s = StackOf({kCentre}, materials, layers, {1.52, 0}, angle, Polarisation::S);
        const FieldAt f = FieldOfStack(s, 3);
        const LightAmplitudes a = QuantitiesOf(s.design, s.dispersion).lights.at(0);
        const double kz = kTwoPi / kCentre * std::cos(angle * kDegree);
        for (std::size_t i = 0; i < f.samples.size(); ++i) {
            const DepthSample& at = f.samples[i];
            if (at.medium == 0) {
                const C I(0, 1);
                const C E = std::exp(-I * kz * at.depth) + a.r[0] * std::exp(I * kz * at.depth);
                EXPECT_NEAR(f.field.E2[i], std::norm(E), 1e-9);
            }
            // Each interface comes twice: the field along the layers is the same on both sides.
            if (i > 0 && f.samples[i - 1].depth == at.depth) {
                EXPECT_NEAR(f.field.E2[i], f.field.E2[i - 1], 1e-9);
            }
            if (at.medium == layers.size() + 1 && f.samples[i - 1].medium != at.medium) {
                EXPECT_NEAR(f.field.E2[i], std::norm(a.t[0]), 1e-12);
            }
        }
    }
}

TEST(InsideStack, WholeFieldOfPLightBehindTheStackIsTransmittedAmplitudeSquared)
{
    const Stack s = StackOf({kCentre}, {{2.35, 0}, {0.5, 3}}, {{0, 120}, {1, 7}, {0, 60}}, {1.52, 0}, 55,
                            Polarisation::P);
    const LightAmplitudes a = QuantitiesOf(s.design, s.dispersion).lights.at(0);
    const double total = 187;
    const std::vector<DepthSample> behind = DepthsIn(s.design, {total, total + 100});
    ASSERT_EQ(behind[0].medium, 4u);
    const StackField f = FieldOf(s.design, behind);
    EXPECT_NEAR(f.E2[0], std::norm(a.t[0]), 1e-12);
    EXPECT_NEAR(f.E2[1], std::norm(a.t[0]), 1e-12);  // a clear substrate carries it undimmed
}

TEST(InsideStack, CoatingAbsorbsWhatTheFieldDepositsInItsAbsorbingLayers)
{
    // Between a clear ambient and a clear semi-infinite substrate, 1 − |r|² − T into the substrate
    // equals ∫ 4π·n·k·|E|²/(λ·cosθ0) dz over the layers, in s and in p light (the whole field).
    const std::vector<Medium> materials{{2.1, 0.02}, {1.46, 0}, {0.15, 3.2}};
    const std::vector<DesignLayer> layers{{0, 95}, {2, 11}, {1, 140}, {2, 6}, {0, 95}};
    const double ns = 1.52;
    for (const double angle : {0.0, 50.0}) {
        for (const Polarisation polarisation : {Polarisation::S, Polarisation::P}) {
            SCOPED_TRACE(angle + (polarisation == Polarisation::P ? 1000 : 0));
            const Stack s = StackOf({633}, materials, layers, {ns, 0}, angle, polarisation);
            const LightAmplitudes a = QuantitiesOf(s.design, s.dispersion).lights.at(0);
            const double sine = std::sin(angle * kDegree), cos0 = std::cos(angle * kDegree);
            const double cosS = std::sqrt(1 - sine * sine / (ns * ns));
            const double absorbed = 1 - std::norm(a.r[0]) - ns * cosS / cos0 * std::norm(a.t[0]);
            // Simpson's rule through each layer.
            double integral = 0, top = 0;
            for (const DesignLayer& layer : layers) {
                const Medium& m = materials[layer.material];
                constexpr int kIntervals = 2000;
                std::vector<double> depth;
                for (int i = 0; i <= kIntervals; ++i) depth.push_back(top + layer.thickness * i / kIntervals);
                std::vector<DepthSample> samples = DepthsIn(s.design, depth);
                samples.back().medium = samples.front().medium;  // the bottom, still in this layer
                const StackField f = FieldOf(s.design, samples);
                double sum = 0;
                for (int i = 0; i <= kIntervals; ++i) sum += f.E2[i] * (i == 0 || i == kIntervals ? 1 : i % 2 ? 4 : 2);
                integral += 4 * std::numbers::pi * m.n * m.k / (633 * cos0) * sum * layer.thickness / (3 * kIntervals);
                top += layer.thickness;
            }
            EXPECT_NEAR(integral, absorbed, 1e-7);
            EXPECT_GT(absorbed, 0.05);
        }
    }
}

TEST(InsideStack, AdmittanceOfQuarterWavePairsEndsAtTheKnownValue)
{
    // Each (HL) pair multiplies the admittance by (nH/nL)²: (nH/nL)^2N·ns at the front.
    const double nH = 2.35, nL = 1.45, ns = 1.52;
    for (const int pairs : {1, 2, 5}) {
        const Stack s = StackOf({kCentre}, {{nH, 0}, {nL, 0}}, QuarterWavePairs(pairs, nH, nL), {ns, 0});
        const std::vector<DepthSample> samples = SampledDepths(s.design, 1);
        const std::vector<C> Y = AdmittanceOf(s.design, samples).at(0);
        const double expected = std::pow(nH / nL, 2 * pairs) * ns;
        std::size_t front = 0;
        while (samples[front].medium == 0) ++front;  // the first sample of the first layer
        // The program's 2π is short of π's by a part in 10⁹, and so the quarter waves.
        EXPECT_NEAR(Y[front].real(), expected, 1e-6 * expected);
        EXPECT_NEAR(Y[front].imag(), 0, 1e-6 * expected);
        EXPECT_NEAR(Y.back().real(), ns, 1e-12);
        // The ambient does not change the admittance the stack presents: its locus ends on the front.
        EXPECT_NEAR(std::abs(Y[front - 1] - Y[front]), 0, 1e-9 * expected);
    }
}

TEST(InsideStack, FieldInsideAThickMetalIsFiniteAndFadesAway)
{
    // 20 µm of metal on glass: the products leave the range of doubles, the field must not.
    const Stack s = StackOf({kCentre}, {{0.15, 5}, {1.46, 0}}, {{1, 100}, {0, 20000}}, {1.52, 0}, 20, Polarisation::Mean);
    const FieldAt f = FieldOfStack(s, 50);
    double deepest = 1;
    for (std::size_t i = 0; i < f.samples.size(); ++i) {
        ASSERT_TRUE(std::isfinite(f.field.E2[i])) << f.samples[i].depth;
        if (f.samples[i].medium == 2 && f.samples[i].depth > 1000) deepest = std::min(deepest, f.field.E2[i]);
        if (f.samples[i].medium == 3) {
            EXPECT_EQ(f.field.E2[i], 0);
        }
    }
    EXPECT_EQ(deepest, 0);
    for (const LightAmplitudes& a : QuantitiesOf(s.design, s.dispersion).lights) {
        EXPECT_TRUE(std::isfinite(a.phaseR[0]) && std::isfinite(a.gdR[0]) && std::isfinite(a.gddR[0]));
        EXPECT_TRUE(std::isfinite(a.phaseT[0]) && std::isfinite(a.gdT[0]));
        EXPECT_EQ(a.t[0], C(0, 0));
    }
    for (const auto& Y : AdmittanceOf(s.design, SampledDepths(s.design, 50))) {
        for (const C& y : Y) {
            EXPECT_TRUE(std::isfinite(y.real()) && std::isfinite(y.imag()));
        }
    }
}

TEST(InsideStack, TransmittanceAndReflectanceAgainstAngleAreTheSimulationsAtEachAngle)
{
    Stack s = StackOf({kCentre}, {{2.35, 0}, {1.45, 0}}, QuarterWavePairs(4, 2.35, 1.45), {1.52, 0});
    s.design.specularBack = true;
    const std::vector<double> angles = AnglesOf(0, 89.9, 0.1);
    ASSERT_EQ(angles.size(), 900u);
    EXPECT_EQ(angles.back(), 89.9);
    const AngleScan scan = AngleScanOf(s.design, angles);
    for (const std::size_t i : {std::size_t{0}, std::size_t{250}, std::size_t{899}}) {
        Design at = s.design;
        at.incidentAngle = angles[i];
        const double* values[] = {&scan.Ts[i], &scan.Tp[i], &scan.T[i]};
        const double* reflected[] = {&scan.Rs[i], &scan.Rp[i], &scan.R[i]};
        int l = 0;
        for (const Polarisation polarisation : {Polarisation::S, Polarisation::P, Polarisation::Mean}) {
            at.polarisation = polarisation;
            const Spectrum expected = Simulate(at);
            EXPECT_EQ(*values[l], expected.T[0]);
            EXPECT_EQ(*reflected[l], expected.R[0]);
            ++l;
        }
    }
    EXPECT_TRUE(AnglesOf(10, 5, 1).empty());
    EXPECT_TRUE(AnglesOf(0, 90, 1).empty());
    EXPECT_TRUE(AnglesOf(0, 10, 0).empty());
    EXPECT_TRUE(AnglesOf(0, 10, NAN).empty());
}

TEST(InsideStack, SlopesFollowTheTablesInterpolationInEitherOrder)
{
    NKFileContents ascending;
    ascending.wavelength = {0, 400, 500, 700};
    ascending.n = {0, 2.0, 1.9, 1.5};
    ascending.k = {0, 0.1, 0.0, 0.0};
    ascending.count = 3;
    NKFileContents descending = ascending;
    for (auto* v : {&descending.wavelength, &descending.n, &descending.k}) std::reverse(v->begin() + 1, v->end());
    const std::vector<double> wavelength{300, 400, 450, 500, 600, 700, 800};
    for (const NKFileContents* table : {&ascending, &descending}) {
        const IndexOnPoints slopes = SlopesOnPointsOf(*table, wavelength);
        const std::vector<double> n{0, -0.0005, -0.001, -0.0015, -0.002, -0.001, 0};
        const std::vector<double> k{0, -0.0005, -0.001, -0.0005, 0, 0, 0};
        for (std::size_t i = 0; i < wavelength.size(); ++i) {
            EXPECT_NEAR(slopes.n[i], n[i], 1e-15) << wavelength[i];
            EXPECT_NEAR(slopes.k[i], k[i], 1e-15) << wavelength[i];
        }
    }
}

}  // namespace
}  // namespace lamivex
