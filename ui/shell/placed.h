#pragma once
// The windows are laid out at fixed positions: every control gets its name (the one the program
// and its tests find it by), its place and its font in one step.

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "ui/shell/fonts.h"

namespace lamivex {

template <typename W>
W* Placed(W* control, const char* name, const QRect& geometry, const QFont& font = JapaneseFont(12))
{
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(geometry);
    control->setFont(font);
    return control;
}

// A button that answers Return only when it is the dialog's default button, never merely because
// it has the keyboard focus.
inline QPushButton* PlacedButton(QWidget* parent, const char* name, const QRect& geometry, const QString& caption)
{
    auto* button = Placed(new QPushButton(caption, parent), name, geometry);
    button->setAutoDefault(false);
    return button;
}

inline void PlacedSeparator(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* line = Placed(new QFrame(parent), name, geometry);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
}

// A short horizontal line in a curve's colour, from left to right at height y, beside the curve's
// check box.
inline void PlacedColourKey(QWidget* parent, const char* name, int left, int right, int y, const QColor& colour)
{
    auto* key = Placed(new QWidget(parent), name, QRect(left, y - 1, right - left + 1, 2));
    key->setAutoFillBackground(true);
    QPalette palette = key->palette();
    palette.setColor(QPalette::Window, colour);
    key->setPalette(palette);
}

}  // namespace lamivex
