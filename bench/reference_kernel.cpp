#include "reference_kernel.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// 2π to seven decimals, as the model has always taken it.
constexpr double kTwoPi = 6.2831853;

// P ← P·L at every point for one layer of the given 2π·thickness.
// Not inlined: inside the loop over the layers GCC no longer vectorises it.
[[gnu::noinline]] void ApplyLayer(int count, const double* __restrict wavelength, const double* __restrict n, const double* __restrict k,
                double phase, double* __restrict p11r, double* __restrict p11i, double* __restrict p12r,
                double* __restrict p12i, double* __restrict p21r, double* __restrict p21i, double* __restrict p22r,
                double* __restrict p22i)
{
#pragma omp simd
    for (int i = 0; i < count; ++i) {
        // δ = 2π·d/λ·(n − i·k); cos δ and i·sin δ, then (i·sin δ)/η and i·η·sin δ with η = n − i·k.
        const double a = phase / wavelength[i] * n[i], b = phase / wavelength[i] * k[i];
        const double ep = std::exp(b), em = std::exp(-b);
        const double ch = 0.5 * (ep + em), sh = 0.5 * (ep - em);
        // cos a through sin(a/2): sin and cos of one argument would become one scalar sincos call.
        const double halfSine = std::sin(0.5 * a);
        const double s = std::sin(a), c = 1 - 2 * halfSine * halfSine;
        const double cr = c * ch, ci = s * sh;           // cos δ
        const double isinr = c * sh, isini = s * ch;      // i·sin δ, sin δ = s·ch − i·c·sh
        const double eta = 1 / (n[i] * n[i] + k[i] * k[i]);
        // (i·sin δ)/η with 1/η = (n + i·k)/|η|²
        const double l12r = (isinr * n[i] - isini * k[i]) * eta, l12i = (isinr * k[i] + isini * n[i]) * eta;
        // i·η·sin δ = (k + i·n)·(s·ch − i·c·sh)
        const double l21r = k[i] * s * ch + n[i] * c * sh, l21i = n[i] * s * ch - k[i] * c * sh;
        const double a11r = p11r[i] * cr - p11i[i] * ci + p12r[i] * l21r - p12i[i] * l21i;
        const double a11i = p11r[i] * ci + p11i[i] * cr + p12r[i] * l21i + p12i[i] * l21r;
        const double a12r = p11r[i] * l12r - p11i[i] * l12i + p12r[i] * cr - p12i[i] * ci;
        const double a12i = p11r[i] * l12i + p11i[i] * l12r + p12r[i] * ci + p12i[i] * cr;
        const double a21r = p21r[i] * cr - p21i[i] * ci + p22r[i] * l21r - p22i[i] * l21i;
        const double a21i = p21r[i] * ci + p21i[i] * cr + p22r[i] * l21i + p22i[i] * l21r;
        const double a22r = p21r[i] * l12r - p21i[i] * l12i + p22r[i] * cr - p22i[i] * ci;
        const double a22i = p21r[i] * l12i + p21i[i] * l12r + p22r[i] * ci + p22i[i] * cr;
        p11r[i] = a11r, p11i[i] = a11i, p12r[i] = a12r, p12i[i] = a12i;
        p21r[i] = a21r, p21i[i] = a21i, p22r[i] = a22r, p22i[i] = a22i;
    }
}

}  // namespace

void ReferenceSpectrum(const ReferenceDesign& d, double* T, double* R)
{
    const int count = d.points;
    // The forward product P at every point, element by element.
    std::vector<double> storage(8 * static_cast<std::size_t>(count), 0);
    double* p11r = storage.data();
    double* p11i = p11r + count;
    double* p12r = p11i + count;
    double* p12i = p12r + count;
    double* p21r = p12i + count;
    double* p21i = p21r + count;
    double* p22r = p21i + count;
    double* p22i = p22r + count;
    for (int i = 0; i < count; ++i) p11r[i] = p22r[i] = 1;
    for (int j = 0; j < d.layers; ++j) {
        ApplyLayer(count, d.wavelength, d.n[j], d.k[j], kTwoPi * d.thickness[j], p11r, p11i, p12r, p12i, p21r, p21i,
                   p22r, p22i);
    }
    for (int i = 0; i < count; ++i) {
        const double ns = d.substrateN[i];
        // From the air: E = P11 + P12·ns, H = P21 + P22·ns.
        const double er = p11r[i] + p12r[i] * ns, ei = p11i[i] + p12i[i] * ns;
        const double hr = p21r[i] + p22r[i] * ns, hi = p21i[i] + p22i[i] * ns;
        const double sumr = er + hr, sumi = ei + hi, difr = er - hr, difi = ei - hi;
        const double frontR = (difr * difr + difi * difi) / (sumr * sumr + sumi * sumi);
        const double frontT = 4 * ns / (sumr * sumr + sumi * sumi);
        // From the substrate the product is P with its diagonal exchanged: E = P22 + P12, H = P21 + P11.
        const double br = p22r[i] + p12r[i], bi = p22i[i] + p12i[i];
        const double bhr = p21r[i] + p11r[i], bhi = p21i[i] + p11i[i];
        const double sr = ns * br + bhr, si = ns * bi + bhi, tr = ns * br - bhr, ti = ns * bi - bhi;
        const double insideR = (tr * tr + ti * ti) / (sr * sr + si * si);
        const double insideT = 4 * ns / (sr * sr + si * si);
        const double backR = (ns - 1) * (ns - 1) / ((ns + 1) * (ns + 1));
        const double backT = 4 * ns / ((ns + 1) * (ns + 1));
        const double denominator = 1 - backR * insideR;
        T[i] = frontT * backT / denominator;
        R[i] = frontR + frontT * backR * insideT / denominator;
    }
}
