#pragma once
// The colour of a coating as colour science defines it: CIE tristimulus values of its transmittance
// or reflectance under a CIE illuminant, and the coordinates and colour differences that follow
// from them. Everything is computed on one fixed 1 nm grid, so the colour does not depend on the
// grid the user simulates on, and fringes a few nanometres apart are weighted, not sampled.

#include <optional>
#include <string>
#include <vector>

#include "engine/simulation.h"
#include "engine/workspace.h"

namespace lamivex {

enum class Illuminant { D65, A, D50 };
enum class Observer { TwoDegree, TenDegree };  // CIE 1931 and CIE 1964

// The colour grid: 380, 381, ..., 780 nm, the CIE's 5 nm tables interpolated onto it.
inline constexpr int kColourPoints = 401;
std::vector<double> ColourWavelengths();

struct Xyz {
    double X, Y, Z;
};

struct Lab {
    double L, a, b;
};

struct Colour {
    Xyz xyz;
    double x, y;  // chromaticity
    Lab lab;
    // sRGB, gamma-encoded from 0 to 1, seen as the display would show the object after adapting
    // from the illuminant's white to the display's white.
    double red, green, blue;
    bool clipped;  // outside the sRGB gamut: the components above were clipped into it
};

// Tristimulus values of a spectral factor (T or R as fractions on the colour grid), scaled so that
// a perfect reflector has Y = 100.
Xyz TristimulusValues(const std::vector<double>& factor, Illuminant illuminant, Observer observer);

// The perfect reflector's tristimulus values.
Xyz WhitePoint(Illuminant illuminant, Observer observer);

Lab LabOf(Xyz xyz, Xyz white);

Colour ColourOf(const std::vector<double>& factor, Illuminant illuminant, Observer observer);

// CIE 1976 colour difference.
double DeltaEab(Lab first, Lab second);

// CIEDE2000 colour difference with kL = kC = kH = 1.
double DeltaE00(Lab first, Lab second);

// The colour of the document's design: its T and R on the colour grid, from the model run on the
// substrate's and layers' files read afresh, or taken from files when given. Without colours, the
// message that tells the user why.
struct DesignColours {
    std::optional<Colour> T, R;
    std::string message;
};
DesignColours ColoursOfDocumentDesign(const Workspace& ws, Illuminant illuminant, Observer observer,
                                      const DesignFiles& files = {});

// A measured column (rows 1 to count of a workspace table, unit values to a fraction: 100 for
// percent) linearly interpolated onto the colour grid, as fractions. Nothing when the measured
// wavelengths do not reach from 380 to 780 nm.
std::optional<std::vector<double>> MeasuredOnColourGrid(const double* wavelength, const double* values, Integer count,
                                                        double unit);

}  // namespace lamivex
