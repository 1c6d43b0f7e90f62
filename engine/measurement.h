#pragma once
// Measured spectra arrive as fractions or as percent, and the files do not say which.

#include <optional>
#include <string>
#include <vector>

#include "engine/workspace.h"

namespace lamivex {

// A column of measured T or R holding any value above 1 is in percent: no fraction gets there,
// and a percent column of anything but a black sample does.
bool IsPercentColumn(const double* values, Integer count);

// Whether the reference spectrum the workspace holds reads as percent, judged from both columns:
// the one decision that every use of the measured values follows, made when the file is read.
bool IsPercentMeasurement(const Workspace& ws);

// The measured values per fraction: 100 for a spectrum in percent, 1 otherwise.
double MeasuredUnit(const Workspace& ws);

// "パーセント" or "割合", as the unit of the measured values is named to the user.
std::string MeasuredUnitName(const Workspace& ws);

// The first measured row that no analysis can use (a wavelength that is not a positive number, a
// value that is not a number), as a message naming it; nothing when every row is usable.
std::optional<std::string> MeasuredRowProblem(const Workspace& ws);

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
