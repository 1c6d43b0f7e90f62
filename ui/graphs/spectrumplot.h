#pragma once

#include <QColor>
#include <QString>
#include <vector>

#include "engine/measurement.h"
#include "engine/workspace.h"
#include "ui/graphs/overlay.h"
#include "ui/graphs/plotgeometry.h"

namespace lamivex {

class Graphics;
struct ToleranceResult;

// The tick values of an axis from min to max: a round step chosen from the size of the range, and
// of the 21 multiples of it from a round start below min, those within [min, max + tolerance] (so
// the last ticks of a wide range are left out, and without tolerance so is a top tick that
// rounding puts just above max). None for an empty or inverted range.
std::vector<double> AxisTicks(double min, double max, double tolerance = 0);

// What both graph windows draw under their data: the canvas background, the plot area in its
// colour, grid lines, ticks and labels of both axes (a Y tick up to yTickTolerance above the top
// still counts), the axis title and the axes.
void DrawPlotFrame(Graphics& g, const PlotRanges& r, double fontSize, const QColor& plotArea, double yTickTolerance);

// The summary above the plot: layer count, substrate name and substrate thickness; then, when the
// light is not along the normal, its angle and polarisation, on the same line as far as the canvas
// is wide, on a second line otherwise.
QString StructureText(const Workspace& ws);
QString LightText(const Workspace& ws);  // empty along the normal
struct SummaryLines {
    QString first;
    QString second;  // empty when all fits on the first
};
SummaryLines SummaryLayout(Graphics& g, const Workspace& ws);
inline constexpr double kSummaryLeft = 10;
inline constexpr double kSummaryBaseline = 14;

// Half the range of the differences' own axis, symmetric around 0: the smallest of 1, 2 and 5 times
// a power of ten that holds largest; 1 when there is no difference to hold.
double DifferenceAxisHalfRange(double largest);

// What the spectrum plot draws besides the document's own spectra. Everything is off by default,
// and then the plot is drawn exactly as it always was.
struct SpectrumPlotExtras {
    bool antialiased = false;  // curves and dots with smoothed edges
    // Simulated minus measured, each as a thin dashed line in its curve's colour, on an axis of
    // their own: 0 in the middle of the plot area, labelled on its right edge.
    const SpectrumDifference* differenceT = nullptr;
    const SpectrumDifference* differenceR = nullptr;
    const ToleranceResult* tolerance = nullptr;  // a band behind everything else
    std::vector<const Overlay*> overlays;        // the analyses' curves and marks, in front
};

// Paints the simulation graph: frame, grid, ticks and labels, then the data layers from back to
// front (a tolerance band, the measured spectrum as dots, the differences, the simulated spectrum
// as lines, the overlays), all within the plot area, and a summary of the structure. While no substrate is chosen it paints only a prompt
// and returns false.
bool DrawSpectrumPlot(Graphics& g, const Workspace& ws, const SpectrumPlotExtras& extras = {});

}  // namespace lamivex
