#pragma once
// A spectrum an analysis lays over the document's own (the curve of a fit while it runs), on its
// own wavelengths. The document's simulated spectrum stays what the last simulation run left.

#include <vector>

#include "ui/graphs/plotgeometry.h"

namespace lamivex {

class Graphics;

struct AnalysisCurve {
    std::vector<double> wavelength;  // nm, ascending
    std::vector<double> T;           // fractions
    std::vector<double> R;
};

// For T and for R as asked, a line in a colour of its own over the points within the X range and
// the segments that lead into it.
void DrawAnalysisCurve(Graphics& g, const AnalysisCurve& curve, bool showT, bool showR, const PlotRanges& r);

}  // namespace lamivex
