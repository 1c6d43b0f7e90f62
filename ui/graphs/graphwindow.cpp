#include "ui/graphs/graphwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <filesystem>

#include "engine/text.h"
#include "files/layerfile.h"
#include "files/referencefile.h"
#include "ui/dialogs/window2.h"
#include "ui/dialogs/windowcal.h"
#include "ui/analysis/windowfit.h"
#include "ui/dialogs/windowlayer.h"
#include "ui/dialogs/windowoutput.h"
#include "ui/analysis/windowtolerance.h"
#include "ui/graphs/canvas.h"
#include "ui/graphs/graphics.h"
#include "ui/graphs/graphpicture.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/graphs/plotnavigation.h"
#include "ui/graphs/sidepanel.h"
#include "ui/graphs/spectrumplot.h"
#include "ui/graphs/windowdatabase.h"
#include "ui/shell/app.h"
#include "ui/shell/fonts.h"
#include "ui/shell/menubar.h"
#include "ui/shell/saveprompt.h"

namespace lamivex {

namespace {

constexpr int kPanelWidth = 100;

}  // namespace

GraphWindow::GraphWindow(App& app)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      app_(app), ws_(app.workspace()), io_(app.io())
{
    setObjectName(QStringLiteral("GraphWindow"));
    setWindowTitle(QStringLiteral("グラフ"));
    app.menuBar().attachTo(*this);

    auto* content = new QWidget(this);
    content->setMinimumSize(360, 320);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new QWidget(content);
    panel->setObjectName(QStringLiteral("Placard1"));
    panel->setFixedWidth(kPanelWidth);
    buildPanel(panel);
    canvas_ = new Canvas(content);
    canvas_->setObjectName(QStringLiteral("Canvas1"));
    canvas_->onPaint = [this](QPainter& painter) { Draw(painter); };
    connect(canvas_, &Canvas::pointerMoved, this, &GraphWindow::showPointerReadout);
    const AxisVariables ranges{&ws_.graphXmin, &ws_.graphXmax, &ws_.graphYmin, &ws_.graphYmax};
    navigator_ = new PlotNavigator(
        canvas_, ranges, [this] { return !ws_.SubstrateFileName.empty(); },
        [this, ranges] {
            ShowAxisRanges(axisFields_, ranges);
            canvas_->update();
        });
    layout->addWidget(panel);
    layout->addWidget(canvas_, 1);
    setCentralWidget(content);
    resize(640, 400 + menuBar()->sizeHint().height());

    registerCommand(QStringLiteral("FileLayerOpen"), [this] { FileLayerOpen_Action(); });
    registerCommand(QStringLiteral("FileSave"), [this] { FileSave_Action(); });
    registerCommand(QStringLiteral("FileSaveb"), [this] { FileSaveb_Action(); });
    registerCommand(QStringLiteral("FileOpen"), [this] { FileOpen_Action(); });
    registerCommand(QStringLiteral("ReferencePercent"), [this] { ReferencePercent_Action(); });
    registerCommand(QStringLiteral("DataOutput"), [this] { DataOutput_Action(); });
    registerCommand(QStringLiteral("SelSubstrate"), [this] { SelSubstrate_Action(); });
    registerCommand(QStringLiteral("LayerSetting"), [this] { LayerSetting_Action(); });
    registerCommand(QStringLiteral("CalGo"), [this] { CalGo_Action(); });
    registerCommand(QStringLiteral("CalFit"), [this] { CalFit_Action(); });
    registerCommand(QStringLiteral("MaterialDatabase"), [this] { MaterialDatabase_Action(); });
    registerCommand(QStringLiteral("ToleranceAnalysis"), [this] { ToleranceAnalysis_Action(); });
    registerCommand(QStringLiteral("AppleAbout"), [this] { app_.showAboutBox(); });
    registerCommand(QStringLiteral("GraphImageSave"), [this] { GraphImageSave_Action(); });
    registerCommand(QStringLiteral("GraphPrint"), [this] { GraphPrint_Action(); });
    registerCommand(QStringLiteral("EditCopy"), [this] { EditCopy_Action(); });
    registerCommand(QStringLiteral("ViewRangeRestore"), [this] { navigator_->restore(); });

    // Opening.
    if (ws_.waveMax == 0 && ws_.waveMin == 0) {
        ws_.waveMax = 1200;
        ws_.waveMin = 200;
        ws_.waveStep = 1;
    }
    ws_.ChangeData = false;
    ws_.CalcFinish = false;
    simulatedT_->setChecked(ws_.VisiSimuT);
    simulatedR_->setChecked(ws_.VisiSimuR);
    measuredT_->setChecked(ws_.VisiT);
    measuredR_->setChecked(ws_.VisiR);
    ws_.graphXmin = ws_.waveMin;
    ws_.graphXmax = ws_.waveMax;
    ws_.graphYmin = 0;
    ws_.graphYmax = 1;
    ShowAxisRanges(axisFields_, {&ws_.graphXmin, &ws_.graphXmax, &ws_.graphYmin, &ws_.graphYmax});
    ws_.SubstrateThickness = 1.0;
    update();
}

GraphWindow::~GraphWindow() = default;

void GraphWindow::buildPanel(QWidget* panel)
{
    PanelLabel(panel, "StaticText4", {5, 0, 91, 20}, "シミュレーション");
    simulatedT_ = PanelCheckBox(panel, "CheckBox5", {8, 21, 57, 20}, "透過率");
    PlacedColourKey(panel, "Line1", 64, 91, 31, QColor(0, 0, 255));
    simulatedR_ = PanelCheckBox(panel, "CheckBox3", {8, 43, 57, 20}, "反射率");
    PlacedColourKey(panel, "Line2", 64, 91, 52, QColor(0, 255, 0));
    backSurface_ = PanelLabel(panel, "Label1", {16, 69, 88, 20}, "参照データ");
    PlacedSeparator(panel, "Separator3", {1, 93, 95, 4});
    PanelLabel(panel, "StaticText5", {8, 97, 88, 20}, "参照データ");
    measuredT_ = PanelCheckBox(panel, "CheckBox1", {8, 117, 84, 20}, "透過率");
    measuredR_ = PanelCheckBox(panel, "CheckBox2", {8, 137, 88, 21}, "反射率");
    PlacedSeparator(panel, "Separator1", {3, 164, 95, 4});
    PanelLabel(panel, "StaticText3", {5, 173, 60, 16}, "X 軸範囲");
    axisFields_.xMin = PanelField(panel, "EditWnMin", {5, 191, 40, 18});
    axisFields_.xMax = PanelField(panel, "EditWnMax", {52, 191, 40, 18});
    PanelLabel(panel, "StaticText2", {5, 210, 60, 16}, "Y 軸範囲");
    axisFields_.yMin = PanelField(panel, "EditYmin", {5, 226, 40, 18});
    axisFields_.yMax = PanelField(panel, "EditYmax", {52, 226, 40, 18});
    PanelLabel(panel, "StaticText1", {5, 247, 75, 16}, "ポインタ座標");
    readoutX_ = PanelReadout(panel, "EditFieldX", {5, 262, 40, 18});
    readoutY_ = PanelReadout(panel, "EditFieldY", {52, 262, 40, 18});
    PlacedSeparator(panel, "Separator2", {3, 285, 95, 4});
    difference_ = PanelCheckBox(panel, "CheckBox6", {8, 291, 84, 20}, "差分");
    rmsT_ = PanelLabel(panel, "Label2", {16, 311, 80, 16}, "");
    rmsR_ = PanelLabel(panel, "Label3", {16, 327, 80, 16}, "");
    toleranceShown_ = PanelCheckBox(panel, "CheckBoxTolerance", {8, 345, 88, 20}, "公差");
    toleranceShown_->setChecked(true);
    toleranceShown_->hide();
    connect(toleranceShown_, &QCheckBox::clicked, this, [this] { canvas_->update(); });
    targetsShown_ = PanelCheckBox(panel, "CheckBoxDesignTargets", {8, 365, 88, 20}, "目標");
    targetsShown_->setChecked(true);
    targetsShown_->hide();
    connect(targetsShown_, &QCheckBox::clicked, this, [this] { canvas_->update(); });

    followCheckBox(simulatedT_, ws_.VisiSimuT);
    followCheckBox(simulatedR_, ws_.VisiSimuR);
    followCheckBox(measuredT_, ws_.VisiT);
    followCheckBox(measuredR_, ws_.VisiR);
    followCheckBox(difference_, showDifference_);
    connect(difference_, &QCheckBox::clicked, this, [this](bool checked) {
        if (const auto problem = MeasuredRowProblem(ws_); checked && problem) io_.message(*problem);
    });
    ConnectAxisFields(axisFields_, {&ws_.graphXmin, &ws_.graphXmax, &ws_.graphYmin, &ws_.graphYmax},
                      [this] { canvas_->update(); });
}

void GraphWindow::followCheckBox(QCheckBox* box, bool& shown)
{
    // Only a click that changes what is shown repaints; setting a box from its variable never does.
    connect(box, &QCheckBox::clicked, this, [this, &shown](bool checked) {
        if (checked == shown) return;
        shown = checked;
        canvas_->update();
    });
}

void GraphWindow::refreshCanvas()
{
    canvas_->repaint();
    app_.refreshColourWindow();
}

void GraphWindow::Draw(QPainter& painter)
{
    const SpectrumDifferences differences = shownDifferences();
    toleranceShown_->setVisible(toleranceBand_.current(ws_) != nullptr);
    if (!paintPlot(painter, canvas_->size(), differences)) return;
    bringPanelInLine();
    showRms(differences);
}

bool GraphWindow::paintPlot(QPainter& painter, QSize size, const SpectrumDifferences& differences) const
{
    Graphics g(painter, size.width(), size.height());
    const auto drawn = [](const SpectrumDifference& d) { return d.wavelength.empty() ? nullptr : &d; };
    const ToleranceResult* band = toleranceShown_->isChecked() ? toleranceBand_.current(ws_) : nullptr;
    std::vector<const Overlay*> overlays;
    for (const auto& [owner, overlay] : overlays_)
        if (overlay.targets.empty() || targetsShown_->isChecked()) overlays.push_back(&overlay);
    return DrawSpectrumPlot(g, ws_, {app_.antialiasedGraphs(), drawn(differences.T), drawn(differences.R), band, overlays});
}

GraphPainter GraphWindow::plotPainter() const
{
    return [this](QPainter& painter, QSize size) { paintPlot(painter, size, shownDifferences()); };
}

SpectrumDifferences GraphWindow::shownDifferences() const
{
    if (!showDifference_) return {};
    SpectrumDifferences differences = SimulatedMinusMeasured(ws_);
    if (!ws_.VisiT || !ws_.VisiSimuT) differences.T = {};
    if (!ws_.VisiR || !ws_.VisiSimuR) differences.R = {};
    return differences;
}

void GraphWindow::showRms(const SpectrumDifferences& differences)
{
    const auto show = [](QLabel* label, const QString& prefix, const SpectrumDifference& d) {
        if (d.wavelength.empty()) return label->clear();
        const QFontMetrics metrics = label->fontMetrics();
        label->setText(prefix + FittingNumberText(d.rms, metrics, label->width() - metrics.horizontalAdvance(prefix)));
    };
    show(rmsT_, QStringLiteral("RMS T "), differences.T);
    show(rmsR_, QStringLiteral("RMS R "), differences.R);
}

void GraphWindow::bringPanelInLine()
{
    simulatedT_->setChecked(ws_.VisiSimuT);
    simulatedR_->setChecked(ws_.VisiSimuR);
    ShowAxisRanges(axisFields_, {&ws_.graphXmin, &ws_.graphXmax, &ws_.graphYmin, &ws_.graphYmax});
    setWindowTitle(ws_.FileName.empty() ? QStringLiteral("新規レイヤー.layer") : QString::fromStdString(ws_.FileName));
    app_.menuBar().enableMenuItems();
    backSurface_->setText(ws_.UramenKyomen ? QStringLiteral("基板裏面鏡面") : QStringLiteral("基板裏面粗面"));
}

void GraphWindow::showToleranceBand(ToleranceResult band, SpectrumInputs origin)
{
    toleranceBand_.set(std::move(band), std::move(origin));
    canvas_->update();
}

void GraphWindow::showOverlay(const QObject* owner, std::optional<Overlay> overlay)
{
    const auto byOwner = [owner](const auto& entry) { return entry.first == owner; };
    const auto found = std::find_if(overlays_.begin(), overlays_.end(), byOwner);
    if (!overlay) {
        if (found != overlays_.end()) overlays_.erase(found);
    } else if (found != overlays_.end()) {
        found->second = std::move(*overlay);
    } else {
        overlays_.emplace_back(owner, std::move(*overlay));
    }
    targetsShown_->setVisible(std::any_of(overlays_.begin(), overlays_.end(),
                                          [](const auto& entry) { return !entry.second.targets.empty(); }));
    canvas_->update();
}

const Overlay* GraphWindow::overlayOf(const QObject* owner) const
{
    const auto found = std::find_if(overlays_.begin(), overlays_.end(), [owner](const auto& entry) { return entry.first == owner; });
    return found == overlays_.end() ? nullptr : &found->second;
}

void GraphWindow::showNewRange(double start, double end)
{
    if (const std::optional<PlotRanges> before = navigator_->endZoom()) {
        ws_.graphYmin = before->yMin;
        ws_.graphYmax = before->yMax;
    }
    ws_.graphXmin = start;
    ws_.graphXmax = end;
}

void GraphWindow::showPointerReadout(QPointF position)
{
    const PlotRanges ranges{ws_.graphXmin, ws_.graphXmax, ws_.graphYmin, ws_.graphYmax};
    ShowReadout(readoutX_, WavelengthAt(position.x(), canvas_->width(), ranges));
    ShowReadout(readoutY_, ValueAt(position.y(), canvas_->height(), ranges));
}

void GraphWindow::enableMenuItems(MenuBar& menu)
{
    const auto enable = [&menu](const char* command, bool on) { menu.item(QString::fromUtf8(command))->setEnabled(on); };
    for (const char* command :
         {"AppleAbout", "SelSubstrate", "LayerSetting", "MaterialDatabase", "FileLayerOpen", "FileOpen", "FileQuit"})
        enable(command, true);
    enable("SimulationGraph", false);
    enable("CalGo", !ws_.SubstrateFileName.empty());
    enable("ToleranceAnalysis", !ws_.SubstrateFileName.empty() && ws_.LayerNumber > 0);
    enable("CalFit", !ws_.SubstrateFileName.empty() && ws_.LayerNumber >= 1 && ws_.CountMaxData > 0);
    enable("DataOutput", ws_.CalcFinish);
    enable("ReferencePercent", ws_.CountMaxData > 0);
    menu.item(QStringLiteral("ReferencePercent"))->setChecked(ws_.MeasuredInPercent);
    enable("FileSaveb", !ws_.LayerFileName.empty());
    enable("FileSave", ws_.ChangeData);
    const bool plotted = !ws_.SubstrateFileName.empty();
    for (const char* command : {"GraphImageSave", "GraphPrint", "EditCopy"}) enable(command, plotted);
    enable("ViewAntialias", true);
    enable("ViewRangeRestore", navigator_->canRestore());
}

bool GraphWindow::offerToSaveBeforeOpening()
{
    if (!ws_.ChangeData) return true;
    if (!fileSavePrompt_) fileSavePrompt_ = new SavePrompt(SavePrompt::Moment::BeforeOpening, this);
    const QString answer = fileSavePrompt_->ask(documentName());
    if (answer == QStringLiteral("No")) return true;
    if (answer == QStringLiteral("Save") && DataSave(ws_, io_, true)) {
        ws_.ChangeData = false;
        return true;
    }
    return false;
}

QString GraphWindow::documentName() const
{
    return ws_.FileName.empty() ? QStringLiteral("名称未設定") : QString::fromStdString(ws_.FileName);
}

void GraphWindow::FileLayerOpen_Action()
{
    if (offerToSaveBeforeOpening()) {
        // Alt stands for the Option key: held while the command is chosen, the dialog offers
        // every file.
        const bool anyFile = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
        if (OpenLayerFile(ws_, io_, anyFile)) {
            // The results belong to the previous design, and the document is the file as it is.
            ws_.CalcFinish = false;
            ws_.CountMax = 0;
            ws_.ChangeData = false;
        }
    }
    reloadLayerEditor();
    if (windowCal_) windowCal_->followDocument();
    app_.refreshColourWindow();
    update();
}

void GraphWindow::FileSave_Action()
{
    bool saved;
    if (!ws_.FileName.empty()) {
        saved = DataSave(ws_, io_, false);
    } else {
        ws_.FileName = "名称未設定.layer";
        saved = DataSave(ws_, io_, true);
        if (!saved) ws_.FileName.clear();
    }
    if (saved) ws_.ChangeData = false;
    update();
}

void GraphWindow::FileSaveb_Action()
{
    if (DataSave(ws_, io_, true)) ws_.ChangeData = false;
    update();
}

void GraphWindow::FileOpen_Action()
{
    if (!OpenDataFile(ws_, io_)) return;
    // The spectrum just opened is what the user wants to see.
    ws_.VisiT = ws_.VisiR = true;
    measuredT_->setChecked(true);
    measuredR_->setChecked(true);
    canvas_->update();
    app_.refreshColourWindow();
}

void GraphWindow::ReferencePercent_Action()
{
    ws_.MeasuredInPercent = !ws_.MeasuredInPercent;
    ws_.MeasuredUnitWhy = MeasuredUnitBasis::Given;
    canvas_->update();
    app_.refreshColourWindow();
}

void GraphWindow::DataOutput_Action()
{
    if (!windowOutput_) windowOutput_ = new WindowOutput(app_);
    windowOutput_->show();
    windowOutput_->raise();
    windowOutput_->activateWindow();
}

void GraphWindow::SelSubstrate_Action()
{
    Window2(app_).exec();
    update();
}

void GraphWindow::LayerSetting_Action()
{
    showLayerEditor();
}

WindowLayer& GraphWindow::showLayerEditor()
{
    if (!windowLayer_) windowLayer_ = new WindowLayer(app_);
    windowLayer_->show();
    windowLayer_->raise();
    windowLayer_->activateWindow();
    return *windowLayer_;
}

void GraphWindow::CalGo_Action()
{
    if (!windowCal_) windowCal_ = new WindowCal(app_);
    windowCal_->show();
    windowCal_->raise();
    windowCal_->activateWindow();
}

void GraphWindow::ToleranceAnalysis_Action()
{
    if (!windowTolerance_) windowTolerance_ = new WindowTolerance(app_);
    app_.showAnalysisWindow(windowTolerance_, QStringLiteral("WindowListTolerance"));
}

void GraphWindow::CalFit_Action()
{
    if (!windowFit_) windowFit_ = new WindowFit(app_);
    app_.showAnalysisWindow(windowFit_, QStringLiteral("WindowListFit"));
}

void GraphWindow::MaterialDatabase_Action()
{
    showOpticalConstantsWindow();
}

void GraphWindow::GraphImageSave_Action()
{
    const std::string title = ws_.FileName.empty() ? "新規レイヤー.layer" : ws_.FileName;
    SaveGraphPicture(io_, plotPainter(), canvas_->size(), std::filesystem::path(title).stem().string() + ".png");
}

void GraphWindow::GraphPrint_Action()
{
    PrintGraph(this, plotPainter(), canvas_->size());
}

void GraphWindow::EditCopy_Action()
{
    CopyGraph(plotPainter(), canvas_->size());
}

void GraphWindow::reloadLayerEditor()
{
    if (windowLayer_) windowLayer_->LoadNewLayer();
}

void GraphWindow::showOpticalConstantsWindow()
{
    if (!windowDatabase_) windowDatabase_ = new WindowDatabase(app_);
    windowDatabase_->show();
    windowDatabase_->raise();
    windowDatabase_->activateWindow();
}

bool GraphWindow::mayQuit()
{
    if (!ws_.ChangeData) return true;
    if (!quitPrompt_) quitPrompt_ = new SavePrompt(SavePrompt::Moment::BeforeQuitting, this);
    const QString answer = quitPrompt_->ask(documentName());
    return answer == QStringLiteral("Save") ? DataSave(ws_, io_, true) : answer != QStringLiteral("Cancel");
}

void GraphWindow::closeEvent(QCloseEvent* event)
{
    event->setAccepted(app_.quitAgreed() || mayQuit());
}

}  // namespace lamivex
