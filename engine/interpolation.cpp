/*
 * Looks up n and k in a table of wavelengths whose rows are indexed from 1 to rows, interpolating
 * linearly between neighbouring rows and holding the end rows' values outside the table. LookupNK
 * binary-searches a single wavelength in a table sorted either way. LookupNKOverGrid walks a whole
 * grid through the table in one pass when it can, and otherwise falls back to LookupNK. The Cal
 * functions look up the workspace's substrate or material table and leave the result in its RReal
 * and RImg slots.
 */
#include "engine/interpolation.h"

#include <cstdlib>
#include <utility>

namespace lamivex {

namespace {

// Linear interpolation between rows lo and hi (lo at the shorter wavelength), in the order
// every result has always been computed in.
NK Interpolate(const NKTable& t, Integer lo, Integer hi, double x)
{
    const double* W = t.wavelength;
    return {(t.n[hi] - t.n[lo]) / (W[hi] - W[lo]) * (x - W[lo]) + t.n[lo],
            (t.k[hi] - t.k[lo]) / (W[hi] - W[lo]) * (x - W[lo]) + t.k[lo]};
}

}  // namespace

NK LookupNK(const NKTable& t, double x)
{
    const Integer m = t.rows;
    // An empty table gives n = 0 and k = 0.
    if (m < 1) return {0, 0};
    const double* W = t.wavelength;
    Integer lo = 1;
    Integer hi = m;
    if (!(W[m] >= W[1])) std::swap(lo, hi);  // descending: lo stays the short-wavelength end
    if (x <= W[lo]) return {t.n[lo], t.k[lo]};
    if (x >= W[hi]) return {t.n[hi], t.k[hi]};
    // x lies strictly between rows lo and hi until they are adjacent: with rows 1 to 5 and x
    // between W[3] and W[4], mid 3 sets lo to 3, then mid 4 sets hi to 4.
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
    return Interpolate(t, lo, hi, x);
}

void LookupNKOverGrid(const NKTable& t, const double* grid, Integer points, double* n, double* k)
{
    const Integer m = t.rows;
    const double* W = t.wavelength;
    const bool descending = m >= 2 && !(W[m] >= W[1]);
    // The table's rows by rising wavelength.
    const auto row = [m, descending](Integer r) { return descending ? m + 1 - r : r; };
    // The single walk needs strictly rising rows and a non-decreasing grid; repeated wavelengths
    // or an unsorted grid are looked up point by point.
    bool walkable = m >= 2;
    for (Integer r = 1; walkable && r < m; ++r) walkable = W[row(r)] < W[row(r + 1)];
    for (Integer i = 1; walkable && i < points; ++i) walkable = grid[i - 1] <= grid[i];
    if (!walkable) {
        for (Integer i = 0; i < points; ++i) {
            const NK nk = LookupNK(t, grid[i]);
            n[i] = nk.n;
            k[i] = nk.k;
        }
        return;
    }
    const Integer first = row(1);
    const Integer last = row(m);
    Integer r = 1;  // W[row(r)] stays below the current point
    // Because the grid never falls, r only moves forward: with rows at 400, 500 and 600 nm and a
    // grid of 450, 500 and 550, this interpolates rows 1 and 2, takes row 2 exactly, then moves r
    // to 2 and interpolates rows 2 and 3.
    for (Integer i = 0; i < points; ++i) {
        const double x = grid[i];
        Integer exact;
        if (x <= W[first]) {
            exact = first;
        } else if (x >= W[last]) {
            exact = last;
        } else {
            while (W[row(r + 1)] < x) ++r;
            exact = row(r + 1);
            if (W[exact] != x) {
                const NK nk = Interpolate(t, row(r), row(r + 1), x);
                n[i] = nk.n;
                k[i] = nk.k;
                continue;
            }
        }
        n[i] = t.n[exact];
        k[i] = t.k[exact];
    }
}

namespace {

// n goes to RReal and k goes to RImg.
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
