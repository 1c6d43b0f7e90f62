#pragma once
// A yardstick for the engine: the same model along the normal written as plainly and tightly as it
// can be for one thread, the points in flat arrays that the compiler turns into AVX2 loops with the
// system's vector sin, cos and exp. It shares no code with the engine.

struct ReferenceDesign {
    int points;
    const double* wavelength;  // nm
    int layers;
    const double* const* n;  // n[j][i] of layer j at point i
    const double* const* k;
    const double* thickness;  // nm
    const double* substrateN;  // a clear substrate with a polished back
};

// T and R at every point.
void ReferenceSpectrum(const ReferenceDesign& design, double* T, double* R);
