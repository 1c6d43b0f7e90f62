#include "ui/shell/analysiswindows.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace lamivex {

namespace {

constexpr int kGap = 8;

// What the window's content needs: what its layout asks for; for controls placed by hand, the
// rectangle they cover with the margins they leave at its top and left.
QSize contentSize(const QWidget& window)
{
    if (window.layout()) return window.sizeHint();
    const QRect controls = window.childrenRect();
    return {controls.right() + 1 + controls.left(), controls.bottom() + 1 + controls.top()};
}

}  // namespace

QPoint BesidePosition(const QRect& graph, QSize size, const QRect& screen, int shift)
{
    const QPoint right(graph.right() + 1 + kGap, graph.top() + shift);
    for (const QPoint& corner : {right, QPoint(graph.left() - kGap - size.width(), graph.top() + shift),
                                 QPoint(graph.left() + shift, graph.bottom() + 1 + kGap)})
        if (screen.contains(QRect(corner, size))) return corner;
    return {std::clamp(right.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
            std::clamp(right.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()))};
}

void ArrangeBeside(QWidget& window, const QWidget& graph, int shift)
{
    window.setMinimumSize(contentSize(window).boundedTo(window.size()));
    for (auto* view : window.findChildren<QAbstractItemView*>()) view->setTabKeyNavigation(false);
    // The frame is not known before the window is shown; it is taken to be the graph window's.
    const QSize frame = graph.frameGeometry().size() - graph.geometry().size();
    const QScreen* screen = graph.screen();
    const QPoint corner = BesidePosition(graph.frameGeometry(), window.size() + frame,
                                         screen ? screen->availableGeometry() : graph.frameGeometry(), shift);
    window.move(corner);
}

}  // namespace lamivex
