#include "ui/dialogs/window2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "ui/shell/placed.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"
#include "ui/shell/nametext.h"

namespace lamivex {

Window2::Window2(App& app)
    : QDialog(&app.graphWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), app_(app)
{
    setObjectName(QStringLiteral("Window2"));
    setWindowTitle(QStringLiteral("基板"));
    setModal(true);
    setFixedSize(362, 268);

    const Workspace& ws = app.workspace();
    const auto label = [this](const char* name, const QRect& geometry, const char* text, const QFont& font) {
        Placed(new QLabel(QString::fromUtf8(text), this), name, geometry, font);
    };
    label("StaticText1", {20, 14, 253, 20}, "基板の種類、厚さを設定します。", JapaneseFont(12));
    label("StaticText2", {20, 46, 58, 20}, "材料名", JapaneseFont(12));
    label("StaticText4", {43, 70, 327, 26}, "基板なし場合は、AIRを選択します。", SystemFont(10));
    label("StaticText5", {20, 102, 100, 20}, "基板の厚さ", JapaneseFont(12));
    label("StaticText6", {181, 102, 100, 20}, "mm", JapaneseFont(12));
    label("StaticText7", {43, 126, 327, 26}, "基板は多重反射によって光干渉が起きない厚さとなります。", SystemFont(11));
    label("Label1", {20, 164, 253, 20}, "基板の裏面が鏡面の場合は次をチェックします", JapaneseFont(12));

    // Created in keyboard focus order.
    confirm_ = PlacedButton(this, "PushButton1", {254, 228, 69, 20}, QStringLiteral("決定"));
    confirm_->setDefault(true);
    thickness_ = Placed(new QLineEdit(QString::fromStdString(NumberText(ws.SubstrateThickness)), this), "EditField2",
                        {89, 101, 80, 22});
    material_ = Placed(new QComboBox(this), "PopupMenu1", {90, 46, 133, 20});
    auto* cancel = PlacedButton(this, "PushButton2", {132, 228, 83, 20}, QStringLiteral("キャンセル"));
    specular_ = Placed(new QCheckBox(QStringLiteral("基板裏面が鏡面"), this), "CheckBox1", {32, 196, 137, 20},
                       SystemFont(12));
    specular_->setChecked(ws.UramenKyomen);
    PopupMenu1_Open();

    // Connected only now: filling and preselecting the popup is not the user's change.
    connect(material_, &QComboBox::currentIndexChanged, this, [this] { app_.workspace().ChangeData = true; });
    thickness_->installEventFilter(this);
    connect(confirm_, &QPushButton::clicked, this, &Window2::PushButton1_Action);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void Window2::PopupMenu1_Open()
{
    const Workspace& ws = app_.workspace();
    for (Integer i = 1; i <= ws.MaterialsNumberOfFile; ++i) {
        material_->addItem(NameText(ws.MaterialsName(i)));
        app_.io().yield();
    }
    // The second entry unless the current substrate is listed (the last match wins); a catalogue
    // of one entry offers that one, an empty one nothing.
    int row = std::min<int>(1, material_->count() - 1);
    for (Integer j = 1; j <= ws.MaterialsNumberOfFile; ++j) {
        if (SameText(ws.MaterialsName(j), ws.SubstrateFileName)) row = static_cast<int>(j - 1);
        app_.io().yield();
    }
    material_->setCurrentIndex(row);
    // Without a material there is nothing to confirm; only cancel is left.
    confirm_->setEnabled(row >= 0);
}

bool Window2::eventFilter(QObject* watched, QEvent* event)
{
    // Any key in the thickness field counts as a change, even if the dialog is then cancelled.
    if (watched == thickness_ && event->type() == QEvent::KeyPress) app_.workspace().ChangeData = true;
    return QDialog::eventFilter(watched, event);
}

void Window2::PushButton1_Action()
{
    Workspace& ws = app_.workspace();
    const double thickness = TextToNumber(thickness_->text().toStdString());
    // Text that is no number still reads as 0; a negative number, or one too large for any value,
    // is refused, and the dialog stays open for it to be corrected.
    if (!IsThickness(thickness)) return app_.io().message(std::string(kBadRangeMessage));
    // The catalogue's own entry rather than the row's text: names are kept byte for byte.
    const std::string& name = ws.MaterialsName(static_cast<std::size_t>(material_->currentIndex()) + 1);
    // The preselected material confirmed is a choice to save too, whenever it is not what was
    // stored; so is the back surface, which the layer file keeps.
    if (!SameText(name, ws.SubstrateFileName) || thickness != ws.SubstrateThickness ||
        specular_->isChecked() != ws.UramenKyomen)
        ws.ChangeData = true;
    ws.SubstrateFileName = name;
    ws.SubstrateThickness = thickness;
    ws.UramenKyomen = specular_->isChecked();
    NewCalcMultiRT(ws, app_.io());
    app_.graphWindow().refreshCanvas();
    close();
}

}  // namespace lamivex
