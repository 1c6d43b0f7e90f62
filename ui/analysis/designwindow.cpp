/*
 * Lets the user edit optimisation targets, choose a method, limits and needle materials, run a
 * design optimisation in the background, follow its progress and apply the resulting layer stack
 * to the document. Targets live in a table whose rows rowLine turns into text lines for
 * TargetOfLine; the same parsing serves both the run and the graph overlay. Every edit is copied
 * into the App's kept targets, from which a new window restores them. start snapshots the
 * document's layers and spectrum inputs, builds a DesignProblem and DesignSettings, and hands
 * RunDesign to run_. showProgress and finish display what the run reports, and apply refuses if
 * the inputs have changed since start; otherwise it writes the result through the layer editor and
 * reloads.
 */
#include "ui/analysis/designwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/text.h"
#include "ui/dialogs/windowlayer.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex {

namespace {

// kTargetColumns is the number of target columns (9). rowLine drops the last two, from kAngle on,
// when both are blank.
enum TargetColumn { kQuantity, kFrom, kTo, kStep, kKind, kValue, kWeight, kAngle, kPolarisation, kTargetColumns };
enum LayerColumn { kNumber, kMaterial, kThickness, kVary };

// Field text is parsed with the engine's TextToNumber; start itself checks the results for range
// and sign.
double NumberIn(const QString& text) { return TextToNumber(text.toStdString()); }

// The kinds as the table shows them.
QString KindText(TargetKind kind)
{
    // Equal breaks out of the switch and reaches the final return; rowLine maps the three
    // full-width symbols back to =, >= and <=.
    switch (kind) {
    case TargetKind::AtLeast: return QStringLiteral("≧");
    case TargetKind::AtMost: return QStringLiteral("≦");
    case TargetKind::Equal: break;
    }
    return QStringLiteral("＝");
}

// A design has no use for finer steps than 0.0001 nm, and the layer editor shows what it is given.
double DesignedThickness(double thickness) { return std::round(thickness * 1e4) / 1e4; }

double TotalThickness(const std::vector<DesignLayer>& layers)
{
    // An empty stack sums to 0.
    return std::accumulate(layers.begin(), layers.end(), 0.0, [](double sum, const DesignLayer& l) { return sum + l.thickness; });
}

}  // namespace

// The merit against the step, as a small line plot.
class MeritPlot : public QWidget {
public:
    explicit MeritPlot(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("MeritPlot"));
        setMinimumHeight(80);
    }

    // Replaces the whole series and schedules a repaint; an empty vector leaves only the frame.
    void setMerits(std::vector<double> merits)
    {
        merits_ = std::move(merits);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (merits_.empty()) return;
        // The largest merit reaches the top edge; if it is zero, negative or NaN, the negated test
        // draws no line.
        const double top = *std::max_element(merits_.begin(), merits_.end());
        if (!(top > 0)) return;
        // Points are spread across the width with 4-pixel margins; with a width of 208 and 5
        // merits, steps is 4 and merit 2 lands at x = 4 + 200·0.5 = 104. A single merit gives
        // steps 1 and sits at the left edge.
        const double steps = std::max<double>(1, static_cast<double>(merits_.size() - 1));
        QPolygonF line;
        for (std::size_t s = 0; s < merits_.size(); ++s) {
            line << QPointF(4 + (width() - 8) * static_cast<double>(s) / steps, height() - 4 - (height() - 8) * merits_[s] / top);
        }
        painter.setPen(QPen(Qt::darkBlue, 1.5));
        painter.drawPolyline(line);
        // The last merit is shown as a percentage with 4 significant digits.
        painter.drawText(6, 14, QStringLiteral("評価値 %1 %").arg(Number(Significant(merits_.back() * 100, 4))));
    }

private:
    std::vector<double> merits_;
};

