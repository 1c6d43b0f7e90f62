#include "ui/graphs/spectrumplot.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/text.h"
#include "ui/graphs/graphics.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/graphs/toleranceband.h"

namespace lamivex {

namespace {

const QColor kBackground(240, 255, 255);
const QColor kPlotArea(230, 230, 230);
const QColor kGrid(200, 200, 200);
const QColor kInk(0, 0, 0);
const QColor kMeasuredT(50, 50, 200);
const QColor kMeasuredR(50, 255, 50);
const QColor kSimulatedT(0, 0, 200);
const QColor kSimulatedR(0, 200, 0);
const QColor kDifferenceAxis(90, 90, 90);
// How far past the plot area a dot or a line on its edge reaches, px.
constexpr double kDataMargin = 2;

QString numberText(double value)
{
    return QString::fromStdString(NumberText(value));
}

void drawMeasured(Graphics& g, const Workspace& ws, const PlotRanges& r, double w, double h)
{
    if (!ws.VisiT && !ws.VisiR) return;
    // A measurement in percent is drawn as fractions, on the axis of the simulated curves.
    const double unit = MeasuredUnit(ws);
    for (Integer k = 1; k <= ws.CountMaxData; ++k) {
        const double wavelength = ws.WavelengthData(k);
        if (!(ws.graphXmin <= wavelength && wavelength <= ws.graphXmax)) continue;
        g.setPenWidth(2);
        const double x = PlotX(wavelength, w, r);
        // A cell that holds no number has no dot.
        if (ws.VisiT && std::isfinite(ws.Transmittance(k))) {
            g.setColor(kMeasuredT);
            g.fillRect(x, PlotY(ws.Transmittance(k) / unit, h, r), 2, 2);
        }
        if (ws.VisiR && std::isfinite(ws.Reflectance(k))) {
            g.setColor(kMeasuredR);
            g.fillRect(x, PlotY(ws.Reflectance(k) / unit, h, r), 2, 2);
        }
    }
}

void drawSimulated(Graphics& g, const Workspace& ws, const PlotRanges& r, double w, double h)
{
    if (!ws.VisiSimuT && !ws.VisiSimuR) return;
    double previousX = 0;
    double previousT = 0;
    double previousR = 0;
    for (Integer k = 1; k <= ws.CountMax; ++k) {
        const double wavelength = ws.Wavelength(k);
        const double x = PlotX(wavelength, w, r);
        // A segment belongs to the point it ends at: it is drawn when that point is in range,
        // even if it starts left of the plot area.
        const bool drawn = k >= 2 && ws.graphXmin <= wavelength && wavelength <= ws.graphXmax;
        if (ws.VisiSimuT) {
            const double y = PlotY(ws.SimuT(k), h, r);
            g.setPenWidth(2);
            g.setColor(kSimulatedT);
            if (drawn) g.drawLine(x, y, previousX, previousT);
            previousT = y;
        }
        if (ws.VisiSimuR) {
            const double y = PlotY(ws.SimuR(k), h, r);
            g.setPenWidth(2);
            g.setColor(kSimulatedR);
            if (drawn) g.drawLine(x, y, previousX, previousR);
            previousR = y;
        }
        previousX = x;
    }
}

// The simulated curves with smoothed edges: each unbroken stretch of segments as one path, so that
// no joint is painted twice. The same segments as drawSimulated draws.
void drawSimulatedSmooth(Graphics& g, const Workspace& ws, const PlotRanges& r, double w, double h)
{
    const auto drawCurve = [&](const std::function<double(std::size_t)>& value, const QColor& colour) {
        g.setPenWidth(2);
        g.setColor(colour);
        std::vector<QPointF> run;
        QPointF previous;
        for (Integer k = 1; k <= ws.CountMax; ++k) {
            const double wavelength = ws.Wavelength(k);
            const QPointF point(PlotX(wavelength, w, r), PlotY(value(static_cast<std::size_t>(k)), h, r));
            if (k >= 2 && ws.graphXmin <= wavelength && wavelength <= ws.graphXmax) {
                if (run.empty()) run.push_back(previous);
                run.push_back(point);
            } else {
                g.drawPolyline(run);
                run.clear();
            }
            previous = point;
        }
        g.drawPolyline(run);
    };
    if (ws.VisiSimuT) drawCurve([&ws](std::size_t k) { return ws.SimuT(k); }, kSimulatedT);
    if (ws.VisiSimuR) drawCurve([&ws](std::size_t k) { return ws.SimuR(k); }, kSimulatedR);
}

// Where a difference lies on its own axis: 0 in the middle of the plot area, +halfRange at its top
// and -halfRange at its bottom.
double DifferenceY(double difference, double h, double halfRange)
{
    return h * (0.5 - 0.4 * difference / halfRange);
}

struct ShownDifference {
    const SpectrumDifference& difference;
    QColor colour;
};

// The largest size of a difference drawn: those at the points within the X range.
double largestDifference(const std::vector<ShownDifference>& shown, const PlotRanges& r)
{
    double largest = 0;
    for (const ShownDifference& s : shown)
        for (std::size_t i = 0; i < s.difference.wavelength.size(); ++i) {
            const double d = s.difference.difference[i];
            if (r.xMin <= s.difference.wavelength[i] && s.difference.wavelength[i] <= r.xMax && std::isfinite(d))
                largest = std::max(largest, std::fabs(d));
        }
    return largest;
}

// The differences' axis on the right edge of the plot area: a line at 0 and ticks at 0 and at
// either end, labelled inside the plot area, where the margin has no room for them.
void drawDifferenceAxis(Graphics& g, double halfRange, double fontSize, double w, double h)
{
    const double right = 0.95 * w;
    g.setColor(kDifferenceAxis);
    g.drawLine(0.1 * w, 0.5 * h, right, 0.5 * h);
    g.setTextSize(fontSize);
    struct Tick {
        double value;
        QString label;
        double baselineShift;  // from the tick, so that the label stays inside the plot area
    };
    for (const Tick& tick : {Tick{halfRange, QStringLiteral("差分 +") + numberText(halfRange), fontSize},
                             Tick{0, QStringLiteral("0"), -3}, Tick{-halfRange, numberText(-halfRange), -3}}) {
        const double y = DifferenceY(tick.value, h, halfRange);
        g.drawLine(right, y, right - 4, y);
        g.drawString(tick.label, right - 6 - g.textWidth(tick.label), y + tick.baselineShift);
    }
}

// Simulated minus measured on the differences' axis, each as a thin dashed line in its curve's
// colour. Like the simulated curves, a segment is drawn when the point it
// ends at lies in the X range.
void drawDifferences(Graphics& g, const std::vector<ShownDifference>& shown, double halfRange, const PlotRanges& r,
                     double w, double h)
{
    g.setPenWidth(1);
    g.setDashed(true);
    for (const ShownDifference& s : shown) {
        g.setColor(s.colour);
        std::vector<QPointF> run;
        for (std::size_t i = 0; i < s.difference.wavelength.size(); ++i) {
            const double wavelength = s.difference.wavelength[i];
            const QPointF point(PlotX(wavelength, w, r), DifferenceY(s.difference.difference[i], h, halfRange));
            if (!(r.xMin <= wavelength && wavelength <= r.xMax) && !run.empty()) {
                g.drawPolyline(run);
                run.clear();
            }
            run.push_back(point);
        }
        g.drawPolyline(run);
    }
    g.setDashed(false);
}

}  // namespace

std::vector<double> AxisTicks(double min, double max, double tolerance)
{
    const double range = max - min;
    // ln R / ln 10 rather than log10: the quotient is not always exact (2.9999999999999996 for
    // R = 1000), and the step follows it.
    const double exponent = std::floor(std::log(range) / std::log(10.0));
    const double base = std::pow(10.0, exponent) / 10;
    double step = base * 2;
    if (std::fabs(range) >= step * 15) step = base * 10;

    std::vector<double> ticks;
    if (!std::isfinite(step) || step <= 0) return ticks;
    const double first = std::floor(min / step / 10) * step * 10;
    for (int i = 0; i <= 20; ++i) {
        const double v = first + step * i;
        if (min <= v && v <= max + tolerance) ticks.push_back(v);
    }
    return ticks;
}

void DrawPlotFrame(Graphics& g, const PlotRanges& r, double fontSize, const QColor& plotArea, double yTickTolerance)
{
    const double w = std::trunc(g.width());
    const double h = std::trunc(g.height());
    g.setColor(kBackground);
    g.fillRect(0, 0, g.width(), g.height());
    g.setColor(plotArea);
    g.fillRect(0.1 * w, 0.1 * h, 0.85 * w, 0.8 * h);

    for (const double v : AxisTicks(r.xMin, r.xMax)) {
        const double x = PlotX(v, w, r);
        g.setColor(kGrid);
        g.drawLine(x, 0.9 * h, x, 0.1 * h);
        g.setColor(kInk);
        g.drawLine(x, 0.9 * h, x, 0.9 * h - 2);
        g.setTextSize(fontSize);
        const QString label = numberText(v);
        // Centred on the tick by a fixed six pixels per character, whatever the face.
        g.drawString(label, x - 3 * label.size(), 0.9 * h + 15);
    }
    for (const double v : AxisTicks(r.yMin, r.yMax, yTickTolerance)) {
        const double y = PlotY(v, h, r);
        g.setColor(kGrid);
        g.drawLine(0.1 * w, y, 0.95 * w, y);
        g.setColor(kInk);
        g.drawLine(0.1 * w, y, 0.1 * w + 2, y);
        g.setTextSize(fontSize);
        g.drawString(numberText(v), 0.1 * w - 25, y + 3);
    }
    // Colour and size are those the labels left.
    g.drawString(QStringLiteral("Wavelength (nm)"), w / 2 - 40, 0.97 * h);
    g.setColor(kInk);
    g.drawLine(0.1 * w, 0.9 * h, 0.1 * w, 0.1 * h);
    g.drawLine(0.1 * w, 0.9 * h, 0.95 * w, 0.9 * h);
}

double DifferenceAxisHalfRange(double largest)
{
    if (!(largest > 0) || !std::isfinite(largest)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (const double mantissa : {1.0, 2.0, 5.0})
        if (largest <= mantissa * power) return mantissa * power;
    return 10 * power;
}

QString StructureText(const Workspace& ws)
{
    return QStringLiteral("■レイヤー数:") + QString::number(ws.LayerNumber) + QStringLiteral("層") +
           QStringLiteral("　■基板名 :") + QString::fromStdString(ws.SubstrateFileName) +
           QStringLiteral("    ■基板厚さ:") + numberText(ws.SubstrateThickness) + QStringLiteral(" mm");
}

QString LightText(const Workspace& ws)
{
    if (ws.IncidentAngle == 0) return {};
    const QString polarisation = ws.IncidentPolarisation == Polarisation::S   ? QStringLiteral("s偏光")
                                 : ws.IncidentPolarisation == Polarisation::P ? QStringLiteral("p偏光")
                                                                              : QStringLiteral("無偏光");
    return QStringLiteral("■入射角:") + numberText(ws.IncidentAngle) + QStringLiteral("° ") + polarisation;
}

SummaryLines SummaryLayout(Graphics& g, const Workspace& ws)
{
    const QString structure = StructureText(ws);
    const QString light = LightText(ws);
    if (light.isEmpty()) return {structure, {}};
    const QString oneLine = structure + QStringLiteral("    ") + light;
    g.setTextSize(static_cast<double>(ws.FontBaseSize));
    // With as much room on the right as on the left.
    if (kSummaryLeft + g.textWidth(oneLine) + kSummaryLeft <= g.width()) return {oneLine, {}};
    return {structure, light};
}

bool DrawSpectrumPlot(Graphics& g, const Workspace& ws, const SpectrumPlotExtras& extras)
{
    if (ws.SubstrateFileName.empty()) {
        g.setColor(kInk);
        g.setTextSize(1.5 * static_cast<double>(ws.FontBaseSize));
        g.drawString(QStringLiteral("基板・レイヤーを設定してください。"), g.width() / 4, g.height() / 2);
        return false;
    }
    const double w = std::trunc(g.width());
    const double h = std::trunc(g.height());
    const double fontSize = static_cast<double>(ws.FontBaseSize);
    const PlotRanges ranges{ws.graphXmin, ws.graphXmax, ws.graphYmin, ws.graphYmax};
    DrawPlotFrame(g, ranges, fontSize, kPlotArea, 0);
    std::vector<ShownDifference> differences;
    if (extras.differenceT) differences.push_back({*extras.differenceT, kSimulatedT});
    if (extras.differenceR) differences.push_back({*extras.differenceR, kSimulatedR});
    const double halfRange = DifferenceAxisHalfRange(largestDifference(differences, ranges));
    if (!differences.empty()) drawDifferenceAxis(g, halfRange, fontSize, w, h);
    // The data layers, from back to front, all within the plot area: the band and the differences
    // exactly, the dots and lines with a margin as wide as they are, so that those on its edge are
    // drawn whole.
    const QRectF area = PlotArea(QSizeF(w, h));
    const QRectF dataArea = area.adjusted(-kDataMargin, -kDataMargin, kDataMargin, kDataMargin);
    g.clipTo(area);
    if (extras.tolerance) DrawToleranceBand(g, *extras.tolerance, ws.VisiSimuT, ws.VisiSimuR, ranges);
    g.clipTo(dataArea);
    if (extras.antialiased) g.setAntialiased(true);
    drawMeasured(g, ws, ranges, w, h);
    g.clipTo(area);
    drawDifferences(g, differences, halfRange, ranges, w, h);
    g.clipTo(dataArea);
    if (extras.antialiased) {
        drawSimulatedSmooth(g, ws, ranges, w, h);
        g.setAntialiased(false);
    } else {
        drawSimulated(g, ws, ranges, w, h);
    }
    for (const Overlay* overlay : extras.overlays) DrawOverlay(g, *overlay, ws.VisiSimuT, ws.VisiSimuR, ranges);
    g.unclip();
    const SummaryLines summary = SummaryLayout(g, ws);
    g.setColor(kInk);
    g.setTextSize(fontSize);
    g.drawString(summary.first, kSummaryLeft, kSummaryBaseline);
    // A second line close under the first, to stay above the plot area of a low window.
    if (!summary.second.isEmpty()) g.drawString(summary.second, kSummaryLeft, kSummaryBaseline + std::ceil(1.25 * fontSize));
    return true;
}

}  // namespace lamivex
