#include "ui/dialogs/windowlayer.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <cmath>
#include <vector>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/cconvert.h"
#include "ui/dialogs/layertable.h"
#include "ui/dialogs/materiallist.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"
#include "ui/shell/fonts.h"
#include "ui/shell/menubar.h"
#include "ui/shell/nametext.h"
#include "ui/shell/placed.h"

namespace lamivex {

namespace {

constexpr int kWidth = 448;
constexpr int kDesignHeight = 612;  // the height the positions below were laid out for
constexpr int kMinHeight = 460;
constexpr int kMaxHeight = 1200;
constexpr Integer kMaxLayers = static_cast<Integer>(decltype(LayerStructure::Thickness)::capacity);
constexpr const char* kTooManyLayersMessage = "レイヤーは999層までです。これ以上追加できません。";
constexpr QPoint kGroupOrigin(20, 359);  // GroupBox1, whose controls are given in window coordinates

enum class Anchor {
    Fixed,            // keeps its position and size
    MovesWithBottom,  // keeps its distance to the bottom edge
    GrowsWithHeight,  // keeps its distances to the top and bottom edges
};

template <typename W>
W* placeInGroup(W* control, const char* name, const QRect& windowGeometry, const QFont& font)
{
    return Placed(control, name, windowGeometry.translated(-kGroupOrigin), font);
}

QLabel* note(QWidget* parent, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(SystemFont(11));
    return label;
}

QToolButton* arrow(QWidget* parent, const char* name, Qt::ArrowType type, int top)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setArrowType(type);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(0, top, 17, 20);
    return button;
}

// The thickness that one press of an arrow adds or takes away, chosen by dstep.
double StepOf(Integer dstep)
{
    switch (dstep) {
    case 1: return 0.1;
    case 2: return 1;
    case 3: return 10;
    case 4: return 100;
    default: return 0;
    }
}

LayerStructure DocumentStack(const Workspace& ws)
{
    LayerStructure stack;
    stack.NumberOfLayers = ws.LayerNumber;
    for (Integer i = 1; i <= ws.LayerNumber; ++i) {
        stack.NameOfMaterials(i) = ws.LayerNameOfMaterials(i);
        stack.Thickness(i) = ws.LayerThickness(i);
    }
    return stack;
}

QString ThicknessText(double thickness)
{
    return QString::fromStdString(NumberText(thickness));
}

double ReadThickness(const QString& text)
{
    return TextToNumber(text.toStdString());
}

// Whether text starts as TextToNumber reads a number (blanks, a sign, then a digit, or a point and
// a digit), rather than giving 0 for want of one.
bool StartsWithNumber(const QString& text)
{
    QStringView rest(text);
    while (rest.startsWith(u' ') || rest.startsWith(u'\t')) rest = rest.sliced(1);
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) rest = rest.sliced(1);
    if (rest.startsWith(u'.')) rest = rest.sliced(1);
    return !rest.isEmpty() && rest.front() >= u'0' && rest.front() <= u'9';
}

}  // namespace

// The window's content: every control keeps its laid-out place, and follows the height of the
// window as its anchor says.
class AnchoredPanel : public QWidget {
public:
    using QWidget::QWidget;

    template <typename W>
    W* place(W* control, const char* name, const QRect& geometry, Anchor anchor)
    {
        control->setObjectName(QString::fromUtf8(name));
        control->setGeometry(geometry);
        placements_.push_back({control, geometry, anchor});
        return control;
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int dy = height() - kDesignHeight;
        for (const Placement& p : placements_) {
            switch (p.anchor) {
            case Anchor::Fixed: break;
            case Anchor::MovesWithBottom: p.control->setGeometry(p.geometry.translated(0, dy)); break;
            case Anchor::GrowsWithHeight: p.control->setGeometry(p.geometry.adjusted(0, 0, 0, dy)); break;
            }
        }
    }

private:
    struct Placement {
        QWidget* control;
        QRect geometry;
        Anchor anchor;
    };
    std::vector<Placement> placements_;
};

