// The vectorised stack kernel, for any width of vector: a group of grid points at a time in vector
// registers, every layer applied while the product stays in registers. The arithmetic is that of
// LayerMatrix and AddLayerBelow, operation for operation (the files that include this are built
// without contracting a·b + c into one instruction), so results differ from the baseline kernel only
// through sin, cos and exp, evaluated here by polynomials that round as the library's functions do
// for all but about one value in a hundred. Every lane computes alone, with the same operations
// whatever the width, so kernels of different widths give the same bits.
//
// Only for the files of the vectorised kernels, each of which includes this once, after the target
// pragma of its instruction set. Nothing here instantiates a template of the standard library, whose
// instances other files share and must not find built for that instruction set. The Lanes type
// gives:
//   V, I               vectors of doubles and of unsigned 64-bit integers, GCC's vector extensions
//   Broadcast, Load    x in every lane; the lanes from memory, unaligned
//   Store              the lanes to memory, unaligned
//   Fused              a·b + c rounded once; FusedNegated c − a·b; FusedSubtract a·b − c
//   Sqrt
//   AnyBeyond(x, l)    some lane beyond ±l or not a number
//   AllZero(x)         every lane 0

#include <cmath>
#include <cstdint>

#include "engine/stackkernel.h"

namespace lamivex {

namespace {

// What a layer costs is always inlined into the loop over the layers: called from the four variants
// of MultiplyGroups, these functions were otherwise kept apart, every vector going through memory,
// and along the normal the kernel took a third more instructions.
template <typename Lanes>
struct VectorKernel {
    using V = typename Lanes::V;
    using I = typename Lanes::I;
    static constexpr int kWidth = sizeof(V) / sizeof(double);

    static V Broadcast(double x) { return Lanes::Broadcast(x); }
    static V Fused(V a, V b, V c) { return Lanes::Fused(a, b, c); }
    static V FusedNegated(V a, V b, V c) { return Lanes::FusedNegated(a, b, c); }
    static V FusedSubtract(V a, V b, V c) { return Lanes::FusedSubtract(a, b, c); }

    static V Abs(V x) { return reinterpret_cast<V>(reinterpret_cast<I>(x) & INT64_MAX); }

    // Horner's rule; the coefficients run from the highest power down.
    template <int N>
    static V Polynomial(V x, const double (&c)[N])
    {
        V sum = Broadcast(c[0]);
        for (int i = 1; i < N; ++i) sum = Fused(sum, x, Broadcast(c[i]));
        return sum;
    }

    // s + e = a + b exactly, s the rounded sum (any magnitudes).
    static void TwoSum(V a, V b, V& s, V& e)
    {
        s = a + b;
        const V bPart = s - a;
        e = (a - (s - bPart)) + (b - bPart);
    }

    // The same when |a| ≥ |b|.
    static void FastTwoSum(V a, V b, V& s, V& e)
    {
        s = a + b;
        e = b - (s - a);
    }

    // Adding this rounds a double below 2^51 in magnitude to an integer, which then sits in the low
    // bits of the sum.
    static constexpr double kRoundingShift = 0x1.8p52;

    // The integer in the low bits of a rounding shift's sum.
    static I ShiftedInteger(V shifted)
    {
        return reinterpret_cast<I>(shifted) - reinterpret_cast<I>(Broadcast(kRoundingShift));
    }

    // Shifts the exponent of every lane by the integer in the low bits of a rounding shift's sum.
    static V ScaleByPowerOfTwo(V x, V shiftedPower, bool down)
    {
        const I exponent = ShiftedInteger(shiftedPower) << 52;
        const I bits = reinterpret_cast<I>(x);
        return reinterpret_cast<V>(down ? bits - exponent : bits + exponent);
    }

    // The functions below aim at the correctly rounded result, as the library's nearly always is: a
    // one-ulp difference in a single layer can move the reflectance of a long stack by 1e-12. The
    // reduced argument is carried in two parts and every leading error term is kept, so that only the
    // final addition rounds; the series are cut where the next term is below 1e-18 of the result.

    // Below this, q·P1 and q·P2 are exact and the reduction stays far more accurate than an ulp.
    static constexpr double kSinCosLimit = 1 << 20;

