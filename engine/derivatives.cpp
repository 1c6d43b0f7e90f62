#include "engine/derivatives.h"

#include <algorithm>
#include <cmath>

#include "engine/optics.h"

namespace lamivex {

namespace {

constexpr Integer kBlock = kDerivativeBlock;

Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
// As CompMult, here where the compiler can see it.
Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex operator*(double s, Complex a) { return {s * a.re, s * a.im}; }
Complex operator/(Complex a, Complex b) { return CompDiv(a, b); }
Complex Conjugate(Complex z) { return {z.re, -z.im}; }
double SquaredModulus(Complex z) { return z.re * z.re + z.im * z.im; }

// A real quantity f of the stack's forward product P changes by Re(Σ c_e·dP_e) for a small change dP.
struct Sensitivity {
    Complex c11, c12, c21, c22;
};

Sensitivity operator+(const Sensitivity& a, const Sensitivity& b)
{
    return {a.c11 + b.c11, a.c12 + b.c12, a.c21 + b.c21, a.c22 + b.c22};
}
Sensitivity operator*(double s, const Sensitivity& a) { return {s * a.c11, s * a.c12, s * a.c21, s * a.c22}; }

struct TRSensitivities {
    Sensitivity T;
    Sensitivity R;
};

// The derivatives of StackOnSubstrate's T and R with respect to P (the reverse product being P with
// its diagonal exchanged), term by term: for |u|² the change is 2·Re(ū·du), for 1/|u|² it is
// −2·Re(du/u)/|u|².
TRSensitivities SensitivitiesAt(const Matrix2& P, const SubstrateSide& side, double wavelength)
{
    const Complex air{1, 0};
    const Complex s{side.n, -side.k};

    // Front: T_f = 4·n_s/|E + H|², R_f = |(E − H)/(E + H)|², E = P11 + P12·s, H = P21 + P22·s.
    const Complex E = P.m11 + P.m12 * s, H = P.m21 + P.m22 * s;
    const Complex front = E + H;
    const double frontT = 4 * side.n / SquaredModulus(front);
    const Complex inverseFront = air / front;
    const Complex onFront = (-2 * frontT) * inverseFront;
    const Sensitivity frontTs{onFront, onFront * s, onFront, onFront * s};
    const Complex frontFactor = 4.0 * (Conjugate((E - H) * inverseFront) * (inverseFront * inverseFront));
    const Complex onE = frontFactor * H, onH = -1.0 * (frontFactor * E);
    const Sensitivity frontRs{onE, onE * s, onH, onH * s};

    // From inside: T_i = 4·n_s/|s·B + C|², R_i = |(s·B − C)/(s·B + C)|², B = P22 + P12, C = P21 + P11.
    const Complex B = P.m22 + P.m12, C = P.m21 + P.m11;
    const Complex inside = s * B + C;
    const double insideT = 4 * side.n / SquaredModulus(inside);
    const Complex inverseInside = air / inside;
    const Complex insideRho = (s * B - C) * inverseInside;
    const double insideR = SquaredModulus(insideRho);
    const Complex onInside = (-2 * insideT) * inverseInside;
    const Sensitivity insideTs{onInside, onInside * s, onInside, onInside * s};
    const Complex insideFactor = 4.0 * (Conjugate(insideRho) * (inverseInside * inverseInside));
    const Complex onB = insideFactor * (C * s), onC = -1.0 * (insideFactor * (s * B));
    const Sensitivity insideRs{onC, onB, onC, onB};

    // T = T_f·T_b·x/d and R = T_f·R_b·T_i·x²/d + R_f with d = 1 − R_b·R_i·x².
    const double backR = side.specularBack ? SquaredModulus((s - air) / (s + air)) : 0;
    const double backT = SquaredModulus(Complex{2 * side.n, 2 * -side.k} / (air + s)) / side.n;
    const double x = std::exp(-kFourPi * side.k / wavelength * side.thicknessMm * 1000000);
    const double xx = x * x;
    const double d = 1 - backR * insideR * xx;
    const double onInsideR = backR * xx / (d * d);
    const Sensitivity T = side.specularBack ? (backT * x / d) * frontTs + (frontT * backT * x * onInsideR) * insideRs
                                            : Sensitivity{};
    const Sensitivity R = frontRs + (backR * insideT * xx / d) * frontTs + (frontT * backR * xx / d) * insideTs +
                          (frontT * backR * insideT * xx * onInsideR) * insideRs;
    return {T, R};
}

// out = a·b at every point, each element formed as AddLayerBelow forms it, so that the product of the
// whole stack comes out as the kernels build it.
[[gnu::target_clones("avx2", "default")]] void MultiplyBlock(const BlockMatrices& __restrict a, const BlockMatrices& __restrict b, BlockMatrices& __restrict out)
{
    for (Integer q = 0; q < kBlock; ++q) {
        out.re11[q] = (a.re11[q] * b.re11[q] - a.im11[q] * b.im11[q]) + (a.re12[q] * b.re21[q] - a.im12[q] * b.im21[q]);
        out.im11[q] = (a.re11[q] * b.im11[q] + a.im11[q] * b.re11[q]) + (a.re12[q] * b.im21[q] + a.im12[q] * b.re21[q]);
        out.re12[q] = (a.re11[q] * b.re12[q] - a.im11[q] * b.im12[q]) + (a.re12[q] * b.re22[q] - a.im12[q] * b.im22[q]);
        out.im12[q] = (a.re11[q] * b.im12[q] + a.im11[q] * b.re12[q]) + (a.re12[q] * b.im22[q] + a.im12[q] * b.re22[q]);
        out.re21[q] = (a.re21[q] * b.re11[q] - a.im21[q] * b.im11[q]) + (a.re22[q] * b.re21[q] - a.im22[q] * b.im21[q]);
        out.im21[q] = (a.re21[q] * b.im11[q] + a.im21[q] * b.re11[q]) + (a.re22[q] * b.im21[q] + a.im22[q] * b.re21[q]);
        out.re22[q] = (a.re21[q] * b.re12[q] - a.im21[q] * b.im12[q]) + (a.re22[q] * b.re22[q] - a.im22[q] * b.im22[q]);
        out.im22[q] = (a.re21[q] * b.im12[q] + a.im21[q] * b.re12[q]) + (a.re22[q] * b.im22[q] + a.im22[q] * b.re22[q]);
    }
}

// dL_j/dd = L_j·K_j·2π/λ with K_j = [[0, i], [i·η², 0]], so the change of P with layer j's thickness is
// (L_1…L_j)·K_j·(L_j+1…L_m)·2π/λ; from it the changes of T and R, at every point of the block.
[[gnu::target_clones("avx2", "default")]] void LayerChanges(const BlockMatrices& __restrict above, const BlockLayer& __restrict layer,
                  const BlockMatrices& __restrict below, const BlockMatrices& __restrict onT,
                  const BlockMatrices& __restrict onR, const double* __restrict perNm, double* __restrict dT,
                  double* __restrict dR)
{
    for (Integer q = 0; q < kBlock; ++q) {
        const double er = layer.iEtaSquaredRe[q], ei = layer.iEtaSquaredIm[q];
        // A·K: [[A12·iη², i·A11], [A22·iη², i·A21]].
        const double k11r = er * above.re12[q] - ei * above.im12[q], k11i = er * above.im12[q] + ei * above.re12[q];
        const double k12r = -above.im11[q], k12i = above.re11[q];
        const double k21r = er * above.re22[q] - ei * above.im22[q], k21i = er * above.im22[q] + ei * above.re22[q];
        const double k22r = -above.im21[q], k22i = above.re21[q];
        const double p11r = (k11r * below.re11[q] - k11i * below.im11[q]) + (k12r * below.re21[q] - k12i * below.im21[q]);
        const double p11i = (k11r * below.im11[q] + k11i * below.re11[q]) + (k12r * below.im21[q] + k12i * below.re21[q]);
        const double p12r = (k11r * below.re12[q] - k11i * below.im12[q]) + (k12r * below.re22[q] - k12i * below.im22[q]);
        const double p12i = (k11r * below.im12[q] + k11i * below.re12[q]) + (k12r * below.im22[q] + k12i * below.re22[q]);
        const double p21r = (k21r * below.re11[q] - k21i * below.im11[q]) + (k22r * below.re21[q] - k22i * below.im21[q]);
        const double p21i = (k21r * below.im11[q] + k21i * below.re11[q]) + (k22r * below.im21[q] + k22i * below.re21[q]);
        const double p22r = (k21r * below.re12[q] - k21i * below.im12[q]) + (k22r * below.re22[q] - k22i * below.im22[q]);
        const double p22i = (k21r * below.im12[q] + k21i * below.re12[q]) + (k22r * below.im22[q] + k22i * below.re22[q]);
        const auto change = [&](const BlockMatrices& c) {
            return (c.re11[q] * p11r - c.im11[q] * p11i) + (c.re12[q] * p12r - c.im12[q] * p12i) +
                   (c.re21[q] * p21r - c.im21[q] * p21i) + (c.re22[q] * p22r - c.im22[q] * p22i);
        };
        dT[q] = perNm[q] * change(onT);
        dR[q] = perNm[q] * change(onR);
    }
}

void StoreSensitivity(BlockMatrices& block, Integer q, const Sensitivity& s) { block.set(q, {s.c11, s.c12, s.c21, s.c22}); }

}  // namespace

void SimulateWithDerivatives(const Design& design, SpectrumWithDerivatives& out, DerivativeScratch& scratch,
                             StackKernel kernel)
{
    constexpr Integer G = kStackKernelGroup;
    const Integer points = design.points();
    const Integer m = static_cast<Integer>(design.layers.size());
    out.T.resize(points);
    out.R.resize(points);
    out.dT.resize(points * m);
    out.dR.resize(points * m);
    LayersOnGrid(design, scratch.layers);
    scratch.layerBlocks.resize(m);
    scratch.prefixes.resize(m);
    scratch.work.resize(4);
    scratch.changes.resize(2 * kBlock * m);
    const double* wavelength = design.wavelength.data();
    BlockMatrices& onT = scratch.work[0];
    BlockMatrices& onR = scratch.work[1];
    BlockMatrices* below = &scratch.work[2];
    BlockMatrices* nextBelow = &scratch.work[3];
    double perNm[kBlock] = {};
    Matrix2 single[kBlock], unused[kBlock];

    for (Integer begin = 0; begin < points; begin += kBlock) {
        const Integer end = std::min(begin + kBlock, points);
        const Integer count = end - begin;
        const Integer wholeEnd = begin + count / G * G;
        if (wholeEnd < end) PadGroup(wavelength, scratch.layers, wholeEnd, end, scratch.tail);
        // Each layer's matrix as the kernel forms it (the kernel's product of that layer alone), and
        // the products down to each layer as the kernel builds them. Points past the end of the design
        // repeat its last point.
        for (Integer j = 0; j < m; ++j) {
            MultiplyStack(kernel, wavelength, {begin, wholeEnd}, &scratch.layers[j], 1, single, unused);
            if (wholeEnd < end) {
                MultiplyStack(kernel, scratch.tail.wavelength(), {0, G}, &scratch.tail.layers[j], 1,
                              single + (wholeEnd - begin), unused);
            }
            BlockLayer& layer = scratch.layerBlocks[j];
            const IndexOnPoints& material = design.materials[design.layers[j].material];
            for (Integer q = 0; q < kBlock; ++q) {
                const Integer from = std::min(q, count - 1);
                layer.L.set(q, single[from]);
                const double n = material.n[begin + from], k = material.k[begin + from];
                layer.iEtaSquaredRe[q] = 2 * n * k;
                layer.iEtaSquaredIm[q] = n * n - k * k;
            }
            if (j == 0) {
                scratch.prefixes[0] = layer.L;
            } else {
                MultiplyBlock(scratch.prefixes[j - 1], layer.L, scratch.prefixes[j]);
            }
        }

        for (Integer q = 0; q < count; ++q) {
            const Integer i = begin + q;
            const Matrix2 P = m == 0 ? kIdentityMatrix : scratch.prefixes[m - 1].at(q);
            const SubstrateSide side{design.substrate.n[i], design.substrate.k[i], design.substrateThicknessMm,
                                     design.specularBack};
            const auto [t, r] = StackOnSubstrate(P, {P.m22, P.m12, P.m21, P.m11}, side, wavelength[i]);
            out.T[i] = t;
            out.R[i] = r;
            const TRSensitivities sensitivity = SensitivitiesAt(P, side, wavelength[i]);
            StoreSensitivity(onT, q, sensitivity.T);
            StoreSensitivity(onR, q, sensitivity.R);
            perNm[q] = kTwoPi / wavelength[i];
        }

        below->setIdentity();
        double* dT = scratch.changes.data();
        double* dR = dT + kBlock * m;
        for (Integer j = m - 1; j >= 0; --j) {
            const BlockLayer& layer = scratch.layerBlocks[j];
            const BlockMatrices& above = scratch.prefixes[j];
            LayerChanges(above, layer, *below, onT, onR, perNm, dT + j * kBlock, dR + j * kBlock);
            MultiplyBlock(layer.L, *below, *nextBelow);
            std::swap(below, nextBelow);
        }
        for (Integer q = 0; q < count; ++q) {
            for (Integer j = 0; j < m; ++j) {
                out.dT[(begin + q) * m + j] = dT[j * kBlock + q];
                out.dR[(begin + q) * m + j] = dR[j * kBlock + q];
            }
        }
    }
}

namespace {

Matrix2 Product(const Matrix2& a, const Matrix2& b)
{
    return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22, a.m21 * b.m11 + a.m22 * b.m21,
            a.m21 * b.m12 + a.m22 * b.m22};
}

// Σ c_e·X_e: its real part is the change of the quantity for the change X of the product.
Complex Contracted(const Sensitivity& c, const Matrix2& X)
{
    return c.c11 * X.m11 + c.c12 * X.m12 + c.c21 * X.m21 + c.c22 * X.m22;
}

}  // namespace

