#include "ui/graphs/plotnavigation.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace lamivex {

namespace {

struct Span {
    double min;
    double max;
};

// Brings a minimum that its field would refuse back to the lowest one it accepts: 0 for Y; for X,
// where 0 itself is refused, the minimum before the gesture. A pan keeps the width of the range.
Span keptWithinLimit(Span proposed, Span before, Axis axis, bool keepWidth)
{
    const bool accepted = axis == Axis::X ? proposed.min > 0 : proposed.min >= 0;
    if (accepted || std::isnan(proposed.min)) return proposed;
    const double lowest = axis == Axis::X ? before.min : 0;
    return {lowest, keepWidth ? lowest + (proposed.max - proposed.min) : proposed.max};
}

std::optional<PlotRanges> ifWithinRules(const PlotRanges& r)
{
    if (!WithinAxisRules(r)) return std::nullopt;
    return r;
}

}  // namespace

bool WithinAxisRules(const PlotRanges& r)
{
    for (const double v : {r.xMin, r.xMax, r.yMin, r.yMax})
        if (!std::isfinite(v)) return false;
    return r.xMin > 0 && r.xMin < r.xMax && r.yMin >= 0 && r.yMin < r.yMax;
}

std::optional<PlotRanges> ZoomedToRectangle(const PlotRanges& r, QSizeF canvas, QRectF rectangle)
{
    const QRectF inside = rectangle.normalized().intersected(PlotArea(canvas));
    if (inside.width() < kSmallestZoomRectangle || inside.height() < kSmallestZoomRectangle) return std::nullopt;
    // Inside the plot area every value lies within the ranges; rounding must not take the edges
    // past them (a Y minimum of 0 to -2e-16).
    const auto x = [&](double at) { return std::clamp(WavelengthAt(at, canvas.width(), r), r.xMin, r.xMax); };
    const auto y = [&](double at) { return std::clamp(ValueAt(at, canvas.height(), r), r.yMin, r.yMax); };
    return ifWithinRules({x(inside.left()), x(inside.right()), y(inside.bottom()), y(inside.top())});
}

std::optional<PlotRanges> ZoomedAround(const PlotRanges& r, QSizeF canvas, QPointF pointer, Axis axis, double factor)
{
    PlotRanges zoomed = r;
    if (axis == Axis::X) {
        const double at = WavelengthAt(pointer.x(), canvas.width(), r);
        const Span s = keptWithinLimit({at - (at - r.xMin) * factor, at + (r.xMax - at) * factor}, {r.xMin, r.xMax},
                                       Axis::X, false);
        zoomed.xMin = s.min;
        zoomed.xMax = s.max;
    } else {
        const double at = ValueAt(pointer.y(), canvas.height(), r);
        const Span s = keptWithinLimit({at - (at - r.yMin) * factor, at + (r.yMax - at) * factor}, {r.yMin, r.yMax},
                                       Axis::Y, false);
        zoomed.yMin = s.min;
        zoomed.yMax = s.max;
    }
    return ifWithinRules(zoomed);
}

std::optional<PlotRanges> Panned(const PlotRanges& r, QSizeF canvas, QPointF shift)
{
    const QRectF area = PlotArea(canvas);
    const double dx = -shift.x() * (r.xMax - r.xMin) / area.width();
    const double dy = shift.y() * (r.yMax - r.yMin) / area.height();
    const Span x = keptWithinLimit({r.xMin + dx, r.xMax + dx}, {r.xMin, r.xMax}, Axis::X, true);
    const Span y = keptWithinLimit({r.yMin + dy, r.yMax + dy}, {r.yMin, r.yMax}, Axis::Y, true);
    return ifWithinRules({x.min, x.max, y.min, y.max});
}

PlotNavigator::PlotNavigator(QWidget* canvas, const AxisVariables& ranges, std::function<bool()> shown,
                             std::function<void()> changed)
    : QObject(canvas), canvas_(canvas), ranges_(ranges), shown_(std::move(shown)), changed_(std::move(changed))
{
    canvas->installEventFilter(this);
}

PlotRanges PlotNavigator::current() const
{
    return {*ranges_.xMin, *ranges_.xMax, *ranges_.yMin, *ranges_.yMax};
}

bool PlotNavigator::canRestore() const
{
    return beforeFirstZoom_.has_value();
}

void PlotNavigator::restore()
{
    if (const std::optional<PlotRanges> before = endZoom()) {
        *ranges_.xMin = before->xMin;
        *ranges_.xMax = before->xMax;
        *ranges_.yMin = before->yMin;
        *ranges_.yMax = before->yMax;
        changed_();
    }
}

std::optional<PlotRanges> PlotNavigator::endZoom()
{
    return std::exchange(beforeFirstZoom_, std::nullopt);
}

void PlotNavigator::apply(const std::optional<PlotRanges>& ranges)
{
    if (!ranges) return;
    if (!beforeFirstZoom_) beforeFirstZoom_ = current();
    *ranges_.xMin = ranges->xMin;
    *ranges_.xMax = ranges->xMax;
    *ranges_.yMin = ranges->yMin;
    *ranges_.yMax = ranges->yMax;
    changed_();
}

bool PlotNavigator::startDrag(const QMouseEvent& event)
{
    const bool left = event.button() == Qt::LeftButton;
    if (left && !event.modifiers().testFlag(Qt::ControlModifier)) {
        drag_ = Drag::Zoom;
        if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, canvas_);
        band_->setGeometry(QRect(event.position().toPoint(), QSize()));
        band_->show();
    } else if (left || event.button() == Qt::MiddleButton) {
        drag_ = Drag::Pan;
    } else {
        return false;
    }
    dragFrom_ = event.position();
    return true;
}

void PlotNavigator::endDrag(QPointF at)
{
    if (drag_ == Drag::Zoom) {
        band_->hide();
        apply(ZoomedToRectangle(current(), canvas_->size(), QRectF(dragFrom_, at)));
    }
    drag_ = Drag::None;
}

bool PlotNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != canvas_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        return drag_ == Drag::None && shown_() && startDrag(mouse);
    }
    case QEvent::MouseMove: {
        const QPointF at = static_cast<const QMouseEvent*>(event)->position();
        if (drag_ == Drag::Zoom) band_->setGeometry(QRect(dragFrom_.toPoint(), at.toPoint()).normalized());
        if (drag_ == Drag::Pan) {
            apply(Panned(current(), canvas_->size(), at - dragFrom_));
            dragFrom_ = at;
        }
        return false;  // the pointer readout follows the pointer during a drag too
    }
    case QEvent::MouseButtonRelease:
        if (drag_ == Drag::None) return false;
        endDrag(static_cast<const QMouseEvent*>(event)->position());
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        restore();
        return true;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        if (!shown_()) return false;
        // Some platforms turn a wheel turned with Shift into a sideways one.
        const QPoint turn = wheel->angleDelta();
        const double notches = (turn.y() != 0 ? turn.y() : turn.x()) / 120.0;
        const Axis axis = wheel->modifiers().testFlag(Qt::ShiftModifier) ? Axis::Y : Axis::X;
        apply(ZoomedAround(current(), canvas_->size(), wheel->position(), axis, std::pow(0.8, notches)));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace lamivex