    // sin x and cos x: x = q·π/2 + r with |r| ≤ π/4, then the quadrant q mod 4.
    [[gnu::always_inline]] static void SinCos(V x, V& sine, V& cosine)
    {
        // π/2 = P1 + P2 + P3 with P1 and P2 of 33 bits.
        constexpr double P1 = 1.5707963267341256, P2 = 6.077100506303966e-11, P3 = 2.0222662487959506e-21;
        // sin r = r + r·z·S(z) and cos r = 1 − z/2 + z²·C(z), z = r².
        static constexpr double kSin[] = {2.8114572543455206e-15, -7.647163731819816e-13, 1.6059043836821613e-10,
                                          -2.505210838544172e-08, 2.7557319223985893e-06, -0.0001984126984126984,
                                          0.008333333333333333,   -0.16666666666666666};
        static constexpr double kCos[] = {-1.5619206968586225e-16, 4.779477332387385e-14, -1.1470745597729725e-11,
                                          2.08767569878681e-09,    -2.755731922398589e-07, 2.48015873015873e-05,
                                          -0.001388888888888889,   0.041666666666666664};
        const V shifted = Fused(x, Broadcast(0.6366197723675814), Broadcast(kRoundingShift));
        const V q = shifted - Broadcast(kRoundingShift);
        V hi, lo, r, rTail;
        TwoSum(FusedNegated(q, Broadcast(P1), x), -(q * Broadcast(P2)), hi, lo);
        FastTwoSum(hi, FusedNegated(q, Broadcast(P3), lo), r, rTail);
        const V z = r * r;
        const V zTail = FusedSubtract(r, r, z);

        // sin(r + rTail) = sin r + rTail·cos r
        const V rz = r * z;
        const V rzTail = Fused(r, zTail, FusedSubtract(r, z, rz));
        const V sinSmall = Fused(rz, Polynomial(z, kSin),
                                 Fused(rzTail, Broadcast(-1.0 / 6), rTail * (Broadcast(1) - Broadcast(0.5) * z)));
        const V sinR = r + sinSmall;

        // cos(r + rTail) = cos r − rTail·sin r, with 1 − z/2 split into its rounded value and error.
        const V halfZ = Broadcast(0.5) * z;
        const V w = Broadcast(1) - halfZ;
        const V cosSmall =
            Fused(z * z, Polynomial(z, kCos), ((Broadcast(1) - w) - halfZ) - Fused(Broadcast(0.5), zTail, r * rTail));
        const V cosR = w + cosSmall;

        // Quadrant 0: (sin r, cos r); 1: (cos r, −sin r); 2: (−sin r, −cos r); 3: (−cos r, sin r).
        const I quadrant = reinterpret_cast<I>(shifted);
        const auto swapped = (quadrant & 1) == 1;
        const I sineSign = (quadrant & 2) << 62;
        const I cosineSign = ((quadrant + 1) & 2) << 62;
        sine = reinterpret_cast<V>(reinterpret_cast<I>(swapped ? cosR : sinR) ^ sineSign);
        cosine = reinterpret_cast<V>(reinterpret_cast<I>(swapped ? sinR : cosR) ^ cosineSign);
    }

    // Within this both e^x and e^−x below are normal numbers.
    static constexpr double kExpLimit = 700;

    // e^x and e^−x: x = n·ln 2 + r with |r| ≤ ln 2 / 2, e^±r = 1 ± r + z·A(±r) with A(r) = E(z) + r·O(z),
    // z = r², then scaled by 2^±n.
    [[gnu::always_inline]] static void ExpPair(V x, V& plus, V& minus)
    {
        // ln 2 = L1 + L2 with L1 of 32 bits.
        constexpr double L1 = 0.6931471806019545, L2 = -4.2009150726810846e-11;
        static constexpr double kEven[] = {1.1470745597729725e-11, 2.08767569878681e-09, 2.755731922398589e-07,
                                           2.48015873015873e-05,   0.001388888888888889, 0.041666666666666664, 0.5};
        static constexpr double kOdd[] = {1.6059043836821613e-10, 2.505210838544172e-08, 2.7557319223985893e-06,
                                          0.0001984126984126984,  0.008333333333333333,  0.16666666666666666};
        const V shifted = Fused(x, Broadcast(1.4426950408889634), Broadcast(kRoundingShift));
        const V n = shifted - Broadcast(kRoundingShift);
        const V reduced = FusedNegated(n, Broadcast(L1), x);
        const V r = FusedNegated(n, Broadcast(L2), reduced);
        const V rTail = FusedNegated(n, Broadcast(L2), reduced - r);
        const V z = r * r;
        const V zTail = FusedSubtract(r, r, z);
        const V even = Polynomial(z, kEven);
        const V odd = r * Polynomial(z, kOdd);

        // e^(±r ± rTail) = (1 ± r) + z·A(±r) ± rTail·(1 ± r), 1 ± r split into its rounded value and error.
        V high, low;
        FastTwoSum(Broadcast(1), r, high, low);
        const V aPlus = even + odd;
        plus = high + (low + Fused(z, aPlus, Fused(zTail, aPlus, rTail * (Broadcast(1) + r))));
        FastTwoSum(Broadcast(1), -r, high, low);
        const V aMinus = even - odd;
        minus = high + (low + Fused(z, aMinus, Fused(zTail, aMinus, -(rTail * (Broadcast(1) - r)))));

        plus = ScaleByPowerOfTwo(plus, shifted, false);
        minus = ScaleByPowerOfTwo(minus, shifted, true);
    }

