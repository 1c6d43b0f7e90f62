#include "engine/optics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lamivex {

Complex CompMult(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex CompDiv(Complex a, Complex b)
{
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

double Cosh(double x) { return (std::exp(x) + std::exp(-x)) / 2; }
double Sinh(double x) { return (std::exp(x) - std::exp(-x)) / 2; }

namespace {

Complex Add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex Subtract(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
double SquaredModulus(Complex z) { return z.re * z.re + z.im * z.im; }

// The sum of two products, the form of every element of a matrix product.
Complex SumOfProducts(Complex a, Complex b, Complex c, Complex d)
{
    return Add(CompMult(a, b), CompMult(c, d));
}

// The film matrix from the real and imaginary parts of the phase thickness δ, through cos δr, sin δr,
// cosh δi and sinh δi, whatever common factor the last two carry.
Matrix2 FilmMatrix(Complex admittance, double cosRe, double sinRe, double coshIm, double sinhIm)
{
    const Complex cosDelta{coshIm * cosRe, sinhIm * -sinRe};
    const Complex sinDelta{coshIm * sinRe, sinhIm * cosRe};
    return {cosDelta, CompDiv({-sinDelta.im, sinDelta.re}, admittance),
            CompMult({-admittance.im, admittance.re}, sinDelta), cosDelta};
}

// δ = 2π·d ÷ λ·N·cosθ, with the program's 2π.
Complex Phase(Complex nCos, double thickness, double wavelength)
{
    return {kTwoPi * thickness / wavelength * nCos.re, kTwoPi * thickness / wavelength * nCos.im};
}

// 2^e·m = x with |m| in [0.5, 1) for the largest element: e, or 0 when there is nothing to scale.
long ExponentOf(double largest)
{
    return largest > 0 && std::isfinite(largest) ? std::ilogb(largest) + 1 : 0;
}

}  // namespace

double TimesPowerOfTwo(double x, long e)
{
    // Nearly every point has nothing to scale, and is spared the library's call.
    if (e == 0) return x;
    // Beyond this every double goes to 0 or infinity.
    constexpr long kBeyondRange = 4000;
    return std::ldexp(x, static_cast<int>(std::clamp(e, -kBeyondRange, kBeyondRange)));
}

TiltedIndex TiltedIndexOf(double n, double k, double sinSquared, Polarisation polarisation)
{
    const Complex squared{n * n - k * k, -(2 * n * k)};
    // The square root without cancellation, with the imaginary part ≤ 0 wherever k ≥ 0: light that
    // cannot travel in the medium fades into it.
    const double x = squared.re - sinSquared;
    const double y = squared.im;
    const double t = std::sqrt((std::sqrt(x * x + y * y) + std::abs(x)) / 2);
    const double q = y / (2 * t);
    const Complex nCos = x >= 0 ? Complex{t, q} : Complex{std::abs(q), -t};
    return {nCos, polarisation == Polarisation::P ? CompDiv(squared, nCos) : nCos};
}

Matrix2 LayerMatrix(const TiltedIndex& index, double thickness, double wavelength)
{
    const Complex delta = Phase(index.nCos, thickness, wavelength);
    return FilmMatrix(index.admittance, std::cos(delta.re), std::sin(delta.re), Cosh(delta.im), Sinh(delta.im));
}

Matrix2 LayerMatrix(double n, double k, double thickness, double wavelength)
{
    return LayerMatrix(NormalIndex(n, k), thickness, wavelength);
}

Matrix2 ScaledLayerMatrix(const TiltedIndex& index, double thickness, double wavelength, long& exponent)
{
    const Complex delta = Phase(index.nCos, thickness, wavelength);
    // cosh and sinh of δi divided by 2^e ≈ e^|δi|; only their common factor is rounded differently.
    const double growth = std::abs(delta.im);
    // Far beyond any real film, and small enough that sums of such exponents stay in range.
    constexpr double kLargestExponent = 1e15;
    exponent = std::isfinite(growth) ? static_cast<long>(std::min(growth / std::numbers::ln2, kLargestExponent)) : 0;
    const double shift = static_cast<double>(exponent) * std::numbers::ln2;
    const double rising = std::exp(growth - shift);
    const double falling = std::exp(-growth - shift);
    return FilmMatrix(index.admittance, std::cos(delta.re), std::sin(delta.re), (rising + falling) / 2,
                      std::copysign((rising - falling) / 2, delta.im));
}

void Renormalise(Matrix2& P, Matrix2& Q, long& exponent)
{
    double largest = 0;
    for (const Complex& z : {P.m11, P.m12, P.m21, P.m22}) largest = std::max({largest, std::abs(z.re), std::abs(z.im)});
    const long e = ExponentOf(largest);
    if (e == 0) return;
    for (Matrix2* m : {&P, &Q}) {
        for (Complex* z : {&m->m11, &m->m12, &m->m21, &m->m22}) *z = {TimesPowerOfTwo(z->re, -e), TimesPowerOfTwo(z->im, -e)};
    }
    exponent += e;
}

void AddLayerBelow(Matrix2& P, Matrix2& Q, const Matrix2& L)
{
    P = {SumOfProducts(P.m11, L.m11, P.m12, L.m21), SumOfProducts(P.m11, L.m12, P.m12, L.m22),
         SumOfProducts(P.m21, L.m11, P.m22, L.m21), SumOfProducts(P.m21, L.m12, P.m22, L.m22)};
    Q = {SumOfProducts(L.m11, Q.m11, L.m12, Q.m21), SumOfProducts(L.m11, Q.m12, L.m12, Q.m22),
         SumOfProducts(L.m21, Q.m11, L.m22, Q.m21), SumOfProducts(L.m21, Q.m12, L.m22, Q.m22)};
}

TransmittanceReflectance StackOnSubstrate(const Matrix2& P, const Matrix2& Q, const SubstrateSide& s,
                                          double wavelength, long powerOfTwo)
{
    // An absorbing substrate takes k with the same sign as the films; the other sign would make it
    // amplify the light inside the film formulas.
    return StackOnSubstrate(P, Q, s, {1, NormalIndex(s.n, s.k)}, wavelength, powerOfTwo);
}

TransmittanceReflectance StackOnSubstrate(const Matrix2& P, const Matrix2& Q, const SubstrateSide& s,
                                          const TiltedSides& sides, double wavelength, long powerOfTwo)
{
    const Complex air{sides.air, 0};
    const Complex substrate = sides.substrate.admittance;

    const Complex E = Add(P.m11, CompMult(P.m12, substrate));
    const Complex H = Add(P.m21, CompMult(P.m22, substrate));
    const Complex Y = CompDiv(H, E);
    const double frontR = SquaredModulus(CompDiv(Subtract(air, Y), Add(air, Y)));
    const double frontT = 4 * air.re * substrate.re / SquaredModulus(Add(CompMult(air, E), H));

    const Complex backE = Add(Q.m11, CompMult(Q.m12, air));
    const Complex backH = Add(Q.m21, CompMult(Q.m22, air));
    const Complex backY = CompDiv(backH, backE);
    const double filmRFromInside = SquaredModulus(CompDiv(Subtract(substrate, backY), Add(substrate, backY)));
    const double filmTFromInside = 4 * air.re * substrate.re / SquaredModulus(Add(CompMult(substrate, backE), backH));

    const double backR =
        s.specularBack ? SquaredModulus(CompDiv(Subtract(substrate, air), Add(substrate, air))) : 0;
    const Complex backAmplitudeT = CompDiv({2 * substrate.re, 2 * substrate.im}, Add(air, substrate));
    const double backT = air.re * SquaredModulus(backAmplitudeT) / substrate.re;
    // The intensity left after one pass along the tilted path.
    const double extinction = -sides.substrate.nCos.im;
    const double x = std::exp(-kFourPi * extinction / wavelength * s.thicknessMm * 1000000);

    const double d = 1 - backR * filmRFromInside * x * x;
    const double T = s.specularBack ? TimesPowerOfTwo(frontT * backT * x / d, -2 * powerOfTwo) : 0;
    const double R = TimesPowerOfTwo(frontT * backR * filmTFromInside * x * x / d, -4 * powerOfTwo) + frontR;
    return {T, R};
}

}  // namespace lamivex
