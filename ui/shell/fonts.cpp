#include "ui/shell/fonts.h"

#include <QApplication>

namespace lamivex {

namespace {

QFont sized(QFont font, int size)
{
    font.setPixelSize(size);
    return font;
}

}  // namespace

QFont JapaneseFont(int size)
{
    return sized(QFont(QStringLiteral("Noto Sans CJK JP")), size);
}

QFont SystemFont(int size)
{
    return sized(QApplication::font(), size);
}

QFont SerifFont(int size)
{
    QFont font(QStringLiteral("Times"));
    font.setStyleHint(QFont::Serif);
    return sized(font, size);
}

}  // namespace lamivex
