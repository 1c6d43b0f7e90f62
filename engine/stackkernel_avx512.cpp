// The vectorised stack kernel eight points at a time, for processors with AVX-512. Its lanes compute
// as those of the AVX2 kernel do, so the two give the same bits.

#include <immintrin.h>

// Everything from here on is built for AVX-512 and runs only where the processor has it; the system
// headers come first so that nothing they define is built that way.
#include <cmath>
#include <cstdint>

#include "engine/stackkernel.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl,fma"))), apply_to = function)
#else
#pragma GCC target("avx512f,avx512dq,avx512vl,fma")
#endif

#include "engine/stackkernel_lanes.h"

namespace lamivex {

namespace {

struct Avx512Lanes {
    using V = __m512d;
    using I = __v8du;

    static V Broadcast(double x) { return _mm512_set1_pd(x); }
    static void Store(double* p, V x) { _mm512_storeu_pd(p, x); }
    static V Load(const double* p) { return _mm512_loadu_pd(p); }
    static V Fused(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V FusedNegated(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
    static V FusedSubtract(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
    // Every lane kept: the same as _mm512_sqrt_pd, which trips a false warning of GCC 12.
    static V Sqrt(V x) { return _mm512_maskz_sqrt_pd(0xFF, x); }

    static bool AnyBeyond(V x, double limit)
    {
        return _mm512_cmp_pd_mask(_mm512_abs_pd(x), Broadcast(limit), _CMP_NLE_UQ) != 0;
    }

    static bool AllZero(V x) { return _mm512_cmp_pd_mask(x, Broadcast(0), _CMP_EQ_OQ) == 0xFF; }
};

using Kernel = VectorKernel<Avx512Lanes>;

}  // namespace

const VectorisedKernel kAvx512Kernel{Kernel::MultiplyStack, Kernel::MultiplyTiltedStack};

}  // namespace lamivex

#if defined(__clang__)
#pragma clang attribute pop
#endif