DesignWindow::DesignWindow(App& app) : AnalysisWindow(app, "DesignWindow", QStringLiteral("設計最適化"))
{
    auto* targetBox = new QGroupBox(QStringLiteral("目標"), this);
    targets_ = table("TargetTable", {QStringLiteral("量 (T/R)"), QStringLiteral("開始 (nm)"), QStringLiteral("終了 (nm)"),
                                     QStringLiteral("間隔 (nm)"), QStringLiteral("種類"), QStringLiteral("目標値"),
                                     QStringLiteral("重み"), QStringLiteral("入射角"), QStringLiteral("偏光")});
    // Any unblocked cell change, whether typed or made by code, updates the kept copy and may
    // redraw the overlay.
    connect(targets_, &QTableWidget::itemChanged, this, [this] { targetsChanged(); });
    addButton_ = new QPushButton(QStringLiteral("追加"), targetBox);
    deleteButton_ = new QPushButton(QStringLiteral("削除"), targetBox);
    openButton_ = new QPushButton(QStringLiteral("開く..."), targetBox);
    saveButton_ = new QPushButton(QStringLiteral("保存..."), targetBox);
    addButton_->setObjectName(QStringLiteral("AddTargetButton"));
    deleteButton_->setObjectName(QStringLiteral("DeleteTargetButton"));
    openButton_->setObjectName(QStringLiteral("OpenTargetsButton"));
    saveButton_->setObjectName(QStringLiteral("SaveTargetsButton"));
    connect(addButton_, &QPushButton::clicked, this, &DesignWindow::addTarget);
    connect(deleteButton_, &QPushButton::clicked, this, &DesignWindow::deleteTargets);
    connect(openButton_, &QPushButton::clicked, this, &DesignWindow::openTargets);
    connect(saveButton_, &QPushButton::clicked, this, &DesignWindow::saveTargets);
    auto* targetButtons = new QHBoxLayout;
    for (QPushButton* b : {addButton_, deleteButton_, openButton_, saveButton_}) targetButtons->addWidget(b);
    targetButtons->addWidget(new QLabel(QStringLiteral("種類は ＝、≧、≦。目標値は割合 (0～1)。入射角と偏光が空欄なら設計の光。"), targetBox));
    targetButtons->addStretch(1);
    auto* targetLayout = new QVBoxLayout(targetBox);
    targetLayout->addWidget(targets_);
    targetLayout->addLayout(targetButtons);

    layers_ = table("LayerTable", {QStringLiteral("No."), QStringLiteral("材料"), QStringLiteral("膜厚 (nm)"), QStringLiteral("可変")});
    // Only each row's vary check state is read back from this table, in start.
    layers_->setSelectionMode(QAbstractItemView::NoSelection);

    auto* methodBox = new QGroupBox(QStringLiteral("方法"), this);
    refine_ = new QRadioButton(QStringLiteral("リファイン"), methodBox);
    needle_ = new QRadioButton(QStringLiteral("ニードル"), methodBox);
    refine_->setChecked(true);
    thickStart_ = new QCheckBox(QStringLiteral("厚い単層から開始:"), methodBox);
    thickMaterial_ = new QComboBox(methodBox);
    thickOptical_ = new QLineEdit(QStringLiteral("1000"), methodBox);
    refine_->setObjectName(QStringLiteral("Refine"));
    needle_->setObjectName(QStringLiteral("Needle"));
    thickStart_->setObjectName(QStringLiteral("ThickStart"));
    thickMaterial_->setObjectName(QStringLiteral("ThickMaterial"));
    thickOptical_->setObjectName(QStringLiteral("ThickOptical"));
    KeepRoomForSixDigits(thickOptical_);
    auto* methodLayout = new QVBoxLayout(methodBox);
    methodLayout->addWidget(refine_);
    methodLayout->addWidget(needle_);
    auto* thickLayout = new QHBoxLayout;
    thickLayout->addWidget(thickStart_);
    thickLayout->addWidget(thickMaterial_);
    thickLayout->addWidget(thickOptical_);
    thickLayout->addWidget(new QLabel(QStringLiteral("nm (光学膜厚)"), methodBox));
    methodLayout->addLayout(thickLayout);

    auto* candidateBox = new QGroupBox(QStringLiteral("ニードルの材料"), this);
    candidates_ = new QListWidget(candidateBox);
    candidates_->setObjectName(QStringLiteral("CandidateList"));
    auto* candidateLayout = new QVBoxLayout(candidateBox);
    candidateLayout->addWidget(candidates_);

    auto* limitBox = new QGroupBox(QStringLiteral("制限"), this);
    minThickness_ = new QLineEdit(QStringLiteral("5"), limitBox);
    maxTotal_ = new QLineEdit(limitBox);
    maxTotal_->setPlaceholderText(QStringLiteral("なし"));
    // 999 is the top of the range start accepts; see the conversion of maxLayers there.
    maxLayers_ = new QLineEdit(QStringLiteral("999"), limitBox);
    minThickness_->setObjectName(QStringLiteral("MinThickness"));
    maxTotal_->setObjectName(QStringLiteral("MaxTotal"));
    maxLayers_->setObjectName(QStringLiteral("MaxLayers"));
    auto* limitLayout = new QVBoxLayout(limitBox);
    const auto limitRow = [&](const QString& caption, QLineEdit* field, const QString& unit) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption, limitBox));
        row->addWidget(field);
        row->addWidget(new QLabel(unit, limitBox));
        limitLayout->addLayout(row);
    };
    limitRow(QStringLiteral("最小膜厚"), minThickness_, QStringLiteral("nm"));
    minThickness_->setToolTip(QStringLiteral("最適化の後、これより薄い層を除き、同じ材料の隣り合う層をまとめて、もう一度最適化します。"));
    limitRow(QStringLiteral("合計膜厚の上限"), maxTotal_, QStringLiteral("nm"));
    limitRow(QStringLiteral("層数の上限"), maxLayers_, QString());

    progress_ = progressLine();
    results_ = resultsText();
    meritPlot_ = new MeritPlot(this);

    startButton_ = namedButton(QStringLiteral("開始"), "StartButton");
    stopButton_ = namedButton(QStringLiteral("中止"), "StopButton");
    applyButton_ = namedButton(QStringLiteral("適用"), "ApplyButton");
    auto* cancelButton = namedButton(QStringLiteral("キャンセル"), "CancelButton");
    // Enter starts a run, or applies the one just made; it never cancels.
    for (QPushButton* button : {addButton_, deleteButton_, openButton_, saveButton_, startButton_, stopButton_, applyButton_, cancelButton})
        button->setAutoDefault(false);
    startButton_->setDefault(true);
    connect(startButton_, &QPushButton::clicked, this, &DesignWindow::start);
    // Stop only requests cancellation; the controls stay disabled until finish or reload calls
    // setRunning(false).
    connect(stopButton_, &QPushButton::clicked, this, [this] { run_.cancel(); });
    connect(applyButton_, &QPushButton::clicked, this, &DesignWindow::apply);
    // Cancel goes through close, so closeEvent's agreement check and overlay removal apply to it.
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);
    // Down the middle column before the needle materials on the right.
    SetTabOrder({targets_, addButton_, deleteButton_, openButton_, saveButton_, layers_, refine_, needle_, thickStart_,
                 thickMaterial_, thickOptical_, minThickness_, maxTotal_, maxLayers_, candidates_, startButton_,
                 stopButton_, applyButton_, cancelButton});

    auto* options = new QHBoxLayout;
    options->addWidget(layers_, 2);
    auto* middle = new QVBoxLayout;
    middle->addWidget(methodBox);
    middle->addWidget(limitBox);
    options->addLayout(middle, 2);
    options->addWidget(candidateBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addStretch(1);
    buttons->addWidget(applyButton_);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(targetBox, 2);
    layout->addLayout(options, 2);
    layout->addWidget(progress_);
    layout->addWidget(meritPlot_, 1);
    layout->addWidget(results_);
    layout->addLayout(buttons);
    resize(860, 720);
    // The kept targets must be restored first: reload's followLayers calls followValueUnit, which
    // compares the document's unit with the valuesInPercent_ set by restoreKeptTargets.
    restoreKeptTargets();
    reload();
    // A result stays to be read after the stack changes; 適用 tells why it no longer applies.
    watchDocument([this] {
        // The tables are rebuilt only while idle, and result_ with its text is kept, so apply can
        // report why it no longer fits.
        if (!run_.running() && DocumentLayers::Of(app_.workspace()) != stack_) followLayers();
    });
}

