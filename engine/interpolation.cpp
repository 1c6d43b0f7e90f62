#include "engine/interpolation.h"

#include <cstdlib>
#include <utility>

namespace lamivex {

NK LookupNK(const NKTable& t, double x)
{
    const Integer m = t.rows;
    if (m < 1) return {0, 0};
    const double* W = t.wavelength;
    Integer lo = 1;
    Integer hi = m;
    if (!(W[m] >= W[1])) std::swap(lo, hi);  // descending: lo stays the short-wavelength end
    if (x <= W[lo]) return {t.n[lo], t.k[lo]};
    if (x >= W[hi]) return {t.n[hi], t.k[hi]};
    for (;;) {
        const Integer mid = (lo + hi) / 2;
        if (W[mid] == x) return {t.n[mid], t.k[mid]};
        if (x > W[mid]) {
            lo = mid;
        } else {
            hi = mid;
        }
        if (std::llabs(lo - hi) <= 1) break;
    }
    return {(t.n[hi] - t.n[lo]) / (W[hi] - W[lo]) * (x - W[lo]) + t.n[lo],
            (t.k[hi] - t.k[lo]) / (W[hi] - W[lo]) * (x - W[lo]) + t.k[lo]};
}

namespace {

void StoreInSlots(Workspace& ws, NK nk)
{
    ws.RReal = nk.n;
    ws.RImg = nk.k;
}

}  // namespace

void CalSubstrateNK(Workspace& ws, double wavelength)
{
    StoreInSlots(ws, LookupNK({ws.SubstrateWavelength.data(), ws.SubstrateN.data(), ws.SubstrateK.data(),
                               ws.SubstrateNumberOfData},
                              wavelength));
}

void CalMaterialNK(Workspace& ws, double wavelength)
{
    StoreInSlots(ws, LookupNK({ws.MaterialWavelength.data(), ws.MaterialN.data(), ws.MaterialK.data(),
                               ws.MaterialNumberOfData},
                              wavelength));
}

}  // namespace lamivex