void SimulateWithLayerDerivatives(const Design& design, std::size_t layer, LayerDerivatives& out,
                                  DerivativeScratch& scratch)
{
    const std::size_t points = design.wavelength.size();
    for (auto* v : {&out.T, &out.R, &out.dTdn, &out.dTdk, &out.dTdd, &out.dRdn, &out.dRdk, &out.dRdd}) v->resize(points);
    LayersOnGrid(design, scratch.layers);
    const std::size_t m = design.layers.size();
    for (std::size_t i = 0; i < points; ++i) {
        const double wavelength = design.wavelength[i];
        Matrix2 above = kIdentityMatrix, below = kIdentityMatrix, film = kIdentityMatrix;
        for (std::size_t j = 0; j < m; ++j) {
            const LayerOnGrid& l = scratch.layers[j];
            const Matrix2 L = LayerMatrix(l.n[i], l.k[i], l.thickness, wavelength);
            if (j < layer) above = Product(above, L);
            if (j == layer) film = L;
            if (j > layer) below = Product(below, L);
        }
        const Matrix2 P = Product(Product(above, film), below);
        const SubstrateSide side{design.substrate.n[i], design.substrate.k[i], design.substrateThicknessMm,
                                 design.specularBack};
        const auto [t, r] = StackOnSubstrate(P, {P.m22, P.m12, P.m21, P.m11}, side, wavelength);
        out.T[i] = t;
        out.R[i] = r;
        const TRSensitivities sensitivity = SensitivitiesAt(P, side, wavelength);
        // With δ = 2π·η·d/λ: cos δ = L11, sin δ = −i·η·L12.
        const LayerOnGrid& l = scratch.layers[layer];
        const Complex eta{l.n[i], -l.k[i]};
        const double phasePerEta = kTwoPi * l.thickness / wavelength;
        const Complex cosine = film.m11, sine = Complex{0, -1} * (eta * film.m12);
        const Complex i1{0, 1};
        const Complex overEta = Complex{1, 0} / eta;
        const Matrix2 byEta{-phasePerEta * sine, i1 * (phasePerEta * (cosine * overEta) - sine * (overEta * overEta)),
                            i1 * (sine + phasePerEta * (eta * cosine)), -phasePerEta * sine};
        const Matrix2 byThickness{(-kTwoPi / wavelength) * (eta * sine), (kTwoPi / wavelength) * (i1 * cosine),
                                  (kTwoPi / wavelength) * (i1 * (eta * eta * cosine)),
                                  (-kTwoPi / wavelength) * (eta * sine)};
        const Matrix2 X = Product(Product(above, byEta), below);
        const Matrix2 Y = Product(Product(above, byThickness), below);
        const Complex onT = Contracted(sensitivity.T, X), onR = Contracted(sensitivity.R, X);
        out.dTdn[i] = onT.re;
        out.dTdk[i] = onT.im;
        out.dRdn[i] = onR.re;
        out.dRdk[i] = onR.im;
        out.dTdd[i] = Contracted(sensitivity.T, Y).re;
        out.dRdd[i] = Contracted(sensitivity.R, Y).re;
    }
}

}  // namespace lamivex
