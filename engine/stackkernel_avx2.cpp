// The vectorised stack kernel: four grid points at a time in AVX2 registers, every layer applied
// while the products stay in registers. The arithmetic is that of LayerMatrix and AddLayerBelow,
// operation for operation (this file is built without contracting a·b + c into one instruction),
// so results differ from the baseline kernel only through sin, cos and exp, which are evaluated
// here by polynomials to within an ulp or two of the library's.

#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "engine/stackkernel.h"

// Everything from here on is built for AVX2 and FMA and runs only where BestStackKernel found them;
// the headers above come first so that nothing they define is built that way.
#pragma GCC target("avx2,fma")

namespace lamivex {

namespace {

using V = __m256d;

V Broadcast(double x) { return _mm256_set1_pd(x); }
V Load(const double* p) { return _mm256_loadu_pd(p); }

// a·b + c rounded once.
V Fused(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
// c − a·b rounded once.
V FusedNegated(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }

// Horner's rule; the coefficients run from the highest power down.
template <int N>
V Polynomial(V x, const double (&c)[N])
{
    V sum = Broadcast(c[0]);
    for (int i = 1; i < N; ++i) sum = Fused(sum, x, Broadcast(c[i]));
    return sum;
}

// True when some lane is beyond ±limit or not a number.
bool AnyBeyond(V x, double limit)
{
    const V magnitude = _mm256_andnot_pd(Broadcast(-0.0), x);
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, Broadcast(limit), _CMP_NLE_UQ)) != 0;
}

// Adding this rounds a double below 2^51 in magnitude to an integer, which then sits in the low
// bits of the sum.
constexpr double kRoundingShift = 0x1.8p52;

// Shifts the exponent of every lane by the integer in the low bits of a rounding shift's sum.
V ScaleByPowerOfTwo(V x, V shiftedPower, bool down)
{
    const __m256i power =
        _mm256_sub_epi64(_mm256_castpd_si256(shiftedPower), _mm256_castpd_si256(Broadcast(kRoundingShift)));
    const __m256i exponent = _mm256_slli_epi64(power, 52);
    const __m256i bits = _mm256_castpd_si256(x);
    return _mm256_castsi256_pd(down ? _mm256_sub_epi64(bits, exponent) : _mm256_add_epi64(bits, exponent));
}

// Up to here the reduction by π/2 below stays exact to far below an ulp of the result.
constexpr double kSinCosLimit = 1 << 20;

// sin x and cos x: x = q·π/2 + r with |r| ≤ π/4 (π/2 in three parts, the first two short enough
// for q times them to be exact), minimax polynomials for sin r and cos r, then the quadrant q mod 4.
void SinCos(V x, V& sine, V& cosine)
{
    static constexpr double kSin[] = {1.58962301576546568060e-10, -2.50507477628578072866e-8,
                                      2.75573136213857245213e-6,  -1.98412698295895385996e-4,
                                      8.33333333332211858878e-3,  -1.66666666666666307295e-1};
    static constexpr double kCos[] = {-1.13585365213876817300e-11, 2.08757008419747316778e-9,
                                      -2.75573141792967388112e-7,  2.48015872888517045348e-5,
                                      -1.38888888888730564116e-3,  4.16666666666665929218e-2};
    const V shifted = Fused(x, Broadcast(2 / 3.14159265358979323846), Broadcast(kRoundingShift));
    const V q = shifted - Broadcast(kRoundingShift);
    V r = FusedNegated(q, Broadcast(2 * 7.85398125648498535156e-1), x);
    r = FusedNegated(q, Broadcast(2 * 3.77489470793079817668e-8), r);
    r = FusedNegated(q, Broadcast(2 * 2.69515142907905952645e-15), r);
    const V z = r * r;
    const V sinR = Fused(r * z, Polynomial(z, kSin), r);
    const V cosR = Fused(z * z, Polynomial(z, kCos), Broadcast(1) - Broadcast(0.5) * z);

    // Quadrant 0: (sin r, cos r); 1: (cos r, −sin r); 2: (−sin r, −cos r); 3: (−cos r, sin r).
    const __m256i quadrant = _mm256_castpd_si256(shifted);
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i two = _mm256_set1_epi64x(2);
    const V swapped = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(quadrant, one), one));
    const V sineSign = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(quadrant, two), 62));
    const V cosineSign =
        _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(_mm256_add_epi64(quadrant, one), two), 62));
    sine = _mm256_xor_pd(_mm256_blendv_pd(sinR, cosR, swapped), sineSign);
    cosine = _mm256_xor_pd(_mm256_blendv_pd(cosR, sinR, swapped), cosineSign);
}

// Within this both e^x and e^−x below are normal numbers.
constexpr double kExpLimit = 700;

// e^x and e^−x: x = n·ln 2 + r with |r| ≤ ln 2 / 2, e^±r = E(r²) ± r·O(r²) from the even and odd
// terms of the series (the first left out is below 10^−17), scaled by 2^±n.
void ExpPair(V x, V& plus, V& minus)
{
    static constexpr double kEven[] = {1.0 / 479001600, 1.0 / 3628800, 1.0 / 40320, 1.0 / 720, 1.0 / 24, 1.0 / 2, 1};
    static constexpr double kOdd[] = {1.0 / 6227020800, 1.0 / 39916800, 1.0 / 362880, 1.0 / 5040, 1.0 / 120, 1.0 / 6, 1};
    const V shifted = Fused(x, Broadcast(1.44269504088896340736), Broadcast(kRoundingShift));
    const V n = shifted - Broadcast(kRoundingShift);
    V r = FusedNegated(n, Broadcast(6.93147180369123816490e-01), x);
    r = FusedNegated(n, Broadcast(1.90821492927058770002e-10), r);
    const V z = r * r;
    const V even = Polynomial(z, kEven);
    const V odd = r * Polynomial(z, kOdd);
    plus = ScaleByPowerOfTwo(even + odd, shifted, false);
    minus = ScaleByPowerOfTwo(even - odd, shifted, true);
}