    // Lanes outside the polynomials' range go to the library, as the baseline kernel does, each on
    // its own so that a point's results never depend on its neighbours.
    [[gnu::always_inline]] static void SinCosOrLibrary(V x, V& sine, V& cosine)
    {
        SinCos(x, sine, cosine);
        if (!Lanes::AnyBeyond(x, kSinCosLimit)) return;
        for (int i = 0; i < kWidth; ++i) {
            if (std::abs(x[i]) <= kSinCosLimit) continue;
            sine[i] = std::sin(x[i]);
            cosine[i] = std::cos(x[i]);
        }
    }

    [[gnu::always_inline]] static void ExpPairOrLibrary(V x, V& plus, V& minus)
    {
        // A transparent layer: e^±0 is exactly 1 whichever way it is computed.
        if (Lanes::AllZero(x)) {
            plus = minus = Broadcast(1);
            return;
        }
        ExpPair(x, plus, minus);
        if (!Lanes::AnyBeyond(x, kExpLimit)) return;
        for (int i = 0; i < kWidth; ++i) {
            if (std::abs(x[i]) <= kExpLimit) continue;
            plus[i] = std::exp(x[i]);
            minus[i] = std::exp(-x[i]);
        }
    }

    struct ComplexV {
        V re;
        V im;
    };

