#pragma once
// What a design run shows in the simulation graph: its targets, and the curve of the design it is
// working on, drawn over the document's own curves without touching them.

#include <vector>

#include "files/targetfile.h"
#include "ui/graphs/plotgeometry.h"

namespace lamivex {

class Graphics;

struct DesignOverlay {
    std::vector<Target> targets;
    // The design's curve; empty while there is none.
    std::vector<double> wavelength;
    std::vector<double> T;
    std::vector<double> R;
};

// Each target as a short thick line at its value over its range, with ticks at its ends pointing the
// way a ≧ or ≦ target may go; the design's curve as dashed lines. T and R as asked.
void DrawDesignOverlay(Graphics& g, const DesignOverlay& overlay, bool showT, bool showR, const PlotRanges& r);

}  // namespace lamivex
