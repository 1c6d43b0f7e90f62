#include "ui/graphs/spectrumplot.h"

#include <QColor>
#include <QString>
#include <cmath>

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

QString numberText(double value)
{
    return QString::fromStdString(NumberText(value));
}

void drawMeasured(Graphics& g, const Workspace& ws, const PlotRanges& r, double w, double h)
{
    if (!ws.VisiT && !ws.VisiR) return;
    for (Integer k = 1; k <= ws.CountMaxData; ++k) {
        const double wavelength = ws.WavelengthData(k);
        if (wavelength < ws.graphXmin || wavelength > ws.graphXmax) continue;
        g.setPenWidth(2);
        const double x = PlotX(wavelength, w, r);
        if (ws.VisiT) {
            g.setColor(kMeasuredT);
            g.fillRect(x, PlotY(ws.Transmittance(k), h, r), 2, 2);
        }
        if (ws.VisiR) {
            g.setColor(kMeasuredR);
            g.fillRect(x, PlotY(ws.Reflectance(k), h, r), 2, 2);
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

// Like the simulated curves, a segment is drawn when the point it ends at lies in the X range.
void drawDifference(Graphics& g, const SpectrumDifference* difference, const QColor& colour, const PlotRanges& r,
                    double w, double h)
{
    if (!difference) return;
    g.setColor(colour);
    g.setPenWidth(1);
    g.setDashed(true);
    std::vector<QPointF> run;
    for (std::size_t i = 0; i < difference->wavelength.size(); ++i) {
        const double wavelength = difference->wavelength[i];
        const QPointF point(PlotX(wavelength, w, r), PlotY(difference->difference[i], h, r));
        if (!(r.xMin <= wavelength && wavelength <= r.xMax) && !run.empty()) {
            g.drawPolyline(run);
            run.clear();
        }
        run.push_back(point);
    }
    g.drawPolyline(run);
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

QString StructureSummary(const Workspace& ws)
{
    const QString structure =
        QStringLiteral("■レイヤー数:") + QString::number(ws.LayerNumber) + QStringLiteral("層") +
        QStringLiteral("　■基板名 :") + QString::fromStdString(ws.SubstrateFileName) +
        QStringLiteral("    ■基板厚さ:") + numberText(ws.SubstrateThickness) + QStringLiteral(" mm");
    if (ws.IncidentAngle == 0) return structure;
    const QString polarisation = ws.IncidentPolarisation == Polarisation::S   ? QStringLiteral("s偏光")
                                 : ws.IncidentPolarisation == Polarisation::P ? QStringLiteral("p偏光")
                                                                              : QStringLiteral("無偏光");
    return structure + QStringLiteral("    ■入射角:") + numberText(ws.IncidentAngle) + QStringLiteral("° ") + polarisation;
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
    const PlotRanges ranges{ws.graphXmin, ws.graphXmax, ws.graphYmin, ws.graphYmax};
    DrawPlotFrame(g, ranges, static_cast<double>(ws.FontBaseSize), kPlotArea, 0);
    // The data layers, from back to front.
    if (extras.tolerance) DrawToleranceBand(g, *extras.tolerance, ws.VisiSimuT, ws.VisiSimuR, ranges);
    if (extras.antialiased) g.setAntialiased(true);
    drawMeasured(g, ws, ranges, w, h);
    drawDifference(g, extras.differenceT, kSimulatedT, ranges, w, h);
    drawDifference(g, extras.differenceR, kSimulatedR, ranges, w, h);
    drawSimulated(g, ws, ranges, w, h);
    if (extras.design) DrawDesignOverlay(g, *extras.design, ws.VisiSimuT, ws.VisiSimuR, ranges);
    if (extras.antialiased) g.setAntialiased(false);
    g.setColor(kInk);
    g.setTextSize(static_cast<double>(ws.FontBaseSize));
    g.drawString(StructureSummary(ws), 10, 14);
    return true;
}

}  // namespace lamivex
