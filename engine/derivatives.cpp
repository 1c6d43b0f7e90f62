#include "engine/derivatives.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/needlekernel.h"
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
Complex TimesI(Complex z) { return {-z.im, z.re}; }
double SquaredModulus(Complex z) { return z.re * z.re + z.im * z.im; }

Matrix2 operator*(const Matrix2& a, const Matrix2& b)
{
    return {a.m11 * b.m11 + a.m12 * b.m21, a.m11 * b.m12 + a.m12 * b.m22, a.m21 * b.m11 + a.m22 * b.m21,
            a.m21 * b.m12 + a.m22 * b.m22};
}

// A real quantity f of the stack's forward product P changes by Re(Σ c_e·dP_e) for a small change dP.
struct Sensitivity {
    Complex c11, c12, c21, c22;
};

Sensitivity operator+(const Sensitivity& a, const Sensitivity& b)
{
    return {a.c11 + b.c11, a.c12 + b.c12, a.c21 + b.c21, a.c22 + b.c22};
}
Sensitivity operator*(double s, const Sensitivity& a) { return {s * a.c11, s * a.c12, s * a.c21, s * a.c22}; }

// Re(Σ c_e·X_e).
double Contract(const Sensitivity& c, const Matrix2& X)
{
    return (c.c11 * X.m11).re + (c.c12 * X.m12).re + (c.c21 * X.m21).re + (c.c22 * X.m22).re;
}

// The matrix whose product with X has the trace Σ c_e·X_e.
Matrix2 Transposed(const Sensitivity& c) { return {c.c11, c.c21, c.c12, c.c22}; }

// The light of one pass over the stack: along the normal (in the products of s light, where both
// are one), or at an angle in s or p light. Unpolarised light takes a pass of each, weighted half.
struct Pass {
    bool tilted;
    double sinSquared;
    double airAdmittance;
    Polarisation polarisation;
    double weight;
};

std::vector<Pass> PassesOf(const Design& design)
{
    if (design.incidentAngle == 0) return {{false, 0, 1, Polarisation::S, 1}};
    const double angle = design.incidentAngle * std::numbers::pi / 180;
    const double sine = std::sin(angle), cosine = std::cos(angle);
    const Pass s{true, sine * sine, cosine, Polarisation::S, 1};
    const Pass p{true, sine * sine, 1 / cosine, Polarisation::P, 1};
    if (design.polarisation == Polarisation::S) return {s};
    if (design.polarisation == Polarisation::P) return {p};
    return {{true, sine * sine, cosine, Polarisation::S, 0.5}, {true, sine * sine, 1 / cosine, Polarisation::P, 0.5}};
}

TiltedIndex IndexIn(const Pass& pass, double n, double k)
{
    return pass.tilted ? TiltedIndexOf(n, k, pass.sinSquared, pass.polarisation) : NormalIndex(n, k);
}

// i·a and i·b of the film's generator K = [[0, i·a], [i·b, 0]]: in s light (and along the normal)
// a = 1 and b = (N·cosθ)², in p light a = (N·cosθ ÷ y) and b = y·N·cosθ.
struct Generator {
    Complex ia;
    Complex ib;
};

Generator GeneratorOf(const TiltedIndex& index, Polarisation polarisation)
{
    if (polarisation != Polarisation::P) return {{0, 1}, TimesI(index.nCos * index.nCos)};
    return {TimesI(index.nCos / index.admittance), TimesI(index.admittance * index.nCos)};
}

Matrix2 GeneratorMatrix(const Generator& K) { return {{0, 0}, K.ia, K.ib, {0, 0}}; }

// Re(tr(K·X)) = Re(i·a·X21 + i·b·X12).
double TraceWithGenerator(const Generator& K, const Matrix2& X) { return (K.ia * X.m21).re + (K.ib * X.m12).re; }

// The derivatives of StackOnSubstrate's T and R with respect to P (the reverse product being P with
// its diagonal exchanged), term by term: for |u|² the change is 2·Re(ū·du), for 1/|u|² it is
// −2·Re(du/u)/|u|². With P standing for 2^E times the matrix given, the light crossing the stack
// scales as T does (T's sensitivity is 2^−3E times the one returned); of R, the front reflection's
// part scales as 2^−E and the part returning from the back surface as 2^−5E.
struct Sensitivities {
    TransmittanceReflectance value;
    Sensitivity T;
    Sensitivity Rfront;
    Sensitivity Rback;
};

