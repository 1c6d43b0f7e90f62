// The vectorised stack kernel four points at a time, for processors with AVX2 and FMA.

#include <immintrin.h>

// Everything from here on is built for AVX2 and FMA and runs only where the processor has them; the
// system headers come first so that nothing they define is built that way.
#include <cmath>
#include <cstdint>

#include "engine/stackkernel.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC target("avx2,fma")
#endif

#include "engine/stackkernel_lanes.h"

namespace lamivex {

namespace {

struct Avx2Lanes {
    using V = __m256d;
    using I = __v4du;

    static V Broadcast(double x) { return _mm256_set1_pd(x); }
    static void Store(double* p, V x) { _mm256_storeu_pd(p, x); }
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static V Fused(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V FusedNegated(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    static V FusedSubtract(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    static V Sqrt(V x) { return _mm256_sqrt_pd(x); }

    static bool AnyBeyond(V x, double limit)
    {
        const V magnitude = _mm256_andnot_pd(Broadcast(-0.0), x);
        return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, Broadcast(limit), _CMP_NLE_UQ)) != 0;
    }

    static bool AllZero(V x) { return _mm256_movemask_pd(_mm256_cmp_pd(x, Broadcast(0), _CMP_EQ_OQ)) == 0xF; }
};

using Kernel = VectorKernel<Avx2Lanes>;

}  // namespace

const VectorisedKernel kAvx2FmaKernel{Kernel::MultiplyStack, Kernel::MultiplyTiltedStack};

}  // namespace lamivex

#if defined(__clang__)
#pragma clang attribute pop
#endif
