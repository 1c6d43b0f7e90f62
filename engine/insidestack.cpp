#include "engine/insidestack.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "engine/derivatives.h"
#include "engine/optics.h"
#include "engine/simulation.h"
#include "engine/workerpool.h"
#include "files/nkfile.h"

namespace lamivex {

namespace {

using Cx = std::complex<double>;

// The speed of light, nm/fs.
constexpr double kLightSpeed = 299.792458;

// The most angles a scan takes.
constexpr std::size_t kMostAngles = 100000;

Cx ToStd(Complex z) { return {z.re, z.im}; }

// The light of one part of a run: s light (also along the normal) or p light, with sin²θ0 and air's
// admittance.
struct Light {
    Polarisation polarisation;
    bool tilted;
    double sinSquared;
    double cosine;
    double airAdmittance;
};

std::vector<Light> LightsOf(const Design& design)
{
    const double angle = design.incidentAngle * std::numbers::pi / 180;
    const double sine = std::sin(angle), cosine = std::cos(angle);
    const bool tilted = design.incidentAngle != 0;
    const Light s{Polarisation::S, tilted, sine * sine, cosine, tilted ? cosine : 1};
    const Light p{Polarisation::P, tilted, sine * sine, cosine, tilted ? 1 / cosine : 1};
    if (design.polarisation == Polarisation::S) return {s};
    if (design.polarisation == Polarisation::P) return {p};
    return {s, p};
}

TiltedIndex IndexIn(const Light& light, double n, double k)
{
    return light.tilted ? TiltedIndexOf(n, k, light.sinSquared, light.polarisation) : NormalIndex(n, k);
}

// [E, H] along the layers, scaled by 2^exponent.
struct Fields {
    Cx E;
    Cx H;
    long exponent = 0;
};

Fields Times(const Matrix2& M, long matrixExponent, const Fields& v)
{
    return {ToStd(M.m11) * v.E + ToStd(M.m12) * v.H, ToStd(M.m21) * v.E + ToStd(M.m22) * v.H,
            v.exponent + matrixExponent};
}

// The power of two that brings the largest part of the values near 1, or 0 when they are all 0 or one
// is not finite.
long ExponentOfLargest(std::initializer_list<Cx> values)
{
    double largest = 0;
    for (const Cx& z : values) largest = std::max({largest, std::abs(z.real()), std::abs(z.imag())});
    return largest > 0 && std::isfinite(largest) ? std::ilogb(largest) + 1 : 0;
}

// Fields are brought back near 1 once their largest part passes 2^kRescaleAbove.
constexpr long kRescaleAbove = 256;

Cx ScaledByPowerOfTwo(Cx z, long e) { return {TimesPowerOfTwo(z.real(), e), TimesPowerOfTwo(z.imag(), e)}; }

// A medium as one light sees it at one point, with the changes of its tilted index q = N·cosθ and its
// admittance y with the wavenumber ν = 1/λ (per nm⁻¹), once and twice.
struct MediumChange {
    TiltedIndex index;
    Cx q1, q2, y1, y2;
    Cx N, N1, N2;  // N = n − i·k and its changes
};

MediumChange ChangeOf(const Light& light, double n, double k, double wavelength, double dn, double dk)
{
    const TiltedIndex index = IndexIn(light, n, k);
    const Cx N{n, -k}, q = ToStd(index.nCos), y = ToStd(index.admittance);
    // Linear between the table's rows: dN/dν = −λ²·dN/dλ and d²N/dν² = 2λ³·dN/dλ.
    const Cx slope{dn, -dk};
    const Cx N1 = -wavelength * wavelength * slope, N2 = 2 * wavelength * wavelength * wavelength * slope;
    // q² = N² − sin²θ0.
    const Cx q1 = N * N1 / q;
    const Cx q2 = (N1 * N1 + N * N2 - q1 * q1) / q;
    if (light.polarisation != Polarisation::P || !light.tilted) return {index, q1, q2, q1, q2, N, N1, N2};
    // y = N²/q, through its logarithmic derivatives.
    const Cx l1 = 2.0 * N1 / N - q1 / q;
    const Cx l2 = 2.0 * (N2 / N - (N1 / N) * (N1 / N)) - (q2 / q - (q1 / q) * (q1 / q));
    return {index, q1, q2, y * l1, y * (l1 * l1 + l2), N, N1, N2};
}

double SlopeAt(const IndexOnPoints& slopes, bool ofK, std::size_t i)
{
    const std::vector<double>& v = ofK ? slopes.k : slopes.n;
    return v.empty() ? 0 : v[i];
}

MediumChange SubstrateChange(const Design& design, const DesignDispersion& dispersion, const Light& light, std::size_t i)
{
    return ChangeOf(light, design.substrate.n[i], design.substrate.k[i], design.wavelength[i],
                    SlopeAt(dispersion.substrate, false, i), SlopeAt(dispersion.substrate, true, i));
}

// The fields [B, C] at the front, with their first and second changes with ν.
struct FrontFields {
    Cx B[3];
    Cx C[3];
    long exponent;
};

// From the substrate up, for the stack seen as one light sees it at point i: every layer's matrix
// L(δ, y) with δ = 2π·ν·d·q, and its changes L' = L_δ·δ' + L_y·y' and
// L'' = L_δδ·δ'² + 2·L_δy·δ'·y' + L_yy·y'² + L_δ·δ'' + L_y·y''.
FrontFields FrontCarryingGrowth(const Design& design, const DesignDispersion& dispersion, const Light& light, std::size_t i,
                    std::vector<MediumChange>& materials)
{
    const double wavelength = design.wavelength[i];
    const double nu = 1 / wavelength;
    for (std::size_t k = 0; k < design.materials.size(); ++k) {
        const IndexOnPoints& m = design.materials[k];
        const IndexOnPoints* slopes = k < dispersion.materials.size() ? &dispersion.materials[k] : nullptr;
        materials[k] = ChangeOf(light, m.n[i], m.k[i], wavelength, slopes ? SlopeAt(*slopes, false, i) : 0,
                                slopes ? SlopeAt(*slopes, true, i) : 0);
    }
    const MediumChange substrate = SubstrateChange(design, dispersion, light, i);
    const Cx I{0, 1};
    Cx B0 = 1, B1 = 0, B2 = 0;
    Cx C0 = ToStd(substrate.index.admittance), C1 = substrate.y1, C2 = substrate.y2;
    long exponent = 0;
    for (std::size_t j = design.layers.size(); j-- > 0;) {
        const MediumChange& medium = materials[design.layers[j].material];
        const double d = design.layers[j].thickness;
        long layerExponent = 0;
        const Matrix2 L = ScaledLayerMatrix(medium.index, d, wavelength, layerExponent);
        const Cx y = ToStd(medium.index.admittance), q = ToStd(medium.index.nCos);
        const Cx c = ToStd(L.m11), s = -I * y * ToStd(L.m12);  // cos δ and sin δ at the matrix's scale
        const Cx d1 = kTwoPi * d * (q + nu * medium.q1), d2 = kTwoPi * d * (2.0 * medium.q1 + nu * medium.q2);
        const Cx y1 = medium.y1, y2 = medium.y2;
        const Cx overY = 1.0 / y;
        // L' and L'' element by element: the diagonal twice the same.
        const Cx a1 = -s * d1;
        const Cx b1 = I * overY * (c * d1 - s * y1 * overY);
        const Cx e1 = I * (y * c * d1 + s * y1);
        const Cx a2 = -c * d1 * d1 - s * d2;
        const Cx b2 = I * overY *
                      (-s * d1 * d1 - 2.0 * c * d1 * y1 * overY + 2.0 * s * y1 * y1 * overY * overY + c * d2 -
                       s * y2 * overY);
        const Cx e2 = I * (-y * s * d1 * d1 + 2.0 * c * d1 * y1 + y * c * d2 + s * y2);
        const Cx a0 = c, b0 = ToStd(L.m12), e0 = ToStd(L.m21);
        // (L·v)'' = L''·v + 2·L'·v' + L·v''.
        const Cx nextB2 = a2 * B0 + b2 * C0 + 2.0 * (a1 * B1 + b1 * C1) + a0 * B2 + b0 * C2;
        const Cx nextC2 = e2 * B0 + a2 * C0 + 2.0 * (e1 * B1 + a1 * C1) + e0 * B2 + a0 * C2;
        const Cx nextB1 = a1 * B0 + b1 * C0 + a0 * B1 + b0 * C1;
        const Cx nextC1 = e1 * B0 + a1 * C0 + e0 * B1 + a0 * C1;
        const Cx nextB0 = a0 * B0 + b0 * C0;
        C0 = e0 * B0 + a0 * C0;
        B0 = nextB0, B1 = nextB1, C1 = nextC1, B2 = nextB2, C2 = nextC2;
        exponent += layerExponent;
        // Only the ratios count: all six are scaled together before they could leave the range.
        const long e = ExponentOfLargest({B0, C0, B1, C1, B2, C2});
        if (e > kRescaleAbove) {
            for (Cx* z : {&B0, &C0, &B1, &C1, &B2, &C2}) *z = ScaledByPowerOfTwo(*z, -e);
            exponent += e;
        }
    }
    return {{B0, B1, B2}, {C0, C1, C2}, exponent};
}

// The phase of z in degrees, in (−180, 180].
double PhaseDegrees(Cx z)
{
    const double degrees = std::arg(z) * 180 / std::numbers::pi;
    return degrees <= -180 ? degrees + 360 : degrees;
}

// The group delay (fs) and the group-delay dispersion (fs²) of an amplitude from the first and
// second changes of its logarithm with ν: φ = Im ln a and ω = 2π·c·ν.
struct Delay {
    double gd;
    double gdd;
};

Delay DelayOf(Cx l1, Cx l2)
{
    const double perOmega = 1 / (kTwoPi * kLightSpeed);
    return {-l1.imag() * perOmega, -l2.imag() * perOmega * perOmega};
}

// r and t of one light at point i into its amplitudes, from the fields at the front.
void StoreAmplitudes(const Design& design, const DesignDispersion& dispersion, const Light& light, std::size_t i,
                     const FrontFields& f, LightAmplitudes& out)
{
    const double air = light.airAdmittance;
    // r = U/D and t = 2·air/D (of the fields along the layers) with U = air·B − C and D = air·B + C.
    const Cx U[3] = {air * f.B[0] - f.C[0], air * f.B[1] - f.C[1], air * f.B[2] - f.C[2]};
    const Cx D[3] = {air * f.B[0] + f.C[0], air * f.B[1] + f.C[1], air * f.B[2] + f.C[2]};
    const Cx u1 = U[1] / U[0], d1 = D[1] / D[0];
    Cx t1 = -d1, t2 = -(D[2] / D[0]) + d1 * d1;
    Cx t = ScaledByPowerOfTwo(2 * air / D[0], -f.exponent);
    if (light.polarisation == Polarisation::P && light.tilted) {
        // The whole electric field behind the stack over the incident one: the field along the layers
        // divided by cosθ in each medium, cosθ_s = q_s/N_s.
        const MediumChange s = SubstrateChange(design, dispersion, light, i);
        const Cx N = s.N, N1 = s.N1, N2 = s.N2, q = ToStd(s.index.nCos);
        t *= light.cosine * N / q;
        t1 += N1 / N - s.q1 / q;
        t2 += N2 / N - (N1 / N) * (N1 / N) - s.q2 / q + (s.q1 / q) * (s.q1 / q);
    }
    const Cx r = U[0] / D[0];
    const Delay ofR = DelayOf(u1 - d1, U[2] / U[0] - u1 * u1 - D[2] / D[0] + d1 * d1);
    const Delay ofT = DelayOf(t1, t2);
    out.r[i] = r;
    out.t[i] = t;
    out.phaseR[i] = PhaseDegrees(r);
    out.phaseT[i] = PhaseDegrees(t);
    out.gdR[i] = ofR.gd;
    out.gddR[i] = ofR.gdd;
    out.gdT[i] = ofT.gd;
    out.gddT[i] = ofT.gdd;
}

// Complex numbers as two doubles, in loops over the points of a block that the compiler turns into
// vector instructions.
struct Z {
    double re, im;
};
inline Z operator+(Z a, Z b) { return {a.re + b.re, a.im + b.im}; }
inline Z operator-(Z a, Z b) { return {a.re - b.re, a.im - b.im}; }
inline Z operator-(Z a) { return {-a.re, -a.im}; }
inline Z operator*(Z a, Z b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Z operator*(double s, Z a) { return {s * a.re, s * a.im}; }
inline Z TimesI(Z a) { return {-a.im, a.re}; }

constexpr Integer kBlock = kDerivativeBlock;

// Complex values at every point of a block.
struct BlockValues {
    double re[kBlock], im[kBlock];
    Z at(Integer q) const { return {re[q], im[q]}; }
    void set(Integer q, Z z) { re[q] = z.re, im[q] = z.im; }
    void set(Integer q, Cx z) { re[q] = z.real(), im[q] = z.imag(); }
};

// A material on a block: y, 1/y, y' and y'', and δ' and δ'' per nm of thickness.
struct BlockMedium {
    BlockValues y, overY, y1, y2, delta1, delta2;
    double growth[kBlock];  // |Im δ| per nm
};

// The fields at the bottom of the layers done so far and their changes with ν.
struct BlockFields {
    BlockValues B0, B1, B2, C0, C1, C2;
};

// The fields one layer higher: (L·v)' = L'·v + L·v' and (L·v)'' = L''·v + 2·L'·v' + L·v'', with L from
// the kernel (cos δ on its diagonal) and its changes as FrontCarryingGrowth forms them.
[[gnu::target_clones("avx512f", "avx2", "default")]] void AddLayerAbove(const BlockMatrices& __restrict L,
                                                                        const BlockMedium& __restrict m, double thickness,
                                                                        BlockFields& __restrict v)
{
    for (Integer q = 0; q < kBlock; ++q) {
        const Z c{L.re11[q], L.im11[q]}, b0{L.re12[q], L.im12[q]}, e0{L.re21[q], L.im21[q]};
        const Z y = m.y.at(q), overY = m.overY.at(q), y1 = m.y1.at(q), y2 = m.y2.at(q);
        const Z s = -TimesI(y * b0);
        const Z d1 = thickness * m.delta1.at(q), d2 = thickness * m.delta2.at(q);
        const Z y1OverY = y1 * overY;
        const Z a1 = -(s * d1);
        const Z b1 = TimesI(overY * (c * d1 - s * y1OverY));
        const Z e1 = TimesI(y * c * d1 + s * y1);
        const Z d1d1 = d1 * d1;
        const Z a2 = -(c * d1d1) - s * d2;
        const Z b2 = TimesI(overY * (c * d2 - s * d1d1 - 2 * (c * d1 * y1OverY) + 2 * (s * y1OverY * y1OverY) -
                                     s * y2 * overY));
        const Z e2 = TimesI(y * (c * d2 - s * d1d1) + 2 * (c * d1 * y1) + s * y2);
        const Z B0 = v.B0.at(q), B1 = v.B1.at(q), B2 = v.B2.at(q), C0 = v.C0.at(q), C1 = v.C1.at(q), C2 = v.C2.at(q);
        v.B2.set(q, a2 * B0 + b2 * C0 + 2 * (a1 * B1 + b1 * C1) + c * B2 + b0 * C2);
        v.C2.set(q, e2 * B0 + a2 * C0 + 2 * (e1 * B1 + a1 * C1) + e0 * B2 + c * C2);
        v.B1.set(q, a1 * B0 + b1 * C0 + c * B1 + b0 * C1);
        v.C1.set(q, e1 * B0 + a1 * C0 + e0 * B1 + c * C1);
        v.B0.set(q, c * B0 + b0 * C0);
        v.C0.set(q, e0 * B0 + c * C0);
    }
}

// Beyond this total growth e^|Im δ| of the layers at a point the kernel's matrices may leave the range
// of doubles: the point is worked out with its growth carried apart.
constexpr double kLargestGrowth = 300;

// What a thread keeps from one block to the next.
struct BlockScratch {
    std::vector<LayerOnGrid> layers;
    PaddedGroup tail;
    std::vector<BlockMedium> materials;
    std::vector<MediumChange> changes;
    Matrix2 single[kBlock + kStackKernelGroup], unused[kBlock + kStackKernelGroup];
    BlockMatrices L;
    BlockFields v;
};

// The amplitudes of one light at the points begin to end − 1 (at most a block), from the layers'
// matrices as the simulation's kernel forms them.
void AmplitudesOfBlock(const Design& design, const DesignDispersion& dispersion, const Light& light, Integer begin,
                       Integer end, BlockScratch& scratch, LightAmplitudes& out)
{
    constexpr Integer G = kStackKernelGroup;
    const StackKernel kernel = BestStackKernel();
    const double* wavelength = design.wavelength.data();
    const Integer count = end - begin, wholeEnd = begin + count / G * G;
    const std::size_t m = design.layers.size();
    if (wholeEnd < end) PadGroup(wavelength, scratch.layers, wholeEnd, end, scratch.tail);
    scratch.materials.resize(design.materials.size());
    // Points past the end of the design repeat its last point.
    const auto pointOf = [&](Integer q) { return static_cast<std::size_t>(begin + std::min(q, count - 1)); };
    for (std::size_t k = 0; k < design.materials.size(); ++k) {
        const IndexOnPoints& material = design.materials[k];
        BlockMedium& b = scratch.materials[k];
        for (Integer q = 0; q < kBlock; ++q) {
            const std::size_t i = pointOf(q);
            const IndexOnPoints* slopes = k < dispersion.materials.size() ? &dispersion.materials[k] : nullptr;
            const MediumChange c = ChangeOf(light, material.n[i], material.k[i], wavelength[i],
                                            slopes ? SlopeAt(*slopes, false, i) : 0, slopes ? SlopeAt(*slopes, true, i) : 0);
            const double nu = 1 / wavelength[i];
            const Cx y = ToStd(c.index.admittance), q0 = ToStd(c.index.nCos);
            b.y.set(q, y);
            b.overY.set(q, 1.0 / y);
            b.y1.set(q, c.y1);
            b.y2.set(q, c.y2);
            b.delta1.set(q, kTwoPi * (q0 + nu * c.q1));
            b.delta2.set(q, kTwoPi * (2.0 * c.q1 + nu * c.q2));
            b.growth[q] = std::abs(kTwoPi * nu * q0.imag());
        }
    }
    BlockFields& v = scratch.v;
    for (Integer q = 0; q < kBlock; ++q) {
        const MediumChange s = SubstrateChange(design, dispersion, light, pointOf(q));
        v.B0.set(q, Cx{1}), v.B1.set(q, Cx{}), v.B2.set(q, Cx{});
        v.C0.set(q, ToStd(s.index.admittance)), v.C1.set(q, s.y1), v.C2.set(q, s.y2);
    }
    double growth[kBlock] = {};
    const auto layerAlone = [&](const double* at, PointRange range, const LayerOnGrid* film, Integer offset) {
        if (!light.tilted) {
            MultiplyStack(kernel, at, range, film, 1, scratch.single + offset, scratch.unused + offset);
            return;
        }
        const StackProducts products{scratch.single + offset, scratch.unused + offset};
        const bool s = light.polarisation == Polarisation::S;
        MultiplyTiltedStack(kernel, at, range, film, 1, light.sinSquared, s ? products : StackProducts{},
                            s ? StackProducts{} : products);
    };
    for (std::size_t j = m; j-- > 0;) {
        layerAlone(wavelength, {begin, wholeEnd}, &scratch.layers[j], 0);
        if (wholeEnd < end) layerAlone(scratch.tail.wavelength(), {0, G}, &scratch.tail.layers[j], wholeEnd - begin);
        for (Integer q = 0; q < kBlock; ++q) scratch.L.set(q, scratch.single[std::min(q, count - 1)]);
        const BlockMedium& medium = scratch.materials[design.layers[j].material];
        const double thickness = design.layers[j].thickness;
        for (Integer q = 0; q < kBlock; ++q) growth[q] += thickness * medium.growth[q];
        AddLayerAbove(scratch.L, medium, thickness, v);
    }
    scratch.changes.resize(design.materials.size());
    for (Integer q = 0; q < count; ++q) {
        const std::size_t i = pointOf(q);
        FrontFields f{{Cx(v.B0.re[q], v.B0.im[q]), Cx(v.B1.re[q], v.B1.im[q]), Cx(v.B2.re[q], v.B2.im[q])},
                      {Cx(v.C0.re[q], v.C0.im[q]), Cx(v.C1.re[q], v.C1.im[q]), Cx(v.C2.re[q], v.C2.im[q])},
                      0};
        bool finite = growth[q] <= kLargestGrowth;
        for (const Cx& z : {f.B[0], f.B[1], f.B[2], f.C[0], f.C[1], f.C[2]}) finite = finite && std::isfinite(std::norm(z));
        if (!finite) f = FrontCarryingGrowth(design, dispersion, light, i, scratch.changes);
        StoreAmplitudes(design, dispersion, light, i, f, out);
    }
}

}  // namespace

StackQuantities QuantitiesOf(const Design& design, const DesignDispersion& dispersion)
{
    const std::size_t points = design.wavelength.size();
    StackQuantities out;
    Spectrum spectrum = Simulate(design);
    out.T = std::move(spectrum.T);
    out.R = std::move(spectrum.R);
    out.A.resize(points);
    for (std::size_t i = 0; i < points; ++i) out.A[i] = 1 - out.T[i] - out.R[i];
    const std::vector<Light> lights = LightsOf(design);
    for (const Light& light : lights) {
        LightAmplitudes& a = out.lights.emplace_back();
        a.polarisation = light.polarisation;
        for (auto* v : {&a.r, &a.t}) v->resize(points);
        for (auto* v : {&a.phaseR, &a.phaseT, &a.gdR, &a.gdT, &a.gddR, &a.gddT}) v->resize(points);
    }
    // Block by block over the pool's threads, each keeping its own storage.
    const Integer blocks = (design.points() + kBlock - 1) / kBlock;
    WorkerPool::Shared().run(blocks, [&](Integer block, unsigned) {
        static thread_local BlockScratch scratch;
        LayersOnGrid(design, scratch.layers);
        const Integer begin = block * kBlock, end = std::min(begin + kBlock, design.points());
        for (std::size_t l = 0; l < lights.size(); ++l) {
            AmplitudesOfBlock(design, dispersion, lights[l], begin, end, scratch, out.lights[l]);
        }
    });
    return out;
}

namespace {

// The depth of the top of every medium, the ambient's being −∞ in effect, and of the substrate's.
std::vector<double> TopsOf(const Design& design)
{
    std::vector<double> tops{0};
    double depth = 0;
    for (const DesignLayer& layer : design.layers) {
        tops.push_back(depth);
        depth += layer.thickness;
    }
    tops.push_back(depth);
    return tops;
}

}  // namespace

std::vector<DepthSample> SampledDepths(const Design& design, double step)
{
    const std::vector<double> tops = TopsOf(design);
    const std::size_t substrate = tops.size() - 1;
    const double margin = design.wavelength.front() / 2;
    std::vector<DepthSample> samples;
    // From top to bottom of a medium: its ends, and every multiple of the step between.
    const auto sample = [&](std::size_t medium, double top, double bottom) {
        samples.push_back({top, medium});
        for (double k = std::floor(top / step) + 1; k * step < bottom; ++k) samples.push_back({k * step, medium});
        samples.push_back({bottom, medium});
    };
    sample(0, -margin, 0);
    for (std::size_t j = 1; j < substrate; ++j) sample(j, tops[j], tops[j + 1]);
    sample(substrate, tops[substrate], tops[substrate] + margin);
    return samples;
}

std::vector<DepthSample> SampledLayerDepths(const Design& design, double step)
{
    std::vector<DepthSample> samples = SampledDepths(design, step);
    const std::size_t substrate = design.layers.size() + 1;
    if (substrate == 1) return {{0, substrate}};
    std::erase_if(samples, [&](const DepthSample& s) { return s.medium == 0 || s.medium == substrate; });
    return samples;
}

std::vector<DepthSample> DepthsIn(const Design& design, const std::vector<double>& depth)
{
    const std::vector<double> tops = TopsOf(design);
    std::vector<DepthSample> samples;
    for (const double z : depth) {
        // The last medium whose top lies at or above z; a layer of no thickness holds no depth.
        std::size_t medium = 0;
        if (z >= 0) medium = static_cast<std::size_t>(std::upper_bound(tops.begin() + 1, tops.end(), z) - tops.begin()) - 1;
        samples.push_back({z, medium});
    }
    return samples;
}

namespace {

// The fields along the layers at every sample for one light at the design's first wavelength, those in
// the substrate just behind the stack being [1, η_s]; and the incident wave's field along the layers.
struct FieldsInStack {
    std::vector<Fields> at;
    Fields incident;
};

FieldsInStack FieldsOf(const Design& design, const Light& light, const std::vector<DepthSample>& samples)
{
    const double wavelength = design.wavelength.front();
    const std::size_t m = design.layers.size();
    const std::vector<double> tops = TopsOf(design);
    const auto indexOf = [&](std::size_t medium) {
        if (medium == 0) return IndexIn(light, 1, 0);
        if (medium == m + 1) return IndexIn(light, design.substrate.n[0], design.substrate.k[0]);
        const IndexOnPoints& material = design.materials[design.layers[medium - 1].material];
        return IndexIn(light, material.n[0], material.k[0]);
    };
    // The fields at the bottom of every medium, the substrate's at its top.
    std::vector<Fields> bottom(m + 2);
    Fields v{1, ToStd(indexOf(m + 1).admittance), 0};
    bottom[m + 1] = v;
    for (std::size_t medium = m; medium >= 1; --medium) {
        bottom[medium] = v;
        long e = 0;
        const Matrix2 L = ScaledLayerMatrix(indexOf(medium), design.layers[medium - 1].thickness, wavelength, e);
        v = Times(L, e, v);
        const long scale = ExponentOfLargest({v.E, v.H});
        v = {ScaledByPowerOfTwo(v.E, -scale), ScaledByPowerOfTwo(v.H, -scale), v.exponent + scale};
    }
    bottom[0] = v;
    // The ambient's reference is the front face, the substrate's the back of the stack: each the
    // place below which the fields are known.
    const auto referenceOf = [&](std::size_t medium) { return medium == 0 ? 0.0 : medium == m + 1 ? tops[m + 1] : tops[medium + 1]; };
    FieldsInStack out;
    for (const DepthSample& sample : samples) {
        long e = 0;
        const Matrix2 L = ScaledLayerMatrix(indexOf(sample.medium), referenceOf(sample.medium) - sample.depth, wavelength, e);
        out.at.push_back(Times(L, e, bottom[sample.medium]));
    }
    const double air = light.airAdmittance;
    out.incident = {(air * v.E + v.H) / (2 * air), Cx{}, v.exponent};
    return out;
}

// |E|² at each sample over the incident wave's.
std::vector<double> SquaredFieldOf(const Design& design, const Light& light, const std::vector<DepthSample>& samples)
{
    const FieldsInStack fields = FieldsOf(design, light, samples);
    const std::size_t m = design.layers.size();
    std::vector<double> out;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Fields& f = fields.at[i];
        const Cx E = ScaledByPowerOfTwo(f.E / fields.incident.E, f.exponent - fields.incident.exponent);
        if (light.polarisation != Polarisation::P || !light.tilted) {
            out.push_back(std::norm(E));
            continue;
        }
        // In p light the incident wave's field is its field along the layers over cosθ0; across the
        // layers the field is −sinθ0·H/N² (H in units of free space's admittance).
        const std::size_t medium = samples[i].medium;
        Cx N{1, 0};
        if (medium == m + 1) N = {design.substrate.n[0], -design.substrate.k[0]};
        if (medium >= 1 && medium <= m) {
            const IndexOnPoints& material = design.materials[design.layers[medium - 1].material];
            N = {material.n[0], -material.k[0]};
        }
        const Cx H = ScaledByPowerOfTwo(f.H / fields.incident.E, f.exponent - fields.incident.exponent);
        const double sine = std::sqrt(light.sinSquared);
        out.push_back(light.cosine * light.cosine * (std::norm(E) + std::norm(sine * H / (N * N))));
    }
    return out;
}

}  // namespace

StackField FieldOf(const Design& design, const std::vector<DepthSample>& samples)
{
    const std::vector<Light> lights = LightsOf(design);
    StackField out;
    if (lights.size() == 1) {
        out.E2 = SquaredFieldOf(design, lights[0], samples);
        return out;
    }
    out.E2s = SquaredFieldOf(design, lights[0], samples);
    out.E2p = SquaredFieldOf(design, lights[1], samples);
    for (std::size_t i = 0; i < samples.size(); ++i) out.E2.push_back((out.E2s[i] + out.E2p[i]) / 2);
    return out;
}

std::vector<std::vector<Cx>> AdmittanceOf(const Design& design, const std::vector<DepthSample>& samples)
{
    std::vector<std::vector<Cx>> out;
    for (const Light& light : LightsOf(design)) {
        const FieldsInStack fields = FieldsOf(design, light, samples);
        std::vector<Cx>& Y = out.emplace_back();
        for (const Fields& f : fields.at) Y.push_back(f.H / f.E);
    }
    return out;
}

IndexOnPoints IndexProfileOf(const Design& design, const std::vector<DepthSample>& samples)
{
    const std::size_t m = design.layers.size();
    IndexOnPoints out;
    for (const DepthSample& sample : samples) {
        const IndexOnPoints* medium = sample.medium == m + 1 ? &design.substrate
                                      : sample.medium == 0   ? nullptr
                                                             : &design.materials[design.layers[sample.medium - 1].material];
        out.n.push_back(medium ? medium->n[0] : 1);
        out.k.push_back(medium ? medium->k[0] : 0);
    }
    return out;
}

std::vector<double> AnglesOf(double start, double stop, double step)
{
    if (!IsIncidentAngle(start) || !IsIncidentAngle(stop) || !(step > 0) || !std::isfinite(step) || stop < start) return {};
    // Every angle k·step from the start, a whisker of rounding past the stop allowed.
    const double steps = std::floor((stop - start) / step * (1 + 1e-12));
    if (!(steps < static_cast<double>(kMostAngles))) return {};
    std::vector<double> angles;
    for (double k = 0; k <= steps; ++k) angles.push_back(std::min(start + k * step, stop));
    return angles;
}

AngleScan AngleScanOf(const Design& design, const std::vector<double>& angle)
{
    Design at = design;
    at.wavelength.resize(1);
    AngleScan out;
    ModelScratch scratch;
    for (const double a : angle) {
        at.incidentAngle = a;
        double T[3], R[3];
        const Polarisation lights[] = {Polarisation::S, Polarisation::P, Polarisation::Mean};
        for (int l = 0; l < 3; ++l) {
            at.polarisation = lights[l];
            Simulate(at, {0, 1}, &T[l], &R[l], scratch);
        }
        out.angle.push_back(a);
        out.Ts.push_back(T[0]), out.Rs.push_back(R[0]), out.Tp.push_back(T[1]), out.Rp.push_back(R[1]);
        out.T.push_back(T[2]), out.R.push_back(R[2]);
    }
    return out;
}

IndexOnPoints SlopesOnPointsOf(const NKFileContents& contents, const std::vector<double>& wavelength)
{
    // The rows by rising wavelength.
    std::vector<std::size_t> rows;
    for (Integer r = 1; r <= contents.count; ++r) rows.push_back(static_cast<std::size_t>(r));
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::size_t a, std::size_t b) { return contents.wavelength[a] < contents.wavelength[b]; });
    const auto slope = [&](const std::vector<double>& v, std::size_t lo, std::size_t hi) {
        const double span = contents.wavelength[rows[hi]] - contents.wavelength[rows[lo]];
        return span > 0 ? (v[rows[hi]] - v[rows[lo]]) / span : 0.0;
    };
    IndexOnPoints out;
    for (const double x : wavelength) {
        const auto above = std::upper_bound(rows.begin(), rows.end(), x,
                                            [&](double w, std::size_t r) { return w < contents.wavelength[r]; });
        const std::size_t hi = static_cast<std::size_t>(above - rows.begin());
        double dn = 0, dk = 0;
        if (hi > 0 && hi < rows.size() && contents.wavelength[rows[hi - 1]] < x) {
            dn = slope(contents.n, hi - 1, hi);
            dk = slope(contents.k, hi - 1, hi);
        } else if (hi > 0 && contents.wavelength[rows[hi - 1]] == x) {
            // On a row: the mean of the slopes on its two sides, nothing beyond the ends.
            const std::size_t row = hi - 1;
            const bool below = row > 0, beyond = row + 1 < rows.size();
            dn = ((below ? slope(contents.n, row - 1, row) : 0) + (beyond ? slope(contents.n, row, row + 1) : 0)) / 2;
            dk = ((below ? slope(contents.k, row - 1, row) : 0) + (beyond ? slope(contents.k, row, row + 1) : 0)) / 2;
        }
        out.n.push_back(dn);
        out.k.push_back(dk);
    }
    return out;
}

DocumentStack StackOfDocument(const Workspace& ws, std::vector<double> wavelength)
{
    // The files as the design reads them, the substrate's first, then the materials' in the order of
    // the design's materials.
    std::vector<std::shared_ptr<const NKFileContents>> read;
    DocumentDesign document = DesignOfDocument(ws, wavelength, [&](const std::string& name, bool substrate) {
        auto contents = ReadDesignFile(ws, name, substrate);
        if (contents) read.push_back(contents);
        return contents;
    });
    DocumentStack out;
    if (!document.design) {
        out.unreadableFile = document.unreadableFile;
        return out;
    }
    out.dispersion.substrate = SlopesOnPointsOf(*read.front(), wavelength);
    for (std::size_t k = 1; k < read.size(); ++k) out.dispersion.materials.push_back(SlopesOnPointsOf(*read[k], wavelength));
    out.design = std::move(document.design);
    return out;
}

}  // namespace lamivex
