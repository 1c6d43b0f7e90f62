#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/stackkernel.h"

namespace lamivex {
namespace {

bool SameMatrix(const Matrix2& a, const Matrix2& b)
{
    const Complex x[] = {a.m11, a.m12, a.m21, a.m22};
    const Complex y[] = {b.m11, b.m12, b.m21, b.m22};
    for (int i = 0; i < 4; ++i) {
        if (x[i].re != y[i].re || x[i].im != y[i].im) return false;
    }
    return true;
}

// One layer over many points of random n, k, thickness and wavelength.
struct RandomLayer {
    explicit RandomLayer(int points, double maxK)
    {
        std::mt19937_64 random(20260612);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < points; ++i) {
            wavelength.push_back(250 + 1000 * unit(random));
            n.push_back(1 + 3 * unit(random));
            k.push_back(maxK * unit(random));
            thickness.push_back(1000 * unit(random));
        }
    }

    std::vector<double> wavelength, n, k, thickness;
};

std::vector<Matrix2> LayerMatrices(StackKernel kernel, const RandomLayer& layer)
{
    // One point at a time, each with its own thickness: a group of points with the layer's values
    // copied into all lanes.
    constexpr Integer G = kStackKernelGroup;
    std::vector<Matrix2> result;
    for (size_t i = 0; i < layer.n.size(); ++i) {
        double wavelength[G], n[G], k[G];
        std::fill_n(wavelength, G, layer.wavelength[i]);
        std::fill_n(n, G, layer.n[i]);
        std::fill_n(k, G, layer.k[i]);
        const LayerOnGrid one{n, k, layer.thickness[i]};
        Matrix2 forward[G]{}, reverse[G]{};
        MultiplyStack(kernel, wavelength, {0, G}, &one, 1, forward, reverse);
        result.push_back(forward[0]);
        EXPECT_TRUE(SameMatrix(forward[0], forward[G - 1]));
    }
    return result;
}

TEST(StackKernel, VectorisedLayerMatricesNearlyAlwaysMatchTheLibrarysToTheLastBit)
{
    if (!ProcessorRuns(StackKernel::Avx2Fma)) GTEST_SKIP() << "this processor lacks AVX2 and FMA";
    // A one-ulp difference in a layer matrix moves the reflectance of a long stack by 1e-12, so the
    // vectorised sin, cos and exp must round as the library's do, not merely come close.
    for (double maxK : {0.0, 3.0}) {
        const RandomLayer layer(4000, maxK);
        const auto vectorised = LayerMatrices(StackKernel::Avx2Fma, layer);
        const auto library = LayerMatrices(StackKernel::Baseline, layer);
        int same = 0;
        for (size_t i = 0; i < vectorised.size(); ++i) {
            same += SameMatrix(vectorised[i], library[i]);
            const Complex a[] = {vectorised[i].m11, vectorised[i].m12, vectorised[i].m21, vectorised[i].m22};
            const Complex b[] = {library[i].m11, library[i].m12, library[i].m21, library[i].m22};
            for (int e = 0; e < 4; ++e) {
                const double scale = std::abs(b[e].re) + std::abs(b[e].im);
                ASSERT_NEAR(a[e].re, b[e].re, 1e-15 * scale) << "point " << i;
                ASSERT_NEAR(a[e].im, b[e].im, 1e-15 * scale) << "point " << i;
            }
        }
        EXPECT_GT(same, 0.9 * vectorised.size()) << "k up to " << maxK;
    }
}

}  // namespace
}  // namespace lamivex
