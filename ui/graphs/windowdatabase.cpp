#include "ui/graphs/windowdatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

#include "engine/text.h"
#include "files/nkfile.h"
#include "ui/graphs/canvas.h"
#include "ui/graphs/graphics.h"
#include "ui/graphs/graphwindow.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/graphs/plotnavigation.h"
#include "ui/graphs/sidepanel.h"
#include "ui/shell/app.h"
#include "ui/shell/fonts.h"
#include "ui/shell/menubar.h"
#include "ui/shell/nametext.h"

namespace lamivex {

namespace {

constexpr int kPanelWidth = 120;
// The side panel reaches this far below the bottom of the window, and keeps doing so when the
// window is resized.
constexpr int kPanelOverhang = 115;

static_assert(decltype(ShownMaterial::DBMaterialWavelength)::capacity >=
                  decltype(Workspace::MaterialWavelength)::capacity,
              "the window's copy holds every point a material file can have");

// The plot of this window also takes the keyboard focus on a click and accepts material names
// dropped on it as text.
class DropCanvas final : public Canvas {
public:
    explicit DropCanvas(QWidget* parent) : Canvas(parent)
    {
        setFocusPolicy(Qt::ClickFocus);
        setAcceptDrops(true);
    }

    std::function<void(const QString&)> onTextDropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { acceptText(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { acceptText(event); }

    void dropEvent(QDropEvent* event) override
    {
        if (!acceptText(event)) return;
        // Handled once the drag has finished, so that a message box does not open inside it.
        QMetaObject::invokeMethod(
            this, [this, text = event->mimeData()->text()] { onTextDropped(text); }, Qt::QueuedConnection);
    }

private:
    static bool acceptText(QDropEvent* event)
    {
        if (!event->mimeData()->hasText()) return false;
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }
};

// The X range: from the shorter to the longer end wavelength of the table (the points are taken to
// be in order), or 50 nm either side of a lone point, but not below 0.
std::pair<double, double> wavelengthRange(const Workspace& ws)
{
    const Integer count = ws.MaterialNumberOfData;
    const double first = ws.MaterialWavelength(1);
    if (count <= 1) return {first - 50 <= 0 ? 0 : first - 50, first + 50};
    const double last = ws.MaterialWavelength(static_cast<std::size_t>(count));
    return {std::min(first, last), std::max(first, last)};
}

// The top of the Y range: the largest n or k plus 0.1, cut down to one decimal, in that order,
// so a largest value of 0.7 gives 0.7 (0.1 + 0.7 is 0.7999999999999999).
double valueRangeTop(const Workspace& ws)
{
    double maximum = -1000;
    for (std::size_t j = 1; j <= static_cast<std::size_t>(std::max<Integer>(ws.MaterialNumberOfData, 0)); ++j)
        maximum = std::max({maximum, ws.MaterialN(j), ws.MaterialK(j)});
    return std::floor((0.1 + maximum) * 10) / 10;
}

}  // namespace

WindowDatabase::WindowDatabase(App& app)
    : QMainWindow(&app.graphWindow(), Qt::Window), app_(app), ws_(app.workspace()), io_(app.io())
{
    setObjectName(QStringLiteral("WindowDatabase"));
    setWindowTitle(QStringLiteral("材料光学定数"));
    setAttribute(Qt::WA_DeleteOnClose);
    app.menuBar().attachTo(*this);

    content_ = new QWidget(this);
    content_->setMinimumSize(360, 320);
    panel_ = Placed(new QWidget(content_), "Placard1", {0, 0, kPanelWidth, 515});
    buildPanel(panel_);
    auto* canvas = Placed(new DropCanvas(content_), "Canvas1", {kPanelWidth, 0, 460, 330});
    canvas->onPaint = [this](QPainter& painter) { Draw(painter); };
    canvas->onTextDropped = [this](const QString& text) { Canvas1_DropObject(text); };
    connect(canvas, &Canvas::pointerMoved, this, &WindowDatabase::showPointerReadout);
    canvas_ = canvas;
    navigator_ = new PlotNavigator(canvas_, rangeVariables(), [this] { return showsMaterial(); },
                                   [this] {
                                       ShowAxisRanges(axisFields_, rangeVariables());
                                       canvas_->update();
                                   });
    comment_ = Placed(new QPlainTextEdit(content_), "EditField1", {kPanelWidth, 334, 458, 50}, SystemFont(12));
    comment_->setReadOnly(true);
    content_->installEventFilter(this);
    setCentralWidget(content_);
    resize(580, 400 + menuBar()->sizeHint().height());

    registerCommand(QStringLiteral("AppleAbout"), [&app] { app.showAboutBox(); });
    registerCommand(QStringLiteral("SimulationGraph"), [&app] { app.showGraphWindow(); });
    registerCommand(QStringLiteral("GraphImageSave"), [this] {
        SaveGraphPicture(io_, plotPainter(), canvas_->size(), popup_->currentText().toStdString() + ".png");
    });
    registerCommand(QStringLiteral("GraphPrint"), [this] { PrintGraph(this, plotPainter(), canvas_->size()); });
    registerCommand(QStringLiteral("EditCopy"), [this] { CopyGraph(plotPainter(), canvas_->size()); });
    registerCommand(QStringLiteral("ViewRangeRestore"), [this] { navigator_->restore(); });

    showN_->setChecked(ws_.DBVisiN);
    showK_->setChecked(ws_.DBVisiK);
    fillPopup();
}

void WindowDatabase::buildPanel(QWidget* panel)
{
    PanelLabel(panel, "StaticText4", {8, 6, 91, 20}, "表示");
    showN_ = PanelCheckBox(panel, "CheckBox5", {8, 27, 36, 20}, "n");
    PlacedColourKey(panel, "Line1", 52, 79, 39, QColor(0, 0, 255));
    showK_ = PanelCheckBox(panel, "CheckBox3", {8, 46, 36, 20}, "k");
    PlacedColourKey(panel, "Line2", 52, 79, 55, QColor(0, 255, 0));
    PlacedSeparator(panel, "Separator1", {9, 78, 100, 4});
    PanelLabel(panel, "StaticText3", {4, 89, 60, 16}, "X 軸範囲");
    axisFields_.xMin = PanelField(panel, "EditWnMin", {4, 107, 40, 18});
    axisFields_.xMax = PanelField(panel, "EditWnMax", {51, 107, 40, 18});
    PanelLabel(panel, "StaticText2", {4, 127, 60, 16}, "Y 軸範囲");
    axisFields_.yMin = PanelField(panel, "EditYmin", {4, 143, 40, 18});
    axisFields_.yMax = PanelField(panel, "EditYmax", {51, 143, 40, 18});
    PanelLabel(panel, "StaticText1", {4, 163, 76, 16}, "ポインタ座標");
    readoutX_ = PanelReadout(panel, "EditFieldX", {4, 178, 40, 18});
    readoutY_ = PanelReadout(panel, "EditFieldY", {51, 178, 40, 18});
    PlacedSeparator(panel, "Separator2", {7, 203, 100, 4});
    PanelLabel(panel, "StaticText5", {4, 213, 60, 16}, "材料");
    popup_ = Placed(new QComboBox(panel), "PopupMenu1", {4, 237, 108, 20}, SystemFont(12));

    followCheckBox(showN_, ws_.DBVisiN);
    followCheckBox(showK_, ws_.DBVisiK);
    ConnectAxisFields(axisFields_, rangeVariables(), [this] { canvas_->update(); });
    connect(popup_, &QComboBox::currentIndexChanged, this, &WindowDatabase::PopupMenu1_Change);
}

AxisVariables WindowDatabase::rangeVariables()
{
    return {&ws_.DBgraphXmin, &ws_.DBgraphXmax, &ws_.DBgraphYmin, &ws_.DBgraphYmax};
}

void WindowDatabase::followCheckBox(QCheckBox* box, bool& shown)
{
    // Only a click that changes what is shown repaints; setting a box from its variable never does.
    connect(box, &QCheckBox::clicked, this, [this, &shown](bool checked) {
        if (checked == shown) return;
        shown = checked;
        canvas_->update();
    });
}

void WindowDatabase::fillPopup()
{
    int substrateRow = -1;
    {
        const QSignalBlocker quiet(popup_);
        for (Integer i = 1; i <= ws_.MaterialsNumberOfFile; ++i) {
            const std::string& name = ws_.MaterialsName(static_cast<std::size_t>(i));
            popup_->addItem(NameText(name));
            if (SameText(name, ws_.SubstrateFileName)) substrateRow = static_cast<int>(i - 1);
        }
        popup_->setCurrentIndex(-1);
    }
    // Selected like a choice of the user's, so the substrate's material is shown at once.
    popup_->setCurrentIndex(substrateRow);
}

void WindowDatabase::PopupMenu1_Change()
{
    const int row = popup_->currentIndex();
    if (row < 0) return;
    const std::string name = NameBytes(popup_->currentText());
    if (OpenMaterialFile(ws_, io_, name)) {
        shownRow_ = row;
        ChangeMaterial();
        return;
    }
    io_.message("Matrialフォルダ内のファイルが開けません(" + name + ") 。");
    // Back to the row of the material still shown, so that the summary line keeps naming it.
    const QSignalBlocker quiet(popup_);
    popup_->setCurrentIndex(shownRow_);
}

void WindowDatabase::Canvas1_DropObject(const QString& text)
{
    const std::string name = NameBytes(text);
    for (Integer i = 1; i <= ws_.MaterialsNumberOfFile; ++i) {
        if (!SameText(ws_.MaterialsName(static_cast<std::size_t>(i)), name)) continue;
        {
            const QSignalBlocker quiet(popup_);
            popup_->setCurrentIndex(static_cast<int>(i - 1));
        }
        PopupMenu1_Change();
        return;
    }
    // Not a catalogue name: nothing to show, and what is shown stays.
}

void WindowDatabase::ChangeMaterial()
{
    const Integer count = ws_.MaterialNumberOfData;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(std::max<Integer>(count, 0)); ++i) {
        shown_.DBMaterialWavelength(i) = ws_.MaterialWavelength(i);
        shown_.DBMaterialN(i) = ws_.MaterialN(i);
        shown_.DBMaterialK(i) = ws_.MaterialK(i);
    }
    shown_.DBMatrialComment = ws_.MaterialComment;
    shown_.DBMaterialNumberOfData = count;
    // Both ranges are set anew, so no zoom is left to undo.
    navigator_->endZoom();
    std::tie(ws_.DBgraphXmin, ws_.DBgraphXmax) = wavelengthRange(ws_);
    ws_.DBgraphYmin = 0;
    ws_.DBgraphYmax = valueRangeTop(ws_);
    comment_->setPlainText(QString::fromStdString(ws_.MaterialComment));
    canvas_->update();
}

void WindowDatabase::Draw(QPainter& painter)
{
    if (paintPlot(painter, canvas_->size())) ShowAxisRanges(axisFields_, rangeVariables());
}

bool WindowDatabase::paintPlot(QPainter& painter, QSize size) const
{
    Graphics g(painter, size.width(), size.height());
    return DrawOpticalConstantsPlot(g, ws_, popup_->currentText(), shown_, app_.antialiasedGraphs());
}

GraphPainter WindowDatabase::plotPainter() const
{
    return [this](QPainter& painter, QSize size) { paintPlot(painter, size); };
}

bool WindowDatabase::showsMaterial() const
{
    return !popup_->currentText().isEmpty();
}

void WindowDatabase::showPointerReadout(QPointF position)
{
    const PlotRanges ranges{ws_.DBgraphXmin, ws_.DBgraphXmax, ws_.DBgraphYmin, ws_.DBgraphYmax};
    ShowReadout(readoutX_, WavelengthAt(position.x(), canvas_->width(), ranges));
    ShowReadout(readoutY_, ValueAt(position.y(), canvas_->height(), ranges));
}

void WindowDatabase::enableMenuItems(MenuBar& menu)
{
    menu.item(QStringLiteral("SimulationGraph"))->setEnabled(true);
    menu.item(QStringLiteral("ViewAntialias"))->setEnabled(true);
    if (showsMaterial())
        for (const char* command : {"GraphImageSave", "GraphPrint", "EditCopy"})
            menu.item(QString::fromUtf8(command))->setEnabled(true);
    if (navigator_->canRestore()) menu.item(QStringLiteral("ViewRangeRestore"))->setEnabled(true);
}

bool WindowDatabase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize) layOut();
    return QMainWindow::eventFilter(watched, event);
}

void WindowDatabase::layOut()
{
    const int width = content_->width();
    const int height = content_->height();
    panel_->setGeometry(0, 0, kPanelWidth, height + kPanelOverhang);
    canvas_->setGeometry(kPanelWidth, 0, width - kPanelWidth, height - comment_->height() - 20);
    comment_->setGeometry(kPanelWidth, canvas_->height() + 2, canvas_->width() - 2, comment_->height());
}

}  // namespace lamivex
