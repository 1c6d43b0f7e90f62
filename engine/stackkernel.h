#pragma once
// The inner work of a simulation run: the forward and reverse products of every layer's
// characteristic matrix at every grid point. Three kernels compute it: a baseline one that any x86-64
// processor runs, and vectorised ones for processors with AVX2 and FMA or with AVX-512.

#include <vector>

#include "engine/optics.h"
#include "engine/workspace.h"

namespace lamivex {

// One layer over the grid: its n and k at every point, and its thickness in nm.
struct LayerOnGrid {
    const double* n;
    const double* k;
    double thickness;
};

enum class StackKernel {
    Baseline,  // the formulas of optics.h point by point, with the library's sin, cos and exp
    Avx2Fma,   // four points at a time, with its own sin, cos and exp, which nearly always round as the library's
    Avx512,    // eight points at a time, bit for bit as Avx2Fma
};

inline constexpr StackKernel kAllStackKernels[] = {StackKernel::Baseline, StackKernel::Avx2Fma, StackKernel::Avx512};

// Whether this processor and system can run the kernel.
bool ProcessorRuns(StackKernel kernel);

// The kernels this processor runs, the baseline first.
std::vector<StackKernel> KernelsOfThisProcessor();

// The fastest kernel this processor runs.
StackKernel BestStackKernel();

// The kernels take the grid this many points at a time; the wavelength and n, k arrays they are
// given hold a whole number of such groups.
inline constexpr Integer kStackKernelGroup = 8;

// The points begin to end − 1 of a grid: begin and end are multiples of kStackKernelGroup.
struct PointRange {
    Integer begin;
    Integer end;
};

// forward[i − range.begin] = L_1·L_2·…·L_m and reverse[i − range.begin] = L_m·…·L_1 at wavelength[i]
// for every point i of the range; layers[j].n[i] and layers[j].k[i] are n and k of layer j there.
void MultiplyStack(StackKernel kernel, const double* wavelength, PointRange range, const LayerOnGrid* layers,
                   Integer layerCount, Matrix2* forward, Matrix2* reverse);

// Where the products of one polarisation go; with a null forward that polarisation is skipped.
struct StackProducts {
    Matrix2* forward;
    Matrix2* reverse;
};

// The same products for light that left air at an angle with sin²θ0 = sinSquared: those of s light
// into s and those of p light into p, formed together since both take the same phases.
void MultiplyTiltedStack(StackKernel kernel, const double* wavelength, PointRange range, const LayerOnGrid* layers,
                         Integer layerCount, double sinSquared, StackProducts s, StackProducts p);

// The products at the single point i, as 2^exponent times the matrices stored in forward and reverse,
// with the exponent returned: for stacks so opaque that the kernels' products leave the range of
// doubles. Along the normal sinSquared is 0, and either polarisation gives the same products.
long MultiplyStackScaled(const double* wavelength, Integer i, const LayerOnGrid* layers, Integer layerCount,
                         double sinSquared, Polarisation polarisation, Matrix2& forward, Matrix2& reverse);

// The distinct materials of a stack, layers with the same n and k arrays being of one material.
struct StackMaterials {
    const Integer* ofLayer;     // the material of each layer
    const Integer* firstLayer;  // a layer of each material
    Integer count;
};

// What the vectorised kernels take for light at an angle: sin²θ0, the stack's materials, and room
// for 4·kStackKernelGroup doubles for each material.
struct TiltedStack {
    double sinSquared;
    StackMaterials materials;
    double* cache;
};

// The vectorised kernels themselves; only for processors that ProcessorRuns says run them.
struct VectorisedKernel {
    void (*multiply)(const double* wavelength, PointRange range, const LayerOnGrid* layers, Integer layerCount,
                     Matrix2* forward, Matrix2* reverse);
    void (*multiplyTilted)(const double* wavelength, PointRange range, const LayerOnGrid* layers, Integer layerCount,
                           const TiltedStack& tilted, StackProducts s, StackProducts p);
};
extern const VectorisedKernel kAvx2FmaKernel;
extern const VectorisedKernel kAvx512Kernel;

}  // namespace lamivex
