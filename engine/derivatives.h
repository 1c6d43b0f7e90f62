#pragma once
// T and R of a design together with their derivatives with respect to every layer's thickness, at
// every point, from one pass over the stack: each layer's derivative sits between the product of the
// layers above it and the product of those below, so the whole Jacobian costs a few simulation runs,
// not one run per layer. The same products give the needle function: the change of a weighted sum of
// T and R when a thin layer of another material is inserted at any depth of the stack.

#include <cstddef>
#include <vector>

#include "engine/model.h"

namespace lamivex {

struct SpectrumWithDerivatives {
    std::vector<double> T;
    std::vector<double> R;
    // ∂T/∂d_j and ∂R/∂d_j (per nm) at point i in [i·layers + j], j counted from the air side.
    std::vector<double> dT;
    std::vector<double> dR;
};

// A place where a thin layer may go: depth nm below the top of the layer, or below the whole stack
// when layer is the number of layers.
struct NeedlePosition {
    std::size_t layer;
    double depth;
};

// What the needle function is asked for: the materials that may be inserted (each on every point of
// the design), the weights of the sum Σ_i (weightT[i]·T_i + weightR[i]·R_i) whose change it gives,
// and the largest step between depths in a layer, nm (a layer too thick for a few thousand such
// steps takes a few thousand evenly spread).
struct NeedleRequest {
    const std::vector<IndexOnPoints>* candidates;
    const std::vector<double>* weightT;
    const std::vector<double>* weightR;
    double step = 1;
};

struct NeedleFunction {
    std::vector<NeedlePosition> positions;
    // The change of the weighted sum per nm of candidate c inserted at position p, in
    // [p·candidates + c].
    std::vector<double> value;
};

// Points whose layer matrices and partial products are held at once: few enough to stay in cache.
inline constexpr Integer kDerivativeBlock = 32;

// Complex 2×2 matrices at every point of a block, element by element, in loops over the points that
// the compiler turns into vector instructions.
struct BlockMatrices {
    double re11[kDerivativeBlock], im11[kDerivativeBlock], re12[kDerivativeBlock], im12[kDerivativeBlock];
    double re21[kDerivativeBlock], im21[kDerivativeBlock], re22[kDerivativeBlock], im22[kDerivativeBlock];

    Matrix2 at(Integer q) const
    {
        return {{re11[q], im11[q]}, {re12[q], im12[q]}, {re21[q], im21[q]}, {re22[q], im22[q]}};
    }
    void set(Integer q, const Matrix2& m)
    {
        re11[q] = m.m11.re, im11[q] = m.m11.im, re12[q] = m.m12.re, im12[q] = m.m12.im;
        re21[q] = m.m21.re, im21[q] = m.m21.im, re22[q] = m.m22.re, im22[q] = m.m22.im;
    }
    void setIdentity()
    {
        for (Integer q = 0; q < kDerivativeBlock; ++q) set(q, kIdentityMatrix);
    }
};

// How a film's matrix grows with its thickness: dL/dd = L·K·2π/λ with K = [[0, i·a], [i·b, 0]],
// a = N·cosθ ÷ y and b = y·N·cosθ for the admittance y; i·a and i·b at every point of a block.
struct BlockGenerator {
    double iaRe[kDerivativeBlock], iaIm[kDerivativeBlock], ibRe[kDerivativeBlock], ibIm[kDerivativeBlock];
};

// A material on a block as one light sees it: its index and the generator of its films.
struct BlockMaterial {
    BlockGenerator K;
    TiltedIndex index[kDerivativeBlock];
};

// Storage kept by a caller that runs this many times, so that repeated runs allocate nothing.
struct DerivativeScratch {
    std::vector<LayerOnGrid> layers;
    PaddedGroup tail;
    std::vector<BlockMatrices> layerMatrices;  // each layer's matrix on a block of points, in each light
    std::vector<BlockMaterial> materials;      // each material there, in the light of the pass
    std::vector<BlockGenerator> candidates;    // each needle material there
    std::vector<BlockMatrices> prefixes;       // the products of the layers down to each one there
    std::vector<BlockMatrices> work;
    std::vector<double> changes;
    std::vector<double> needleTerms;  // what the needles add in each host, on a block of points
    std::vector<double> needleLanes;      // the part of the needle function that changes with the depth, by lanes
    std::vector<double> needleConstants;  // and the part that does not, in each host
    std::vector<Matrix2> scaled;  // a point's layers, products above and below, beyond the range of doubles
    std::vector<long> exponents;
};

// T and R come out bit for bit as Simulate gives them with the same kernel, at any angle and
// polarisation; where opaque layers take the products beyond the range of doubles, the products are
// formed again with their growth carried apart, and so are the derivatives: there T and R equal
// Simulate's to rounding, as each scales its products in its own way.
void SimulateWithDerivatives(const Design& design, SpectrumWithDerivatives& out, DerivativeScratch& scratch,
                             StackKernel kernel = BestStackKernel());

// The needle function of the design for the request, with the spectrum and its derivatives on the way.
void NeedleValues(const Design& design, const NeedleRequest& request, SpectrumWithDerivatives& spectrum,
                  NeedleFunction& out, DerivativeScratch& scratch, StackKernel kernel = BestStackKernel());

// T and R of a design with their derivatives with respect to every layer's thickness, as
// SimulateWithDerivatives gives them, and with respect to n and k of one layer at every point, at
// any angle and polarisation.
struct LayerDerivatives {
    SpectrumWithDerivatives stack;
    std::vector<double> dTdn, dTdk;  // of the layer at point i in [i]
    std::vector<double> dRdn, dRdk;
};

void SimulateWithLayerDerivatives(const Design& design, std::size_t layer, LayerDerivatives& out,
                                  DerivativeScratch& scratch);

}  // namespace lamivex
