#include "ui/graphs/graphics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace lamivex {

namespace {

// Far beyond any screen, yet small enough for the painter's fixed-point arithmetic.
constexpr double kFarOff = 1e6;

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

double pulledIn(double v)
{
    return std::clamp(v, -kFarOff, kFarOff);
}

}  // namespace

Graphics::Graphics(QPainter& painter, double width, double height)
    : painter_(painter), width_(width), height_(height)
{
}

void Graphics::setAntialiased(bool antialiased)
{
    painter_.setRenderHint(QPainter::Antialiasing, antialiased);
}

void Graphics::clipTo(const QRectF& area)
{
    painter_.setClipRect(area);
}

void Graphics::unclip()
{
    painter_.setClipping(false);
}

QPen Graphics::linePen() const
{
    return QPen(color_, penWidth_, dashed_ ? Qt::DashLine : Qt::SolidLine);
}

void Graphics::fillRect(double x, double y, double width, double height)
{
    if (!allFinite({x, y, width, height})) return;
    painter_.fillRect(QRectF(pulledIn(x), pulledIn(y), pulledIn(width), pulledIn(height)), color_);
}

void Graphics::fillOval(double x, double y, double width, double height)
{
    if (!allFinite({x, y, width, height})) return;
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(color_);
    painter_.drawEllipse(QRectF(pulledIn(x), pulledIn(y), pulledIn(width), pulledIn(height)));
}

void Graphics::drawLine(double x1, double y1, double x2, double y2)
{
    if (!allFinite({x1, y1, x2, y2})) return;
    painter_.setPen(linePen());
    painter_.drawLine(QLineF(pulledIn(x1), pulledIn(y1), pulledIn(x2), pulledIn(y2)));
}

void Graphics::fillPolygon(const std::vector<QPointF>& corners)
{
    QPolygonF outline;
    for (const QPointF& p : corners) {
        if (!allFinite({p.x(), p.y()})) return;
        outline << QPointF(pulledIn(p.x()), pulledIn(p.y()));
    }
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(color_);
    painter_.drawPolygon(outline);
}

void Graphics::drawPolyline(const std::vector<QPointF>& points)
{
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF& p : points)
        if (allFinite({p.x(), p.y()})) line << QPointF(pulledIn(p.x()), pulledIn(p.y()));
    if (line.size() < 2) return;
    painter_.setPen(linePen());
    painter_.drawPolyline(line);
}

void Graphics::drawString(const QString& text, double x, double baselineY)
{
    if (!allFinite({x, baselineY, textSize_})) return;
    painter_.setFont(textFont());
    painter_.setPen(color_);
    painter_.drawText(QPointF(pulledIn(x), pulledIn(baselineY)), text);
}

double Graphics::textWidth(const QString& text) const
{
    return QFontMetricsF(textFont(), painter_.device()).horizontalAdvance(text);
}

QFont Graphics::textFont() const
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::clamp(textSize_, 1.0, 1000.0)))));
    return font;
}

}  // namespace lamivex
