#include "ui/graphs/plotgeometry.h"

namespace lamivex {

QRectF PlotArea(QSizeF canvas)
{
    return {0.1 * canvas.width(), 0.1 * canvas.height(), 0.85 * canvas.width(), 0.8 * canvas.height()};
}

double PlotX(double wavelength, double width, const PlotRanges& r)
{
    return width * ((wavelength - r.xMin) / (r.xMax - r.xMin) * 0.85 + 0.1);
}

double PlotY(double value, double height, const PlotRanges& r)
{
    return height * (0.9 - (value - r.yMin) / (r.yMax - r.yMin) * 0.8);
}

double WavelengthAt(double x, double width, const PlotRanges& r)
{
    return r.xMin + (x / width - 0.1) * (r.xMax - r.xMin) / 0.85;
}

double ValueAt(double y, double height, const PlotRanges& r)
{
    return r.yMax - (y / height - 0.1) * (r.yMax - r.yMin) / 0.8;
}

}  // namespace lamivex