Sensitivities SensitivitiesAt(const Matrix2& P, const SubstrateSide& side, const TiltedSides& sides, double wavelength,
                              long powerOfTwo)
{
    const double a = sides.air;
    const Complex air{a, 0};
    const Complex s = sides.substrate.admittance;
    const Complex one{1, 0};

    // Front: T_f = 4·a·Re s/|a·E + H|², R_f = |(a·E − H)/(a·E + H)|², E = P11 + P12·s, H = P21 + P22·s.
    const Complex E = P.m11 + P.m12 * s, H = P.m21 + P.m22 * s;
    const Complex front = a * E + H;
    const double frontT = 4 * a * s.re / SquaredModulus(front);
    const Complex inverseFront = one / front;
    const Complex onFront = (-2 * frontT) * inverseFront;
    const Sensitivity frontTs{a * onFront, a * (onFront * s), onFront, onFront * s};
    const Complex frontFactor = 4.0 * (Conjugate((a * E - H) * inverseFront) * (inverseFront * inverseFront));
    const Complex onE = a * (frontFactor * H), onH = -a * (frontFactor * E);
    const Sensitivity frontRs{onE, onE * s, onH, onH * s};

    // From inside: T_i = 4·a·Re s/|s·B + C|², R_i = |(s·B − C)/(s·B + C)|², B = P22 + a·P12, C = P21 + a·P11.
    const Complex B = P.m22 + a * P.m12, C = P.m21 + a * P.m11;
    const Complex inside = s * B + C;
    const double insideT = 4 * a * s.re / SquaredModulus(inside);
    const Complex inverseInside = one / inside;
    const Complex insideRho = (s * B - C) * inverseInside;
    const double insideR = SquaredModulus(insideRho);
    const Complex onInside = (-2 * insideT) * inverseInside;
    const Sensitivity insideTs{a * onInside, a * (onInside * s), onInside, onInside * s};
    const Complex insideFactor = 4.0 * (Conjugate(insideRho) * (inverseInside * inverseInside));
    const Complex onB = insideFactor * (C * s), onC = -1.0 * (insideFactor * (s * B));
    const Sensitivity insideRs{a * onC, a * onB, onC, onB};

    // T = T_f·T_b·x/d and R = T_f·R_b·T_i·x²/d + R_f with d = 1 − R_b·R_i·x².
    const double backR = side.specularBack ? SquaredModulus((s - air) / (s + air)) : 0;
    const double backT = a * SquaredModulus((2.0 * s) / (air + s)) / s.re;
    const double x = std::exp(-kFourPi * -sides.substrate.nCos.im / wavelength * side.thicknessMm * 1000000);
    const double xx = x * x;
    const double d = 1 - backR * insideR * xx;
    const double onInsideR = backR * xx / (d * d);
    Sensitivities out;
    out.value = StackOnSubstrate(P, {P.m22, P.m12, P.m21, P.m11}, side, sides, wavelength, powerOfTwo);
    out.T = side.specularBack ? (backT * x / d) * frontTs + (frontT * backT * x * onInsideR) * insideRs : Sensitivity{};
    out.Rfront = frontRs;
    out.Rback = (backR * insideT * xx / d) * frontTs + (frontT * backR * xx / d) * insideTs +
                (frontT * backR * insideT * xx * onInsideR) * insideRs;
    return out;
}

// out = a·b at every point, each element formed as AddLayerBelow forms it, so that the product of the
// whole stack comes out as the kernels build it.
[[gnu::target_clones("avx512f", "avx2", "default")]] void MultiplyBlock(const BlockMatrices& __restrict a, const BlockMatrices& __restrict b, BlockMatrices& __restrict out)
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

