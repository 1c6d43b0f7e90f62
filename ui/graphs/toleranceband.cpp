#include "ui/graphs/toleranceband.h"

#include <QColor>
#include <cmath>

#include "ui/graphs/graphics.h"

namespace lamivex {

namespace {

// The simulated curves' colours, faint enough for the curves and the dots to stay clear over them.
const QColor kBandT(0, 0, 200, 45);
const QColor kBandR(0, 200, 0, 45);
const QColor kMedianT(0, 0, 200, 160);
const QColor kMedianR(0, 200, 0, 160);

void drawOne(Graphics& g, const std::vector<double>& wavelength, const PercentileBand& band, std::size_t first,
             std::size_t last, const QColor& fill, const QColor& median, const PlotRanges& r)
{
    const double w = std::trunc(g.width());
    const double h = std::trunc(g.height());
    std::vector<QPointF> outline;
    for (std::size_t i = first; i <= last; ++i) outline.emplace_back(PlotX(wavelength[i], w, r), PlotY(band.p95[i], h, r));
    for (std::size_t i = last + 1; i-- > first;) outline.emplace_back(PlotX(wavelength[i], w, r), PlotY(band.p5[i], h, r));
    g.setColor(fill);
    g.fillPolygon(outline);
    // Dashed, so that it is not taken for the design's own curve where the two meet.
    std::vector<QPointF> line;
    for (std::size_t i = first; i <= last; ++i) line.emplace_back(PlotX(wavelength[i], w, r), PlotY(band.p50[i], h, r));
    g.setColor(median);
    g.setPenWidth(1);
    g.setDashed(true);
    g.drawPolyline(line);
    g.setDashed(false);
}

}  // namespace

SpectrumInputs SpectrumInputs::Of(const Workspace& ws)
{
    SpectrumInputs inputs;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        inputs.materials.push_back(ws.LayerNameOfMaterials(j));
        inputs.thicknesses.push_back(ws.LayerThickness(j));
    }
    inputs.substrate = ws.SubstrateFileName;
    inputs.substrateThickness = ws.SubstrateThickness;
    inputs.specularBack = ws.UramenKyomen;
    inputs.angle = ws.IncidentAngle;
    inputs.polarisation = ws.IncidentPolarisation;
    for (Integer i = 1; i <= ws.CountMax; ++i) inputs.grid.push_back(ws.Wavelength(i));
    return inputs;
}

void ToleranceBand::set(ToleranceResult result, SpectrumInputs origin)
{
    result_ = std::move(result);
    origin_ = std::move(origin);
}

const ToleranceResult* ToleranceBand::current(const Workspace& ws)
{
    if (result_ && SpectrumInputs::Of(ws) != origin_) result_.reset();
    return result_ ? &*result_ : nullptr;
}

void DrawToleranceBand(Graphics& g, const ToleranceResult& band, bool showT, bool showR, const PlotRanges& r)
{
    const std::vector<double>& wavelength = band.wavelength;
    std::size_t first = 0;
    while (first < wavelength.size() && wavelength[first] < r.xMin) ++first;
    std::size_t end = first;
    while (end < wavelength.size() && wavelength[end] <= r.xMax) ++end;
    if (end == first) return;
    if (first > 0) --first;
    if (showT) drawOne(g, wavelength, band.T, first, end - 1, kBandT, kMedianT, r);
    if (showR) drawOne(g, wavelength, band.R, first, end - 1, kBandR, kMedianR, r);
}

}  // namespace lamivex
