/*
 * Turns a spectral transmittance or reflectance on the 1 nm colour grid into CIE tristimulus
 * values, chromaticity, CIELAB and display sRGB, and measures colour differences between Lab
 * values. ColourGridTable interpolates the CIE 5 nm table onto the grid once, and every other
 * function reads that shared static table. ColourOf ties the path together: white point and sample
 * XYZ from TristimulusValues, chromaticity, Lab against that white, then SetSrgb's Bradford
 * adaptation and gamma encoding. ColoursOfDocumentDesign and MeasuredOnColourGrid first bring a
 * simulated or a measured spectrum onto the same grid.
 */
#include "analysis/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/interpolation.h"
#include "engine/measurement.h"
#include "engine/model.h"
#include "engine/simulation.h"
#include "files/cconvert.h"

namespace lamivex {

namespace {

// One 5 nm row of the CIE table: the wavelength, both observers' matching functions and the
// spectral power of the two D illuminants. Rows interpolated onto the 1 nm grid reuse the same
// layout.
struct TableRow {
    double wavelength;
    double x2, y2, z2;     // CIE 1931 observer
    double x10, y10, z10;  // CIE 1964 observer
    double d65, d50;
};

// Rows run from 380 to 780 nm in 5 nm steps, in order; the interpolation below relies on row i
// lying at 380 + 5·i nm.
constexpr TableRow kTable[] = {
#include "colour_tables.inc"
};
constexpr double kFirstWavelength = 380;
constexpr double kLastWavelength = 780;
constexpr double kTableStep = 5;
// 400 nm over 5 nm steps, plus the row at each end, gives 81 rows.
static_assert(std::size(kTable) == (kLastWavelength - kFirstWavelength) / kTableStep + 1);
// The header's grid size must match the table's span at 1 nm: 401 points from 380 to 780 nm.
static_assert(kColourPoints == kLastWavelength - kFirstWavelength + 1);

// One column of the 5 nm table with the two knots beyond each end that Sprague's interpolation
// needs, extrapolated by the coefficients CIE 167 gives for them.
std::vector<double> SpragueKnots(double TableRow::*column)
{
    // Rows 0 and 1 give the outer and then the inner knot before the first row; rows 2 and 3 give
    // the inner and then the outer knot after the last row. Each row sums to 209, so a constant
    // column extrapolates to the same constant.
    constexpr double kEnds[4][6] = {{884, -1960, 3033, -2648, 1080, -180},
                                    {508, -540, 488, -367, 144, -24},
                                    {-24, 144, -367, 488, -540, 508},
                                    {-180, 1080, -2648, 3033, -1960, 884}};
    const std::size_t rows = std::size(kTable);
    // Weights six consecutive table values, starting at row first, by one coefficient row and
    // divides by the common denominator.
    const auto beyond = [&](const double (&coefficients)[6], std::size_t first) {
        double sum = 0;
        for (std::size_t j = 0; j < 6; ++j) sum += coefficients[j] * kTable[first + j].*column;
        return sum / 209;
    };
    // The outer knot goes first, so knots[2] is table row 0, as Sprague expects.
    std::vector<double> knots{beyond(kEnds[0], 0), beyond(kEnds[1], 0)};
    for (const TableRow& row : kTable) knots.push_back(row.*column);
    // Both trailing knots are built from the last six rows, and the outer one is appended last.
    knots.push_back(beyond(kEnds[2], rows - 6));
    knots.push_back(beyond(kEnds[3], rows - 6));
    return knots;
}

// Sprague's fifth-degree interpolation (CIE 167) between table rows i and i + 1, at t from 0 to 1;
// knots as SpragueKnots gives them, so knots[i + 2] is row i.
double Sprague(const std::vector<double>& knots, std::size_t i, double t)
{
    // p[0] to p[5] are table rows i − 2 to i + 3: the two rows on each side of the interval plus
    // one more above it.
    const double* p = &knots[i];
    const double a1 = (2 * p[0] - 16 * p[1] + 16 * p[3] - 2 * p[4]) / 24;
    const double a2 = (-p[0] + 16 * p[1] - 30 * p[2] + 16 * p[3] - p[4]) / 24;
    const double a3 = (-9 * p[0] + 39 * p[1] - 70 * p[2] + 66 * p[3] - 33 * p[4] + 7 * p[5]) / 24;
    const double a4 = (13 * p[0] - 64 * p[1] + 126 * p[2] - 124 * p[3] + 61 * p[4] - 12 * p[5]) / 24;
    const double a5 = (-5 * p[0] + 25 * p[1] - 50 * p[2] + 50 * p[3] - 25 * p[4] + 5 * p[5]) / 24;
    // Horner form of the quintic; at t = 0 it returns p[2], which is exactly row i.
    return p[2] + t * (a1 + t * (a2 + t * (a3 + t * (a4 + t * a5))));
}

// The tables on the colour grid, every nanometre: a spectrum with fringes a few nanometres apart
// is weighted where it is evaluated, not sampled every 5 nm. The colour-matching functions are
// interpolated as CIE 167 recommends for them, the D illuminants linearly as CIE 015 defines
// them between their tabulated values.
const std::vector<TableRow>& ColourGridTable()
{
    // Built on the first call only and kept for the program's life; C++ makes this static
    // initialisation happen once even with concurrent callers.
    static const std::vector<TableRow> fine = [] {
        double TableRow::*const matching[] = {&TableRow::x2, &TableRow::y2, &TableRow::z2,
                                              &TableRow::x10, &TableRow::y10, &TableRow::z10};
        std::vector<std::vector<double>> knots;
        for (double TableRow::*column : matching) knots.push_back(SpragueKnots(column));
        std::vector<TableRow> rows;
        for (int point = 0; point < kColourPoints; ++point) {
            // Clamping keeps the last point, 780 nm, inside the last interval: point 400 gives i =
            // min(80, 79) = 79 and t = (400 − 395) / 5 = 1, so Sprague reads knots 79 to 84 of 85.
            // For point 7 (387 nm), i = 1 and t = 0.4.
            const std::size_t i = std::min<std::size_t>(point / 5, std::size(kTable) - 2);
            const double t = (point - 5.0 * static_cast<double>(i)) / 5;
            const TableRow& below = kTable[i];
            const TableRow& above = kTable[i + 1];
            TableRow row{};
            row.wavelength = kFirstWavelength + point;
            for (std::size_t c = 0; c < std::size(matching); ++c) row.*matching[c] = Sprague(knots[c], i, t);
            // The D illuminants use the same interval and fraction as the matching functions, but
            // straight-line interpolation.
            row.d65 = below.d65 + t * (above.d65 - below.d65);
            row.d50 = below.d50 + t * (above.d50 - below.d50);
            rows.push_back(row);
        }
        return rows;
    }();
    return fine;
}

// CIE standard illuminant A from its defining formula (Planckian radiation, 100 at 560 nm).
double IlluminantA(double wavelength)
{
    // At 560 nm both ratios are 1, so the result is exactly 100; expm1 keeps digits when the
    // exponent is small.
    const double c = 1.435e7 / 2848;
    return 100 * std::pow(560 / wavelength, 5) * std::expm1(c / 560) / std::expm1(c / wavelength);
}

// Relative spectral power of the chosen illuminant at one grid row. Illuminant A is computed from
// the row's wavelength, not taken from the table.
double PowerOf(const TableRow& row, Illuminant illuminant)
{
    switch (illuminant) {
    case Illuminant::D65: return row.d65;
    case Illuminant::D50: return row.d50;
    case Illuminant::A: return IlluminantA(row.wavelength);
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

Vector Times(const Matrix& m, const Vector& v)
{
    Vector result{};
    // Matrix times column vector, row by row.
    for (int i = 0; i < 3; ++i) result[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return result;
}

// Adjugate over determinant. Because the cofactor takes its rows and columns cyclically, the
// alternating sign falls out of the index order, so no explicit sign is applied.
Matrix Inverse(const Matrix& m)
{
    const auto cofactor = [&m](int r, int c) {
        const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        return m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
    };
    const double determinant = m[0][0] * cofactor(0, 0) + m[0][1] * cofactor(0, 1) + m[0][2] * cofactor(0, 2);
    Matrix result{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) result[r][c] = cofactor(c, r) / determinant;
    return result;
}

// Linear sRGB to XYZ with Y = 1 for the display's white (IEC 61966-2-1).
constexpr Matrix kSrgbToXyz{{{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};

// Cone responses of the Bradford chromatic adaptation.
constexpr Matrix kBradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

// The scale of 0.01 turns XYZ with a perfect reflector at Y = 100 into the sRGB matrix's scale,
// where white has Y = 1.
Vector AsVector(Xyz xyz, double scale)
{
    return {xyz.X * scale, xyz.Y * scale, xyz.Z * scale};
}

double Encoded(double linear)
{
    // Piecewise sRGB transfer curve: linear near black and a 1/2.4 power above it. For example,
    // 0.5 encodes to about 0.735.
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The display shows the object as an observer adapted to the display's white would see it: the
// illuminant's white becomes the display's white by the Bradford transform.
void SetSrgb(Colour& colour, Xyz white)
{
    // Computed once and shared by all calls.
    static const Matrix xyzToSrgb = Inverse(kSrgbToXyz);
    static const Matrix fromCones = Inverse(kBradford);
    // Cone response of the display white, sRGB (1, 1, 1), which is the target of the adaptation.
    static const Vector displayWhite = Times(kBradford, Times(kSrgbToXyz, {1, 1, 1}));
    const Vector whiteCones = Times(kBradford, AsVector(white, 0.01));
    Vector cones = Times(kBradford, AsVector(colour.xyz, 0.01));
    // Von Kries scaling in the Bradford cone space: a sample equal to the illuminant's white lands
    // on the display white, and so on linear sRGB (1, 1, 1).
    for (int i = 0; i < 3; ++i) cones[i] *= displayWhite[i] / whiteCones[i];
    Vector linear = Times(xyzToSrgb, Times(fromCones, cones));

    // A perfect reflector lands on 1 up to rounding; only a real excursion counts as clipping.
    constexpr double kRounding = 1e-9;
    // Checked on the linear values before clamping, because after the clamp every component is in
    // range.
    colour.clipped = std::any_of(linear.begin(), linear.end(),
                                 [](double v) { return v < -kRounding || v > 1 + kRounding; });
    for (double& v : linear) v = Encoded(std::clamp(v, 0.0, 1.0));
    colour.red = linear[0];
    colour.green = linear[1];
    colour.blue = linear[2];
}

double Degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// Hue angle in degrees from 0 to 360; 0 for a neutral colour.
double HueAngle(double b, double aPrime)
{
    // The exact zero test keeps atan2 away from a colour that has no hue.
    if (b == 0 && aPrime == 0) return 0;
    const double h = Degrees(std::atan2(b, aPrime));
    // atan2 gives −180 to 180 degrees; negative angles are moved into 0 to 360.
    return h < 0 ? h + 360 : h;
}

}  // namespace

// The grid wavelengths 380, 381, …, 780 nm, in the same order as the factor vectors that the other
// functions take.
std::vector<double> ColourWavelengths()
{
    std::vector<double> wavelengths;
    for (const TableRow& row : ColourGridTable()) wavelengths.push_back(row.wavelength);
    return wavelengths;
}

// factor[i] belongs to 380 + i nm and must have at least kColourPoints entries. The sums over the
// grid are ordinary weighted sums, with no extra step weight, because the normalisation below
// cancels it.
Xyz TristimulusValues(const std::vector<double>& factor, Illuminant illuminant, Observer observer)
{
    const bool two = observer == Observer::TwoDegree;
    const std::vector<TableRow>& table = ColourGridTable();
    double X = 0, Y = 0, Z = 0, whiteY = 0;
    for (int i = 0; i < kColourPoints; ++i) {
        const TableRow& row = table[static_cast<std::size_t>(i)];
        const double power = PowerOf(row, illuminant);
        const double stimulus = power * factor[i];
        X += stimulus * (two ? row.x2 : row.x10);
        Y += stimulus * (two ? row.y2 : row.y10);
        Z += stimulus * (two ? row.z2 : row.z10);
        whiteY += power * (two ? row.y2 : row.y10);
    }
    // whiteY is the same sum for a perfect reflector, so dividing by it gives the white Y = 100
    // under any illuminant and observer.
    const double k = 100 / whiteY;
    return {k * X, k * Y, k * Z};
}

Xyz WhitePoint(Illuminant illuminant, Observer observer)
{
    // A factor of 1 at every point is a perfect reflector.
    return TristimulusValues(std::vector<double>(kColourPoints, 1.0), illuminant, observer);
}

Lab LabOf(Xyz xyz, Xyz white)
{
    const auto f = [](double t) {
        constexpr double delta = 6.0 / 29;
        // CIELAB's cube root, with a linear segment below (6/29)³ that meets the cube root with
        // the same value and slope there.
        return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29;
    };
    // Each value is taken relative to the white point, whose components are all positive for a
    // real illuminant.
    const double fx = f(xyz.X / white.X), fy = f(xyz.Y / white.Y), fz = f(xyz.Z / white.Z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Colour ColourOf(const std::vector<double>& factor, Illuminant illuminant, Observer observer)
{
    Colour colour{};
    const Xyz white = WhitePoint(illuminant, observer);
    colour.xyz = TristimulusValues(factor, illuminant, observer);
    // The chromaticity x and y are the sample's own X and Y over X + Y + Z; a sum of zero would
    // make them undefined.
    const double sum = colour.xyz.X + colour.xyz.Y + colour.xyz.Z;
    // A black sample has no chromaticity of its own; it takes the illuminant's.
    const Xyz chromatic = sum > 0 ? colour.xyz : white;
    const double chromaticSum = chromatic.X + chromatic.Y + chromatic.Z;
    colour.x = chromatic.X / chromaticSum;
    colour.y = chromatic.Y / chromaticSum;
    colour.lab = LabOf(colour.xyz, white);
    // Runs last because it reads colour.xyz and fills the rgb fields and the clipping flag.
    SetSrgb(colour, white);
    return colour;
}

double DeltaEab(Lab first, Lab second)
{
    // Euclidean distance in L, a and b.
    return std::hypot(first.L - second.L, first.a - second.a, first.b - second.b);
}

double DeltaE00(Lab first, Lab second)
{
    // G stretches a* for low-chroma pairs; when the mean chroma is far above 25, G tends to 0 and
    // a* is almost unchanged.
    const double meanC = (std::hypot(first.a, first.b) + std::hypot(second.a, second.b)) / 2;
    const double meanC7 = std::pow(meanC, 7);
    const double pow25To7 = std::pow(25.0, 7);
    const double G = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + pow25To7)));

    const double a1 = (1 + G) * first.a, a2 = (1 + G) * second.a;
    const double C1 = std::hypot(a1, first.b), C2 = std::hypot(a2, second.b);
    // Hues are taken from the stretched a′ and the unchanged b.
    const double h1 = HueAngle(first.b, a1), h2 = HueAngle(second.b, a2);

    const double dL = second.L - first.L;
    const double dC = C2 - C1;
    double dh = 0;
    // The hue difference takes the short way round: h1 = 350 and h2 = 10 give −340, moved to 20.
    // If either colour has zero chroma, the difference stays 0.
    if (C1 * C2 != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        else if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(C1 * C2) * std::sin(Radians(dh / 2));

    const double L = (first.L + second.L) / 2;
    const double C = (C1 + C2) / 2;
    double h = h1 + h2;
    // Mean hue across the 0/360 seam: 350 and 10 sum to 360, are more than 180 apart and are not
    // below 360, so the mean is (360 − 360) / 2 = 0. With a neutral colour, the sum is kept as it
    // is.
    if (C1 * C2 != 0) {
        if (std::abs(h1 - h2) <= 180) h /= 2;
        else if (h < 360) h = (h + 360) / 2;
        else h = (h - 360) / 2;
    }

    // T weights the hue tolerance by where the mean hue lies on the circle.
    const double T = 1 - 0.17 * std::cos(Radians(h - 30)) + 0.24 * std::cos(Radians(2 * h)) +
                     0.32 * std::cos(Radians(3 * h + 6)) - 0.20 * std::cos(Radians(4 * h - 63));
    // dTheta peaks at 30 degrees around a mean hue of 275 and, together with RC, gives the
    // rotation term RT that couples chroma and hue differences there.
    const double dTheta = 30 * std::exp(-std::pow((h - 275) / 25, 2));
    const double C7 = std::pow(C, 7);
    const double RC = 2 * std::sqrt(C7 / (C7 + pow25To7));
    const double L50 = (L - 50) * (L - 50);
    const double SL = 1 + 0.015 * L50 / std::sqrt(20 + L50);
    const double SC = 1 + 0.045 * C;
    const double SH = 1 + 0.015 * C * T;
    const double RT = -std::sin(Radians(2 * dTheta)) * RC;

    const double lightness = dL / SL, chroma = dC / SC, hue = dH / SH;
    // The weighting factors kL, kC and kH are all 1, so each difference is divided only by its S
    // function.
    return std::sqrt(lightness * lightness + chroma * chroma + hue * hue + RT * chroma * hue);
}

DesignColours ColoursOfDocumentDesign(const Workspace& ws, Illuminant illuminant, Observer observer,
                                      const DesignFiles& files)
{
    // The design is evaluated directly on the colour grid. Files are used only when the given
    // DesignFiles tests true; otherwise DesignOfDocument reads the design from the workspace.
    const DocumentDesign document =
        files ? DesignOfDocument(ws, ColourWavelengths(), files) : DesignOfDocument(ws, ColourWavelengths());
    // Without a design, neither colour is returned, only a message that names the file that could
    // not be read.
    if (!document.design)
        return {std::nullopt, std::nullopt,
                "Matrialフォルダ内のファイルが開けません(" + cconvert(document.unreadableFile) + ")。色は計算できません。"};
    const Spectrum spectrum = Simulate(*document.design);
    // Transmitted and reflected colour come from the same simulation, under the same illuminant
    // and observer.
    return {ColourOf(spectrum.T, illuminant, observer), ColourOf(spectrum.R, illuminant, observer), {}};
}

std::optional<std::vector<double>> MeasuredOnColourGrid(const double* wavelength, const double* values, Integer count,
                                                        double unit)
{
    // Interpolation needs at least two measured rows.
    if (count < 2) return std::nullopt;
    // Rows 1 to count are read and the pointer's element 0 is never used. Order does not matter
    // here; only the lowest and highest wavelength must cover 380 to 780 nm.
    const auto [lowest, highest] = std::minmax_element(wavelength + 1, wavelength + count + 1);
    if (*lowest > kFirstWavelength || *highest < kLastWavelength) return std::nullopt;

    // The measured column stands as both n and k of the table, so LookupNK interpolates it; only
    // its n part is read.
    const NKTable column{wavelength, values, values, count};
    std::vector<double> onGrid;
    // Dividing by unit turns, for example, 85 percent with unit 100 into 0.85.
    for (const TableRow& row : ColourGridTable()) onGrid.push_back(LookupNK(column, row.wavelength).n / unit);
    return onGrid;
}

}  // namespace lamivex
