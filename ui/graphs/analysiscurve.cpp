#include "ui/graphs/analysiscurve.h"

#include <QColor>
#include <QPointF>
#include <cmath>

#include "ui/graphs/graphics.h"

namespace lamivex {

namespace {

// Apart from the simulated curves' blue and green, so both stay readable where they meet.
const QColor kCurveT(200, 0, 160);
const QColor kCurveR(220, 110, 0);

void drawOne(Graphics& g, const std::vector<double>& wavelength, const std::vector<double>& values, std::size_t first,
             std::size_t last, const QColor& colour, const PlotRanges& r)
{
    const double w = std::trunc(g.width());
    const double h = std::trunc(g.height());
    std::vector<QPointF> line;
    for (std::size_t i = first; i <= last; ++i) line.emplace_back(PlotX(wavelength[i], w, r), PlotY(values[i], h, r));
    g.setColor(colour);
    g.setPenWidth(2);
    g.drawPolyline(line);
}

}  // namespace

void DrawAnalysisCurve(Graphics& g, const AnalysisCurve& curve, bool showT, bool showR, const PlotRanges& r)
{
    const std::vector<double>& wavelength = curve.wavelength;
    std::size_t first = 0;
    while (first < wavelength.size() && wavelength[first] < r.xMin) ++first;
    std::size_t end = first;
    while (end < wavelength.size() && wavelength[end] <= r.xMax) ++end;
    if (end < wavelength.size()) ++end;
    if (first > 0) --first;
    if (end <= first + 1) return;
    if (showT) drawOne(g, wavelength, curve.T, first, end - 1, kCurveT, r);
    if (showR) drawOne(g, wavelength, curve.R, first, end - 1, kCurveR, r);
}

}  // namespace lamivex
