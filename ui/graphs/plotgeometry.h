#pragma once

#include <QRectF>
#include <QSizeF>

namespace lamivex {

// The axis ranges of a plot. Both graph windows map values to pixels the same way: the plot area
// spans x from 0.1 to 0.95 of the canvas width and y from 0.1 (top) to 0.9 (bottom) of its height.
struct PlotRanges {
    double xMin;
    double xMax;
    double yMin;
    double yMax;

    bool operator==(const PlotRanges&) const = default;
};

// The plot area of a canvas of the given size, where both axes map their ranges.
QRectF PlotArea(QSizeF canvas);

double PlotX(double wavelength, double width, const PlotRanges& r);
double PlotY(double value, double height, const PlotRanges& r);

// The inverse mapping, for the pointer readouts: what lies under canvas position x or y.
double WavelengthAt(double x, double width, const PlotRanges& r);
double ValueAt(double y, double height, const PlotRanges& r);

}  // namespace lamivex
