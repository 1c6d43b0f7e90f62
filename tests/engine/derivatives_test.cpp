/*
 * Tests of the analytic derivatives of the thin-film model. SimulateWithDerivatives,
 * SimulateWithLayerDerivatives and NeedleValues each return the spectrum along with derivatives,
 * and every test compares them with Simulate: the spectrum to the bit or to rounding, the
 * derivatives against central differences of ±1e-3. The designs come from AbsorbingDesign,
 * OpaqueMetalDesign and FilmOverMetal, with cases varying angle, polarisation, back surface and
 * metal thickness. Needle values are checked against the weighted merit change when Inserted
 * places a layer of ±1e-3 nm at each depth.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/derivatives.h"
#include "film_over_metal.h"

namespace lamivex {
namespace {

// Absorbing and transparent films on an absorbing substrate, at 11 points (a partial group at the
// end), the wavelengths spread so that some layers sit on both sides of a quarter wave.
Design AbsorbingDesign(bool specularBack)
{
    Design design;
    // Points from 380 to 997 nm, 61.7 nm apart.
    for (int i = 0; i < 11; ++i) design.wavelength.push_back(380 + 61.7 * i);
    const auto constant = [](double n, double k) {
        return IndexOnPoints{std::vector<double>(11, n), std::vector<double>(11, k)};
    };
    IndexOnPoints dispersive = constant(0, 0);
    for (int i = 0; i < 11; ++i) {
        // A Cauchy-like dispersion: at 380 nm n is 2.1 + 30000 / 144400, about 2.31, falling to
        // about 2.13 at 997 nm, while k falls from 0.08 by a factor e every 150 nm.
        dispersive.n[i] = 2.1 + 3e4 / (design.wavelength[i] * design.wavelength[i]);
        dispersive.k[i] = 0.08 * std::exp(-(design.wavelength[i] - 380) / 150);
    }
    design.materials = {dispersive, constant(1.46, 0), constant(3.2, 1.9)};  // the last a thin metal
    design.substrate = constant(1.7, 2e-5);
    design.substrateThicknessMm = 0.5;
    design.specularBack = specularBack;
    const double thickness[] = {61.2, 98.4, 8.5, 130.0, 12.5, 77.7};
    // Each layer names a material by its index in design.materials; index 2 is the metal, here
    // only 8.5 nm thick.
    const std::size_t material[] = {0, 1, 2, 0, 1, 0};
    for (int j = 0; j < 6; ++j) design.layers.push_back({material[j], thickness[j]});
    return design;
}

// memcmp compares the bit patterns, so 0 and -0 differ and identical NaNs match, unlike ==.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every layer's derivatives against central differences of the model, point by point.
void ExpectCentralDifferences(const Design& design, const SpectrumWithDerivatives& analytic)
{
    // The derivative arrays are point-major: the entry for point i and layer j sits at i * m + j.
    const std::size_t m = design.layers.size();
    constexpr double h = 1e-3;
    for (std::size_t j = 0; j < m; ++j) {
        Design up = design, down = design;
        up.layers[j].thickness += h;
        down.layers[j].thickness -= h;
        const Spectrum above = Simulate(up), below = Simulate(down);
        for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
            // The central difference has an error of order h², far below the tolerance of 1e-8
            // plus 1e-5 of the value.
            const double dT = (above.T[i] - below.T[i]) / (2 * h), dR = (above.R[i] - below.R[i]) / (2 * h);
            EXPECT_NEAR(analytic.dT[i * m + j], dT, 1e-8 + 1e-5 * std::abs(dT)) << "layer " << j << " point " << i;
            EXPECT_NEAR(analytic.dR[i * m + j], dR, 1e-8 + 1e-5 * std::abs(dR)) << "layer " << j << " point " << i;
        }
    }
}

TEST(ThicknessDerivatives, MatchCentralDifferencesAtEveryAngleAndPolarisation)
{
    // Angles from the normal to 89°, s, p and their mean, with a rough back only at 0° and 45°.
    const struct {
        double angle;
        Polarisation polarisation;
        bool specular;
    } cases[] = {{0, Polarisation::Mean, false}, {0, Polarisation::Mean, true},  {30, Polarisation::S, true},
                 {30, Polarisation::P, true},    {45, Polarisation::Mean, true}, {45, Polarisation::Mean, false},
                 {75, Polarisation::P, true},    {89, Polarisation::S, true},    {60, Polarisation::Mean, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << "° " << PolarisationKeyword(c.polarisation)
                                        << (c.specular ? " specular back" : " rough back"));
        Design design = AbsorbingDesign(c.specular);
        design.incidentAngle = c.angle;
        design.polarisation = c.polarisation;
        SpectrumWithDerivatives analytic;
        DerivativeScratch scratch;
        SimulateWithDerivatives(design, analytic, scratch);
        ExpectCentralDifferences(design, analytic);
        // With a rough back every transmittance derivative must be exactly zero, not just small.
        if (!c.specular) {
            for (double d : analytic.dT) EXPECT_EQ(d, 0) << "a rough back transmits nothing, whatever the films";
        }
    }
}

TEST(ThicknessDerivatives, ComeWithTheSimulatedSpectrumToTheBitOnEveryKernelAndAngle)
{
    for (const double angle : {0.0, 45.0}) {
        Design design = AbsorbingDesign(true);
        design.incidentAngle = angle;
        // Both the baseline kernel and BestStackKernel must give the same bits as Simulate run
        // with that kernel over all 11 points.
        for (const StackKernel kernel : {StackKernel::Baseline, BestStackKernel()}) {
            std::vector<double> T(11), R(11);
            ModelScratch modelScratch;
            Simulate(design, {0, 11}, T.data(), R.data(), modelScratch, kernel);
            SpectrumWithDerivatives withDerivatives;
            DerivativeScratch scratch;
            SimulateWithDerivatives(design, withDerivatives, scratch, kernel);
            for (std::size_t i = 0; i < T.size(); ++i) {
                // Compared by bits, so even a difference in the last place or in the sign of zero
                // fails.
                EXPECT_TRUE(SameBits(withDerivatives.T[i], T[i])) << angle << "° point " << i;
                EXPECT_TRUE(SameBits(withDerivatives.R[i], R[i])) << angle << "° point " << i;
            }
        }
    }
}

// Silica over a chromium-like metal thick enough that its matrix leaves the range of doubles at
// some points and not at others.
Design OpaqueMetalDesign(double metalThickness)
{
    Design design = AbsorbingDesign(true);
    design.materials = {IndexOnPoints{std::vector<double>(11, 1.46), std::vector<double>(11, 0)},
                        IndexOnPoints{std::vector<double>(11, 3.1), std::vector<double>(11, 3.3)}};
    // The metal's k rises linearly from 3.92 at 380 nm to about 6.39 at 997 nm, so its attenuation
    // differs from point to point.
    for (int i = 0; i < 11; ++i) design.materials[1].k[i] = 2.4 + 0.004 * design.wavelength[i];
    design.layers = {{0, 100}, {1, metalThickness}};
    return design;
}

TEST(ThicknessDerivatives, StayFiniteBehindAnOpaqueMetal)
{
    // 300 nm stays within the range of doubles and must match Simulate exactly; 8000 and 20000 nm
    // pass it and are compared to rounding.
    for (const double metal : {300.0, 8000.0, 20000.0}) {
        for (const double angle : {0.0, 50.0}) {
            SCOPED_TRACE(testing::Message() << metal << " nm of metal at " << angle << "°");
            Design design = OpaqueMetalDesign(metal);
            design.incidentAngle = angle;
            SpectrumWithDerivatives out;
            DerivativeScratch scratch;
            SimulateWithDerivatives(design, out, scratch);
            const Spectrum plain = Simulate(design);
            for (std::size_t i = 0; i < 11; ++i) {
                EXPECT_TRUE(std::isfinite(out.T[i]) && std::isfinite(out.R[i])) << i;
                if (metal < 8000) {
                    EXPECT_EQ(out.T[i], plain.T[i]) << i;
                    EXPECT_EQ(out.R[i], plain.R[i]) << i;
                    continue;
                }
                // Past the range of doubles each pass scales its products in its own way: the same
                // spectrum to rounding, not to the bit.
                EXPECT_NEAR(out.T[i], plain.T[i], 1e-13) << i;
                EXPECT_NEAR(out.R[i], plain.R[i], 1e-13) << i;
                // With two layers the metal is layer 1, found at index i * 2 + 1.
                EXPECT_NEAR(out.dT[i * 2 + 1], 0, 1e-12) << "the opaque layer passes nothing at " << i;
                EXPECT_NEAR(out.dR[i * 2 + 1], 0, 1e-12) << "nor does its thickness change R at " << i;
            }
            ExpectCentralDifferences(design, out);
        }
    }
}

TEST(ThicknessDerivatives, ABareSubstrateHasNoneAndLongStacksSpanSeveralBlocks)
{
    Design design = AbsorbingDesign(true);
    // With no layers the spectrum is that of the bare substrate and there are no derivatives at
    // all.
    design.layers.clear();
    SpectrumWithDerivatives out;
    DerivativeScratch scratch;
    SimulateWithDerivatives(design, out, scratch);
    EXPECT_EQ(out.T, Simulate(design).T);
    EXPECT_TRUE(out.dT.empty());

    // 70 points and 40 layers: blocks of points and a partial group, the same scratch grown again.
    design = AbsorbingDesign(true);
    design.wavelength.clear();
    for (int i = 0; i < 70; ++i) design.wavelength.push_back(400 + 5.3 * i);
    for (IndexOnPoints* m : {&design.materials[0], &design.materials[1], &design.materials[2], &design.substrate}) {
        // Each material is stretched to 70 points by repeating its first value, so it matches the
        // new wavelengths.
        m->n.assign(70, m->n[0]);
        m->k.assign(70, m->k[0]);
    }
    while (design.layers.size() < 40) design.layers.push_back({design.layers.size() % 2, 40.0 + design.layers.size()});
    // Layers alternate materials 0 and 1, each 40 nm plus its index thick, up to 40; the scratch
    // from the 11-point run is reused and must grow.
    SimulateWithDerivatives(design, out, scratch);
    const Spectrum plain = Simulate(design);
    EXPECT_EQ(out.T, plain.T);
    EXPECT_EQ(out.R, plain.R);
    const std::size_t i = 67, j = 23;
    const double h = 1e-3;
    Design up = design, down = design;
    up.layers[j].thickness += h;
    down.layers[j].thickness -= h;
    // One entry checked by central difference, at index 67 * 40 + 23 = 2703.
    EXPECT_NEAR(out.dR[i * 40 + j], (Simulate(up).R[i] - Simulate(down).R[i]) / (2 * h), 1e-7);
}

// A high-index film of 60 nm over the metal of the given thickness.
Design FilmOnThickMetal(double metal) { return FilmOverMetal(2.35, -2e-4, 60, metal); }

TEST(ThicknessDerivatives, EveryProductPathGivesTheSimulatedSpectrumBehindOpaqueMetal)
{
    // Behind some micrometres of metal the products leave the range where their squares can be
    // formed; each path that forms them must carry their growth apart as the simulation does, or R
    // comes out 1 where the stack reflects much less.
    const struct {
        double angle;
        Polarisation polarisation;
    } lights[] = {{0, Polarisation::Mean}, {45, Polarisation::S}, {45, Polarisation::P}};
    // One silica candidate, with weights of 181 values that reward transmittance and penalise
    // reflectance.
    const std::vector<IndexOnPoints> candidates = {{std::vector<double>(181, 1.46), std::vector<double>(181, 0)}};
    const std::vector<double> weightT(181, 0.5), weightR(181, -1);
    const NeedleRequest request{&candidates, &weightT, &weightR, 1e6};  // the fewest depths a layer takes
    DerivativeScratch scratch;
    // Fifty metal thicknesses, from 2000 nm to about 98986 nm in steps of 1979.3 nm, each under
    // three lights, all sharing one scratch.
    for (double metal = 2000; metal <= 100000; metal += 1979.3) {
        for (const auto& light : lights) {
            SCOPED_TRACE(testing::Message() << metal << " nm of metal at " << light.angle << "° "
                                            << PolarisationKeyword(light.polarisation));
            Design design = FilmOnThickMetal(metal);
            design.incidentAngle = light.angle;
            design.polarisation = light.polarisation;
            const Spectrum plain = Simulate(design);
            SpectrumWithDerivatives derivatives;
            SimulateWithDerivatives(design, derivatives, scratch);
            LayerDerivatives layer;
            // Derivatives with respect to layer 0, the film; its dRdn is checked below against a
            // change of material 0's n at every point.
            SimulateWithLayerDerivatives(design, 0, layer, scratch);
            SpectrumWithDerivatives withNeedle;
            NeedleFunction needle;
            NeedleValues(design, request, withNeedle, needle, scratch);
            const struct {
                const char* path;
                const SpectrumWithDerivatives& spectrum;
            } paths[] = {{"derivatives", derivatives}, {"layer derivatives", layer.stack}, {"needle function", withNeedle}};
            for (const auto& [path, spectrum] : paths) {
                for (std::size_t i = 0; i < plain.T.size(); ++i) {
                    // ASSERT ends the test at the first mismatch, so one broken path does not
                    // report through all 150 cases.
                    ASSERT_NEAR(spectrum.T[i], plain.T[i], 1e-14) << path << " at " << design.wavelength[i] << " nm";
                    ASSERT_NEAR(spectrum.R[i], plain.R[i], 1e-14) << path << " at " << design.wavelength[i] << " nm";
                }
            }
            for (const double v : needle.value) ASSERT_TRUE(std::isfinite(v));
            // The film's own derivatives, which the fits follow, against differences of the model.
            constexpr double h = 1e-3;
            // Four perturbed designs: the film's thickness up and down, and n of material 0 up and
            // down at every point.
            Design thicker = design, thinner = design, denser = design, thinnerIndex = design;
            thicker.layers[0].thickness += h;
            thinner.layers[0].thickness -= h;
            for (std::size_t i = 0; i < plain.T.size(); ++i) {
                denser.materials[0].n[i] += h;
                thinnerIndex.materials[0].n[i] -= h;
            }
            const Spectrum up = Simulate(thicker), down = Simulate(thinner);
            const Spectrum nUp = Simulate(denser), nDown = Simulate(thinnerIndex);
            // Only every ninth point, since each case already runs four extra simulations.
            for (std::size_t i = 0; i < plain.T.size(); i += 9) {
                const double dR = (up.R[i] - down.R[i]) / (2 * h), dRdn = (nUp.R[i] - nDown.R[i]) / (2 * h);
                // The film is layer 0 of two, at index i * 2.
                EXPECT_NEAR(derivatives.dR[i * 2], dR, 1e-8 + 1e-5 * std::abs(dR)) << design.wavelength[i] << " nm";
                EXPECT_NEAR(layer.dRdn[i], dRdn, 1e-7 + 1e-5 * std::abs(dRdn)) << design.wavelength[i] << " nm";
            }
        }
    }
}

}  // namespace
}  // namespace lamivex

namespace lamivex {
namespace {

// Σ weightT·T + weightR·R of a design.
double WeightedSum(const Design& design, const std::vector<double>& weightT, const std::vector<double>& weightR)
{
    // The merit whose rate of change the needle values should equal.
    const Spectrum s = Simulate(design);
    double sum = 0;
    for (std::size_t i = 0; i < s.T.size(); ++i) sum += weightT[i] * s.T[i] + weightR[i] * s.R[i];
    return sum;
}

// The design with a layer of the given material and thickness at the position.
Design Inserted(Design design, const NeedlePosition& at, std::size_t material, double thickness)
{
    // A position past the last layer appends the new layer after all the others.
    if (at.layer == design.layers.size()) {
        design.layers.push_back({material, thickness});
        return design;
    }
    const DesignLayer host = design.layers[at.layer];
    const auto where = design.layers.begin() + static_cast<std::ptrdiff_t>(at.layer);
    // At depth 0 the new layer goes directly before the host, which stays whole.
    if (at.depth == 0) {
        design.layers.insert(where, {material, thickness});
        return design;
    }
    // Otherwise the host is split: for a 61.2 nm host at depth 20, the result is 20 nm of host,
    // the new layer, then 41.2 nm of host.
    design.layers[at.layer].thickness = host.thickness - at.depth;
    design.layers.insert(design.layers.begin() + static_cast<std::ptrdiff_t>(at.layer),
                         {{host.material, at.depth}, {material, thickness}});
    return design;
}

TEST(NeedleFunction, MatchesTheInsertionOfAVeryThinLayer)
{
    const struct {
        const char* name;
        double angle;
        Polarisation polarisation;
        double metal;  // 0: the absorbing stack of six layers
        double step;   // between depths, nm
    } cases[] = {{"along the normal", 0, Polarisation::Mean, 0, 2.5},
                 {"at 45° unpolarised", 45, Polarisation::Mean, 0, 2.5},
                 {"at 60° in p light", 60, Polarisation::P, 0, 2.5},
                 {"in steps of more than a quarter wave", 0, Polarisation::Mean, 0, 40},
                 {"inside a metal film that light crosses", 0, Polarisation::Mean, 40, 2.5},
                 {"over an opaque metal", 0, Polarisation::Mean, 8000, 2.5},
                 {"over an opaque metal at 30° in s light", 30, Polarisation::S, 8000, 2.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Design design = c.metal > 0 ? OpaqueMetalDesign(c.metal) : AbsorbingDesign(true);
        design.incidentAngle = c.angle;
        design.polarisation = c.polarisation;
        // The candidates: a high index, silica, and an absorbing one.
        std::vector<IndexOnPoints> candidates = {{std::vector<double>(11, 2.35), std::vector<double>(11, 0)},
                                                 {std::vector<double>(11, 1.46), std::vector<double>(11, 0)},
                                                 {std::vector<double>(11, 2.8), std::vector<double>(11, 0.6)}};
        std::vector<double> weightT, weightR;
        for (int i = 0; i < 11; ++i) {
            // Sine and cosine weights take both signs, so T and R terms pull in mixed directions.
            weightT.push_back(0.3 * std::sin(i + 1.0));
            weightR.push_back(0.7 * std::cos(2.0 * i));
        }
        const NeedleRequest request{&candidates, &weightT, &weightR, c.step};
        SpectrumWithDerivatives spectrum;
        NeedleFunction needle;
        DerivativeScratch scratch;
        NeedleValues(design, request, spectrum, needle, scratch);
        // Behind the opaque metal each path scales its products in its own way: equal to rounding.
        const Spectrum plain = Simulate(design);
        for (std::size_t i = 0; i < plain.T.size(); ++i) EXPECT_NEAR(spectrum.T[i], plain.T[i], 1e-14) << i;

        Design withCandidates = design;
        // Candidates are appended after the design's materials, so candidate m has index
        // firstCandidate + m.
        const std::size_t firstCandidate = withCandidates.materials.size();
        for (const IndexOnPoints& m : candidates) withCandidates.materials.push_back(m);
        constexpr double h = 1e-3;
        // Some thirty depths spread through the stack, its top and its bottom included.
        const std::size_t last = needle.positions.size() - 1, stride = last / 30 + 1;
        // Steps are clamped to last so the bottom is always checked, and p = last + 1 ends the
        // loop after it.
        for (std::size_t p = 0; p <= last; p = p == last ? last + 1 : std::min(p + stride, last)) {
            const NeedlePosition at = needle.positions[p];
            for (std::size_t m = 0; m < candidates.size(); ++m) {
                const double up = WeightedSum(Inserted(withCandidates, at, firstCandidate + m, h), weightT, weightR);
                // A negative thickness gives the other side of the central difference around an
                // inserted layer of zero thickness.
                const double down = WeightedSum(Inserted(withCandidates, at, firstCandidate + m, -h), weightT, weightR);
                const double difference = (up - down) / (2 * h);
                // Values are position-major: candidate m at position p sits at p *
                // candidates.size() + m.
                EXPECT_NEAR(needle.value[p * candidates.size() + m], difference, 1e-8 + 1e-5 * std::abs(difference))
                    << "layer " << at.layer << " depth " << at.depth << " candidate " << m;
            }
        }
    }
}

TEST(NeedleFunction, ReachesEveryDepthAtTheRequestedStepAndABareSubstrate)
{
    Design design = AbsorbingDesign(true);
    std::vector<IndexOnPoints> candidates = {design.materials[1]};
    const std::vector<double> weightT(11, 1), weightR(11, -1);
    SpectrumWithDerivatives spectrum;
    NeedleFunction needle;
    DerivativeScratch scratch;
    NeedleValues(design, {&candidates, &weightT, &weightR, 1}, spectrum, needle, scratch);
    // 61.2 nm in 62 steps, 98.4 in 99, …, and the bottom of the stack.
    EXPECT_EQ(needle.positions.size(), 62u + 99 + 9 + 130 + 13 + 78 + 1);
    for (std::size_t p = 1; p < needle.positions.size() - 1; ++p) {
        const NeedlePosition& a = needle.positions[p - 1];
        const NeedlePosition& b = needle.positions[p];
        // Across a layer boundary, the gap is what remains of the earlier layer beyond its last
        // depth.
        const double gap = a.layer == b.layer ? b.depth - a.depth : design.layers[a.layer].thickness - a.depth;
        EXPECT_GT(gap, 0);
        EXPECT_LE(gap, 1 + 1e-12);
    }

    design.layers.clear();
    NeedleValues(design, {&candidates, &weightT, &weightR, 1}, spectrum, needle, scratch);
    // The bare substrate has only the bottom position.
    ASSERT_EQ(needle.positions.size(), 1u);
    Design coated = design;
    coated.materials.push_back(candidates[0]);
    coated.layers = {{coated.materials.size() - 1, 1e-3}};
    // A forward difference over a 1e-3 nm coating, hence the looser absolute term than in the
    // central differences.
    const double change = (WeightedSum(coated, weightT, weightR) - WeightedSum(design, weightT, weightR)) / 1e-3;
    EXPECT_NEAR(needle.value[0], change, 1e-5 * std::abs(change) + 1e-6);
}

TEST(NeedleFunction, AnyThicknessTakesABoundedNumberOfDepths)
{
    Design design = AbsorbingDesign(true);
    const std::vector<IndexOnPoints> candidates = {design.materials[1]};
    const std::vector<double> weightT(11, 1), weightR(11, -1);
    SpectrumWithDerivatives spectrum;
    NeedleFunction needle;
    DerivativeScratch scratch;
    // With a 1 nm step, 1e300 nm would need countless depths; the count must stay between 1000 and
    // 10000, so spacing grows with the thickness.
    for (const double thickness : {1e5, 1e8, 1e300}) {
        SCOPED_TRACE(thickness);
        design.layers = {{0, thickness}};
        NeedleValues(design, {&candidates, &weightT, &weightR, 1}, spectrum, needle, scratch);
        EXPECT_GT(needle.positions.size(), 1000u);
        EXPECT_LE(needle.positions.size(), 10000u);
        // With one layer, a position on layer 1 is the bottom of the stack.
        EXPECT_EQ(needle.positions.back().layer, 1u);
    }
}

}  // namespace
}  // namespace lamivex