// The change of P with layer j's thickness is (L_1…L_j)·K_j·(L_j+1…L_m)·2π/λ; from it the changes
// of T and R, added at every point of the block.
[[gnu::target_clones("avx512f", "avx2", "default")]] void LayerChanges(const BlockMatrices& __restrict above, const BlockGenerator& __restrict K,
                  const BlockMatrices& __restrict below, const BlockMatrices& __restrict onT,
                  const BlockMatrices& __restrict onR, const double* __restrict perNm, double* __restrict dT,
                  double* __restrict dR)
{
    for (Integer q = 0; q < kBlock; ++q) {
        const double br = K.ibRe[q], bi = K.ibIm[q], ar = K.iaRe[q], ai = K.iaIm[q];
        // A·K: [[A12·ib, A11·ia], [A22·ib, A21·ia]].
        const double k11r = br * above.re12[q] - bi * above.im12[q], k11i = br * above.im12[q] + bi * above.re12[q];
        const double k12r = ar * above.re11[q] - ai * above.im11[q], k12i = ar * above.im11[q] + ai * above.re11[q];
        const double k21r = br * above.re22[q] - bi * above.im22[q], k21i = br * above.im22[q] + bi * above.re22[q];
        const double k22r = ar * above.re21[q] - ai * above.im21[q], k22i = ar * above.im21[q] + ai * above.re21[q];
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
        dT[q] += perNm[q] * change(onT);
        dR[q] += perNm[q] * change(onR);
    }
}

void StoreSensitivity(BlockMatrices& block, Integer q, const Sensitivity& s) { block.set(q, {s.c11, s.c12, s.c21, s.c22}); }
Generator GeneratorAt(const BlockGenerator& K, Integer q) { return {{K.iaRe[q], K.iaIm[q]}, {K.ibRe[q], K.ibIm[q]}}; }
void StoreGenerator(BlockGenerator& K, Integer q, const Generator& g)
{
    K.iaRe[q] = g.ia.re, K.iaIm[q] = g.ia.im, K.ibRe[q] = g.ib.re, K.ibIm[q] = g.ib.im;
}

// Beyond this total growth e^|Im δ| of the layers at a point, its products and the needle function's
// sinusoids could leave the range of doubles: the point is worked out with its growth carried apart.
constexpr double kLargestGrowth = 300;

// The fewest places the needle function takes in a layer, however thin.
constexpr Integer kFewestDepths = 4;
// The most it takes: in a thicker layer the depths spread out, so that the memory the function
// needs stays bounded however thick a layer is.
constexpr Integer kMostDepths = 4096;

// The places the needle function is given at: every layer at steps of at most the request's step
// (finer in thin layers, coarser in the thickest), its top included and its bottom left to the next layer, then the bottom
// of the stack.
std::vector<NeedlePosition> PositionsOf(const Design& design, double step, std::vector<Integer>& depths)
{
    std::vector<NeedlePosition> positions;
    depths.clear();
    for (std::size_t j = 0; j < design.layers.size(); ++j) {
        const double d = design.layers[j].thickness;
        const double wanted = std::ceil(d / step);  // formed in doubles: it may be beyond any integer
        const Integer count =
            d > 0 ? static_cast<Integer>(std::clamp(wanted, static_cast<double>(kFewestDepths), static_cast<double>(kMostDepths))) : 0;
        depths.push_back(count);
        for (Integer k = 0; k < count; ++k) positions.push_back({j, d * static_cast<double>(k) / static_cast<double>(count)});
    }
    positions.push_back({design.layers.size(), 0});
    return positions;
}

// The weights of a needle request at point i, nothing without one.
struct NeedleWeights {
    double T = 0;
    double R = 0;
};

