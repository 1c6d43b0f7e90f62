#include "ui/graphs/overlay.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

#include "ui/graphs/graphics.h"

namespace lamivex {

namespace {

// Apart from the simulated curves' blue and green, so both stay readable where they meet.
const QColor kCurveT(200, 0, 160);
const QColor kCurveR(220, 110, 0);
const QColor kTargetT(0, 0, 140);
const QColor kTargetR(0, 110, 0);

// Half the width of the mark of a target at one wavelength, and the length of the ticks, px.
constexpr double kMarkHalfWidth = 5;
constexpr double kTick = 6;

void drawCurve(Graphics& g, const OverlayCurve& curve, const PlotRanges& r)
{
    const std::vector<double>& wavelength = curve.wavelength;
    const std::size_t count = std::min(wavelength.size(), curve.values.size());
    std::size_t first = 0;
    while (first < count && wavelength[first] < r.xMin) ++first;
    std::size_t end = first;
    while (end < count && wavelength[end] <= r.xMax) ++end;
    if (end < count) ++end;
    if (first > 0) --first;
    if (end <= first + 1) return;
    const double w = std::trunc(g.width()), h = std::trunc(g.height());
    std::vector<QPointF> line;
    for (std::size_t i = first; i < end; ++i) line.emplace_back(PlotX(wavelength[i], w, r), PlotY(curve.values[i], h, r));
    g.setColor(curve.quantity == TargetQuantity::T ? kCurveT : kCurveR);
    g.setDashed(curve.dashed);
    g.setPenWidth(curve.dashed ? 1 : 2);
    g.drawPolyline(line);
    g.setDashed(false);
}

void drawTarget(Graphics& g, const Target& target, const PlotRanges& r)
{
    const double w = std::trunc(g.width()), h = std::trunc(g.height());
    g.setColor(target.quantity == TargetQuantity::T ? kTargetT : kTargetR);
    g.setPenWidth(2);
    const double y = PlotY(target.value, h, r);
    double left = PlotX(std::max(target.from, r.xMin), w, r), right = PlotX(std::min(target.to, r.xMax), w, r);
    if (target.from == target.to) left -= kMarkHalfWidth, right += kMarkHalfWidth;
    g.drawLine(left, y, right, y);
    if (target.kind == TargetKind::Equal) return;
    // Up the screen for ≧, down for ≦.
    const double tick = target.kind == TargetKind::AtLeast ? -kTick : kTick;
    g.drawLine(left, y, left, y + tick);
    g.drawLine(right, y, right, y + tick);
}

}  // namespace

Overlay SpectrumOverlay(const std::vector<double>& wavelength, std::vector<double> T, std::vector<double> R, bool dashed)
{
    return {{{TargetQuantity::T, wavelength, std::move(T), dashed}, {TargetQuantity::R, wavelength, std::move(R), dashed}},
            {}};
}

void DrawOverlay(Graphics& g, const Overlay& overlay, bool showT, bool showR, const PlotRanges& r)
{
    const auto shown = [showT, showR](TargetQuantity quantity) { return quantity == TargetQuantity::T ? showT : showR; };
    for (const OverlayCurve& curve : overlay.curves)
        if (shown(curve.quantity)) drawCurve(g, curve, r);
    for (const Target& target : overlay.targets)
        if (shown(target.quantity) && target.to >= r.xMin && target.from <= r.xMax) drawTarget(g, target, r);
    g.setPenWidth(1);
}

}  // namespace lamivex
