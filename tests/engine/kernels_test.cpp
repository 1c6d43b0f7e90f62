#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model.h"
#include "engine/workerpool.h"
#include "film_over_metal.h"

namespace lamivex {
namespace {

Spectrum SimulateWith(const Design& design, StackKernel kernel)
{
    Spectrum spectrum{std::vector<double>(design.wavelength.size()), std::vector<double>(design.wavelength.size())};
    ModelScratch scratch;
    Simulate(design, {0, design.points()}, spectrum.T.data(), spectrum.R.data(), scratch, kernel);
    return spectrum;
}

// 100 nm of silica over the metal, in the given light.
Design SilicaOverMetal(double metalThickness, double angle, Polarisation polarisation)
{
    Design design = FilmOverMetal(1.46, -2e-5, 100, metalThickness);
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
        for (const StackKernel kernel : KernelsOfThisProcessor()) {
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


bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Absorbing films, an opaque metal layer in some, on an absorbing substrate, at 203 points: a count
// that leaves a partial group at the end and gives several parts to every thread.
struct DesignCase {
    const char* name;
    double angle;
    Polarisation polarisation;
    double metalThickness;  // 0: no metal layer
};

Design DesignOf(const DesignCase& c)
{
    Design design;
    for (int i = 0; i < 203; ++i) design.wavelength.push_back(380 + 3.1 * i);
    const auto varying = [&](double n, double k) {
        IndexOnPoints m;
        for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
            m.n.push_back(n + 1e-3 * static_cast<double>(i));
            m.k.push_back(k * (1 + 5e-3 * static_cast<double>(i)));
        }
        return m;
    };
    design.materials = {varying(2.35, 0.01), varying(1.46, 0), varying(0.2, 3.1)};
    for (int j = 0; j < 40; ++j) design.layers.push_back({static_cast<std::size_t>(j % 2), 40 + 3.7 * j});
    if (c.metalThickness > 0) design.layers.insert(design.layers.begin() + 5, {2, c.metalThickness});
    design.substrate = varying(1.7, 2e-4);
    design.substrateThicknessMm = 0.02;
    design.specularBack = true;
    design.incidentAngle = c.angle;
    design.polarisation = c.polarisation;
    return design;
}

const DesignCase kDesigns[] = {
    {"along the normal", 0, Polarisation::Mean, 0},
    {"opaque metal along the normal", 0, Polarisation::Mean, 3e4},
    {"s light at 45°", 45, Polarisation::S, 0},
    {"p light at 60°", 60, Polarisation::P, 0},
    {"unpolarised at 45°", 45, Polarisation::Mean, 0},
    {"opaque metal, unpolarised at 30°", 30, Polarisation::Mean, 3e4},
};

TEST(StackKernels, EveryKernelGivesTheBaselinesSpectrumAndTheVectorOnesTheSameBits)
{
    // The vectorised kernels evaluate sin, cos and exp themselves, so they meet the baseline within
    // 1e-12; their lanes compute alike whatever the width, so they meet each other to the bit.
    for (const DesignCase& c : kDesigns) {
        SCOPED_TRACE(c.name);
        const Design design = DesignOf(c);
        const Spectrum baseline = SimulateWith(design, StackKernel::Baseline);
        std::vector<Spectrum> vectorised;
        for (const StackKernel kernel : KernelsOfThisProcessor()) {
            if (kernel == StackKernel::Baseline) continue;
            vectorised.push_back(SimulateWith(design, kernel));
            for (std::size_t i = 0; i < baseline.R.size(); ++i) {
                EXPECT_NEAR(vectorised.back().T[i], baseline.T[i], 1e-12 * baseline.T[i]) << i;
                EXPECT_NEAR(vectorised.back().R[i], baseline.R[i], 1e-12 * baseline.R[i]) << i;
                EXPECT_TRUE(SameBits(vectorised.back().T[i], vectorised.front().T[i])) << i;
                EXPECT_TRUE(SameBits(vectorised.back().R[i], vectorised.front().R[i])) << i;
            }
        }
    }
}

TEST(StackKernels, AnyNumberOfThreadsGivesTheBitsOfOne)
{
    for (const unsigned workers : {0u, 1u, 4u}) {
        WorkerPool pool(workers);
        for (const DesignCase& c : kDesigns) {
            const Design design = DesignOf(c);
            for (const StackKernel kernel : KernelsOfThisProcessor()) {
                SCOPED_TRACE(std::string(c.name) + ", kernel " + std::to_string(static_cast<int>(kernel)) + ", " +
                             std::to_string(workers + 1) + " threads");
                const Spectrum one = SimulateWith(design, kernel);
                std::vector<double> T(design.wavelength.size()), R(design.wavelength.size());
                ModelScratch scratch;
                ASSERT_TRUE(SimulateOnWorkers(design, {0, design.points()}, T.data(), R.data(), scratch, kernel, nullptr, pool));
                for (std::size_t i = 0; i < T.size(); ++i) {
                    ASSERT_TRUE(SameBits(T[i], one.T[i]) && SameBits(R[i], one.R[i])) << i;
                }
            }
        }
    }
}

TEST(WorkerPool, StopsTakingPartsWhenCancelledAndRunsWholeRunsAfterwards)
{
    WorkerPool pool(3);
    std::atomic<bool> cancel{false};
    std::vector<std::atomic<int>> runs(1000);
    // Parts after the one that cancels wait for it, so however the threads are scheduled only parts
    // already begun by then can run: part 10, those before it, and one a thread for the others.
    const bool finished = pool.run(1000, [&](std::int64_t part, unsigned) {
        ++runs[static_cast<std::size_t>(part)];
        if (part == 10) {
            cancel = true;
            cancel.notify_all();
        }
        if (part > 10) cancel.wait(false);
    }, &cancel);
    EXPECT_FALSE(finished);
    int ran = 0;
    for (const auto& r : runs) ran += r;
    EXPECT_GE(ran, 11);
    EXPECT_LE(ran, 11 + static_cast<int>(pool.threads()) - 1);

    // The same pool, reused: every part once, on threads that never run two parts at once.
    for (auto& r : runs) r = 0;
    std::vector<std::atomic<int>> inside(pool.threads());
    std::atomic<bool> overlapped{false};
    EXPECT_TRUE(pool.run(1000, [&](std::int64_t part, unsigned thread) {
        if (++inside[thread] != 1) overlapped = true;
        ++runs[static_cast<std::size_t>(part)];
        --inside[thread];
    }));
    EXPECT_FALSE(overlapped);
    for (const auto& r : runs) EXPECT_EQ(r, 1);
}

TEST(WorkerPool, PassesATasksExceptionOnAndRunsNestedRunsOnTheCallingThread)
{
    WorkerPool pool(2);
    EXPECT_THROW(pool.run(50, [](std::int64_t part, unsigned) {
        if (part == 7) throw std::runtime_error("part 7");
    }), std::runtime_error);

    std::atomic<int> innerParts{0};
    std::atomic<bool> innerElsewhere{false};
    EXPECT_TRUE(pool.run(8, [&](std::int64_t, unsigned) {
        const auto outer = std::this_thread::get_id();
        pool.run(4, [&](std::int64_t, unsigned thread) {
            ++innerParts;
            if (thread != 0 || std::this_thread::get_id() != outer) innerElsewhere = true;
        });
    }));
    EXPECT_EQ(innerParts, 32);
    EXPECT_FALSE(innerElsewhere);
}

}  // namespace
}  // namespace lamivex