// Lanes outside the polynomials' range go to the library, as the baseline kernel does.
void SinCosOrLibrary(V x, V& sine, V& cosine)
{
    if (!AnyBeyond(x, kSinCosLimit)) {
        SinCos(x, sine, cosine);
        return;
    }
    alignas(32) double lanes[4], s[4], c[4];
    _mm256_store_pd(lanes, x);
    for (int i = 0; i < 4; ++i) {
        s[i] = std::sin(lanes[i]);
        c[i] = std::cos(lanes[i]);
    }
    sine = _mm256_load_pd(s);
    cosine = _mm256_load_pd(c);
}

void ExpPairOrLibrary(V x, V& plus, V& minus)
{
    if (!AnyBeyond(x, kExpLimit)) {
        ExpPair(x, plus, minus);
        return;
    }
    alignas(32) double lanes[4], p[4], m[4];
    _mm256_store_pd(lanes, x);
    for (int i = 0; i < 4; ++i) {
        p[i] = std::exp(lanes[i]);
        m[i] = std::exp(-lanes[i]);
    }
    plus = _mm256_load_pd(p);
    minus = _mm256_load_pd(m);
}

struct ComplexV {
    V re;
    V im;
};

ComplexV Mult(ComplexV a, ComplexV b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
ComplexV Add(ComplexV a, ComplexV b) { return {a.re + b.re, a.im + b.im}; }
ComplexV SumOfProducts(ComplexV a, ComplexV b, ComplexV c, ComplexV d) { return Add(Mult(a, b), Mult(c, d)); }

struct MatrixV {
    ComplexV m11, m12, m21, m22;
};

void StoreLane(const MatrixV& m, int lane, Matrix2& to)
{
    to = {{m.m11.re[lane], m.m11.im[lane]},
          {m.m12.re[lane], m.m12.im[lane]},
          {m.m21.re[lane], m.m21.im[lane]},
          {m.m22.re[lane], m.m22.im[lane]}};
}

}  // namespace

void MultiplyStackAvx2Fma(const double* wavelength, PointRange range, const LayerOnGrid* layers, Integer layerCount,
                          Matrix2* forward, Matrix2* reverse)
{
    static_assert(kStackKernelGroup == 4);
    const ComplexV zero{Broadcast(0), Broadcast(0)};
    const ComplexV one{Broadcast(1), Broadcast(0)};
    for (Integer p = range.begin; p < range.end; p += 4) {
        const V lambda = Load(wavelength + p);
        MatrixV P{one, zero, zero, one};
        MatrixV Q{one, zero, zero, one};
        for (Integer j = 0; j < layerCount; ++j) {
            const V n = Load(layers[j].n + p);
            const V k = Load(layers[j].k + p);
            // δ = 2π·d/λ·(n − i·k), as LayerMatrix forms it: (2π·d)/λ first.
            const V phase = Broadcast(kTwoPi * layers[j].thickness) / lambda;
            V sinRe, cosRe, expIm, expMinusIm;
            SinCosOrLibrary(phase * n, sinRe, cosRe);
            ExpPairOrLibrary(-(phase * k), expIm, expMinusIm);
            const V coshIm = (expIm + expMinusIm) * Broadcast(0.5);  // x·0.5 rounds exactly as x ÷ 2
            const V sinhIm = (expIm - expMinusIm) * Broadcast(0.5);
            const ComplexV cosDelta{coshIm * cosRe, sinhIm * -sinRe};
            const ComplexV sinDelta{coshIm * sinRe, sinhIm * cosRe};
            // (i·sin δ) ÷ (n − i·k) and (i·(n − i·k))·sin δ, as CompDiv and CompMult form them.
            const V minusK = -k;
            const V d = n * n + minusK * minusK;
            const ComplexV iSin{-sinDelta.im, sinDelta.re};
            const ComplexV L12{(iSin.re * n + iSin.im * minusK) / d, (iSin.im * n - iSin.re * minusK) / d};
            const ComplexV L21 = Mult({k, n}, sinDelta);
            const ComplexV& L11 = cosDelta;
            const ComplexV& L22 = cosDelta;
            P = {SumOfProducts(P.m11, L11, P.m12, L21), SumOfProducts(P.m11, L12, P.m12, L22),
                 SumOfProducts(P.m21, L11, P.m22, L21), SumOfProducts(P.m21, L12, P.m22, L22)};
            Q = {SumOfProducts(L11, Q.m11, L12, Q.m21), SumOfProducts(L11, Q.m12, L12, Q.m22),
                 SumOfProducts(L21, Q.m11, L22, Q.m21), SumOfProducts(L21, Q.m12, L22, Q.m22)};
        }
        for (int lane = 0; lane < 4; ++lane) {
            StoreLane(P, lane, forward[p + lane]);
            StoreLane(Q, lane, reverse[p + lane]);
        }
    }
}

}  // namespace lamivex
