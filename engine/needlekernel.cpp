#include "engine/needlekernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lamivex {

namespace {

constexpr Integer kBlock = kDerivativeBlock;
static_assert(kBlock % kNeedleLanes == 0);

typedef double Vector __attribute__((vector_size(kNeedleLanes * sizeof(double))));

// The helpers below take and give whole vectors. They are always inlined into the functions built for
// each processor and never called across a boundary, so how the baseline would pass such vectors
// (which the compiler warns of) never matters. Clang checks the passing before inlining and refuses a
// bare vector wider than the baseline's between a helper and the function built for AVX-512, so the
// vector travels inside a struct, which every build passes alike.
#pragma GCC diagnostic ignored "-Wpsabi"
#define LAMIVEX_LANES [[gnu::always_inline]] inline

struct Lanes {
    Vector v;
};

LAMIVEX_LANES Lanes operator+(Lanes a, Lanes b) { return {a.v + b.v}; }
LAMIVEX_LANES Lanes operator-(Lanes a, Lanes b) { return {a.v - b.v}; }
LAMIVEX_LANES Lanes operator*(Lanes a, Lanes b) { return {a.v * b.v}; }
LAMIVEX_LANES Lanes operator/(Lanes a, Lanes b) { return {a.v / b.v}; }
LAMIVEX_LANES Lanes operator+(Lanes a, double x) { return {a.v + x}; }
LAMIVEX_LANES Lanes operator-(Lanes a) { return {-a.v}; }
LAMIVEX_LANES Lanes& operator+=(Lanes& a, Lanes b) { return a = a + b; }
LAMIVEX_LANES Lanes& operator-=(Lanes& a, Lanes b) { return a = a - b; }

LAMIVEX_LANES Lanes Load(const double* p)
{
    Lanes v;
    std::memcpy(&v.v, p, sizeof v.v);
    return v;
}

LAMIVEX_LANES void Store(double* p, Lanes v) { std::memcpy(p, &v.v, sizeof v.v); }

LAMIVEX_LANES Lanes Broadcast(double x) { return {Vector{} + x}; }

struct ComplexLanes {
    Lanes re;
    Lanes im;
};

LAMIVEX_LANES ComplexLanes operator+(ComplexLanes a, ComplexLanes b) { return {a.re + b.re, a.im + b.im}; }
LAMIVEX_LANES ComplexLanes operator-(ComplexLanes a, ComplexLanes b) { return {a.re - b.re, a.im - b.im}; }
LAMIVEX_LANES ComplexLanes operator*(ComplexLanes a, ComplexLanes b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
LAMIVEX_LANES ComplexLanes operator*(Lanes s, ComplexLanes a) { return {s * a.re, s * a.im}; }
LAMIVEX_LANES ComplexLanes TimesI(ComplexLanes z) { return {-z.im, z.re}; }
LAMIVEX_LANES ComplexLanes operator/(ComplexLanes a, ComplexLanes b)
{
    const Lanes d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

LAMIVEX_LANES ComplexLanes LoadComplex(const double* re, const double* im, Integer at)
{
    return {Load(re + at), Load(im + at)};
}

struct MatrixLanes {
    ComplexLanes m11, m12, m21, m22;
};

LAMIVEX_LANES MatrixLanes LoadMatrix(const BlockMatrices& m, Integer at)
{
    return {LoadComplex(m.re11, m.im11, at), LoadComplex(m.re12, m.im12, at), LoadComplex(m.re21, m.im21, at),
            LoadComplex(m.re22, m.im22, at)};
}

// (L·X)21 and (L·X)12: with them tr(K·L·X) = i·a·(L·X)21 + i·b·(L·X)12 for a generator K.
struct Corners {
    ComplexLanes lower;
    ComplexLanes upper;
};

LAMIVEX_LANES Corners CornersOf(const MatrixLanes& L, const MatrixLanes& X)
{
    return {L.m21 * X.m11 + L.m22 * X.m21, L.m11 * X.m12 + L.m12 * X.m22};
}

// 1/n! for the series below.
constexpr int kSeriesTerms = 20;
struct InverseFactorials {
    double value[kSeriesTerms];
    constexpr InverseFactorials() : value{}
    {
        double factorial = 1;
        for (int n = 0; n < kSeriesTerms; ++n) {
            if (n > 0) factorial *= n;
            value[n] = 1 / factorial;
        }
    }
};
constexpr InverseFactorials kInverseFactorial;

// sin x and cos x, or sinh x and cosh x, for |x| ≤ 1 by their Taylor series, cut where the next term
// is below 1e-18.
template <bool Hyperbolic>
LAMIVEX_LANES void SineAndCosineOfSmall(Lanes x, Lanes& sine, Lanes& cosine)
{
    const Lanes z = Hyperbolic ? x * x : -(x * x);
    Lanes even = Broadcast(kInverseFactorial.value[18]), odd = Broadcast(kInverseFactorial.value[19]);
    for (int n = 8; n >= 0; --n) {
        even = even * z + kInverseFactorial.value[2 * n];
        odd = odd * z + kInverseFactorial.value[2 * n + 1];
    }
    cosine = even;
    sine = x * odd;
}

// A block of points as kChunks vectors.
constexpr Integer kChunks = kBlock / kNeedleLanes;

// How the host's phase over one step turns at every point of a block: sin and cos of half of it,
// ψ = φ/2^(halvings + 1) for the least number of halvings that brings both parts of ψ to 1 or less.
struct HalfStep {
    int halvings;
    ComplexLanes sine[kChunks];
    ComplexLanes cosine[kChunks];
};

LAMIVEX_LANES HalfStep HalfStepOf(const double* phaseRe, const double* phaseIm)
{
    HalfStep half;
    double largest = 0;
    for (Integer q = 0; q < kBlock; ++q) largest = std::max({largest, std::abs(phaseRe[q]), std::abs(phaseIm[q])});
    half.halvings = largest > 2 && std::isfinite(largest) ? std::ilogb(largest) : 0;
    const Lanes scale = Broadcast(std::ldexp(0.5, -half.halvings));
    for (Integer h = 0; h < kChunks; ++h) {
        Lanes sine, cosine, sinh, cosh;
        SineAndCosineOfSmall<false>(scale * Load(phaseRe + h * kNeedleLanes), sine, cosine);
        SineAndCosineOfSmall<true>(scale * Load(phaseIm + h * kNeedleLanes), sinh, cosh);
        // sin(x + iy) = sin x·cosh y + i·cos x·sinh y, cos(x + iy) = cos x·cosh y − i·sin x·sinh y.
        half.sine[h] = {sine * cosh, cosine * sinh};
        half.cosine[h] = {cosine * cosh, -(sine * sinh)};
    }
    return half;
}

// The three ways of summing the sinusoids of one candidate over the depths, each adding
// Re(a·e^{iφk} + b·e^{−iφk}) to out[k·stride + lane]. Without the halvings, the sums follow
// Reinsch's form of the recurrence x_{k+1} = 2·cos φ·x_k − x_{k−1}, which needs no rotation of the
// phase and stays accurate for small φ: D_{k+1} = D_k − λ·x_k, x_{k+1} = x_k + D_{k+1},
// λ = 4·sin²(φ/2) = 2 − 2·cos φ, starting from x_0 = a + b and D_0 = x_0 − x_{−1}
// = (a + b)·λ/2 + i·sin φ·(a − b). In a transparent host the sum is real.
LAMIVEX_LANES void SumTransparent(const HalfStep& half, const double* t, Integer depths, Integer stride, double* out)
{
    Lanes x[kChunks], D[kChunks], lambda[kChunks];
    for (Integer h = 0; h < kChunks; ++h) {
        const Integer at = h * kNeedleLanes;
        // With b̄ for b, as e^{−iφk} is the conjugate of e^{iφk}: Re(a·u + b·ū) = Re((a + b̄)·u).
        const Lanes re = Load(t + kBlock + at) + Load(t + 3 * kBlock + at);
        const Lanes im = Load(t + 2 * kBlock + at) - Load(t + 4 * kBlock + at);
        const Lanes sine = half.sine[h].re, cosine = half.cosine[h].re;
        lambda[h] = Broadcast(4) * sine * sine;
        x[h] = re;
        D[h] = Broadcast(0.5) * lambda[h] * re - Broadcast(2) * sine * cosine * im;
    }
    for (Integer k = 0; k < depths; ++k, out += stride) {
        Lanes sum = Load(out);
        for (Integer h = 0; h < kChunks; ++h) {
            sum += x[h];
            D[h] -= lambda[h] * x[h];
            x[h] += D[h];
        }
        Store(out, sum);
    }
}

LAMIVEX_LANES void SumAbsorbing(const HalfStep& half, const double* t, Integer depths, Integer stride, double* out)
{
    ComplexLanes x[kChunks], D[kChunks], lambda[kChunks];
    for (Integer h = 0; h < kChunks; ++h) {
        const Integer at = h * kNeedleLanes;
        const ComplexLanes a = LoadComplex(t + kBlock, t + 2 * kBlock, at);
        const ComplexLanes b = LoadComplex(t + 3 * kBlock, t + 4 * kBlock, at);
        const ComplexLanes sine = half.sine[h], cosine = half.cosine[h];
        lambda[h] = Broadcast(4) * (sine * sine);
        x[h] = a + b;
        D[h] = Broadcast(0.5) * (lambda[h] * x[h]) + TimesI(Broadcast(2) * (sine * cosine) * (a - b));
    }
    for (Integer k = 0; k < depths; ++k, out += stride) {
        Lanes sum = Load(out);
        for (Integer h = 0; h < kChunks; ++h) {
            sum += x[h].re;
            D[h] = D[h] - lambda[h] * x[h];
            x[h] = x[h] + D[h];
        }
        Store(out, sum);
    }
}

// Where the recurrence would lose accuracy (a phase step beyond about π/2, or a host in which the
// light grows or fades by more than e²): u = e^{iφk} and w = e^{−iφk} turned one step at a time,
// each keeping its own relative accuracy.
LAMIVEX_LANES void SumTurning(const HalfStep& half, const double* t, Integer depths, Integer stride, double* out)
{
    ComplexLanes u[kChunks], w[kChunks], forward[kChunks], backward[kChunks];
    for (Integer h = 0; h < kChunks; ++h) {
        // e^{iψ} = cos ψ + i·sin ψ and e^{−iψ} = cos ψ − i·sin ψ, squared back to φ.
        const ComplexLanes iSine = TimesI(half.sine[h]);
        forward[h] = half.cosine[h] + iSine;
        backward[h] = half.cosine[h] - iSine;
        for (int n = 0; n <= half.halvings; ++n) {
            forward[h] = forward[h] * forward[h];
            backward[h] = backward[h] * backward[h];
        }
        u[h] = w[h] = {Broadcast(1), Broadcast(0)};
    }
    for (Integer k = 0; k < depths; ++k, out += stride) {
        Lanes sum = Load(out);
        for (Integer h = 0; h < kChunks; ++h) {
            const Integer at = h * kNeedleLanes;
            sum += (Load(t + kBlock + at) * u[h].re - Load(t + 2 * kBlock + at) * u[h].im) +
                   (Load(t + 3 * kBlock + at) * w[h].re - Load(t + 4 * kBlock + at) * w[h].im);
            u[h] = u[h] * forward[h];
            w[h] = w[h] * backward[h];
        }
        Store(out, sum);
    }
}

}  // namespace

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void AddHostTerms(const BlockMatrices& M, const BlockMatrices& L, const double* yRe, const double* yIm,
                  const std::vector<BlockGenerator>& candidates, const double* perNm, double* terms)
{
    const ComplexLanes one{Broadcast(1), Broadcast(0)};
    for (Integer at = 0; at < kBlock; at += kNeedleLanes) {
        const MatrixLanes m = LoadMatrix(M, at);
        const MatrixLanes host = LoadMatrix(L, at);
        const ComplexLanes y = LoadComplex(yRe, yIm, at);
        // Inside the host L(z) = cos βz·I + sin βz·J with J = [[0, i/y], [i·y, 0]], so the needle at
        // depth z sees L(d − z)·M·L(z) = L(d)·(M0 + cos 2βz·Mc + sin 2βz·Ms); here twice M0, Mc, Ms.
        const ComplexLanes ySquared = y * y;
        const ComplexLanes m21ByY2 = m.m21 / ySquared, y2M12 = ySquared * m.m12;
        const ComplexLanes iy = TimesI(y), iByY = TimesI(one / y);
        const MatrixLanes M0{m.m11 + m.m22, m.m12 + m21ByY2, m.m21 + y2M12, m.m22 + m.m11};
        const MatrixLanes Mc{m.m11 - m.m22, m.m12 - m21ByY2, m.m21 - y2M12, m.m22 - m.m11};
        const MatrixLanes Ms{iy * m.m12 - iByY * m.m21, iByY * (m.m11 - m.m22), iy * (m.m22 - m.m11),
                             iByY * m.m21 - iy * m.m12};
        const Corners c0 = CornersOf(host, M0), cc = CornersOf(host, Mc), cs = CornersOf(host, Ms);
        // With cos x = (e^{ix} + e^{−ix})/2 and sin x = (e^{ix} − e^{−ix})/2i, each candidate's value
        // f·Re(t0 + tc·cos 2βz + ts·sin 2βz) is Re(f·t0 + a·e^{2iβz} + b·e^{−2iβz}), a = f·(tc − i·ts)/2,
        // b = f·(tc + i·ts)/2; all linear in i·a and i·b of the candidate's generator.
        const Lanes half = Broadcast(0.5) * Load(perNm + at), quarter = Broadcast(0.5) * half;
        const Corners t0{half * c0.lower, half * c0.upper};
        const Corners a{quarter * (cc.lower - TimesI(cs.lower)), quarter * (cc.upper - TimesI(cs.upper))};
        const Corners b{quarter * (cc.lower + TimesI(cs.lower)), quarter * (cc.upper + TimesI(cs.upper))};
        double* t = terms + at;
        for (const BlockGenerator& K : candidates) {
            const ComplexLanes ia = LoadComplex(K.iaRe, K.iaIm, at), ib = LoadComplex(K.ibRe, K.ibIm, at);
            const ComplexLanes valueA = ia * a.lower + ib * a.upper, valueB = ia * b.lower + ib * b.upper;
            Store(t, Load(t) + (ia * t0.lower + ib * t0.upper).re);
            Store(t + kBlock, Load(t + kBlock) + valueA.re);
            Store(t + 2 * kBlock, Load(t + 2 * kBlock) + valueA.im);
            Store(t + 3 * kBlock, Load(t + 3 * kBlock) + valueB.re);
            Store(t + 4 * kBlock, Load(t + 4 * kBlock) + valueB.im);
            t += kHostTermsPerCandidate;
        }
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void AddHostNeedles(const double* terms, std::size_t candidates, const double* phaseRe, const double* phaseIm,
                    Integer depths, double* lanes, double* constants)
{
    const HalfStep half = HalfStepOf(phaseRe, phaseIm);
    bool transparent = true, gentle = half.halvings == 0;
    for (Integer q = 0; q < kBlock; ++q) {
        transparent = transparent && phaseIm[q] == 0;
        gentle = gentle && std::abs(phaseRe[q]) <= 1.5 && std::abs(phaseIm[q]) * static_cast<double>(depths) <= 1;
    }
    const auto C = static_cast<Integer>(candidates);
    for (Integer c = 0; c < C; ++c) {
        const double* t = terms + c * kHostTermsPerCandidate;
        for (Integer q = 0; q < kBlock; ++q) constants[c] += t[q];
        double* out = lanes + c * kNeedleLanes;
        const Integer stride = C * kNeedleLanes;
        if (!gentle) {
            SumTurning(half, t, depths, stride, out);
        } else if (transparent) {
            SumTransparent(half, t, depths, stride, out);
        } else {
            SumAbsorbing(half, t, depths, stride, out);
        }
    }
}

}  // namespace lamivex
