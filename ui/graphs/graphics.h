#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

class QFont;
class QPainter;
class QPen;

namespace lamivex {

// The small drawing context the plots paint with: a current colour, text size and pen width that
// stay in force until set again; rectangles, lines, and text placed by the left end of its
// baseline. A shape with a coordinate that is not finite is left out, and far-off coordinates are
// pulled in, so a degenerate axis range cannot upset the painter.
class Graphics {
public:
    Graphics(QPainter& painter, double width, double height);

    double width() const { return width_; }
    double height() const { return height_; }

    void setColor(const QColor& color) { color_ = color; }
    void setTextSize(double size) { textSize_ = size; }
    void setPenWidth(double width) { penWidth_ = width; }
    // Lines dashed instead of solid.
    void setDashed(bool dashed) { dashed_ = dashed; }
    // Shapes drawn from now on have smoothed edges (text is left as it is).
    void setAntialiased(bool antialiased);
    // Nothing is drawn outside area until unclip.
    void clipTo(const QRectF& area);
    void unclip();

    void fillRect(double x, double y, double width, double height);
    // The ellipse inscribed in the rectangle.
    void fillOval(double x, double y, double width, double height);
    void drawLine(double x1, double y1, double x2, double y2);
    // The area inside the closed outline through corners, in the current colour and its alpha.
    void fillPolygon(const std::vector<QPointF>& corners);
    void drawString(const QString& text, double x, double baselineY);
    // How far text drawn now would reach to the right of where it starts.
    double textWidth(const QString& text) const;
    // One line through the points, so that a dash pattern runs on along it.
    void drawPolyline(const std::vector<QPointF>& points);

private:
    QPen linePen() const;
    QFont textFont() const;

    QPainter& painter_;
    double width_;
    double height_;
    QColor color_ = Qt::black;
    double textSize_ = 12;
    double penWidth_ = 1;
    bool dashed_ = false;
};

}  // namespace lamivex