// Signals are blocked so inserting rows does not fire targetsChanged, whose keepTargets would
// clear kept.rows while this loop is still reading it. Short rows leave their trailing cells
// empty, and extra cells are ignored.
void DesignWindow::restoreKeptTargets()
{
    const QSignalBlocker quiet(targets_);
    for (const QStringList& cells : app_.keptTargets().rows) {
        const int row = targets_->rowCount();
        targets_->insertRow(row);
        for (int column = 0; column < kTargetColumns && column < cells.size(); ++column)
            targets_->setItem(row, column, Cell(cells[column], true));
    }
    valuesInPercent_ = app_.keptTargets().valuesInPercent;
}

// Missing items are stored as blank text, so every kept row has kTargetColumns entries. saved
// records whether the table matches a file just read or written, and valuesInPercent records the
// unit of the values.
void DesignWindow::keepTargets(bool saved)
{
    App::KeptTargets& kept = app_.keptTargets();
    kept.rows.clear();
    for (int row = 0; row < targets_->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < kTargetColumns; ++column) {
            const QTableWidgetItem* item = targets_->item(row, column);
            cells << (item ? item->text() : QString());
        }
        kept.rows << cells;
    }
    kept.saved = saved;
    kept.valuesInPercent = valuesInPercent_;
}