    static ComplexV Mult(ComplexV a, ComplexV b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
    static ComplexV Add(ComplexV a, ComplexV b) { return {a.re + b.re, a.im + b.im}; }
    static ComplexV SumOfProducts(ComplexV a, ComplexV b, ComplexV c, ComplexV d) { return Add(Mult(a, b), Mult(c, d)); }

    // a ÷ b as CompDiv forms it.
    static ComplexV Div(ComplexV a, ComplexV b)
    {
        const V d = b.re * b.re + b.im * b.im;
        return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
    }

    // √(x + i·y) on the branch TiltedIndexOf takes, formed as it forms it.
    static ComplexV DecayingRoot(V x, V y)
    {
        const V t = Lanes::Sqrt((Lanes::Sqrt(x * x + y * y) + Abs(x)) * Broadcast(0.5));
        const V q = y / (Broadcast(2) * t);
        const auto upper = x >= Broadcast(0);
        return {upper ? t : Abs(q), upper ? q : -t};
    }

    struct MatrixV {
        ComplexV m11, m12, m21, m22;
    };

    // P ← P·L for the film of the given admittance whose phase has the cosine and sine given.
    [[gnu::always_inline]] static void ApplyLayer(MatrixV& P, ComplexV cosDelta, ComplexV sinDelta, ComplexV admittance)
    {
        // (i·sin δ) ÷ η and (i·η)·sin δ, as CompDiv and CompMult form them.
        const ComplexV L12 = Div({-sinDelta.im, sinDelta.re}, admittance);
        const ComplexV L21 = Mult({-admittance.im, admittance.re}, sinDelta);
        P = {SumOfProducts(P.m11, cosDelta, P.m12, L21), SumOfProducts(P.m11, L12, P.m12, cosDelta),
             SumOfProducts(P.m21, cosDelta, P.m22, L21), SumOfProducts(P.m21, L12, P.m22, cosDelta)};
    }

    static void StoreLane(const MatrixV& m, int lane, Matrix2& to)
    {
        to = {{m.m11.re[lane], m.m11.im[lane]},
              {m.m12.re[lane], m.m12.im[lane]},
              {m.m21.re[lane], m.m21.im[lane]},
              {m.m22.re[lane], m.m22.im[lane]}};
    }

    // Every layer's matrix has equal diagonal elements, so with S = [[0, 1], [1, 0]] its transpose is
    // S·L·S, and the reverse product L_m·…·L_1 = (S·L_1·S·…·S·L_m·S)ᵀ = S·Pᵀ·S: the forward product with
    // its diagonal elements exchanged. Each element of L·Q would be formed from the same products as the
    // matching element of P·L, added the other way round, which rounds alike, so this is bit for bit the
    // product AddLayerBelow builds.
    static void StoreGroup(const MatrixV& P, Integer offset, StackProducts out)
    {
        const MatrixV Q{P.m22, P.m12, P.m21, P.m11};
        for (int lane = 0; lane < kWidth; ++lane) {
            StoreLane(P, lane, out.forward[offset + lane]);
            StoreLane(Q, lane, out.reverse[offset + lane]);
        }
    }

    // Along the normal (Tilted false) the one product goes to s; at an angle s light, p light or both.
    // At an angle the square roots and divisions of a tilted index would cost more than the rest of
    // a layer: they are formed once for each of the stack's materials at each group of points, into
    // the cache (four vectors a material: N·cosθ and p light's admittance).
    template <bool Tilted, bool WithS, bool WithP>
    static void MultiplyGroups(const double* wavelength, PointRange range, const LayerOnGrid* layers,
                               Integer layerCount, const TiltedStack& tilted, StackProducts s, StackProducts p)
    {
        static_assert(kStackKernelGroup % kWidth == 0);
        const auto cached = [&](Integer material, int part) { return tilted.cache + (4 * material + part) * kWidth; };
        const ComplexV zero{Broadcast(0), Broadcast(0)};
        const ComplexV one{Broadcast(1), Broadcast(0)};
        for (Integer g = range.begin; g < range.end; g += kWidth) {
            const V lambda = Lanes::Load(wavelength + g);
            // N·cosθ and N², as TiltedIndexOf forms them.
            for (Integer m = 0; m < tilted.materials.count; ++m) {
                const LayerOnGrid& material = layers[tilted.materials.firstLayer[m]];
                const V n = Lanes::Load(material.n + g);
                const V k = Lanes::Load(material.k + g);
                const ComplexV squared{n * n - k * k, -(Broadcast(2) * n * k)};
                const ComplexV nCos = DecayingRoot(squared.re - Broadcast(tilted.sinSquared), squared.im);
                const ComplexV admittance = WithP ? Div(squared, nCos) : nCos;
                Lanes::Store(cached(m, 0), nCos.re);
                Lanes::Store(cached(m, 1), nCos.im);
                Lanes::Store(cached(m, 2), admittance.re);
                Lanes::Store(cached(m, 3), admittance.im);
            }
            MatrixV Ps{one, zero, zero, one};
            MatrixV Pp = Ps;
            for (Integer j = 0; j < layerCount; ++j) {
                // Along the normal N·cosθ is N itself.
                const Integer material = Tilted ? tilted.materials.ofLayer[j] : 0;
                ComplexV nCos;
                if constexpr (Tilted) {
                    nCos = {Lanes::Load(cached(material, 0)), Lanes::Load(cached(material, 1))};
                } else {
                    nCos = {Lanes::Load(layers[j].n + g), -Lanes::Load(layers[j].k + g)};
                }
                // δ = 2π·d/λ·N·cosθ, as LayerMatrix forms it: (2π·d)/λ first.
                const V phase = Broadcast(kTwoPi * layers[j].thickness) / lambda;
                V sinRe, cosRe, expIm, expMinusIm;
                SinCosOrLibrary(phase * nCos.re, sinRe, cosRe);
                ExpPairOrLibrary(phase * nCos.im, expIm, expMinusIm);
                const V coshIm = (expIm + expMinusIm) * Broadcast(0.5);  // x·0.5 rounds exactly as x ÷ 2
                const V sinhIm = (expIm - expMinusIm) * Broadcast(0.5);
                const ComplexV cosDelta{coshIm * cosRe, sinhIm * -sinRe};
                const ComplexV sinDelta{coshIm * sinRe, sinhIm * cosRe};
                if constexpr (WithS) ApplyLayer(Ps, cosDelta, sinDelta, nCos);
                if constexpr (WithP) {
                    ApplyLayer(Pp, cosDelta, sinDelta, {Lanes::Load(cached(material, 2)), Lanes::Load(cached(material, 3))});
                }
            }
            if constexpr (WithS) StoreGroup(Ps, g - range.begin, s);
            if constexpr (WithP) StoreGroup(Pp, g - range.begin, p);
        }
    }

    static void MultiplyStack(const double* wavelength, PointRange range, const LayerOnGrid* layers,
                              Integer layerCount, Matrix2* forward, Matrix2* reverse)
    {
        MultiplyGroups<false, true, false>(wavelength, range, layers, layerCount, {}, {forward, reverse}, {});
    }

    static void MultiplyTiltedStack(const double* wavelength, PointRange range, const LayerOnGrid* layers,
                                    Integer layerCount, const TiltedStack& tilted, StackProducts s, StackProducts p)
    {
        if (s.forward && p.forward) {
            MultiplyGroups<true, true, true>(wavelength, range, layers, layerCount, tilted, s, p);
        } else if (s.forward) {
            MultiplyGroups<true, true, false>(wavelength, range, layers, layerCount, tilted, s, p);
        } else if (p.forward) {
            MultiplyGroups<true, false, true>(wavelength, range, layers, layerCount, tilted, s, p);
        }
    }
};

}  // namespace

}  // namespace lamivex
