#pragma once
// T and R of a design together with their derivatives with respect to every layer's thickness, at
// every point, from one pass over the stack: each layer's derivative sits between the product of the
// layers above it and the product of those below, so the whole Jacobian costs a few simulation runs,
// not one run per layer.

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

// A layer on a block: its matrix and i·η², η = n − i·k.
struct BlockLayer {
    BlockMatrices L;
    double iEtaSquaredRe[kDerivativeBlock], iEtaSquaredIm[kDerivativeBlock];
};

// Storage kept by a caller that runs this many times, so that repeated runs allocate nothing.
struct DerivativeScratch {
    std::vector<LayerOnGrid> layers;
    PaddedGroup tail;
    std::vector<BlockLayer> layerBlocks;     // each layer on a block of points
    std::vector<BlockMatrices> prefixes;     // the products of the layers down to each one there
    std::vector<BlockMatrices> work;
    std::vector<double> changes;
};

// Light along the normal (the design's angle is not looked at). T and R come out bit for bit as
// Simulate gives them with the same kernel, except at points where opaque layers take the
// products beyond the range of doubles: there they are not numbers.
void SimulateWithDerivatives(const Design& design, SpectrumWithDerivatives& out, DerivativeScratch& scratch,
                             StackKernel kernel = BestStackKernel());

// T and R of a design with their derivatives with respect to n, k and the thickness (per nm) of one
// layer, at every point.
struct LayerDerivatives {
    std::vector<double> T;
    std::vector<double> R;
    std::vector<double> dTdn, dTdk, dTdd;
    std::vector<double> dRdn, dRdk, dRdd;
};

void SimulateWithLayerDerivatives(const Design& design, std::size_t layer, LayerDerivatives& out,
                                  DerivativeScratch& scratch);

}  // namespace lamivex