// An edit marks the kept copy as unsaved. During a run the overlay is left to showProgress, so an
// edit made then does not wipe the run's curve.
void DesignWindow::targetsChanged()
{
    keepTargets(false);
    if (!run_.running()) showOverlay(nullptr);
}

// Returns the window to the document's state: fresh lists, no progress, merit plot or result, and
// idle controls. Clearing result_ also disables apply and removes the reason mayClose would ask
// before closing.
void DesignWindow::reload()
{
    followLayers();
    progress_->clear();
    results_->clear();
    meritPlot_->setMerits({});
    result_.reset();
    setRunning(false);
}

// Rebuilds both layer-dependent lists and takes a new stack_ snapshot, which start and the
// document watcher compare against. Every layer starts marked as varying, a material is
// pre-checked as a needle candidate only when it is already in the stack, and the thick-start
// popup selects the stack's last material.
void DesignWindow::followLayers()
{
    followValueUnit();
    const Workspace& ws = app_.workspace();
    stack_ = DocumentLayers::Of(ws);
    layers_->setRowCount(0);
    // Workspace layers and materials are indexed from 1.
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const int row = layers_->rowCount();
        layers_->insertRow(row);
        layers_->setItem(row, kNumber, Cell(QString::number(j), false));
        layers_->setItem(row, kMaterial, Cell(Text(ws.LayerNameOfMaterials(j)), false));
        layers_->setItem(row, kThickness, Cell(Number(ws.LayerThickness(j)), false));
        auto* vary = Cell(QString(), false);
        vary->setFlags(vary->flags() | Qt::ItemIsUserCheckable);
        vary->setCheckState(Qt::Checked);
        layers_->setItem(row, kVary, vary);
    }
    candidates_->clear();
    thickMaterial_->clear();
    for (Integer m = 1; m <= ws.MaterialsNumberOfFile; ++m) {
        const std::string& name = ws.MaterialsName(m);
        auto* item = new QListWidgetItem(Text(name), candidates_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool inStack = std::find(stack_.materials.begin(), stack_.materials.end(), name) != stack_.materials.end();
        item->setCheckState(inStack ? Qt::Checked : Qt::Unchecked);
        thickMaterial_->addItem(Text(name));
    }
    if (!stack_.materials.empty()) thickMaterial_->setCurrentText(Text(stack_.materials.back()));
}

void DesignWindow::showTargets(const std::vector<Target>& targets)
{
    const QSignalBlocker quiet(targets_);
    targets_->setRowCount(0);
    for (const Target& t : targets) {
        const int row = targets_->rowCount();
        targets_->insertRow(row);
        targets_->setItem(row, kQuantity, Cell(t.quantity == TargetQuantity::T ? QStringLiteral("T") : QStringLiteral("R"), true));
        targets_->setItem(row, kFrom, Cell(Number(t.from), true));
        targets_->setItem(row, kTo, Cell(Number(t.to), true));
        targets_->setItem(row, kStep, Cell(Number(t.step), true));
        targets_->setItem(row, kKind, Cell(KindText(t.kind), true));
        targets_->setItem(row, kValue, Cell(Number(t.value * valueUnit()), true));
        targets_->setItem(row, kWeight, Cell(Number(t.weight), true));
        targets_->setItem(row, kAngle, Cell(t.light ? Number(t.light->angle) : QString(), true));
        targets_->setItem(row, kPolarisation, Cell(t.light ? Text(std::string(PolarisationKeyword(t.light->polarisation))) : QString(), true));
    }
}

