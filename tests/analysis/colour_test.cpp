/*
 * Tests the colour routines: ColourOf turns a spectrum sampled on the colour grid into XYZ, Lab,
 * chromaticity and display RGB with a clipping flag, and WhitePoint, DeltaE00 and DeltaEab are
 * checked against published figures. ColoursOfDocumentDesign is checked against an independent sum
 * that reads the colour data file itself and applies the textbook XYZ-to-Lab formulas to a
 * spectrum simulated every 0.25 nm. MeasuredOnColourGrid is fed 1-based columns built by the
 * Column helper, and must reject columns that do not span the visible range.
 */
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/colour.h"
#include "engine/grid.h"
#include "engine/model.h"
#include "engine/simulation.h"
#include "engine/workspace.h"
#include "files/layerfile.h"
#include "support/recording_io.h"

namespace lamivex {
namespace {

using testing::RecordingIO;

// The illuminants and observers that the first test loops over.
constexpr Illuminant kIlluminants[] = {Illuminant::D65, Illuminant::A, Illuminant::D50};
constexpr Observer kObservers[] = {Observer::TwoDegree, Observer::TenDegree};

TEST(Colour, PerfectReflectorIsWhiteUnderEveryIlluminantAndObserver)
{
    // A reflectance of 1 at every grid point is a perfect reflector, so its XYZ equals the white
    // point and its Lab must come out as exactly L 100, a 0, b 0.
    const std::vector<double> one(kColourPoints, 1.0);
    for (Illuminant illuminant : kIlluminants) {
        for (Observer observer : kObservers) {
            const Colour white = ColourOf(one, illuminant, observer);
            EXPECT_NEAR(white.xyz.Y, 100, 1e-12);
            EXPECT_NEAR(white.lab.L, 100, 1e-12);
            EXPECT_NEAR(white.lab.a, 0, 1e-12);
            EXPECT_NEAR(white.lab.b, 0, 1e-12);
            EXPECT_FALSE(white.clipped);
            // The RGB channels are checked to a looser tolerance than Lab.
            EXPECT_NEAR(white.red, 1, 1e-9);
            EXPECT_NEAR(white.green, 1, 1e-9);
            EXPECT_NEAR(white.blue, 1, 1e-9);
        }
    }
}

// The white points of CIE 015 for summation of the 5 nm tables from 380 to 780 nm: X and Z to two
// decimals, chromaticity to five. Summed every 1 nm, Z comes out up to 0.02 lower: z̄ is large at
// the short end, which a 5 nm sum weights five times over.
TEST(Colour, WhitePointsAreThoseOfTheCieTables)
{
    struct Published {
        Illuminant illuminant;
        Observer observer;
        double X, Z, x, y;
    };
    const Published published[] = {
        {Illuminant::D65, Observer::TwoDegree, 95.04, 108.88, 0.31272, 0.32903},
        {Illuminant::D65, Observer::TenDegree, 94.81, 107.32, 0.31382, 0.33100},
        {Illuminant::D50, Observer::TwoDegree, 96.42, 82.51, 0.34567, 0.35850},
        {Illuminant::D50, Observer::TenDegree, 96.72, 81.43, 0.34773, 0.35952},
        {Illuminant::A, Observer::TwoDegree, 109.85, 35.58, 0.44758, 0.40745},
        {Illuminant::A, Observer::TenDegree, 111.14, 35.20, 0.45117, 0.40594},
    };
    for (const Published& p : published) {
        const Xyz white = WhitePoint(p.illuminant, p.observer);
        // A perfect reflector's chromaticity is the illuminant's own, so colour.x and colour.y are
        // compared with the published white-point chromaticities.
        const Colour colour = ColourOf(std::vector<double>(kColourPoints, 1.0), p.illuminant, p.observer);
        // Labels any failure with the enum values, so the failing row can be found.
        SCOPED_TRACE(::testing::Message() << static_cast<int>(p.illuminant) << "/" << static_cast<int>(p.observer));
        // X is published to two decimals, so 0.006 is just over the half unit of 0.005 allowed by
        // rounding. Z's 0.025 covers the 0.02 gap noted above, plus that rounding.
        EXPECT_NEAR(white.X, p.X, 0.006);
        EXPECT_NEAR(white.Z, p.Z, 0.025);
        EXPECT_NEAR(colour.x, p.x, 3e-5);
        EXPECT_NEAR(colour.y, p.y, 3e-5);
    }
}

// Table 1 of Sharma, Wu and Dalal, "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data, and mathematical observations", Color Res. Appl. 30 (2005) 21–30.
TEST(Colour, Ciede2000MatchesThePublishedTestPairsBothWays)
{
    struct Pair {
        Lab first, second;
        double deltaE00;
    };
    const Pair pairs[] = {
        {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
        {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
        {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
        {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
        {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
        {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
        {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
        {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
        {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
        {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
        {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
        {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
        {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
        {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    // Guards against a row being dropped from the 34 published pairs.
    ASSERT_EQ(std::size(pairs), 34u);
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        const Pair& p = pairs[i];
        // The published values are rounded to four decimals.
        EXPECT_NEAR(DeltaE00(p.first, p.second), p.deltaE00, 0.5e-4 + 1e-12) << "pair " << i + 1;
        // CIEDE2000 must be symmetric, so each pair is also checked with its arguments swapped.
        EXPECT_NEAR(DeltaE00(p.second, p.first), p.deltaE00, 0.5e-4 + 1e-12) << "pair " << i + 1 << " reversed";
    }
    // DeltaEab is the plain Euclidean distance in Lab: sqrt(0² + 3² + 4²) = 5.
    EXPECT_DOUBLE_EQ(DeltaEab({50, 3, 4}, {50, 0, 0}), 5);
}

// The rows of the colour tables, read here straight from the data file.
struct TableRows {
    // Each row has nine numbers. The test uses column 0 as the wavelength, columns 1 to 3 as the
    // x̄, ȳ, z̄ weights and column 7 as D65.
    std::vector<std::array<double, 9>> rows;

    TableRows()
    {
        // If the file cannot be opened, rows stays empty and the size assertion in the test fails.
        std::ifstream in(std::filesystem::path(LAMIVEX_SOURCE_DIR) / "analysis" / "colour_tables.csv");
        std::string line;
        while (std::getline(in, line)) {
            // Blank lines and lines starting with '#' are not data.
            if (line.empty() || line[0] == '#') continue;
            std::array<double, 9> row{};
            std::istringstream fields(line);
            std::string field;
            for (double& value : row) {
                std::getline(fields, field, ',');
                // std::stod throws on a field that is not a number, which fails the test rather
                // than reading a zero.
                value = std::stod(field);
            }
            rows.push_back(row);
        }
    }
};

// The colour of a design as it converges: its spectrum every 0.25 nm weighted by the data file's
// rows interpolated linearly, summed here by the textbook formulas. The fixtures' two thin layers,
// and a thick layer whose fringes lie 10 to 20 nm apart, which a 5 nm grid samples off by about
// one unit of ΔE.
TEST(Colour, DesignColourIsTheConvergedColourOfItsSpectrum)
{
    const TableRows table;
    // The interpolation below assumes 81 rows, one every 5 nm.
    ASSERT_EQ(table.rows.size(), 81u);
    Workspace ws;
    ws.CRcord = "\r";
    ws.MaterialsFolder = std::filesystem::path(LAMIVEX_TEST_DATA) / "cli" / "Materials";
    RecordingIO io;
    // RecordingIO hands this path back when OpenLayerFile asks for a file to open.
    io.openAnswers.push_back(std::filesystem::path(LAMIVEX_TEST_DATA) / "cli" / "two-layers.layer");
    ASSERT_TRUE(OpenLayerFile(ws, io, false));
    // The fixture as loaded, with its two thin layers, is kept before the workspace is changed
    // into the single thick layer.
    const Workspace thinLayers = ws;
    ws.LayerNumber = 1;
    ws.LayerNameOfMaterials(1) = "TiO2";
    ws.LayerThickness(1) = 3000;
    const Workspace thickLayer = ws;

    for (const auto& [name, design] : {std::pair{"thin layers", thinLayers}, std::pair{"thick layer", thickLayer}}) {
        for (const bool specularBack : {false, true}) {
            SCOPED_TRACE(std::string(name) + (specularBack ? ", polished back" : ", rough back"));
            Workspace w = design;
            // The trace names true as a polished back and false as a rough back.
            w.UramenKyomen = specularBack;
            std::vector<double> dense;
            // 1601 wavelengths, from 380 to 780 nm in 0.25 nm steps.
            for (int i = 0; i <= 1600; ++i) dense.push_back(380 + 0.25 * i);
            const Spectrum spectrum = Simulate(*DesignOfDocument(w, dense).design);
            double whiteX = 0, whiteY = 0, whiteZ = 0;
            std::array<double, 3> T{}, R{};
            for (std::size_t i = 0; i < dense.size(); ++i) {
                // Twenty 0.25 nm samples fall in each 5 nm row. Clamping at 79 keeps row + 1
                // within the 81 rows: at i = 1600 (780 nm), i / 20 = 80 becomes 79 and t = 1, so
                // the value is row 80's exactly.
                const std::size_t row = std::min<std::size_t>(i / 20, 79);
                const double t = (dense[i] - table.rows[row][0]) / 5;
                // Linear interpolation of column c between this row and the next.
                const auto at = [&](int c) { return table.rows[row][c] + t * (table.rows[row + 1][c] - table.rows[row][c]); };
                const double d65 = at(7);
                // The white sums normalise the colour sums. Both use the same step, so the 0.25 nm
                // spacing cancels and is never multiplied in.
                whiteX += d65 * at(1);
                whiteY += d65 * at(2);
                whiteZ += d65 * at(3);
                for (int c = 0; c < 3; ++c) {
                    // The same weights are applied to transmittance and to reflectance, giving the
                    // two colours of the design.
                    T[c] += d65 * at(1 + c) * spectrum.T[i];
                    R[c] += d65 * at(1 + c) * spectrum.R[i];
                }
            }
            // Computes the design's colours through the code under test. T and R are optional, and
            // message explains why they are absent.
            const DesignColours colours = ColoursOfDocumentDesign(w, Illuminant::D65, Observer::TwoDegree);
            ASSERT_TRUE(colours.T && colours.R) << colours.message;
            for (const auto& [sums, colour] : {std::pair{T, *colours.T}, std::pair{R, *colours.R}}) {
                // Scales so that the white's Y is 100.
                const double X = 100 * sums[0] / whiteY, Y = 100 * sums[1] / whiteY, Z = 100 * sums[2] / whiteY;
                // The CIE Lab function, with ε = 216/24389 and κ = 24389/27. Below ε it uses the
                // linear segment instead of the cube root.
                const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
                // The reference white is (100·whiteX/whiteY, 100, 100·whiteZ/whiteY), taken from
                // the same interpolated sums.
                const double fx = f(X / (100 * whiteX / whiteY)), fy = f(Y / 100), fz = f(Z / (100 * whiteZ / whiteY));
                const Lab converged{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
                // Y must agree within 0.02, and the Lab colours within 0.05 ΔE*ab.
                EXPECT_NEAR(colour.xyz.Y, Y, 0.02);
                EXPECT_LT(DeltaEab(colour.lab, converged), 0.05)
                    << colour.lab.L << " " << colour.lab.a << " " << colour.lab.b << " against " << converged.L << " "
                    << converged.a << " " << converged.b;
            }
        }
    }
}

TEST(Colour, UnreadableDesignFileGivesAMessageInsteadOfColours)
{
    Workspace ws;
    ws.MaterialsFolder = std::filesystem::path(LAMIVEX_TEST_DATA) / "cli" / "Materials";
    // No file of this name is in the Materials folder, so the design cannot be built.
    ws.SubstrateFileName = "Unobtainium";
    const DesignColours colours = ColoursOfDocumentDesign(ws, Illuminant::D65, Observer::TwoDegree);
    EXPECT_FALSE(colours.T);
    EXPECT_FALSE(colours.R);
    // Neither colour is given, and the message names the file that could not be opened, in
    // parentheses.
    EXPECT_EQ(colours.message, "Matrialフォルダ内のファイルが開けません(Unobtainium)。色は計算できません。");
}

TEST(Colour, NarrowBandLightIsOutsideTheDisplayGamutAndBlackIsNot)
{
    std::vector<double> green(kColourPoints, 0.0);
    // A single spike at one wavelength is about as saturated as light gets, and lies outside the
    // display gamut.
    green[140] = 1;  // 520 nm
    const Colour spectral = ColourOf(green, Illuminant::D65, Observer::TwoDegree);
    // Clipped is set, yet the channels are still kept within 0 to 1.
    EXPECT_TRUE(spectral.clipped);
    EXPECT_GE(spectral.red, 0);
    EXPECT_LE(spectral.green, 1);

    const Colour black = ColourOf(std::vector<double>(kColourPoints, 0.0), Illuminant::A, Observer::TenDegree);
    EXPECT_FALSE(black.clipped);
    // Zero XYZ gives L of exactly 0.
    EXPECT_EQ(black.lab.L, 0);
    const Xyz white = WhitePoint(Illuminant::A, Observer::TenDegree);
    // Chromaticity is 0/0 for black. The code returns the illuminant's white-point chromaticity
    // instead.
    EXPECT_NEAR(black.x, white.X / (white.X + white.Y + white.Z), 1e-12) << "black takes the illuminant's chromaticity";
}

// Workspace tables count from 1.
struct Column {
    // Both vectors start with a dummy entry at index 0, so data() gives arrays whose entries count
    // from 1.
    std::vector<double> wavelength{0}, values{0};
    void add(double w, double v)
    {
        wavelength.push_back(w);
        values.push_back(v);
    }
    // The size minus the dummy entry, so a Column with nothing added reports 0.
    Integer count() const { return static_cast<Integer>(wavelength.size()) - 1; }
};

TEST(Colour, MeasurementIsInterpolatedOntoTheColourGridInEitherOrderAndInItsUnit)
{
    Column descendingPercent;
    // Wavelengths run downwards from 800 to 350 nm, and each value is a percentage equal to a
    // tenth of the wavelength.
    for (double w = 800; w >= 350; w -= 10) descendingPercent.add(w, w / 10);  // a percent column
    const auto onGrid =
        MeasuredOnColourGrid(descendingPercent.wavelength.data(), descendingPercent.values.data(), descendingPercent.count(), 100);
    ASSERT_TRUE(onGrid);
    // The grid has 401 points, so index 1 is 381 nm and index 400 is 780 nm.
    ASSERT_EQ(onGrid->size(), 401u);
    EXPECT_DOUBLE_EQ((*onGrid)[0], 0.38);
    EXPECT_DOUBLE_EQ((*onGrid)[1], 0.381);
    EXPECT_DOUBLE_EQ((*onGrid)[400], 0.78);

    Column fractions;
    fractions.add(380, 0.2);
    fractions.add(780, 0.6);
    // Here the values are already fractions, so the divisor is 1.
    const auto line = MeasuredOnColourGrid(fractions.wavelength.data(), fractions.values.data(), fractions.count(), 1);
    ASSERT_TRUE(line);
    // Index 200 is 580 nm, halfway between the two points: 0.2 + 0.5 × (0.6 − 0.2) = 0.4.
    EXPECT_DOUBLE_EQ((*line)[200], 0.4);
}

TEST(Colour, MeasurementNotCoveringTheVisibleRangeHasNoColour)
{
    // Each range misses at least one end of 380 to 780 nm: the first starts too late, the second
    // ends too early, and the third misses both ends.
    const std::vector<std::pair<double, double>> ranges = {{385, 780}, {380, 775}, {400, 700}};
    for (const auto& [first, last] : ranges) {
        Column column;
        for (double w = first; w <= last; w += 5) column.add(w, 0.5);
        EXPECT_FALSE(MeasuredOnColourGrid(column.wavelength.data(), column.values.data(), column.count(), 1)) << first;
    }
    Column empty;
    // A column with a count of 0 is also rejected.
    EXPECT_FALSE(MeasuredOnColourGrid(empty.wavelength.data(), empty.values.data(), empty.count(), 1));
}

}  // namespace
}  // namespace lamivex
