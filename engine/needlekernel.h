#pragma once
// The needle function inside a host layer, on a block of points in vector registers. At each point
// a needle of a candidate at the k-th depth of the host adds Re(t0 + a·u^k + b·w^k), u = e^{iφ} and
// w = e^{−iφ} for the host's phase φ over two steps between depths; so every depth costs one complex
// multiplication of u and of w per point, and the sum over the points is formed lane by lane.
// Built for the processor it runs on (AVX-512, AVX2 with FMA, or the baseline), with a·b + c
// contracted where it can be: the values agree with the point-by-point formulas to rounding.

#include <cstddef>
#include <vector>

#include "engine/derivatives.h"

namespace lamivex {

// The points of a block are summed in this many lanes, point q in lane q mod kNeedleLanes; the
// lanes are added once every block is done.
inline constexpr Integer kNeedleLanes = 8;

// What the needles of one candidate add in one host at the points of a block: t0, Re a, Im a, Re b
// and Im b, each at every point.
inline constexpr Integer kHostTermsPerCandidate = 5 * kDerivativeBlock;

// Adds to terms ([c·kHostTermsPerCandidate …]) the share of one light. At each point M is (products
// below)·Cᵀ·(products above) for the sensitivity C of the weighted sum, L and y the host's matrix and
// admittance, perNm the light's weight·2π/λ; the candidates' generators are those of this light.
void AddHostTerms(const BlockMatrices& M, const BlockMatrices& L, const double* yRe, const double* yIm,
                  const std::vector<BlockGenerator>& candidates, const double* perNm, double* terms);

// Adds the host's values at depths 0 … depths − 1 for the C candidates: what changes with the depth
// to lanes[(k·C + c)·kNeedleLanes + lane], what does not to constants[c]. φ at each point is
// phaseRe + i·phaseIm; a point that takes no part has terms and φ 0.
void AddHostNeedles(const double* terms, std::size_t candidates, const double* phaseRe, const double* phaseIm,
                    Integer depths, double* lanes, double* constants);

}  // namespace lamivex