void DesignWindow::followValueUnit()
{
    // The header follows the unit on every call; the values change only when the unit differs from
    // the one they are held in.
    const bool percent = app_.workspace().MeasuredInPercent;
    targets_->horizontalHeaderItem(kValue)->setText(percent ? QStringLiteral("目標値 (%)") : QStringLiteral("目標値"));
    if (percent == valuesInPercent_) return;
    const QSignalBlocker quiet(targets_);
    // Each numeric value is rescaled in place, for example 0.9 becomes 90 when switching to
    // percent; text that is not a number is left as it is.
    for (int row = 0; row < targets_->rowCount(); ++row) {
        QTableWidgetItem* item = targets_->item(row, kValue);
        bool number = false;
        const double value = item ? item->text().toDouble(&number) : 0;
        if (number) item->setText(Number(percent ? value * 100 : value / 100));
    }
    valuesInPercent_ = percent;
    // The targets are the same in the new unit, so the kept copy keeps its saved flag.
    keepTargets(app_.keptTargets().saved);
}

bool DesignWindow::event(QEvent* event)
{
    // The document's unit may have changed while this window was hidden or in the background, so
    // the values are rechecked on show and on activation.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) followValueUnit();
    return AnalysisWindow::event(event);
}

// Builds the comma-separated line TargetOfLine reads: cells trimmed, quantity in upper case,
// full-width kinds in ASCII, polarisation in lower case, and a value always as a fraction. For
// example, in percent, the row R, 400, 700, 10, ≧, 90, 1 with blank light becomes
// R,400,700,10,>=,0.9,1.
std::string DesignWindow::rowLine(int row) const
{
    QStringList fields;
    for (int column = 0; column < kTargetColumns; ++column) {
        const QTableWidgetItem* item = targets_->item(row, column);
        fields << (item ? item->text().trimmed() : QString());
    }
    fields[kQuantity] = fields[kQuantity].toUpper();
    fields[kKind].replace(QStringLiteral("＝"), QStringLiteral("=")).replace(QStringLiteral("≧"), QStringLiteral(">=")).replace(QStringLiteral("≦"), QStringLiteral("<="));
    fields[kPolarisation] = fields[kPolarisation].toLower();
    bool number = false;
    const double value = fields[kValue].toDouble(&number);
    // A blank or non-numeric value is passed on unchanged for TargetOfLine to judge.
    if (valuesInPercent_ && number) fields[kValue] = Number(value / 100);
    // Without an angle and a polarisation of its own a target takes the design's light.
    if (fields[kAngle].isEmpty() && fields[kPolarisation].isEmpty()) fields = fields.mid(0, kAngle);
    return fields.join(QLatin1Char(',')).toStdString();
}

// Stops at the first row that fails, reports it with a 1-based row number and returns nothing. An
// empty table gives an empty vector.
std::optional<std::vector<Target>> DesignWindow::targetsFromTable()
{
    std::vector<Target> targets;
    for (int row = 0; row < targets_->rowCount(); ++row) {
        const auto target = TargetOfLine(rowLine(row));
        if (const auto* why = std::get_if<std::string>(&target)) {
            app_.io().message("目標の " + std::to_string(row + 1) + " 行目が正しくありません: " + *why);
            return std::nullopt;
        }
        targets.push_back(std::get<Target>(target));
    }
    return targets;
}