WindowLayer::WindowLayer(App& app)
    : QMainWindow(&app.graphWindow(), Qt::Window), app_(app), ws_(app.workspace()), io_(app.io())
{
    setObjectName(QStringLiteral("WindowLayer"));
    setWindowTitle(QStringLiteral("レイヤー設定"));
    setAttribute(Qt::WA_DeleteOnClose);
    app.menuBar().attachTo(*this);

    auto* content = new AnchoredPanel(this);
    buildControls(content);
    setCentralWidget(content);
    const int menuHeight = menuBar()->sizeHint().height();
    setFixedWidth(kWidth);
    setMinimumHeight(kMinHeight + menuHeight);
    setMaximumHeight(kMaxHeight + menuHeight);
    resize(kWidth, kDesignHeight + menuHeight);

    registerCommand(QStringLiteral("EditUndo"), [this] { EditUndo_Action(); });
    registerCommand(QStringLiteral("EditCut"), [this] { EditCut_Action(); });
    registerCommand(QStringLiteral("MaterialDatabase"), [this] { MaterialDatabase_Action(); });

    // Opening.
    app.menuBar().enableMenuItems();
    for (Integer i = 1; i <= ws_.MaterialsNumberOfFile; ++i) {
        materialList_->addItem(NameText(ws_.MaterialsName(i)));
        io_.yield();
    }
    changeLayer_ = false;
    ShowLayer();
    BackupInitialLayer();
    // Set as the program's own choice: only a click on the box applies the list.
    applyAsYouGo_->setChecked(ws_.SequentialSim);
    if (ws_.dstep >= 1 && ws_.dstep <= 4) stepButtons_[ws_.dstep - 1]->setChecked(true);
}

// A cell still being edited commits as its editor goes; by then this window is no longer whole.
WindowLayer::~WindowLayer()
{
    layerList_->disconnect(this);
}