// A point whose products leave the range of doubles, one pass: every product carries its power of two
// apart. Adds the pass's share of the derivatives and the needle function at the point, and returns
// its T and R as Simulate forms them there.
TransmittanceReflectance ScaledPoint(const Design& design, const Pass& pass, Integer i, const NeedleRequest* request,
                                     const std::vector<Integer>& depths, SpectrumWithDerivatives& out,
                                     NeedleFunction* needle, DerivativeScratch& scratch)
{
    const std::size_t m = design.layers.size();
    const double wavelength = design.wavelength[i];
    scratch.scaled.resize(3 * m);
    scratch.exponents.resize(3 * m);
    Matrix2* layer = scratch.scaled.data();
    Matrix2* prefix = layer + m;
    Matrix2* suffix = prefix + m;
    long* layerExponent = scratch.exponents.data();
    long* prefixExponent = layerExponent + m;
    long* suffixExponent = prefixExponent + m;
    const auto indexOf = [&](std::size_t j) {
        const IndexOnPoints& material = design.materials[design.layers[j].material];
        return IndexIn(pass, material.n[i], material.k[i]);
    };
    Matrix2 A = kIdentityMatrix;
    long a = 0;
    for (std::size_t j = 0; j < m; ++j) {
        layer[j] = ScaledLayerMatrix(indexOf(j), design.layers[j].thickness, wavelength, layerExponent[j]);
        A = A * layer[j];
        a += layerExponent[j];
        Matrix2 unused = A;
        Renormalise(A, unused, a);
        prefix[j] = A;
        prefixExponent[j] = a;
    }
    Matrix2 B = kIdentityMatrix;
    long b = 0;
    for (std::size_t j = m; j-- > 0;) {
        suffix[j] = B;
        suffixExponent[j] = b;
        B = layer[j] * B;
        b += layerExponent[j];
        Matrix2 unused = B;
        Renormalise(B, unused, b);
    }

    Matrix2 P, Q;
    const long E = MultiplyStackScaled(design.wavelength.data(), i, scratch.layers.data(), static_cast<Integer>(m),
                                       pass.sinSquared, pass.polarisation, P, Q);
    const SubstrateSide side{design.substrate.n[i], design.substrate.k[i], design.substrateThicknessMm,
                             design.specularBack};
    const Sensitivities s =
        SensitivitiesAt(P, side, {pass.airAdmittance, IndexIn(pass, side.n, side.k)}, wavelength, E);
    const double perNm = pass.weight * kTwoPi / wavelength;
    for (std::size_t j = 0; j < m; ++j) {
        const Matrix2 X = prefix[j] * GeneratorMatrix(GeneratorOf(indexOf(j), pass.polarisation)) * suffix[j];
        const long scale = prefixExponent[j] + suffixExponent[j];
        out.dT[i * m + j] += perNm * TimesPowerOfTwo(Contract(s.T, X), scale - 3 * E);
        out.dR[i * m + j] += perNm * (TimesPowerOfTwo(Contract(s.Rfront, X), scale - E) +
                                      TimesPowerOfTwo(Contract(s.Rback, X), scale - 5 * E));
    }
    if (!needle) return s.value;

    const NeedleWeights w{(*request->weightT)[i], (*request->weightR)[i]};
    const struct {
        Sensitivity c;
        long exponent;
    } parts[] = {{w.T * s.T, -3 * E}, {w.R * s.Rfront, -E}, {w.R * s.Rback, -5 * E}};
    const std::size_t C = request->candidates->size();
    std::vector<Generator> candidates;
    for (const IndexOnPoints& c : *request->candidates) {
        candidates.push_back(GeneratorOf(IndexIn(pass, c.n[i], c.k[i]), pass.polarisation));
    }
    // Adds the values at position p of the needle sitting where G = X·2^exponent.
    const auto add = [&](std::size_t p, const Matrix2& X, long exponent) {
        for (std::size_t c = 0; c < C; ++c) {
            needle->value[p * C + c] += perNm * TimesPowerOfTwo(TraceWithGenerator(candidates[c], X), exponent);
        }
    };
    std::size_t position = 0;
    for (std::size_t j = 0; j < m; ++j) {
        const Matrix2 above = j > 0 ? prefix[j - 1] : kIdentityMatrix;
        const long aboveExponent = j > 0 ? prefixExponent[j - 1] : 0;
        const TiltedIndex index = indexOf(j);
        const double d = design.layers[j].thickness;
        for (Integer k = 0; k < depths[j]; ++k, ++position) {
            const double z = d * static_cast<double>(k) / static_cast<double>(depths[j]);
            long upper = 0, lower = 0;
            const Matrix2 top = ScaledLayerMatrix(index, z, wavelength, upper);
            const Matrix2 rest = ScaledLayerMatrix(index, d - z, wavelength, lower);
            for (const auto& part : parts) {
                add(position, rest * suffix[j] * Transposed(part.c) * above * top,
                    upper + lower + suffixExponent[j] + aboveExponent + part.exponent);
            }
        }
    }
    for (const auto& part : parts) {
        add(position, m > 0 ? Transposed(part.c) * prefix[m - 1] : Transposed(part.c),
            (m > 0 ? prefixExponent[m - 1] : 0) + part.exponent);
    }
    return s.value;
}

