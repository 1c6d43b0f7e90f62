#pragma once

#include <QWidget>
#include <functional>

namespace lamivex {

// A plot surface: painting is delegated to onPaint, and pointer moves are reported without a
// button held. It never takes the keyboard focus.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent);

    std::function<void(QPainter&)> onPaint;

signals:
    void pointerMoved(QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace lamivex