void WindowLayer::buildControls(AnchoredPanel* content)
{
    const QFont japanese = JapaneseFont(12);
    const QFont system = SystemFont(12);

    content->place(new QLabel(QStringLiteral("レイヤー情報"), content), "StaticText1", {10, 14, 100, 20}, Anchor::Fixed)
        ->setFont(japanese);
    layerList_ = content->place(new LayerTable(content), "ListBox1", {10, 41, 227, 267}, Anchor::GrowsWithHeight);
    layerList_->setFont(japanese);
    content->place(note(content, "レイヤーNo.は1が試料の表面、最後が基板側になります。"), "StaticText3",
                   {10, 320, 227, 40}, Anchor::MovesWithBottom);

    // The group sits between the note above and the buttons below, which both follow the bottom
    // edge; left in place it would slide under the growing list or over the buttons.
    auto* group = content->place(new QGroupBox(QStringLiteral("膜厚調整"), content), "GroupBox1",
                                 {kGroupOrigin, QSize(217, 173)}, Anchor::MovesWithBottom);
    group->setFont(system);
    placeInGroup(new QLabel(QStringLiteral("ステップ"), group), "Label1", {40, 382, 100, 20}, system);
    placeInGroup(new QLabel(QStringLiteral("加算減算"), group), "Label2", {145, 383, 61, 20}, system);
    const char* stepCaptions[] = {"0.1 nm", "1 nm", "10 nm", "100 nm"};
    const char* stepNames[] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"};
    const int stepWidths[] = {76, 76, 100, 100};
    for (int i = 0; i < 4; ++i) {
        stepButtons_[i] = placeInGroup(new QRadioButton(QString::fromUtf8(stepCaptions[i]), group), stepNames[i],
                                       {33, 406 + 25 * i, stepWidths[i], 20}, system);
        connect(stepButtons_[i], &QRadioButton::clicked, this, [this, i] { ws_.dstep = i + 1; });
    }
    auto* arrows = placeInGroup(new QWidget(group), "UpDownArrows1", {159, 406, 17, 40}, system);
    arrows->setFocusPolicy(Qt::NoFocus);
    connect(arrow(arrows, "Up", Qt::UpArrow, 0), &QToolButton::clicked, this, [this] { stepThickness(+1); });
    connect(arrow(arrows, "Down", Qt::DownArrow, 20), &QToolButton::clicked, this, [this] { stepThickness(-1); });
    applyAsYouGo_ = placeInGroup(new QCheckBox(QStringLiteral("随時結果反映させる"), group), "CheckBoxSim",
                                 {33, 504, 158, 20}, system);

    content->place(new QLabel(QStringLiteral("材料一覧"), content), "StaticText2", {330, 14, 58, 20}, Anchor::Fixed)
        ->setFont(japanese);
    materialList_ = content->place(new MaterialList(content), "ListBox2", {276, 41, 157, 424}, Anchor::GrowsWithHeight);
    materialList_->setFont(japanese);
    content->place(note(content, "材料ファイルをレイヤーリストにドラッグすると表面側に追加されます。"
                                 "また、ダブルクリックすると選択されたレイヤーの基板側に追加されます。"),
                   "StaticText4", {263, 477, 170, 86}, Anchor::MovesWithBottom);

    const auto button = [&](const char* name, const char* caption, const QRect& geometry) {
        auto* b = content->place(new QPushButton(QString::fromUtf8(caption), content), name, geometry,
                                 Anchor::MovesWithBottom);
        b->setFont(japanese);
        b->setAutoDefault(false);
        return b;
    };
    connect(button("PushButton4", "全レイヤー消去", {10, 575, 100, 20}), &QPushButton::clicked, this,
            &WindowLayer::PushButton4_Action);
    connect(button("PushButton3", "キャンセル", {249, 576, 76, 20}), &QPushButton::clicked, this,
            &WindowLayer::PushButton3_Action);
    connect(button("PushButton2", "閉じる", {356, 575, 69, 20}), &QPushButton::clicked, this,
            &WindowLayer::PushButton2_Action);

    connect(layerList_, &LayerTable::textDropped, this, &WindowLayer::ListBox1_DropObject);
    connect(layerList_, &LayerTable::cellTextEdited, this, &WindowLayer::ListBox1_CellTextChange);
    connect(layerList_, &LayerTable::cellCommitted, this, &WindowLayer::ListBox1_CellLostFocus);
    connect(materialList_, &QListWidget::itemDoubleClicked, this, &WindowLayer::ListBox2_DoubleClick);
    connect(applyAsYouGo_, &QCheckBox::clicked, this, &WindowLayer::CheckBoxSim_Action);
}

void WindowLayer::ShowLayer()
{
    fillList(DocumentStack(ws_));
}

void WindowLayer::BackupInitialLayer()
{
    initialLayer_ = DocumentStack(ws_);
    nowLayer_ = initialLayer_;
}

void WindowLayer::UpdateLayer()
{
    nowLayer_ = readList();
    if (!applyAsYouGo_->isChecked()) return;
    applyToDocument(nowLayer_);
    simulateDocument();
}

void WindowLayer::simulateDocument()
{
    // Without a grid that can be built there is nothing to simulate; the applied stack is still
    // shown in the summary line.
    if (ws_.CountMax != 0 || BuildWholeNanometreGrid(ws_, io_)) {
        ws_.CalcFinish = true;
        NewCalcMultiRT(ws_, io_);
    }
    app_.graphWindow().refreshCanvas();
}

void WindowLayer::ApplyThicknesses(const std::vector<double>& thickness)
{
    layerList_->finishEditing();
    beforeLayer_ = nowLayer_;
    for (int row = 0; row < layerList_->rowCount() && row < static_cast<int>(thickness.size()); ++row) {
        layerList_->setCellText(row, 2, ThicknessText(thickness[row]));
    }
    commitOutsideEdit();
}

