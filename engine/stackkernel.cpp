/*
 * Chooses and runs the stack kernels. ProcessorRuns checks the processor's features for a kernel,
 * and BestStackKernel settles on one once. MultiplyStack and MultiplyTiltedStack then send the
 * work to the baseline loops here or to the vectorised kernels' function tables. For light at an
 * angle, the vectorised kernels get the stack's distinct materials and a scratch cache built here,
 * while the baseline forms each polarisation on its own. MultiplyStackScaled carries a running
 * power-of-two exponent for a single point.
 */
#include "engine/stackkernel.h"

#include <map>
#include <utility>
#include <vector>

namespace lamivex {

bool ProcessorRuns(StackKernel kernel)
{
    switch (kernel) {
    case StackKernel::Baseline: return true;
    case StackKernel::Avx2Fma: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case StackKernel::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma");
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

std::vector<StackKernel> KernelsOfThisProcessor()
{
    std::vector<StackKernel> kernels;
    for (const StackKernel kernel : kAllStackKernels) {
        if (ProcessorRuns(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

StackKernel BestStackKernel()
{
    // The static is set on the first call, so the feature checks run once; later calls return the
    // stored choice.
    static const StackKernel best = ProcessorRuns(StackKernel::Avx512)    ? StackKernel::Avx512
                                    : ProcessorRuns(StackKernel::Avx2Fma) ? StackKernel::Avx2Fma
                                                                          : StackKernel::Baseline;
    return best;
}

namespace {

void MultiplyStackBaseline(const double* wavelength, PointRange range, const LayerOnGrid* layers,
                           Integer layerCount, Matrix2* forward, Matrix2* reverse)
{
    // Each point starts from the identity; with zero layers both products stay the identity.
    for (Integer i = range.begin; i < range.end; ++i) {
        Matrix2 P = kIdentityMatrix;
        Matrix2 Q = kIdentityMatrix;
        for (Integer j = 0; j < layerCount; ++j) {
            AddLayerBelow(P, Q, LayerMatrix(layers[j].n[i], layers[j].k[i], layers[j].thickness, wavelength[i]));
        }
        // The output is indexed from range.begin, so forward and reverse need room for range.end −
        // range.begin matrices.
        forward[i - range.begin] = P;
        reverse[i - range.begin] = Q;
    }
}

// One polarisation at a time: the baseline's matrices take nothing from each other.
void MultiplyTiltedStackBaseline(const double* wavelength, PointRange range, const LayerOnGrid* layers,
                                 Integer layerCount, double sinSquared, Polarisation polarisation, StackProducts out)
{
    for (Integer i = range.begin; i < range.end; ++i) {
        Matrix2 P = kIdentityMatrix;
        Matrix2 Q = kIdentityMatrix;
        for (Integer j = 0; j < layerCount; ++j) {
            const TiltedIndex index = TiltedIndexOf(layers[j].n[i], layers[j].k[i], sinSquared, polarisation);
            AddLayerBelow(P, Q, LayerMatrix(index, layers[j].thickness, wavelength[i]));
        }
        out.forward[i - range.begin] = P;
        out.reverse[i - range.begin] = Q;
    }
}

}  // namespace

long MultiplyStackScaled(const double* wavelength, Integer i, const LayerOnGrid* layers, Integer layerCount,
                         double sinSquared, Polarisation polarisation, Matrix2& P, Matrix2& Q)
{
    P = Q = kIdentityMatrix;
    long exponent = 0;
    for (Integer j = 0; j < layerCount; ++j) {
        const TiltedIndex index = TiltedIndexOf(layers[j].n[i], layers[j].k[i], sinSquared, polarisation);
        long layerExponent = 0;
        // The layer matrix comes scaled, and its power of two goes into layerExponent.
        AddLayerBelow(P, Q, ScaledLayerMatrix(index, layers[j].thickness, wavelength[i], layerExponent));
        exponent += layerExponent;
        // The layer's exponent joins the running total before Renormalise takes P, Q and that
        // total, so the returned exponent covers every layer applied.
        Renormalise(P, Q, exponent);
    }
    return exponent;
}

void MultiplyStack(StackKernel kernel, const double* wavelength, PointRange range, const LayerOnGrid* layers,
                   Integer layerCount, Matrix2* forward, Matrix2* reverse)
{
    // There is no default case: each enumerator returns from its own case.
    switch (kernel) {
    case StackKernel::Baseline: MultiplyStackBaseline(wavelength, range, layers, layerCount, forward, reverse); return;
    case StackKernel::Avx2Fma: kAvx2FmaKernel.multiply(wavelength, range, layers, layerCount, forward, reverse); return;
    case StackKernel::Avx512: kAvx512Kernel.multiply(wavelength, range, layers, layerCount, forward, reverse); return;
    }
}

void MultiplyTiltedStack(StackKernel kernel, const double* wavelength, PointRange range, const LayerOnGrid* layers,
                         Integer layerCount, double sinSquared, StackProducts s, StackProducts p)
{
    // The vectorised kernels form both polarisations in one call, so they share the phases; the
    // baseline needs one call per polarisation.
    if (kernel != StackKernel::Baseline) {
        std::vector<Integer> ofLayer, firstLayer;
        std::map<std::pair<const double*, const double*>, Integer> known;
        for (Integer j = 0; j < layerCount; ++j) {
            // Materials are keyed by the pair of n and k pointers, not their values. For layers A,
            // B, A, ofLayer becomes {0, 1, 0} and firstLayer becomes {0, 2}… rather {0, 1}, the
            // first layer of each material.
            const auto [material, added] =
                known.try_emplace({layers[j].n, layers[j].k}, static_cast<Integer>(firstLayer.size()));
            if (added) firstLayer.push_back(j);
            ofLayer.push_back(material->second);
        }
        // Four vectors of kStackKernelGroup doubles per material, as TiltedStack requires; the
        // vector lives until the kernel returns.
        std::vector<double> cache(4 * kStackKernelGroup * firstLayer.size());
        const TiltedStack tilted{sinSquared, {ofLayer.data(), firstLayer.data(), static_cast<Integer>(firstLayer.size())},
                                 cache.data()};
        (kernel == StackKernel::Avx512 ? kAvx512Kernel : kAvx2FmaKernel).multiplyTilted(wavelength, range, layers, layerCount,
                                                                                        tilted, s, p);
        return;
    }
    // A null forward skips that polarisation, as StackProducts states.
    if (s.forward) MultiplyTiltedStackBaseline(wavelength, range, layers, layerCount, sinSquared, Polarisation::S, s);
    if (p.forward) MultiplyTiltedStackBaseline(wavelength, range, layers, layerCount, sinSquared, Polarisation::P, p);
}

}  // namespace lamivex
