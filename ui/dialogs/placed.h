#pragma once
// The dialogs are laid out at fixed positions: every control gets its name (the one the program
// and its tests find it by), its place and its font in one step.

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

}  // namespace lamivex
