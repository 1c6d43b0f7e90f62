/*
 * Checks the by-value Simulate against reference::Simulate, a point-by-point model, on a small
 * absorbing stack with both a rough and a polished back. It also checks that simulating any
 * sub-range of points reproduces the whole run's bits, and that a design with no layers or no
 * points still returns. SmallDesign builds the same stack twice, as a Design and as a
 * reference::Design, from shared constant rows, so both models see identical inputs.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/measurement.h"
#include "engine/model.h"
#include "reference_model.h"

namespace lamivex {
namespace {

// Rows of a table with one value of n and k throughout (two rows, so lookups are plain).
reference::NKRows Constant(double n, double k)
{
    // Entry 0 is left at zero and onPoints reads entry 1. The rows span 100 to 3000 nm, which
    // covers every grid wavelength from 400 to 775 nm.
    return {{0, 100, 3000}, {0, n, n}, {0, k, k}, 2};
}

// An absorbing two-material stack on an absorbing substrate at 11 points, a count that leaves a
// partial group of the kernel at the end.
struct SmallDesign {
    Design byValue;
    reference::Design reference;

    explicit SmallDesign(bool specularBack)
    {
        const reference::NKRows high = Constant(2.3, 0.02), low = Constant(1.46, 0), substrate = Constant(1.7, 1e-4);
        for (int i = 0; i < 11; ++i) byValue.wavelength.push_back(400 + 37.5 * i);
        const auto onPoints = [&](const reference::NKRows& rows) {
            return IndexOnPoints{std::vector<double>(11, rows.n[1]), std::vector<double>(11, rows.k[1])};
        };
        byValue.materials = {onPoints(high), onPoints(low)};
        byValue.substrate = onPoints(substrate);
        byValue.substrateThicknessMm = 0.5;
        byValue.specularBack = specularBack;
        // The layer lists are left empty here and filled in step with byValue's layers below.
        reference = {substrate, 0.5, specularBack, {}, {}, byValue.wavelength};
        const double thickness[] = {61.2, 98.4, 130.0, 12.5, 77.7};
        for (int j = 0; j < 5; ++j) {
            byValue.layers.push_back({static_cast<std::size_t>(j % 2), thickness[j]});
            // Even layers are high and odd layers low, matching material index j % 2 in byValue.
            reference.layerMaterials.push_back(j % 2 == 0 ? high : low);
            reference.layerThickness.push_back(thickness[j]);
        }
    }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ModelByValue, GivesThePointByPointSpectrumOnBothBackSurfaces)
{
    for (const bool specular : {false, true}) {
        const SmallDesign design(specular);
        const Spectrum spectrum = Simulate(design.byValue);
        const reference::Spectrum expected = reference::Simulate(design.reference);
        for (std::size_t i = 0; i < spectrum.T.size(); ++i) {
            EXPECT_NEAR(spectrum.T[i], expected.T[i], 1e-12) << i;
            EXPECT_NEAR(spectrum.R[i], expected.R[i], 1e-12) << i;
        }
    }
}

TEST(ModelByValue, AnySplitOfThePointsGivesTheSameBits)
{
    const SmallDesign design(true);
    const Spectrum whole = Simulate(design.byValue);
    ModelScratch scratch;
    // The splits start and end at different points, including a single point {8, 9}; each output
    // buffer is indexed from split.begin.
    for (const PointRange split : {PointRange{0, 4}, PointRange{4, 8}, PointRange{8, 11}, PointRange{8, 9}}) {
        std::vector<double> T(split.end - split.begin), R(split.end - split.begin);
        Simulate(design.byValue, split, T.data(), R.data(), scratch);
        for (Integer i = split.begin; i < split.end; ++i) {
            EXPECT_TRUE(SameBits(T[i - split.begin], whole.T[i])) << i;
            EXPECT_TRUE(SameBits(R[i - split.begin], whole.R[i])) << i;
        }
    }
}

TEST(ModelByValue, ABareSubstrateAndAnEmptyGridAreHandled)
{
    SmallDesign design(false);
    design.byValue.layers.clear();
    // Without layers the bare substrate still yields one value per wavelength.
    EXPECT_EQ(Simulate(design.byValue).T.size(), 11u);
    design.byValue = {};
    // A default Design has no wavelengths, so the spectrum is empty.
    EXPECT_TRUE(Simulate(design.byValue).T.empty());
}

}  // namespace
}  // namespace lamivex
