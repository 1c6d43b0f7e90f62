#pragma once
// What an analysis lays over the document's spectra in the simulation graph: curves on their own
// wavelengths and the marks of targets. The document's simulated spectrum stays what the last
// simulation run left; the graph draws an overlay within its plot area until the window that made
// it takes it away.

#include <QColor>
#include <vector>

#include "files/targetfile.h"
#include "ui/graphs/plotgeometry.h"

namespace lamivex {

class Graphics;

struct OverlayCurve {
    TargetQuantity quantity = TargetQuantity::T;  // shown while the simulated curve of it is
    std::vector<double> wavelength;               // nm, ascending
    std::vector<double> values;                   // fractions
    bool dashed = false;                          // thin and dashed, else a solid line
};

struct Overlay {
    std::vector<OverlayCurve> curves;
    std::vector<Target> targets;
};

// A T and an R curve on the same wavelengths, as the analyses show the spectrum they work on.
Overlay SpectrumOverlay(const std::vector<double>& wavelength, std::vector<double> T, std::vector<double> R,
                        bool dashed = false);

// Each curve in the colour of its quantity, over the points within the X range and the segments
// that lead into it; each target as a short thick line at its value over its range, with ticks at
// its ends pointing the way a ≧ or ≦ target may go. T and R as asked.
void DrawOverlay(Graphics& g, const Overlay& overlay, bool showT, bool showR, const PlotRanges& r);

}  // namespace lamivex
