#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model.h"

namespace lamivex {
namespace {

std::vector<StackKernel> KernelsOfThisMachine()
{
    std::vector<StackKernel> kernels;
    for (const StackKernel kernel : kAllStackKernels) {
        if (ProcessorRuns(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

Spectrum SimulateWith(const Design& design, StackKernel kernel)
{
    Spectrum spectrum{std::vector<double>(design.wavelength.size()), std::vector<double>(design.wavelength.size())};
    ModelScratch scratch;
    Simulate(design, {0, design.points()}, spectrum.T.data(), spectrum.R.data(), scratch, kernel);
    return spectrum;
}

// 100 nm of silica over a chromium-like metal on glass with a polished back, from 400 to 1000 nm.
Design SilicaOverMetal(double metalThickness, double angle, Polarisation polarisation)
{
    Design design;
    for (int i = 0; i <= 180; ++i) design.wavelength.push_back(400 + 3.3333 * i);
    const auto varying = [&](double n, double k, double slope) {
        IndexOnPoints m;
        for (const double w : design.wavelength) {
            m.n.push_back(n + slope * (w - 400));
            m.k.push_back(k * (1 + 1e-3 * (w - 400)));
        }
        return m;
    };
    design.materials = {varying(1.46, 0, -2e-5), varying(2.1, 2.9, 2e-3)};
    design.layers = {{0, 100}, {1, metalThickness}};
    design.substrate = varying(1.52, 0, -1e-5);
    design.substrateThicknessMm = 1;
    design.specularBack = true;
    design.incidentAngle = angle;
    design.polarisation = polarisation;
    return design;
}

TEST(OpaqueLayers, ReflectAsTheirFirstMicrometresAtEveryThicknessWavelengthAndPolarisation)
{
    // 2 µm of the metal already let through less than e^−70 of the light, so no thicker layer can
    // change R by a part in 1e12; yet somewhere in such a sweep the products grow large enough for
    // |E|² to overflow while they stay finite.
    struct Light {
        double angle;
        Polarisation polarisation;
    };
    for (const Light light : {Light{0, Polarisation::Mean}, Light{45, Polarisation::S}, Light{45, Polarisation::P}}) {
        for (const StackKernel kernel : KernelsOfThisMachine()) {
            const Spectrum thin = SimulateWith(SilicaOverMetal(2000, light.angle, light.polarisation), kernel);
            for (double thickness = 2000; thickness <= 100000; thickness += 1979.3) {
                const Spectrum thick = SimulateWith(SilicaOverMetal(thickness, light.angle, light.polarisation), kernel);
                for (std::size_t i = 0; i < thin.R.size(); ++i) {
                    SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + ", " +
                                 std::to_string(light.angle) + "°, " + std::to_string(thickness) + " nm, point " +
                                 std::to_string(i));
                    ASSERT_NEAR(thick.R[i], thin.R[i], 1e-12 * thin.R[i]);
                    ASSERT_TRUE(thick.T[i] >= 0 && thick.T[i] <= thin.T[i]) << thick.T[i];
                }
            }
        }
    }
}

}  // namespace
}  // namespace lamivex