void DesignWindow::addTarget()
{
    const int row = targets_->rowCount();
    const Workspace& ws = app_.workspace();
    Target added;
    added.quantity = TargetQuantity::R;
    // The new row is R over the document's wavelength range. With waveMin and waveMax unset it
    // becomes 400 to 700 nm, and whenever waveMax is not above the start, the end is the start +
    // 300. Step, kind, value and weight come from Target's defaults.
    added.from = ws.waveMin > 0 ? ws.waveMin : 400;
    added.to = ws.waveMax > added.from ? ws.waveMax : added.from + 300;
    // Signals are blocked during the insertion, so the single targetsChanged call at the end does
    // the keeping and the redraw.
    const QSignalBlocker quiet(targets_);
    targets_->insertRow(row);
    const QString cells[] = {QStringLiteral("R"), Number(added.from), Number(added.to), Number(added.step), KindText(added.kind),
                             Number(added.value * valueUnit()), Number(added.weight), QString(), QString()};
    for (int column = 0; column < kTargetColumns; ++column) targets_->setItem(row, column, Cell(cells[column], true));
    targetsChanged();
}

// Each selected row is collected once and rows are removed from the highest index down, so earlier
// removals do not shift the indices still waiting.
void DesignWindow::deleteTargets()
{
    QList<int> rows;
    for (const QModelIndex& index : targets_->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row())) rows << index.row();
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows) targets_->removeRow(row);
    targetsChanged();
}

void DesignWindow::openTargets()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("目標ファイルを開く"), QString(),
                                                      QStringLiteral("目標ファイル (*.target);;すべてのファイル (*)"));
    // A cancelled dialog or a failed read leaves the table untouched.
    if (file.isEmpty()) return;
    const auto targets = ReadTargetFile(file.toStdString(), app_.io());
    if (!targets) return;
    showTargets(*targets);
    // The loaded targets now match the file, so the kept copy is marked as saved.
    keepTargets(true);
    showOverlay(nullptr);
}

void DesignWindow::saveTargets()
{
    // Parsing happens before the dialog, so a bad row is reported without asking for a file name;
    // the kept copy is marked saved only when the write succeeds.
    const auto targets = targetsFromTable();
    if (!targets) return;
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("目標ファイルを保存"), QStringLiteral("targets.target"),
                                                QStringLiteral("目標ファイル (*.target)"));
    if (file.isEmpty()) return;
    if (WriteTargetFile(file.toStdString(), *targets, app_.io())) keepTargets(true);
}

void DesignWindow::showOverlay(const std::vector<DesignLayer>* layers)
{
    Overlay overlay;
    // Curves are drawn only when layers are given and a preview problem exists; a nullptr argument
    // shows the targets alone. preview_ is empty when the document has one wavelength point or
    // none.
    if (layers && preview_) {
        // The preview problem has a single target, so front() is its spectrum.
        Spectrum spectrum = TargetSpectra(*preview_, *layers).front();
        overlay = SpectrumOverlay(preview_->groups.front().design.wavelength, std::move(spectrum.T), std::move(spectrum.R), true);
    }
    // The targets as the table holds them now; rows that cannot be read are left out.
    for (int row = 0; row < targets_->rowCount(); ++row) {
        const auto target = TargetOfLine(rowLine(row));
        if (const auto* t = std::get_if<Target>(&target)) overlay.targets.push_back(*t);
    }
    app_.graphWindow().showOverlay(this, std::move(overlay));
}

