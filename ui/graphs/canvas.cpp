#include "ui/graphs/canvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace lamivex {

Canvas::Canvas(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::paintEvent(QPaintEvent*)
{
    if (!onPaint) return;
    QPainter painter(this);
    onPaint(painter);
}

void Canvas::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved(event->position());
}

}  // namespace lamivex
