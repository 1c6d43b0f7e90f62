#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

#include "ui/graphs/axisfields.h"
#include "ui/graphs/plotgeometry.h"

class QMouseEvent;
class QRubberBand;
class QWidget;

namespace lamivex {

// Whether the axis fields would take these ranges: all finite, neither range empty nor inverted,
// the X minimum above 0 and the Y minimum at 0 or above.
bool WithinAxisRules(const PlotRanges& r);

// A zoom rectangle narrower or lower than this many pixels is a click, not a zoom.
inline constexpr double kSmallestZoomRectangle = 4;

// What the mouse does to the ranges of a plot on a canvas of the given size, in canvas pixels.
// Each gives no value when the fields would refuse the result. A minimum that a wheel zoom or a
// pan would take below what its field accepts stops there: the Y minimum at 0, the X minimum
// where it was (a pan then leaves the X range as it was).

// The ranges under the rectangle, once it is cut down to the plot area.
std::optional<PlotRanges> ZoomedToRectangle(const PlotRanges& r, QSizeF canvas, QRectF rectangle);

enum class Axis { X, Y };
// One axis scaled by factor (below 1 zooms in) around the value under the pointer, which stays
// under the pointer.
std::optional<PlotRanges> ZoomedAround(const PlotRanges& r, QSizeF canvas, QPointF pointer, Axis axis, double factor);

// The ranges moved so that what lay under a point lies shift pixels further on.
std::optional<PlotRanges> Panned(const PlotRanges& r, QSizeF canvas, QPointF shift);

// Zoom and pan with the mouse on a plot canvas: a left-button drag zooms into its rectangle, the
// wheel zooms X around the pointer (Y with Shift), a middle-button drag or a left-button drag with
// Ctrl pans, and a double-click restores the ranges as they were before the first zoom. Every
// change goes into the ranges the axis fields edit, as if typed there, and then changed runs.
// Gestures are ignored while shown says that the canvas shows no plot.
class PlotNavigator : public QObject {
public:
    PlotNavigator(QWidget* canvas, const AxisVariables& ranges, std::function<bool()> shown,
                  std::function<void()> changed);

    // Whether there is a zoom to undo. Typed values do not end a zoom: restoring goes back to the
    // ranges before its first gesture all the same.
    bool canRestore() const;
    void restore();

    // For the code that sets the ranges anew (a new simulation, another material): the ranges as
    // they were before the zoom in force, which ends here; none when there is none.
    std::optional<PlotRanges> endZoom();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlotRanges current() const;
    void apply(const std::optional<PlotRanges>& ranges);
    bool startDrag(const QMouseEvent& event);
    void endDrag(QPointF at);

    enum class Drag { None, Zoom, Pan };

    QWidget* canvas_;
    AxisVariables ranges_;
    std::function<bool()> shown_;
    std::function<void()> changed_;
    Drag drag_ = Drag::None;
    QPointF dragFrom_;
    QPointer<QRubberBand> band_;
    std::optional<PlotRanges> beforeFirstZoom_;
};

}  // namespace lamivex
