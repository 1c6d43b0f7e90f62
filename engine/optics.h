#pragma once
// The optical model at one wavelength: each thin film is a coherent layer with a 2×2 characteristic
// matrix; the thick substrate is incoherent, so the light bouncing inside it adds up as intensities,
// weakened by absorption on each pass. Air on both sides. Light meets the stack along the normal or
// at an angle, where each polarisation sees every medium through its tilted index and admittance.
//
// Every formula is evaluated in the order written here: saved designs must keep giving the same
// spectra to the last digits.

#include "engine/incidence.h"

namespace lamivex {

// 2π and 4π to seven decimals, as the program has always used them.
inline constexpr double kTwoPi = 6.2831853;
inline constexpr double kFourPi = 12.5663706;

struct Complex {
    double re;
    double im;
};

// a·b as (a.re·b.re − a.im·b.im, a.re·b.im + a.im·b.re).
Complex CompMult(Complex a, Complex b);
// a ÷ b through D = |b|²; no test for D = 0.
Complex CompDiv(Complex a, Complex b);
// (e^x ± e^−x) ÷ 2 with two exponentials, not the library's cosh and sinh.
double Cosh(double x);
double Sinh(double x);

struct Matrix2 {
    Complex m11, m12, m21, m22;
};

inline constexpr Matrix2 kIdentityMatrix{{1, 0}, {0, 0}, {0, 0}, {1, 0}};

// A medium of index N = n − i·k as the light crossing it sees it: N·cosθ, which sets the phase and
// the absorption along the path, and the admittance, which sets the reflections at its faces.
struct TiltedIndex {
    Complex nCos;
    Complex admittance;
};

// Along the normal both are N.
inline TiltedIndex NormalIndex(double n, double k) { return {{n, -k}, {n, -k}}; }

// For light that left air at an angle θ0 with sin²θ0 = sinSquared: N·cosθ = √(N² − sin²θ0) on the
// branch that decays into the medium; the admittance is N·cosθ for s light and N ÷ cosθ for p.
// polarisation is S or P.
TiltedIndex TiltedIndexOf(double n, double k, double sinSquared, Polarisation polarisation);

// The characteristic matrix of a film of the given thickness (nm) at the wavelength (nm).
Matrix2 LayerMatrix(const TiltedIndex& index, double thickness, double wavelength);
// Along the normal, for a film of index n − i·k.
Matrix2 LayerMatrix(double n, double k, double thickness, double wavelength);

// The same matrix divided by 2^exponent, for a film so thick and absorbing that cos δ and sin δ lie
// beyond the range of doubles. Not bit for bit LayerMatrix where both are finite.
Matrix2 ScaledLayerMatrix(const TiltedIndex& index, double thickness, double wavelength, long& exponent);

// x·2^e, for exponents of any size.
double TimesPowerOfTwo(double x, long e);

// Divides both products by the power of two of their largest element and adds it to exponent, so
// that a product of opaque layers stays within range.
void Renormalise(Matrix2& forward, Matrix2& reverse, long& exponent);

// Adds a layer below those already in the stack: forward ← forward·layer (the stack seen from the
// air) and reverse ← layer·reverse (the stack seen from the substrate).
void AddLayerBelow(Matrix2& forward, Matrix2& reverse, const Matrix2& layer);

struct SubstrateSide {
    double n;              // n_s at the wavelength
    double k;              // k_s at the wavelength; the substrate's index is n_s − i·k_s
    double thicknessMm;    // the substrate's thickness, mm
    bool specularBack;     // polished back surface; a rough one returns and transmits nothing
};

// Air and the substrate as the light sees them, for one polarisation: along the normal air's
// admittance is 1 and the substrate's index NormalIndex(n_s, k_s).
struct TiltedSides {
    double air;             // air's admittance: cosθ0 for s light, 1 ÷ cosθ0 for p
    TiltedIndex substrate;  // TiltedIndexOf the substrate's n_s and k_s
};

struct TransmittanceReflectance {
    double T;
    double R;
};

// T and R of the stack (forward and reverse products of all its layers, each 2^powerOfTwo times the
// matrix given) on the substrate. The light crossing the stack scales with the inverse square of
// that factor: T once, the light returning from the back surface twice.
TransmittanceReflectance StackOnSubstrate(const Matrix2& forward, const Matrix2& reverse,
                                          const SubstrateSide& substrate, double wavelength, long powerOfTwo = 0);
// The same with air and the substrate as the light sees them; the products are those of the same
// polarisation.
TransmittanceReflectance StackOnSubstrate(const Matrix2& forward, const Matrix2& reverse,
                                          const SubstrateSide& substrate, const TiltedSides& sides, double wavelength,
                                          long powerOfTwo = 0);

}  // namespace lamivex
