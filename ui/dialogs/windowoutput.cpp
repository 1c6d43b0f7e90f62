#include "ui/dialogs/windowoutput.h"

#include <QGroupBox>
#include <QRadioButton>

#include "files/exportfile.h"
#include "ui/shell/placed.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex {

WindowOutput::WindowOutput(App& app)
    : QDialog(&app.graphWindow(), Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      app_(app)
{
    setObjectName(QStringLiteral("WindowOutput"));
    setWindowTitle(QStringLiteral("データ書き出し"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(298, 147);

    auto* group = Placed(new QGroupBox(QStringLiteral("データ区切り"), this), "GroupBox1", {14, 14, 266, 61});
    // The buttons' places are given from the window's corner; the group box holds them.
    const QPoint origin = group->geometry().topLeft();
    tab_ = Placed(new QRadioButton(QStringLiteral("タブ"), group), "RadioButton1", QRect(29, 39, 80, 20).translated(-origin));
    Placed(new QRadioButton(QStringLiteral("カンマ"), group), "RadioButton2", QRect(147, 39, 80, 20).translated(-origin));
    tab_->setChecked(true);

    auto* write = PlacedButton(this, "PushButton1", {211, 98, 69, 20}, QStringLiteral("書き出し"));
    write->setDefault(true);
    auto* cancel = PlacedButton(this, "PushButton2", {95, 98, 84, 20}, QStringLiteral("キャンセル"));
    connect(write, &QPushButton::clicked, this, &WindowOutput::PushButton1_Action);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void WindowOutput::PushButton1_Action()
{
    const auto file = app_.io().saveFile(FileKind::Export, "untitled");
    // A file that could not be written has been reported; the window stays for another try.
    if (file && !ExportSpectrum(app_.workspace(), app_.io(), *file, tab_->isChecked() ? '\t' : ',')) return;
    close();
}

}  // namespace lamivex