void DesignWindow::start()
{
    // If the document's layers changed since the tables were filled, the tables are reloaded and
    // the run is refused, so the vary list always lines up with the current layers.
    if (run_.running()) return;
    Workspace& ws = app_.workspace();
    if (DocumentLayers::Of(ws) != stack_) {
        reload();
        app_.io().message("設計が変わったので表を読み直しました。設定を確かめてから、もう一度開始してください。");
        return;
    }
    const auto targets = targetsFromTable();
    if (!targets) return;
    std::vector<std::string> names;
    for (int i = 0; i < candidates_->count(); ++i) {
        if (candidates_->item(i)->checkState() == Qt::Checked) names.push_back(candidates_->item(i)->text().toStdString());
    }
    const bool thick = thickStart_->isChecked();
    const std::string thickName = thickMaterial_->currentText().toStdString();
    // The thick-start material is added to needed so the problem holds it; indexOf turns each name
    // into its position in problem.materialNames.
    std::vector<std::string> needed = names;
    if (thick) needed.push_back(thickName);
    DocumentDesignProblem document = DesignProblemOfDocument(ws, *targets, needed);
    if (!document.problem) {
        app_.io().message(document.message);
        return;
    }
    DesignProblem problem = std::move(*document.problem);
    const auto indexOf = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(problem.materialNames.begin(), problem.materialNames.end(), name) -
                                        problem.materialNames.begin());
    };
    DesignSettings settings;
    settings.method = needle_->isChecked() ? DesignMethod::Needle : DesignMethod::Refine;
    for (const std::string& name : names) settings.candidates.push_back(indexOf(name));
    settings.minThickness = NumberIn(minThickness_->text());
    if (!maxTotal_->text().trimmed().isEmpty()) settings.maxTotal = NumberIn(maxTotal_->text());
    const double maxLayers = NumberIn(maxLayers_->text());
    // Entries outside 1 to 999, or not numbers, become 0 because NaN fails both tests; 12.7
    // truncates to 12.
    settings.maxLayers = maxLayers >= 1 && maxLayers <= 999 ? static_cast<std::size_t>(maxLayers) : 0;
    if (thick) {
        const double optical = NumberIn(thickOptical_->text());
        if (!(optical > 0) || !std::isfinite(optical)) {
            app_.io().message("厚い初期層の光学膜厚は正の数値にしてください。");
            return;
        }
        // The thick start replaces the whole stack with one layer of the chosen material, so vary
        // gets exactly one entry.
        problem.layers = {ThickStartLayer(problem, indexOf(thickName), optical)};
        settings.vary = {true};
    } else {
        for (int row = 0; row < layers_->rowCount(); ++row) settings.vary.push_back(layers_->item(row, kVary)->checkState() == Qt::Checked);
    }
    if (const auto message = DesignSettingsProblem(problem, settings)) {
        app_.io().message(*message);
        return;
    }
    // The design's curve on the graph's grid, with the same materials in the same order.
    preview_.reset();
    // The preview target is one T target over the graph's wavelengths with an even step: 400 to
    // 800 nm in 201 points gives (800 − 400)/200 = 2 nm. It uses the same needed list, so its
    // material indices match the run's.
    if (ws.CountMax > 1) {
        const Target grid{TargetQuantity::T, ws.Wavelength(1), ws.Wavelength(ws.CountMax),
                          (ws.Wavelength(ws.CountMax) - ws.Wavelength(1)) / static_cast<double>(ws.CountMax - 1),
                          TargetKind::Equal, 0, 1, std::nullopt};
        preview_ = DesignProblemOfDocument(ws, {grid}, needed).problem;
    }
    // apply uses both of these later: the names behind the result's material indices, and the
    // inputs to compare the document against.
    problem_ = problem;
    designedFor_ = SpectrumInputs::Of(ws);
    result_.reset();
    results_->clear();
    meritPlot_->setMerits({});
    progress_->setText(QStringLiteral("最適化中..."));
    setRunning(true);
    // problem is moved into the task and settings copied, so the run works on its own data. Each
    // progress report updates a Shown: layers, step and iterations are replaced, and the merit is
    // appended.
    run_.start([this, problem = std::move(problem), settings] {
        const DesignControl control{run_.cancelled(), [this](const DesignProgress& p) {
                                        run_.leave([&p](Shown& shown) {
                                            shown.layers = p.layers;
                                            shown.merits.push_back(p.merit);
                                            shown.step = p.step;
                                            shown.iterations = p.iterations;
                                        });
                                    }};
        return RunDesign(problem, settings, control);
    });
}

// shown.merits.back() is read, so Shown must hold at least one merit when this is called.
void DesignWindow::showProgress(const Shown& shown)
{
    // A refinement counts its iterations; a synthesis its steps, as its result will.
    const bool refinement = refine_->isChecked();
    progress_->setText(((refinement ? QStringLiteral("反復 %1") : QStringLiteral("ステップ %1")) +
                        QStringLiteral("　評価値 %2 %　層数 %3　合計膜厚 %4 nm"))
                           .arg(refinement ? shown.iterations : shown.step)
                           .arg(Number(Significant(shown.merits.back() * 100, 4)))
                           .arg(shown.layers.size())
                           .arg(Number(Significant(TotalThickness(shown.layers), 6))));
    meritPlot_->setMerits(shown.merits);
    showOverlay(&shown.layers);
}