void Run(const Design& design, const NeedleRequest* request, SpectrumWithDerivatives& out, NeedleFunction* needle,
         DerivativeScratch& scratch, StackKernel kernel)
{
    constexpr Integer G = kStackKernelGroup;
    const Integer points = design.points();
    const Integer m = static_cast<Integer>(design.layers.size());
    out.T.resize(points);
    out.R.resize(points);
    out.dT.resize(points * m);
    out.dR.resize(points * m);
    LayersOnGrid(design, scratch.layers);
    const std::vector<Pass> passes = PassesOf(design);
    scratch.layerMatrices.resize(passes.size() * m);
    scratch.materials.resize(design.materials.size());
    scratch.prefixes.resize(m);
    scratch.work.resize(8);
    scratch.changes.resize(2 * kBlock * m);
    std::vector<Integer> depths, firstPosition;
    const std::size_t C = needle ? request->candidates->size() : 0;
    if (needle) {
        needle->positions = PositionsOf(design, request->step, depths);
        needle->value.assign(needle->positions.size() * C, 0);
        scratch.candidates.resize(C);
        Integer first = 0;
        for (const Integer count : depths) {
            firstPosition.push_back(first);
            first += count;
        }
        scratch.needleTerms.resize(m * C * kHostTermsPerCandidate);
        scratch.needleLanes.assign(first * C * kNeedleLanes, 0);
        scratch.needleConstants.assign(m * C, 0);
    }
    const double* wavelength = design.wavelength.data();
    BlockMatrices& onT = scratch.work[0];
    BlockMatrices& onR = scratch.work[1];
    BlockMatrices& needleSensitivity = scratch.work[2];  // transposed, as it stands between the products
    BlockMatrices* below = &scratch.work[3];
    BlockMatrices* nextBelow = &scratch.work[4];
    BlockMatrices& identity = scratch.work[5];
    BlockMatrices& partial = scratch.work[6];
    BlockMatrices& aroundHost = scratch.work[7];
    identity.setIdentity();
    double perNm[kBlock] = {};
    Matrix2 single[2][kBlock], unused[kBlock];
    TransmittanceReflectance passValue[2][kBlock];

    for (Integer begin = 0; begin < points; begin += kBlock) {
        const Integer end = std::min(begin + kBlock, points);
        const Integer count = end - begin;
        const Integer wholeEnd = begin + count / G * G;
        if (wholeEnd < end) PadGroup(wavelength, scratch.layers, wholeEnd, end, scratch.tail);
        std::fill(scratch.changes.begin(), scratch.changes.end(), 0.0);
        double* dT = scratch.changes.data();
        double* dR = dT + kBlock * m;
        double growth[kBlock] = {};
        bool scaled[kBlock] = {};
        std::fill(scratch.needleTerms.begin(), scratch.needleTerms.end(), 0.0);

        // Each layer's matrix in every light as the kernel forms it (the kernel's product of that layer
        // alone), s and p light from one call as they share the phases. Points past the end of the
        // design repeat its last point.
        const auto layerAlone = [&](const double* at, PointRange range, const LayerOnGrid* film, Integer offset) {
            if (!passes[0].tilted) {
                MultiplyStack(kernel, at, range, film, 1, single[0] + offset, unused);
                return;
            }
            StackProducts s{}, p{};
            for (std::size_t passIndex = 0; passIndex < passes.size(); ++passIndex) {
                (passes[passIndex].polarisation == Polarisation::S ? s : p) = {single[passIndex] + offset, unused};
            }
            MultiplyTiltedStack(kernel, at, range, film, 1, passes[0].sinSquared, s, p);
        };
        for (Integer j = 0; j < m; ++j) {
            layerAlone(wavelength, {begin, wholeEnd}, &scratch.layers[j], 0);
            if (wholeEnd < end) layerAlone(scratch.tail.wavelength(), {0, G}, &scratch.tail.layers[j], wholeEnd - begin);
            for (std::size_t passIndex = 0; passIndex < passes.size(); ++passIndex) {
                for (Integer q = 0; q < kBlock; ++q) {
                    scratch.layerMatrices[passIndex * m + j].set(q, single[passIndex][std::min(q, count - 1)]);
                }
            }
        }

        for (std::size_t passIndex = 0; passIndex < passes.size(); ++passIndex) {
            const Pass& pass = passes[passIndex];
            const BlockMatrices* layerMatrix = scratch.layerMatrices.data() + passIndex * m;
            for (std::size_t k = 0; k < design.materials.size(); ++k) {
                const IndexOnPoints& material = design.materials[k];
                for (Integer q = 0; q < kBlock; ++q) {
                    const Integer i = begin + std::min(q, count - 1);
                    TiltedIndex& index = scratch.materials[k].index[q];
                    index = IndexIn(pass, material.n[i], material.k[i]);
                    StoreGenerator(scratch.materials[k].K, q, GeneratorOf(index, pass.polarisation));
                }
            }
            // The products down to each layer as the kernel builds them.
            for (Integer j = 0; j < m; ++j) {
                if (passIndex == 0) {
                    const BlockMaterial& material = scratch.materials[design.layers[j].material];
                    for (Integer q = 0; q < kBlock; ++q) {
                        const double perNmOfLayer = kTwoPi * design.layers[j].thickness / wavelength[begin + std::min(q, count - 1)];
                        growth[q] += std::abs(perNmOfLayer * material.index[q].nCos.im);
                    }
                }
                if (j == 0) {
                    scratch.prefixes[0] = layerMatrix[0];
                } else {
                    MultiplyBlock(scratch.prefixes[j - 1], layerMatrix[j], scratch.prefixes[j]);
                }
            }

            for (Integer q = 0; q < count; ++q) {
                const Integer i = begin + q;
                const Matrix2 P = m == 0 ? kIdentityMatrix : scratch.prefixes[m - 1].at(q);
                const SubstrateSide side{design.substrate.n[i], design.substrate.k[i], design.substrateThicknessMm,
                                         design.specularBack};
                const Sensitivities s =
                    SensitivitiesAt(P, side, {pass.airAdmittance, IndexIn(pass, side.n, side.k)}, wavelength[i], 0);
                passValue[passIndex][q] = s.value;
                scaled[q] = scaled[q] || growth[q] > kLargestGrowth || !std::isfinite(s.value.T) ||
                            !std::isfinite(s.value.R);
                StoreSensitivity(onT, q, s.T);
                StoreSensitivity(onR, q, s.Rfront + s.Rback);
                perNm[q] = pass.weight * kTwoPi / wavelength[i];
                if (needle) {
                    const NeedleWeights w{(*request->weightT)[i], (*request->weightR)[i]};
                    needleSensitivity.set(q, Transposed(scaled[q] ? Sensitivity{} : w.T * s.T + w.R * (s.Rfront + s.Rback)));
                }
            }
            for (std::size_t c = 0; c < C; ++c) {
                const IndexOnPoints& candidate = (*request->candidates)[c];
                for (Integer q = 0; q < kBlock; ++q) {
                    const Integer i = begin + std::min(q, count - 1);
                    StoreGenerator(scratch.candidates[c], q,
                                   GeneratorOf(IndexIn(pass, candidate.n[i], candidate.k[i]), pass.polarisation));
                }
            }

            below->setIdentity();
            for (Integer j = m - 1; j >= 0; --j) {
                const BlockMaterial& material = scratch.materials[design.layers[j].material];
                LayerChanges(scratch.prefixes[j], material.K, *below, onT, onR, perNm, dT + j * kBlock, dR + j * kBlock);
                if (needle && depths[j] > 0) {
                    // Around the host: (products below)·Cᵀ·(products above).
                    MultiplyBlock(*below, needleSensitivity, partial);
                    MultiplyBlock(partial, j > 0 ? scratch.prefixes[j - 1] : identity, aroundHost);
                    double yRe[kBlock], yIm[kBlock];
                    for (Integer q = 0; q < kBlock; ++q) {
                        yRe[q] = material.index[q].admittance.re;
                        yIm[q] = material.index[q].admittance.im;
                    }
                    AddHostTerms(aroundHost, layerMatrix[j], yRe, yIm, scratch.candidates, perNm,
                                 scratch.needleTerms.data() + j * C * kHostTermsPerCandidate);
                }
                MultiplyBlock(layerMatrix[j], *below, *nextBelow);
                std::swap(below, nextBelow);
            }
            if (needle) {
                double* value = needle->value.data() + (needle->positions.size() - 1) * C;
                for (Integer q = 0; q < count; ++q) {
                    // A scaled point adds its own, and its plain products may hold infinities.
                    if (scaled[q]) continue;
                    const Matrix2 P = m == 0 ? kIdentityMatrix : scratch.prefixes[m - 1].at(q);
                    const Matrix2 X = needleSensitivity.at(q) * P;
                    for (std::size_t c = 0; c < C; ++c) {
                        value[c] += perNm[q] * TraceWithGenerator(GeneratorAt(scratch.candidates[c], q), X);
                    }
                }
            }
        }

        // The needles inside every host, both lights' terms together as they share the host's phase.
        for (Integer j = 0; needle && j < m; ++j) {
            if (depths[j] == 0) continue;
            double* terms = scratch.needleTerms.data() + j * C * kHostTermsPerCandidate;
            const double step = design.layers[j].thickness / static_cast<double>(depths[j]);
            double phaseRe[kBlock], phaseIm[kBlock];
            for (Integer q = 0; q < kBlock; ++q) {
                const bool takesPart = q < count && !scaled[q];
                const Complex phase = takesPart ? (2 * kTwoPi * step / wavelength[begin + q]) *
                                                            scratch.materials[design.layers[j].material].index[q].nCos
                                                : Complex{0, 0};
                phaseRe[q] = phase.re;
                phaseIm[q] = phase.im;
                if (takesPart) continue;
                for (std::size_t c = 0; c < C; ++c) {
                    for (Integer part = 0; part < 5; ++part) terms[c * kHostTermsPerCandidate + part * kBlock + q] = 0;
                }
            }
            AddHostNeedles(terms, C, phaseRe, phaseIm, depths[j], scratch.needleLanes.data() + firstPosition[j] * C * kNeedleLanes,
                           scratch.needleConstants.data() + j * C);
        }

        for (Integer q = 0; q < count; ++q) {
            const Integer i = begin + q;
            // Unpolarised light: the mean of the whole results of s and p light.
            const TransmittanceReflectance value =
                passes.size() == 1 ? passValue[0][q]
                                   : TransmittanceReflectance{(passValue[0][q].T + passValue[1][q].T) / 2,
                                                              (passValue[0][q].R + passValue[1][q].R) / 2};
            out.T[i] = value.T;
            out.R[i] = value.R;
            for (Integer j = 0; j < m; ++j) {
                out.dT[i * m + j] = scaled[q] ? 0 : dT[j * kBlock + q];
                out.dR[i * m + j] = scaled[q] ? 0 : dR[j * kBlock + q];
            }
            if (!scaled[q]) continue;
            // The plain products' T and R may be finite here and still wrong: |E|² overflows while
            // E does not, and R comes out 1.
            TransmittanceReflectance sum{0, 0};
            for (const Pass& pass : passes) {
                const TransmittanceReflectance v = ScaledPoint(design, pass, i, request, depths, out, needle, scratch);
                sum = {sum.T + v.T, sum.R + v.R};
            }
            out.T[i] = sum.T / static_cast<double>(passes.size());
            out.R[i] = sum.R / static_cast<double>(passes.size());
        }
    }
    if (!needle) return;
    const double* lanes = scratch.needleLanes.data();
    for (Integer j = 0; j < m; ++j) {
        double* value = needle->value.data() + firstPosition[j] * C;
        for (Integer k = 0; k < depths[j]; ++k) {
            for (std::size_t c = 0; c < C; ++c, ++value, lanes += kNeedleLanes) {
                for (Integer lane = 0; lane < kNeedleLanes; ++lane) *value += lanes[lane];
                *value += scratch.needleConstants[j * C + c];
            }
        }
    }
}

}  // namespace

