#include "engine/model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/optics.h"

namespace lamivex {

namespace {

// The light of a run: along the normal (in the products of s light, where both are one), or at an
// angle in s light, p light or both.
struct Light {
    bool tilted;
    double sinSquared;
    double cosine;  // of the angle in air
    bool s;
    bool p;
};

Light LightOf(const Design& design)
{
    if (design.incidentAngle == 0) return {false, 0, 1, true, false};
    const double angle = design.incidentAngle * std::numbers::pi / 180;
    const double sine = std::sin(angle);
    return {true, sine * sine, std::cos(angle), design.polarisation != Polarisation::P,
            design.polarisation != Polarisation::S};
}

// Below this many layer products (points × layers, twice for unpolarised light at an angle) a run
// takes a few tens of microseconds, no more than handing it to another thread would cost.
constexpr Integer kProductsWorthSplitting = 16384;

// Beyond this in any element the squared moduli StackOnSubstrate forms from the products, times
// admittances, may leave the range of doubles while the products themselves are still finite: |E|²
// would overflow and R come out 1.
constexpr double kSafeProductElement = 0x1p400;

// The largest magnitude among the elements, infinite when one is not a number. The reverse product
// holds the same elements as the forward one.
double LargestElement(const Matrix2& m)
{
    double largest = 0;
    for (const Complex& z : {m.m11, m.m12, m.m21, m.m22}) {
        for (const double x : {z.re, z.im}) largest = std::max(largest, std::isnan(x) ? HUGE_VAL : std::abs(x));
    }
    return largest;
}

// T and R at point i of the design from the products there. Opaque layers take the products beyond
// a safe range; only then are they scaled down by a power of two, which changes nothing but their
// range, or where they are no longer finite formed again with their growth carried apart; every
// other point keeps its bits.
TransmittanceReflectance OnSubstrate(const Design& design, Integer i, const Light& light, Polarisation polarisation,
                                     const Matrix2& forward, const Matrix2& reverse, const LayerOnGrid* layers)
{
    const SubstrateSide substrate{design.substrate.n[i], design.substrate.k[i], design.substrateThicknessMm,
                                  design.specularBack};
    const TiltedSides sides =
        light.tilted ? TiltedSides{polarisation == Polarisation::P ? 1 / light.cosine : light.cosine,
                                   TiltedIndexOf(substrate.n, substrate.k, light.sinSquared, polarisation)}
                     : TiltedSides{1, NormalIndex(substrate.n, substrate.k)};
    const auto finite = [](const TransmittanceReflectance& r) { return std::isfinite(r.T) && std::isfinite(r.R); };
    const double largest = LargestElement(forward);
    if (largest <= kSafeProductElement) {
        const TransmittanceReflectance result = StackOnSubstrate(forward, reverse, substrate, sides, design.wavelength[i]);
        if (finite(result)) return result;
    } else if (std::isfinite(largest)) {
        Matrix2 scaledForward = forward, scaledReverse = reverse;
        long exponent = 0;
        Renormalise(scaledForward, scaledReverse, exponent);
        const TransmittanceReflectance result =
            StackOnSubstrate(scaledForward, scaledReverse, substrate, sides, design.wavelength[i], exponent);
        if (finite(result)) return result;
    }
    Matrix2 scaledForward, scaledReverse;
    const long exponent = MultiplyStackScaled(design.wavelength.data(), i, layers, static_cast<Integer>(design.layers.size()),
                                              light.sinSquared, polarisation, scaledForward, scaledReverse);
    return StackOnSubstrate(scaledForward, scaledReverse, substrate, sides, design.wavelength[i], exponent);
}

}  // namespace

void PadGroup(const double* wavelength, const std::vector<LayerOnGrid>& layers, Integer from, Integer end,
              PaddedGroup& group)
{
    constexpr Integer G = kStackKernelGroup;
    group.values.resize(static_cast<std::size_t>(G * (1 + 2 * layers.size())));
    double* values = group.values.data();
    auto copyPadded = [&](const double* source) {
        for (Integer i = 0; i < G; ++i) values[i] = source[std::min(from + i, end - 1)];
        values += G;
        return values - G;
    };
    copyPadded(wavelength);
    group.layers.clear();
    for (const LayerOnGrid& layer : layers) {
        const double* n = copyPadded(layer.n);
        const double* k = copyPadded(layer.k);
        group.layers.push_back({n, k, layer.thickness});
    }
}

void LayersOnGrid(const Design& design, std::vector<LayerOnGrid>& layers)
{
    layers.clear();
    layers.reserve(design.layers.size());
    for (const DesignLayer& layer : design.layers) {
        const IndexOnPoints& m = design.materials[layer.material];
        layers.push_back({m.n.data(), m.k.data(), layer.thickness});
    }
}

void Simulate(const Design& design, PointRange range, double* T, double* R, ModelScratch& scratch, StackKernel kernel)
{
    const Integer begin = range.begin;
    const Integer end = std::min(range.end, design.points());
    if (begin >= end) return;
    constexpr Integer G = kStackKernelGroup;
    const Integer wholeEnd = begin + (end - begin) / G * G;
    const Integer layerCount = static_cast<Integer>(design.layers.size());
    const Light light = LightOf(design);

    LayersOnGrid(design, scratch.layers);
    const std::size_t products = static_cast<std::size_t>(wholeEnd - begin + G);
    scratch.forward.resize(products);
    scratch.reverse.resize(products);
    scratch.forwardP.resize(light.p ? products : 0);
    scratch.reverseP.resize(light.p ? products : 0);
    // The products of the points from, into the scratch from the given offset on.
    const auto multiply = [&](const double* wavelength, PointRange points, const LayerOnGrid* layers, Integer offset) {
        const StackProducts s{scratch.forward.data() + offset, scratch.reverse.data() + offset};
        if (!light.tilted) {
            MultiplyStack(kernel, wavelength, points, layers, layerCount, s.forward, s.reverse);
            return;
        }
        MultiplyTiltedStack(kernel, wavelength, points, layers, layerCount, light.sinSquared,
                            light.s ? s : StackProducts{},
                            light.p ? StackProducts{scratch.forwardP.data() + offset, scratch.reverseP.data() + offset}
                                    : StackProducts{});
    };
    multiply(design.wavelength.data(), {begin, wholeEnd}, scratch.layers.data(), 0);

    // The kernel takes whole groups only: the last few points go through it padded with the last one,
    // whose copies never reach the results.
    if (wholeEnd < end) {
        PadGroup(design.wavelength.data(), scratch.layers, wholeEnd, end, scratch.tail);
        multiply(scratch.tail.wavelength(), {0, G}, scratch.tail.layers.data(), wholeEnd - begin);
    }

    for (Integer i = begin; i < end; ++i) {
        const Integer at = i - begin;
        const auto onSubstrate = [&](Polarisation polarisation) {
            const bool s = polarisation == Polarisation::S;
            return OnSubstrate(design, i, light, polarisation, (s ? scratch.forward : scratch.forwardP)[at],
                               (s ? scratch.reverse : scratch.reverseP)[at], scratch.layers.data());
        };
        TransmittanceReflectance result = onSubstrate(light.s ? Polarisation::S : Polarisation::P);
        if (light.s && light.p) {
            // Unpolarised light: the mean of the whole results of s and p light.
            const TransmittanceReflectance p = onSubstrate(Polarisation::P);
            result = {(result.T + p.T) / 2, (result.R + p.R) / 2};
        }
        T[at] = result.T;
        R[at] = result.R;
    }
}

bool SimulateOnWorkers(const Design& design, PointRange range, double* T, double* R, ModelScratch& scratch,
                       StackKernel kernel, const std::atomic<bool>* cancel, WorkerPool& pool)
{
    const Integer end = std::min(range.end, design.points());
    if (range.begin >= end) return true;
    const Light light = LightOf(design);
    const Integer products = static_cast<Integer>(std::max<std::size_t>(design.layers.size(), 1)) * (light.s && light.p ? 2 : 1);
    if (pool.threads() == 1 || (end - range.begin) * products < kProductsWorthSplitting) {
        if (cancel && cancel->load()) return false;
        Simulate(design, {range.begin, end}, T, R, scratch, kernel);
        return true;
    }
    // A few parts for each thread, so that a thread that starts late or runs slowly takes fewer.
    constexpr Integer G = kStackKernelGroup;
    const Integer wanted = 4 * static_cast<Integer>(pool.threads());
    const Integer partPoints = std::max<Integer>(G, (end - range.begin + wanted * G - 1) / (wanted * G) * G);
    const Integer parts = (end - range.begin + partPoints - 1) / partPoints;
    return pool.run(parts, [&](Integer part, unsigned thread) {
        // Each worker keeps its own storage from one run to the next.
        static thread_local ModelScratch workerScratch;
        const Integer begin = range.begin + part * partPoints;
        const Integer offset = begin - range.begin;
        Simulate(design, {begin, std::min(begin + partPoints, end)}, T + offset, R + offset,
                 thread == 0 ? scratch : workerScratch, kernel);
    }, cancel);
}

Spectrum Simulate(const Design& design)
{
    Spectrum spectrum{std::vector<double>(design.wavelength.size()), std::vector<double>(design.wavelength.size())};
    ModelScratch scratch;
    SimulateOnWorkers(design, {0, design.points()}, spectrum.T.data(), spectrum.R.data(), scratch);
    return spectrum;
}

}  // namespace lamivex