// The radio button still shows the method chosen at start, because setRunning disabled it for the
// whole run.
void DesignWindow::finish(DesignResult outcome)
{
    result_ = std::move(outcome);
    const DesignResult& result = *result_;
    showOverlay(&result.layers);
    QStringList lines;
    const bool refinement = refine_->isChecked();
    lines << (QStringLiteral("評価値: %1 % → %2 %　") + (refinement ? QStringLiteral("反復: %3") : QStringLiteral("ステップ: %3")) +
              QStringLiteral("　層数: %4　合計膜厚: %5 nm　時間: %6 秒"))
                 .arg(Number(Significant(result.meritBefore * 100, 4)), Number(Significant(result.meritAfter * 100, 4)))
                 .arg(refinement ? result.iterations : result.steps)
                 .arg(result.layers.size())
                 .arg(Number(Significant(TotalThickness(result.layers), 6)))
                 .arg(Number(Significant(result.seconds, 2)));
    lines << Text(DesignEndMessage(result.end));
    results_->setText(lines.join(QStringLiteral("\n")));
    setRunning(false);
}

void DesignWindow::setRunning(bool running)
{
    // Start and stop enable each other in turn. Apply is enabled only when idle with a result, and
    // it then becomes the default, so Enter applies; otherwise Enter starts a run.
    startButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
    applyButton_->setEnabled(!running && result_.has_value());
    (!running && result_ ? applyButton_ : startButton_)->setDefault(true);
    for (QWidget* control : std::initializer_list<QWidget*>{targets_, addButton_, deleteButton_, openButton_, saveButton_, layers_,
                                                            refine_, needle_, candidates_, minThickness_, maxTotal_, maxLayers_,
                                                            thickStart_, thickMaterial_, thickOptical_}) {
        // Every input is disabled while running, so the table and settings match the problem the
        // run was given.
        control->setEnabled(!running);
    }
}

void DesignWindow::apply()
{
    if (!result_ || !problem_) return;
    // Any change to the layers, substrate, back side, light or wavelength range since start makes
    // the result inapplicable.
    if (SpectrumInputs::Of(app_.workspace()) != designedFor_) {
        app_.io().message("最適化の後で設計(層、基板、基板裏面、光または波長範囲)が変わったため、適用できません。もう一度開始してください。");
        return;
    }
    LayerStructure stack;
    // LayerStructure is 1-based, and material indices from the result name entries of
    // problem_->materialNames.
    stack.NumberOfLayers = static_cast<Integer>(result_->layers.size());
    for (std::size_t j = 0; j < result_->layers.size(); ++j) {
        stack.NameOfMaterials(static_cast<Integer>(j) + 1) = problem_->materialNames[result_->layers[j].material];
        stack.Thickness(static_cast<Integer>(j) + 1) = DesignedThickness(result_->layers[j].thickness);
    }
    // reload clears the result text, so it is saved here and restored afterwards for reading.
    const QString shown = results_->text();
    app_.graphWindow().showLayerEditor().ApplyStack(stack);
    reload();
    results_->setText(shown);
    showOverlay(nullptr);
    // After the layer editor is shown, this window is brought back to the front.
    raise();
    activateWindow();
}

bool DesignWindow::mayClose()
{
    // A prompt appears only for a finished result that has not been applied; apply's reload clears
    // result_, and a running job is stopped by closeEvent instead.
    return !result_ || run_.running() ||
           AskToDrop(this, windowTitle(), QStringLiteral("最適化の結果をまだ適用していません。適用せずに閉じますか?"));
}

void DesignWindow::closeEvent(QCloseEvent* event)
{
    // A refused close leaves the window and any run as they were; an agreed close stops the run
    // and removes this window's overlay from the graph.
    if (!closeAgreed()) {
        event->ignore();
        return;
    }
    run_.stop();
    app_.graphWindow().showOverlay(this, std::nullopt);
    event->accept();
}

}  // namespace lamivex