void WindowLayer::ApplyStack(const LayerStructure& stack)
{
    layerList_->finishEditing();
    beforeLayer_ = nowLayer_;
    fillList(stack);
    commitOutsideEdit();
}

void WindowLayer::commitOutsideEdit()
{
    ws_.ChangeData = true;
    nowLayer_ = readList();
    applyToDocument(nowLayer_);
    simulateDocument();
    changeLayer_ = true;
    app_.menuBar().enableMenuItems();
}

void WindowLayer::LoadNewLayer()
{
    changeLayer_ = false;
    ShowLayer();
    BackupInitialLayer();
    UpdateLayer();
}

void WindowLayer::fillList(const LayerStructure& stack)
{
    layerList_->setRowCount(0);
    for (Integer i = 1; i <= stack.NumberOfLayers; ++i) {
        const int row = layerList_->rowCount();
        layerList_->addRow(QString::number(i));
        layerList_->setCellText(row, 1, NameText(cconvert(stack.NameOfMaterials(i))));
        layerList_->setCellText(row, 2, ThicknessText(stack.Thickness(i)));
        io_.yield();
    }
}

LayerStructure WindowLayer::readList()
{
    LayerStructure stack;
    stack.NumberOfLayers = layerList_->rowCount();
    for (int row = 0; row < layerList_->rowCount(); ++row) {
        stack.NameOfMaterials(row + 1) = cconvert(NameBytes(layerList_->cellText(row, 1)));
        stack.Thickness(row + 1) = ReadThickness(layerList_->cellText(row, 2));
        io_.yield();
    }
    return stack;
}

void WindowLayer::applyToDocument(const LayerStructure& stack)
{
    for (Integer i = 1; i <= stack.NumberOfLayers; ++i) {
        ws_.LayerNameOfMaterials(i) = stack.NameOfMaterials(i);
        ws_.LayerThickness(i) = stack.Thickness(i);
    }
    ws_.LayerNumber = stack.NumberOfLayers;
}

bool WindowLayer::roomForAnotherLayer()
{
    if (layerList_->rowCount() < kMaxLayers) return true;
    io_.message(kTooManyLayersMessage);
    return false;
}

void WindowLayer::placeNewLayer(int row, const QString& material)
{
    layerList_->insertRowAt(row, QStringLiteral("N"));
    layerList_->setCellText(row, 1, material);
    layerList_->setCellText(row, 2, QStringLiteral("100"));
    layerList_->renumber();
    ws_.ChangeData = true;
}

void WindowLayer::ListBox1_DropObject(const QString& text)
{
    if (roomForAnotherLayer()) {
        beforeLayer_ = nowLayer_;
        placeNewLayer(0, text);
        UpdateLayer();
        changeLayer_ = true;
    }
    app_.menuBar().enableMenuItems();
}

void WindowLayer::ListBox2_DoubleClick(QListWidgetItem* material)
{
    const QList<int> selected = layerList_->selectedRowIndexes();
    if (selected.size() != 1 || !roomForAnotherLayer()) return;
    // The selected layer's number is also the index of the row below it.
    placeNewLayer(selected.first() + 1, material->text());
    changeLayer_ = true;
}

// Every edit of the list marks the document as changed, also one that is not applied yet ("閉じる"
// writes it later); nothing the editor does clears the mark, only saving or opening a design.
void WindowLayer::ListBox1_CellTextChange()
{
    ws_.ChangeData = true;
}

