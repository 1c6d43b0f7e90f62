#pragma once

#include <QString>
#include <vector>

#include "engine/workspace.h"

namespace lamivex {

class Graphics;

// The tick values of an axis from min to max: a round step chosen from the size of the range, and
// of the 21 multiples of it from a round start below min, those within [min, max] (no tolerance,
// so the last ticks of a wide range, or a top tick that rounding puts just above max, are left
// out). None for an empty or inverted range.
std::vector<double> AxisTicks(double min, double max);

// The line above the plot: layer count, substrate name and substrate thickness.
QString StructureSummary(const Workspace& ws);

// Paints the simulation graph: frame, grid, ticks and labels, the measured spectrum as dots, the
// simulated spectrum as lines and a summary of the structure. While no substrate is chosen it
// paints only a prompt and returns false.
bool DrawSpectrumPlot(Graphics& g, const Workspace& ws);

}  // namespace lamivex