void SimulateWithDerivatives(const Design& design, SpectrumWithDerivatives& out, DerivativeScratch& scratch,
                             StackKernel kernel)
{
    Run(design, nullptr, out, nullptr, scratch, kernel);
}

void NeedleValues(const Design& design, const NeedleRequest& request, SpectrumWithDerivatives& spectrum,
                  NeedleFunction& out, DerivativeScratch& scratch, StackKernel kernel)
{
    Run(design, &request, spectrum, &out, scratch, kernel);
}

namespace {

// How a film's matrix L = [[cos δ, i·sin δ/y], [i·y·sin δ, cos δ]] changes with its index N, at the
// scale of the matrix given: δ = 2π·q·d/λ with q = N·cosθ, q² = N² − sin²θ0, so dq/dN = N/q; the
// admittance y is q in s light (and along the normal) and N²/q in p light.
Matrix2 ChangeWithIndex(const Matrix2& L, const TiltedIndex& index, Complex N, Polarisation polarisation,
                        double thickness, double wavelength)
{
    const Complex one{1, 0};
    const Complex q = index.nCos, y = index.admittance;
    const Complex cosine = L.m11, sine = -1.0 * TimesI(y * L.m12);
    const Complex qByN = N / q;
    const Complex yByN = polarisation == Polarisation::P ? qByN * (2.0 * one - (N * N) / (q * q)) : qByN;
    const double phasePerQ = kTwoPi * thickness / wavelength;
    const Complex overY = one / y;
    const Matrix2 byQ{-phasePerQ * sine, phasePerQ * TimesI(cosine * overY), phasePerQ * TimesI(y * cosine),
                      -phasePerQ * sine};
    const Matrix2 byY{{0, 0}, -1.0 * TimesI(sine * (overY * overY)), TimesI(sine), {0, 0}};
    return {qByN * byQ.m11, qByN * byQ.m12 + yByN * byY.m12, qByN * byQ.m21 + yByN * byY.m21, qByN * byQ.m22};
}

}  // namespace

