#include "ui/dialogs/windowcal.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "ui/shell/placed.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex {

namespace {

QLineEdit* AddNumberField(QWidget* parent, const char* name, const QRect& geometry)
{
    return Placed(new QLineEdit(parent), name, geometry);
}

void FillField(QLineEdit* field, double value)
{
    field->setText(QString::fromStdString(NumberText(value)));
}

double FieldNumber(const QLineEdit* field)
{
    return TextToNumber(field->text().toStdString());
}

}  // namespace

WindowCal::WindowCal(App& app)
    : QDialog(&app.graphWindow(), Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      app_(app)
{
    setObjectName(QStringLiteral("WindowCal"));
    setWindowTitle(QStringLiteral("シミュレーション設定"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(282, 296);

    const auto label = [this](const char* name, const QRect& geometry, const char* text, const QFont& font) {
        Placed(new QLabel(QString::fromUtf8(text), this), name, geometry, font);
    };
    // Created in keyboard focus order: the three fields, then start, then cancel.
    label("StaticText1", {21, 22, 100, 20}, "開始波長", JapaneseFont(12));
    startField_ = AddNumberField(this, "EditField1", {107, 20, 80, 22});
    label("StaticText4", {199, 22, 34, 20}, "nm", JapaneseFont(12));
    label("StaticText2", {21, 51, 100, 20}, "終了波長", JapaneseFont(12));
    endField_ = AddNumberField(this, "EditField2", {107, 49, 80, 22});
    label("StaticText5", {199, 51, 34, 20}, "nm", JapaneseFont(12));
    label("StaticText7", {28, 83, 155, 20}, "開始波長が短波長になります。", SystemFont(11));
    label("StaticText3", {20, 117, 100, 20}, "ステップ数", JapaneseFont(12));
    stepField_ = AddNumberField(this, "EditField3", {107, 115, 80, 22});
    label("StaticText6", {199, 117, 34, 20}, "nm", JapaneseFont(12));
    label("StaticText8", {28, 144, 234, 20}, "シミュレーションする波長間隔を入力します。", SystemFont(11));

    // The light, in a group below the range; places are given from the window's corner.
    auto* light = Placed(new QGroupBox(this), "GroupBox1", {14, 206, 254, 76});
    const QPoint origin = light->geometry().topLeft();
    Placed(new QLabel(QStringLiteral("入射角"), light), "StaticText9", QRect(28, 222, 70, 20).translated(-origin));
    angleField_ = AddNumberField(light, "EditField4", QRect(107, 220, 80, 22).translated(-origin));
    Placed(new QLabel(QStringLiteral("°"), light), "StaticText10", QRect(199, 222, 34, 20).translated(-origin));
    Placed(new QLabel(QStringLiteral("偏光"), light), "StaticText11", QRect(28, 251, 70, 20).translated(-origin));
    polarisation_ = new QButtonGroup(this);
    struct Choice {
        const char* name;
        QRect place;
        const char* caption;
        Polarisation polarisation;
    };
    for (const Choice& c : {Choice{"RadioButton1", {107, 251, 40, 20}, "s", Polarisation::S},
                            Choice{"RadioButton2", {150, 251, 40, 20}, "p", Polarisation::P},
                            Choice{"RadioButton3", {193, 251, 70, 20}, "無偏光", Polarisation::Mean}}) {
        auto* button = Placed(new QRadioButton(QString::fromUtf8(c.caption), light), c.name, c.place.translated(-origin));
        polarisation_->addButton(button, static_cast<int>(c.polarisation));
    }
    showSettings(documentSettings());

    auto* start = PlacedButton(this, "PushButton1", {187, 176, 69, 20}, QStringLiteral("開始"));
    start->setDefault(true);
    auto* cancel = PlacedButton(this, "PushButton2", {28, 176, 81, 20}, QStringLiteral("キャンセル"));
    connect(start, &QPushButton::clicked, this, &WindowCal::PushButton1_Action);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    startField_->setFocus();
}

WindowCal::Settings WindowCal::documentSettings() const
{
    const Workspace& ws = app_.workspace();
    return {ws.waveMin, ws.waveMax, ws.waveStep, ws.IncidentAngle, ws.IncidentPolarisation};
}

void WindowCal::showSettings(const Settings& settings)
{
    FillField(startField_, settings.start);
    FillField(endField_, settings.end);
    FillField(stepField_, settings.step);
    FillField(angleField_, settings.angle);
    polarisation_->button(static_cast<int>(settings.polarisation))->setChecked(true);
    shown_ = settings;
}

void WindowCal::followDocument()
{
    // Settings the document still has stay as the user may have begun to edit them.
    if (documentSettings() != shown_) showSettings(documentSettings());
}

void WindowCal::PushButton1_Action()
{
    Workspace& ws = app_.workspace();
    const double start = FieldNumber(startField_);
    const double end = FieldNumber(endField_);
    const double step = FieldNumber(stepField_);
    const std::optional<double> angle = IncidentAngleOfText(angleField_->text().toStdString());
    const auto polarisation = static_cast<Polarisation>(polarisation_->checkedId());
    // A refused value leaves the window open with the user's text, to be corrected. The grid may
    // fill the run's tables, as the layer editor's and the batch tool's do.
    if (!angle) {
        app_.io().message(std::string(kBadRangeMessage));
        return;
    }
    if (!BuildGridByAddition(ws, app_.io(), start, end, step, static_cast<double>(kMaxGridPoints))) return;

    // The range and the light are saved with the layers, so new ones are an unsaved change.
    if (end != ws.waveMax || start != ws.waveMin || step != ws.waveStep || *angle != ws.IncidentAngle ||
        polarisation != ws.IncidentPolarisation) {
        ws.ChangeData = true;
    }
    ws.IncidentAngle = *angle;
    ws.IncidentPolarisation = polarisation;
    ws.waveMax = end;
    ws.waveMin = start;
    ws.waveStep = step;
    app_.graphWindow().showNewRange(start, end);
    NewCalcMultiRT(ws, app_.io());
    // Set even after a failed run: the window's work is done, and the graph shows what there is.
    ws.CalcFinish = true;
    app_.graphWindow().refreshCanvas();
    close();
}

}  // namespace lamivex
