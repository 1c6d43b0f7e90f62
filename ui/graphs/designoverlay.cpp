#include "ui/graphs/designoverlay.h"

#include <QColor>
#include <cmath>

#include "ui/graphs/graphics.h"

namespace lamivex {

namespace {

const QColor kTargetT(0, 0, 140);
const QColor kTargetR(0, 110, 0);
const QColor kDesignT(160, 0, 200);
const QColor kDesignR(220, 110, 0);

// Half the width of the mark of a target at one wavelength, and the length of the ticks, px.
constexpr double kMarkHalfWidth = 5;
constexpr double kTick = 6;

void DrawCurve(Graphics& g, const std::vector<double>& wavelength, const std::vector<double>& values, const PlotRanges& r)
{
    const double w = std::trunc(g.width()), h = std::trunc(g.height());
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < wavelength.size() && i < values.size(); ++i) {
        if (wavelength[i] < r.xMin || wavelength[i] > r.xMax) continue;
        points.emplace_back(PlotX(wavelength[i], w, r), PlotY(values[i], h, r));
    }
    g.drawPolyline(points);
}

}  // namespace

void DrawDesignOverlay(Graphics& g, const DesignOverlay& overlay, bool showT, bool showR, const PlotRanges& r)
{
    const double w = std::trunc(g.width()), h = std::trunc(g.height());
    g.setDashed(true);
    g.setPenWidth(1);
    if (showT) {
        g.setColor(kDesignT);
        DrawCurve(g, overlay.wavelength, overlay.T, r);
    }
    if (showR) {
        g.setColor(kDesignR);
        DrawCurve(g, overlay.wavelength, overlay.R, r);
    }
    g.setDashed(false);
    g.setPenWidth(2);
    for (const Target& target : overlay.targets) {
        const bool T = target.quantity == TargetQuantity::T;
        if (!(T ? showT : showR) || target.to < r.xMin || target.from > r.xMax) continue;
        g.setColor(T ? kTargetT : kTargetR);
        const double y = PlotY(target.value, h, r);
        double left = PlotX(std::max(target.from, r.xMin), w, r), right = PlotX(std::min(target.to, r.xMax), w, r);
        if (target.from == target.to) left -= kMarkHalfWidth, right += kMarkHalfWidth;
        g.drawLine(left, y, right, y);
        if (target.kind == TargetKind::Equal) continue;
        // Up the screen for ≧, down for ≦.
        const double tick = target.kind == TargetKind::AtLeast ? -kTick : kTick;
        g.drawLine(left, y, left, y + tick);
        g.drawLine(right, y, right, y + tick);
    }
    g.setPenWidth(1);
}

}  // namespace lamivex
