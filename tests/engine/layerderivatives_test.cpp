/*
 * Checks the analytic derivatives from SimulateWithLayerDerivatives for one film layer against
 * central differences of Simulate. StackAround builds a four-layer stack with the film at a chosen
 * index among a transparent layer, a metal layer and a second transparent layer. For each
 * direction (n of the film's material, its k, or the film layer's thickness), the test shifts a
 * copy of the design up and down by a small step and resimulates. It then compares (above − below)
 * / (2·step) at each of the 13 wavelengths with the analytic value. It also checks that the
 * spectrum returned alongside the derivatives matches a plain Simulate.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/derivatives.h"

namespace lamivex {
namespace {

// The same n and k at every point, giving a material without dispersion.
IndexOnPoints Constant(std::size_t points, double n, double k)
{
    return {std::vector<double>(points, n), std::vector<double>(points, k)};
}

// A weakly absorbing film among transparent and metal ones on an absorbing substrate, at 13 points.
Design StackAround(std::size_t filmLayer, bool specularBack, double angle, Polarisation polarisation, double metal)
{
    Design design;
    // Thirteen wavelengths from 330 nm to 330 + 57.3·12 = 1017.6 nm.
    for (int i = 0; i < 13; ++i) design.wavelength.push_back(330 + 57.3 * i);
    const std::size_t points = design.wavelength.size();
    IndexOnPoints film = Constant(points, 0, 0);
    for (std::size_t i = 0; i < points; ++i) {
        // n falls with wavelength: at 330 nm it is 2.2 + 2e4 / 108900 ≈ 2.384. k starts at 0.04
        // there and shrinks by a factor e every 200 nm.
        film.n[i] = 2.2 + 2e4 / (design.wavelength[i] * design.wavelength[i]);
        film.k[i] = 0.04 * std::exp(-(design.wavelength[i] - 330) / 200);
    }
    // Material 0 is the film, material 1 is transparent at 1.46, and material 2 is the metal with
    // n 0.9 and k 2.6. Only the film's layer uses material 0, so shifting that material's n or k
    // moves the film alone.
    design.materials = {film, Constant(points, 1.46, 0), Constant(points, 0.9, 2.6)};
    design.substrate = Constant(points, 1.52, 1e-5);
    design.substrateThicknessMm = 1;
    design.specularBack = specularBack;
    design.incidentAngle = angle;
    design.polarisation = polarisation;
    const std::size_t material[] = {1, 2, 1};
    const double thickness[] = {88.1, metal, 143.2};
    for (std::size_t j = 0; j < 3; ++j) design.layers.push_back({material[j], thickness[j]});
    // The film is inserted before index filmLayer, which must be 0 to 3: 0 puts it on top, 3 puts
    // it next to the substrate. The film then sits at index filmLayer, which is the layer index
    // later passed to the derivative call.
    design.layers.insert(design.layers.begin() + static_cast<std::ptrdiff_t>(filmLayer), {0, 213.7});
    return design;
}

TEST(LayerDerivatives, MatchCentralDifferencesOfNKAndThicknessWhereverTheFilmSits)
{
    struct Case {
        const char* name;
        std::size_t film;
        bool specular;
        double angle;
        Polarisation polarisation = Polarisation::Mean;
        // 9.5 nm lets light through to the layers below; the 20000 nm case makes the metal opaque.
        double metal = 9.5;  // nm of the metal layer beneath the first
    };
    const Case cases[] = {
        {"film alone on top, rough back", 0, false, 0},
        {"film in the middle, polished back", 2, true, 0},
        {"film on the substrate, polished back", 3, true, 0},
        {"film in the middle at 35°, unpolarised", 1, true, 35},
        {"film on top at 60°, p light", 0, true, 60, Polarisation::P},
        {"film on the substrate at 20°, s light, rough back", 3, false, 20, Polarisation::S},
        // The products leave the range of doubles: R still depends on the film above the metal.
        {"film on top of an opaque metal, at 10°", 0, true, 10, Polarisation::Mean, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Design design = StackAround(c.film, c.specular, c.angle, c.polarisation, c.metal);
        LayerDerivatives analytic;
        DerivativeScratch scratch;
        // Fills the per-point derivatives with respect to the film material's n and k, plus
        // stack.dT and stack.dR for every layer's thickness and the spectrum itself in stack.T and
        // stack.R.
        SimulateWithLayerDerivatives(design, c.film, analytic, scratch);
        const Spectrum simulated = Simulate(design);
        const std::size_t film = design.layers[c.film].material;
        std::vector<double> thicknessT, thicknessR;
        // stack.dT and stack.dR hold m layers per point, point-major, so entry i·m + film is point
        // i's derivative with respect to the film's thickness.
        const std::size_t m = design.layers.size();
        for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
            thicknessT.push_back(analytic.stack.dT[i * m + c.film]);
            thicknessR.push_back(analytic.stack.dR[i * m + c.film]);
        }
        // Points are simulated independently, so shifting n or k at every point at once still
        // gives each point its own derivative.
        const auto everyPoint = [](std::vector<double>& values, double by) {
            for (double& v : values) v += by;
        };
        struct Direction {
            const char* name;
            const std::vector<double>& dT;
            const std::vector<double>& dR;
            // 1e-6 for n and k, and 1e-4 nm for thickness: small enough for the difference
            // quotient's error to stay within the tolerance below.
            double step;
            std::function<void(Design&, double)> change;
        };
        const Direction directions[] = {
            {"n", analytic.dTdn, analytic.dRdn, 1e-6, [&](Design& d, double by) { everyPoint(d.materials[film].n, by); }},
            {"k", analytic.dTdk, analytic.dRdk, 1e-6, [&](Design& d, double by) { everyPoint(d.materials[film].k, by); }},
            {"thickness", thicknessT, thicknessR, 1e-4, [&](Design& d, double by) { d.layers[c.film].thickness += by; }}};
        for (const Direction& d : directions) {
            SCOPED_TRACE(d.name);
            // Both copies start from the unshifted design, so one direction's change never leaks
            // into the next.
            Design up = design, down = design;
            d.change(up, d.step);
            d.change(down, -d.step);
            const Spectrum above = Simulate(up), below = Simulate(down);
            for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
                SCOPED_TRACE("point " + std::to_string(i));
                const double dT = (above.T[i] - below.T[i]) / (2 * d.step);
                const double dR = (above.R[i] - below.R[i]) / (2 * d.step);
                // The absolute part covers near-zero derivatives, where rounding in the difference
                // of two nearly equal spectra dominates; the relative part covers the rest.
                EXPECT_NEAR(d.dT[i], dT, 1e-7 + 1e-5 * std::abs(dT));
                EXPECT_NEAR(d.dR[i], dR, 1e-7 + 1e-5 * std::abs(dR));
                // Past the range of doubles each pass scales its products in its own way.
                const double bits = c.metal > 1000 ? 1e-13 : 0;
                EXPECT_NEAR(analytic.stack.T[i], simulated.T[i], bits);
                EXPECT_NEAR(analytic.stack.R[i], simulated.R[i], bits);
            }
        }
    }
}

}  // namespace
}  // namespace lamivex