void SimulateWithLayerDerivatives(const Design& design, std::size_t layer, LayerDerivatives& out,
                                  DerivativeScratch& scratch)
{
    // The index derivatives come from the products above and below the film, each carrying its
    // growth apart, so that they stay finite behind opaque layers too.
    SimulateWithDerivatives(design, out.stack, scratch);
    const std::size_t points = design.wavelength.size();
    const std::size_t m = design.layers.size();
    for (auto* v : {&out.dTdn, &out.dTdk, &out.dRdn, &out.dRdk}) v->assign(points, 0);
    const IndexOnPoints& film = design.materials[design.layers[layer].material];
    for (const Pass& pass : PassesOf(design)) {
        for (std::size_t i = 0; i < points; ++i) {
            const double wavelength = design.wavelength[i];
            Matrix2 above = kIdentityMatrix, below = kIdentityMatrix, L = kIdentityMatrix;
            long aboveExponent = 0, belowExponent = 0, filmExponent = 0;
            for (std::size_t j = 0; j < m; ++j) {
                const IndexOnPoints& material = design.materials[design.layers[j].material];
                long exponent = 0;
                const Matrix2 layerMatrix = ScaledLayerMatrix(IndexIn(pass, material.n[i], material.k[i]),
                                                              design.layers[j].thickness, wavelength, exponent);
                Matrix2 unused = kIdentityMatrix;
                if (j < layer) {
                    above = above * layerMatrix;
                    aboveExponent += exponent;
                    Renormalise(above, unused, aboveExponent);
                } else if (j == layer) {
                    L = layerMatrix;
                    filmExponent = exponent;
                } else {
                    below = below * layerMatrix;
                    belowExponent += exponent;
                    Renormalise(below, unused, belowExponent);
                }
            }
            Matrix2 P = above * L * below, unused = P;
            long E = aboveExponent + filmExponent + belowExponent;
            Renormalise(P, unused, E);
            const SubstrateSide side{design.substrate.n[i], design.substrate.k[i], design.substrateThicknessMm,
                                     design.specularBack};
            const Sensitivities s =
                SensitivitiesAt(P, side, {pass.airAdmittance, IndexIn(pass, side.n, side.k)}, wavelength, E);
            const Matrix2 X = above *
                              ChangeWithIndex(L, IndexIn(pass, film.n[i], film.k[i]), {film.n[i], -film.k[i]},
                                              pass.polarisation, design.layers[layer].thickness, wavelength) *
                              below;
            // ∂/∂k = −i·∂/∂N, as N = n − i·k.
            const Matrix2 byK{-1.0 * TimesI(X.m11), -1.0 * TimesI(X.m12), -1.0 * TimesI(X.m21), -1.0 * TimesI(X.m22)};
            const long scale = aboveExponent + filmExponent + belowExponent;
            const auto change = [&](const Matrix2& Y, const Sensitivity& c, long power) {
                return pass.weight * TimesPowerOfTwo(Contract(c, Y), scale + power);
            };
            out.dTdn[i] += change(X, s.T, -3 * E);
            out.dTdk[i] += change(byK, s.T, -3 * E);
            out.dRdn[i] += change(X, s.Rfront, -E) + change(X, s.Rback, -5 * E);
            out.dRdk[i] += change(byK, s.Rfront, -E) + change(byK, s.Rback, -5 * E);
        }
    }
}

}  // namespace lamivex
