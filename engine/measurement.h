#pragma once
// Measured spectra arrive as fractions or as percent, and the files do not say which.

#include <optional>
#include <string>
#include <vector>

#include "engine/workspace.h"

namespace lamivex {

// Above this a value is no fraction, however noisy the measurement: a clear part measured as
// fractions carries noise a little above 1, and a simulated mirror's R may come out 1 + 1e-13.
inline constexpr double kLargestFraction = 1.05;

struct MeasuredUnitDecision {
    bool percent = false;
    MeasuredUnitBasis basis = MeasuredUnitBasis::NoDesign;
    double largest = 0;  // the largest finite value looked at
};

// The unit of the measured values that take part: percent when one exceeds kLargestFraction;
// otherwise, given the design's values at the same places (as fractions, NaN where it has none),
// the unit in which the measurement lies nearer to them, since a percent measurement of an
// anti-reflection coating (all below 1) is far from the design read as fractions; with no design
// to compare, fractions. Values that are not finite take no part.
MeasuredUnitDecision DecideMeasuredUnit(const std::vector<double>& measured, const std::vector<double>& design);

// The decision and its reason in one line, in the words of the batch tools and the Python module:
// "fraction (values up to 1.0017, nearer the design)".
std::string MeasuredUnitLine(const MeasuredUnitDecision& decision);

// Decides the unit of the reference spectrum the workspace holds, from both columns, against the
// simulated spectrum when there is one: the one decision that every use of the measured values in
// the program follows, made when the file is read. The user may change it (MeasuredUnitBasis::Given).
void DecideMeasuredUnit(Workspace& ws);

// The measured values per fraction: 100 for a spectrum in percent, 1 otherwise.
double MeasuredUnit(const Workspace& ws);

// The workspace's decision and its reason as the program shows them: "割合(最大値 1.0017、設計の
// スペクトルに近い方)".
std::string MeasuredUnitName(const Workspace& ws);

// The first measured row that no analysis can use (a wavelength that is not a positive number, a
// value that is not a number in a column used), as a message naming it and what it holds; nothing
// when every row is usable.
std::optional<std::string> MeasuredRowProblem(const Workspace& ws, bool usesT = true, bool usesR = true);

// Simulated minus measured at the measured wavelengths that lie inside the simulated range, in
// the measured order, and the root mean square of those differences (0 when there are none).
struct SpectrumDifference {
    std::vector<double> wavelength;
    std::vector<double> difference;
    double rms = 0;
};

struct SpectrumDifferences {
    SpectrumDifference T;
    SpectrumDifference R;
};

// The simulated curves are taken as straight between their points, and a measurement in percent
// is compared as fractions. Empty when a measured row is unusable (MeasuredRowProblem).
SpectrumDifferences SimulatedMinusMeasured(const Workspace& ws);

}  // namespace lamivex
