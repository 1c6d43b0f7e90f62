#include "engine/optics.h"

#include <cmath>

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

}  // namespace

Matrix2 LayerMatrix(double n, double k, double thickness, double wavelength)
{
    const double deltaRe = kTwoPi * thickness / wavelength * n;
    const double deltaIm = -kTwoPi * thickness / wavelength * k;
    const double cosRe = std::cos(deltaRe);
    const double sinRe = std::sin(deltaRe);
    const double coshIm = Cosh(deltaIm);
    const double sinhIm = Sinh(deltaIm);
    const Complex cosDelta{coshIm * cosRe, sinhIm * -sinRe};
    const Complex sinDelta{coshIm * sinRe, sinhIm * cosRe};
    return {cosDelta, CompDiv({-sinDelta.im, sinDelta.re}, {n, -k}), CompMult({k, n}, sinDelta), cosDelta};
}

void AddLayerBelow(Matrix2& P, Matrix2& Q, const Matrix2& L)
{
    P = {SumOfProducts(P.m11, L.m11, P.m12, L.m21), SumOfProducts(P.m11, L.m12, P.m12, L.m22),
         SumOfProducts(P.m21, L.m11, P.m22, L.m21), SumOfProducts(P.m21, L.m12, P.m22, L.m22)};
    Q = {SumOfProducts(L.m11, Q.m11, L.m12, Q.m21), SumOfProducts(L.m11, Q.m12, L.m12, Q.m22),
         SumOfProducts(L.m21, Q.m11, L.m22, Q.m21), SumOfProducts(L.m21, Q.m12, L.m22, Q.m22)};
}

TransmittanceReflectance StackOnSubstrate(const Matrix2& P, const Matrix2& Q, const SubstrateSide& s,
                                          double wavelength)
{
    const Complex air{1, 0};
    // An absorbing substrate takes k with the same sign as the films; the other sign would make it
    // amplify the light inside the film formulas.
    const Complex substrate{s.n, -s.k};

    const Complex E = Add(P.m11, CompMult(P.m12, substrate));
    const Complex H = Add(P.m21, CompMult(P.m22, substrate));
    const Complex Y = CompDiv(H, E);
    const double frontR = SquaredModulus(CompDiv(Subtract(air, Y), Add(air, Y)));
    const double frontT = 4 * air.re * s.n / SquaredModulus(Add(CompMult(air, E), H));

    const Complex backE = Add(Q.m11, CompMult(Q.m12, air));
    const Complex backH = Add(Q.m21, CompMult(Q.m22, air));
    const Complex backY = CompDiv(backH, backE);
    const double filmRFromInside = SquaredModulus(CompDiv(Subtract(substrate, backY), Add(substrate, backY)));
    const double filmTFromInside = 4 * air.re * s.n / SquaredModulus(Add(CompMult(substrate, backE), backH));

    const double backR =
        s.specularBack ? SquaredModulus(CompDiv(Subtract(substrate, air), Add(substrate, air))) : 0;
    const Complex backAmplitudeT = CompDiv({2 * s.n, 2 * -s.k}, Add(air, substrate));
    const double backT = air.re * SquaredModulus(backAmplitudeT) / s.n;
    const double x = std::exp(-kFourPi * s.k / wavelength * s.thicknessMm * 1000000);

    const double d = 1 - backR * filmRFromInside * x * x;
    const double T = s.specularBack ? frontT * backT * x / d : 0;
    const double R = frontT * backR * filmTFromInside * x * x / d + frontR;
    return {T, R};
}

}  // namespace lamivex