void WindowLayer::ListBox1_CellLostFocus(int row, int column, const QString& before)
{
    if (closing_) return;
    if (column == 2 && !showThicknessAsStored(row, before)) return;
    const QString text = layerList_->cellText(row, column);
    const bool changed = (column == 1 && !SameText(nowLayer_.NameOfMaterials(row + 1), cconvert(NameBytes(text)))) ||
                         (column == 2 && nowLayer_.Thickness(row + 1) != ReadThickness(text));
    if (!changed) return;
    ws_.ChangeData = true;
    beforeLayer_ = nowLayer_;
    UpdateLayer();
    app_.menuBar().enableMenuItems();
}

// The list shows what is simulated: a typed thickness is shown as the number it is taken as, and
// text that is not a finite thickness of 0 or more is refused, the cell showing what it held
// before (always a number, as every cell is shown this way). False when refused.
bool WindowLayer::showThicknessAsStored(int row, const QString& before)
{
    const QString typed = layerList_->cellText(row, 2);
    const double thickness = ReadThickness(typed);
    const bool usable = StartsWithNumber(typed) && std::isfinite(thickness) && thickness >= 0;
    layerList_->setCellText(row, 2, usable ? ThicknessText(thickness) : before);
    return usable;
}

void WindowLayer::stepThickness(int direction)
{
    // The arrows take no focus, so a cell being typed in is still open: it counts first.
    layerList_->finishEditing();
    const QList<int> selected = layerList_->selectedRowIndexes();
    if (selected.isEmpty()) return;
    const int row = selected.first();
    double thickness = ReadThickness(layerList_->cellText(row, 2)) + direction * StepOf(ws_.dstep);
    if (direction < 0 && thickness < 0) thickness = 0;
    layerList_->setCellText(row, 2, ThicknessText(thickness));
    ws_.ChangeData = true;
    beforeLayer_ = nowLayer_;
    UpdateLayer();
    app_.menuBar().enableMenuItems();
}

void WindowLayer::CheckBoxSim_Action(bool checked)
{
    if (checked) UpdateLayer();
}

void WindowLayer::PushButton2_Action()
{
    applyToDocument(readList());
    close();
}

void WindowLayer::PushButton3_Action()
{
    applyToDocument(initialLayer_);
    if (applyAsYouGo_->isChecked()) {
        NewCalcMultiRT(ws_, io_);
        app_.graphWindow().refreshCanvas();
    }
    close();
}

void WindowLayer::PushButton4_Action()
{
    beforeLayer_ = nowLayer_;
    layerList_->setRowCount(0);
    ws_.ChangeData = true;
    UpdateLayer();
    changeLayer_ = true;
    app_.menuBar().enableMenuItems();
}

void WindowLayer::EditUndo_Action()
{
    changeLayer_ = false;
    fillList(beforeLayer_);
    ws_.ChangeData = true;
    UpdateLayer();
    app_.menuBar().enableMenuItems();
}

void WindowLayer::EditCut_Action()
{
    const QList<int> selected = layerList_->selectedRowIndexes();
    if (selected.isEmpty()) return;
    beforeLayer_ = nowLayer_;
    for (auto row = selected.crbegin(); row != selected.crend(); ++row) layerList_->removeRow(*row);
    // Nothing stays selected, so that a second cut needs a choice of its own.
    layerList_->clearSelection();
    layerList_->renumber();
    ws_.ChangeData = true;
    UpdateLayer();
    changeLayer_ = true;
    app_.menuBar().enableMenuItems();
}

void WindowLayer::MaterialDatabase_Action()
{
    app_.graphWindow().showOpticalConstantsWindow();
}

void WindowLayer::enableMenuItems(MenuBar& menu)
{
    if (changeLayer_) menu.item(QStringLiteral("EditUndo"))->setEnabled(true);
    if (layerList_->selectedRowIndexes().size() == 1) menu.item(QStringLiteral("EditCut"))->setEnabled(true);
    menu.item(QStringLiteral("MaterialDatabase"))->setEnabled(true);
}

void WindowLayer::closeEvent(QCloseEvent* event)
{
    closing_ = true;
    event->accept();
}

}  // namespace lamivex
