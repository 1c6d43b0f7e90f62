#include "ui/shell/startupwindow.h"

#include <QLabel>
#include <QProgressBar>

#include "ui/shell/fonts.h"

namespace lamivex {

namespace {

void addLabel(QWidget* window, const char* name, const QRect& place, const QFont& font, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), window);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(place);
    label->setFont(font);
}

}  // namespace

StartupWindow::StartupWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("起動"));
    setFixedSize(318, 136);
    addLabel(this, "StaticText1", QRect(98, 7, 105, 28), SerifFont(24), "Lamivex");
    addLabel(this, "StaticText3", QRect(93, 42, 160, 20), JapaneseFont(11), "光学薄膜解析ソフトウエア");
    addLabel(this, "StaticText2", QRect(65, 68, 188, 20), JapaneseFont(12), "マテリアルファイルの読み込み中");
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setGeometry(72, 104, 168, 12);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
}

}  // namespace lamivex
