#pragma once
// Where the analysis windows open: beside the graph window, whose curves they are about, rather
// than over it.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace lamivex {

// The top-left corner for a window of frame size size beside the graph window's frame graph on
// the screen's free area screen: right of the graph, else left of it, else below it, the first
// where the whole window fits; with no room anywhere, right of it and moved onto the screen. The
// place is lowered by shift, so that several windows beside the graph do not hide each other.
QPoint BesidePosition(const QRect& graph, QSize size, const QRect& screen, int shift);

// Readies an analysis window just created: placed beside graph (shifted by shift), no smaller
// than its content needs unless it opens smaller, and each of its tables one stop of the Tab key,
// in which the arrow keys move.
void ArrangeBeside(QWidget& window, const QWidget& graph, int shift);

}  // namespace lamivex
