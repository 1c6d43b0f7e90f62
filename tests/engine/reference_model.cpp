#include "reference_model.h"

#include <cmath>

#include "files/cconvert.h"
#include "files/nkfile.h"

namespace lamivex::reference {

namespace {

// The result slots of the complex routines and of the lookups.
struct Slots {
    double RReal = 0;
    double RImg = 0;
};

void CompMult(Slots& s, const double a[2], const double b[2])
{
    s.RReal = a[0] * b[0] - a[1] * b[1];
    s.RImg = a[0] * b[1] + a[1] * b[0];
}

void CompDiv(Slots& s, const double a[2], const double b[2])
{
    const double D = b[0] * b[0] + b[1] * b[1];
    s.RReal = (a[0] * b[0] + a[1] * b[1]) / D;
    s.RImg = (a[1] * b[0] - a[0] * b[1]) / D;
}

double cosh2(double x) { return (std::exp(x) + std::exp(-x)) / 2; }
double sinh2(double x) { return (std::exp(x) - std::exp(-x)) / 2; }

void CalNK(Slots& s, const NKRows& t, double x)
{
    const std::vector<double>& W = t.wavelength;
    const Integer m = t.rows;
    Integer lo, hi;
    if (W[m] >= W[1]) {
        lo = 1;
        hi = m;
    } else {
        lo = m;
        hi = 1;
    }
    if (x <= W[lo]) {
        s.RReal = t.n[lo];
        s.RImg = t.k[lo];
        return;
    }
    if (x >= W[hi]) {
        s.RReal = t.n[hi];
        s.RImg = t.k[hi];
        return;
    }
    for (;;) {
        const Integer mid = static_cast<Integer>((static_cast<double>(lo) + static_cast<double>(hi)) / 2);
        if (W[mid] == x) {
            s.RReal = t.n[mid];
            s.RImg = t.k[mid];
            return;
        }
        if (x > W[mid]) {
            lo = mid;
        } else {
            hi = mid;
        }
        if (std::abs(lo - hi) <= 1) break;
    }
    s.RReal = (t.n[hi] - t.n[lo]) / (W[hi] - W[lo]) * (x - W[lo]) + t.n[lo];
    s.RImg = (t.k[hi] - t.k[lo]) / (W[hi] - W[lo]) * (x - W[lo]) + t.k[lo];
}

// out = a·b + c·d through the slots.
void SumOfProducts(Slots& s, double out[2], const double a[2], const double b[2], const double c[2],
                   const double d[2])
{
    CompMult(s, a, b);
    const double first[2] = {s.RReal, s.RImg};
    CompMult(s, c, d);
    out[0] = first[0] + s.RReal;
    out[1] = first[1] + s.RImg;
}

void Copy(double to[2], const double from[2])
{
    to[0] = from[0];
    to[1] = from[1];
}

}  // namespace

Spectrum Simulate(const Design& design)
{
    const size_t points = design.wavelength.size();
    Spectrum out{std::vector<double>(points), std::vector<double>(points)};
    Slots s;
    const double eta0[2] = {1, 0};
    for (size_t p = 0; p < points; ++p) {
        const double lambda = design.wavelength[p];
        double P11[2] = {1, 0}, P12[2] = {0, 0}, P21[2] = {0, 0}, P22[2] = {1, 0};
        double Q11[2] = {1, 0}, Q12[2] = {0, 0}, Q21[2] = {0, 0}, Q22[2] = {1, 0};
        for (size_t j = 0; j < design.layerMaterials.size(); ++j) {
            CalNK(s, design.layerMaterials[j], lambda);
            const double n = s.RReal;
            const double k = s.RImg;
            const double d = design.layerThickness[j];
            const double dr = 6.2831853 * d / lambda * n;
            const double di = -6.2831853 * d / lambda * k;
            const double cosd[2] = {cosh2(di) * std::cos(dr), sinh2(di) * -std::sin(dr)};
            const double sind[2] = {cosh2(di) * std::sin(dr), sinh2(di) * std::cos(dr)};
            double L11[2], L12[2], L21[2], L22[2];
            Copy(L11, cosd);
            const double isind[2] = {-sind[1], sind[0]};
            const double Nj[2] = {n, -k};
            CompDiv(s, isind, Nj);
            L12[0] = s.RReal;
            L12[1] = s.RImg;
            const double iNj[2] = {k, n};
            CompMult(s, iNj, sind);
            L21[0] = s.RReal;
            L21[1] = s.RImg;
            Copy(L22, cosd);

            double a11[2], a12[2], a21[2], a22[2];
            SumOfProducts(s, a11, P11, L11, P12, L21);
            SumOfProducts(s, a12, P11, L12, P12, L22);
            SumOfProducts(s, a21, P21, L11, P22, L21);
            SumOfProducts(s, a22, P21, L12, P22, L22);
            Copy(P11, a11);
            Copy(P12, a12);
            Copy(P21, a21);
            Copy(P22, a22);

            SumOfProducts(s, a11, L11, Q11, L12, Q21);
            SumOfProducts(s, a12, L11, Q12, L12, Q22);
            SumOfProducts(s, a21, L21, Q11, L22, Q21);
            SumOfProducts(s, a22, L21, Q12, L22, Q22);
            Copy(Q11, a11);
            Copy(Q12, a12);
            Copy(Q21, a21);
            Copy(Q22, a22);
        }

        CalNK(s, design.substrate, lambda);
        const double ns = s.RReal;
        const double ks = s.RImg;
        const double Ns[2] = {ns, -ks};

        CompMult(s, P12, Ns);
        const double E[2] = {P11[0] + s.RReal, P11[1] + s.RImg};
        CompMult(s, P22, Ns);
        const double H[2] = {P21[0] + s.RReal, P21[1] + s.RImg};
        CompDiv(s, H, E);
        const double Y[2] = {s.RReal, s.RImg};
        const double rNum[2] = {eta0[0] - Y[0], eta0[1] - Y[1]};
        const double rDen[2] = {eta0[0] + Y[0], eta0[1] + Y[1]};
        CompDiv(s, rNum, rDen);
        const double Rf = s.RReal * s.RReal + s.RImg * s.RImg;
        CompMult(s, eta0, E);
        const double tSum[2] = {s.RReal + H[0], s.RImg + H[1]};
        const double Tf = 4 * eta0[0] * ns / (tSum[0] * tSum[0] + tSum[1] * tSum[1]);

        CompMult(s, Q12, eta0);
        const double Ep[2] = {Q11[0] + s.RReal, Q11[1] + s.RImg};
        CompMult(s, Q22, eta0);
        const double Hp[2] = {Q21[0] + s.RReal, Q21[1] + s.RImg};
        CompDiv(s, Hp, Ep);
        const double Yp[2] = {s.RReal, s.RImg};
        const double rpNum[2] = {Ns[0] - Yp[0], Ns[1] - Yp[1]};
        const double rpDen[2] = {Ns[0] + Yp[0], Ns[1] + Yp[1]};
        CompDiv(s, rpNum, rpDen);
        const double Rfp = s.RReal * s.RReal + s.RImg * s.RImg;
        CompMult(s, Ns, Ep);
        const double tpSum[2] = {s.RReal + Hp[0], s.RImg + Hp[1]};
        const double Tfp = 4 * eta0[0] * ns / (tpSum[0] * tpSum[0] + tpSum[1] * tpSum[1]);

        const double rbNum[2] = {Ns[0] - eta0[0], Ns[1] - eta0[1]};
        const double rbDen[2] = {Ns[0] + eta0[0], Ns[1] + eta0[1]};
        CompDiv(s, rbNum, rbDen);
        const double Rb = design.specularBack ? s.RReal * s.RReal + s.RImg * s.RImg : 0;
        const double tbNum[2] = {2 * Ns[0], 2 * Ns[1]};
        const double tbDen[2] = {eta0[0] + Ns[0], eta0[1] + Ns[1]};
        CompDiv(s, tbNum, tbDen);
        const double Tb = eta0[0] * (s.RReal * s.RReal + s.RImg * s.RImg) / ns;
        const double x = std::exp(-12.5663706 * ks / lambda * design.substrateThicknessMm * 1000000);

        const double D = 1 - Rb * Rfp * x * x;
        out.T[p] = design.specularBack ? Tf * Tb * x / D : 0;
        out.R[p] = Tf * Rb * Tfp * x * x / D + Rf;
    }
    return out;
}

namespace {

NKRows Rows(const double* wavelength, const double* n, const double* k, Integer rows)
{
    return {std::vector<double>(wavelength, wavelength + rows + 1), std::vector<double>(n, n + rows + 1),
            std::vector<double>(k, k + rows + 1), rows};
}

}  // namespace

void Run(Workspace& ws, UserIO& io)
{
    if (!OpenSubstrateFile(ws, io, ws.SubstrateFileName)) {
        io.message("Matrialフォルダ内のファイルが開けません(" + ws.SubstrateFileName + ")。ファイルの存在を確認してください。");
        return;
    }
    Design design;
    design.substrate = Rows(ws.SubstrateWavelength.data(), ws.SubstrateN.data(), ws.SubstrateK.data(),
                            ws.SubstrateNumberOfData);
    design.substrateThicknessMm = ws.SubstrateThickness;
    design.specularBack = ws.UramenKyomen;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        if (!OpenMaterialFile(ws, io, ws.LayerNameOfMaterials(j))) {
            io.message("Matrialフォルダ内のファイルが開けません(" + cconvert(ws.LayerNameOfMaterials(j)) +
                       ") 。シミュレーションは中止します。");
            return;
        }
        design.layerMaterials.push_back(Rows(ws.MaterialWavelength.data(), ws.MaterialN.data(),
                                             ws.MaterialK.data(), ws.MaterialNumberOfData));
        design.layerThickness.push_back(ws.LayerThickness(j));
    }
    design.wavelength.assign(ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + ws.CountMax);
    const Spectrum spectrum = Simulate(design);
    for (Integer i = 1; i <= ws.CountMax; ++i) {
        ws.SimuT(i) = spectrum.T[i - 1];
        ws.SimuR(i) = spectrum.R[i - 1];
    }
}

}  // namespace lamivex::reference
