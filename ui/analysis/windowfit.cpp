/*
 * Fits the thicknesses of the document's layers to its reference spectrum and shows the result
 * beside each layer. follow() rebuilds the table and options from the workspace and records what
 * it saw in followed_; start() reads the controls into FitSettings, builds the fit input and hands
 * FitThicknesses to run_. Each iteration is left in run_ as a Shown for showProgress, which
 * redraws the graph window's overlay, and finish() stores the result and fills the table.
 * fittedFrom_ records the document a result belongs to: follow() drops the result when the design
 * or reference changes, and apply() refuses to write thicknesses into a changed document.
 */
#include "ui/analysis/windowfit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <cmath>

#include "analysis/documentfit.h"
#include "engine/measurement.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/textfile.h"
#include "ui/dialogs/windowlayer.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex {

namespace {

// Table column indices, in the same order as the headings given to table() in the constructor;
// kColumns is the count that reportText loops over.
enum Column { kNumber, kMaterial, kThickness, kVary, kLower, kUpper, kFitted, kSigma, kColumns };

// The number a field holds, or nothing when its text is not one.
std::optional<double> StrictNumber(const QString& text)
{
    bool ok = false;
    // The C locale makes '.' the decimal separator whatever the user's locale is, and the isfinite
    // test rejects "inf" and "nan" even though they parse.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A fitted thickness to the decimal its error justifies (the second significant digit of σ), at
// most four decimals.
double FittedThickness(double thickness, double sigma)
{
    int decimals = 4;
    // Example: σ = 0.034 gives log10 ≈ −1.47, floor −2 and 1 − (−2) = 3 decimals, so 123.45678
    // becomes 123.457; σ = 5 gives 1 decimal; σ = 250 gives −1, clamped to 0. A σ that is zero,
    // negative or not finite keeps 4 decimals.
    if (std::isfinite(sigma) && sigma > 0) decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(sigma))), 0, 4);
    const double scale = std::pow(10, decimals);
    return std::round(thickness * scale) / scale;
}

// One line describing the incident light; at 0° the s and p cases coincide, so the polarisation is
// left out there.
QString LightText(const Workspace& ws)
{
    const QString polarisation = ws.IncidentPolarisation == Polarisation::S   ? QStringLiteral("s偏光")
                                 : ws.IncidentPolarisation == Polarisation::P ? QStringLiteral("p偏光")
                                                                              : QStringLiteral("無偏光");
    return QStringLiteral("入射角: ") + Number(ws.IncidentAngle) + QStringLiteral("° ") +
           (ws.IncidentAngle == 0 ? QString() : polarisation);
}

}  // namespace

WindowFit::WindowFit(App& app) : AnalysisWindow(app, "WindowFit", QStringLiteral("測定データにフィット"))
{
    table_ = table("LayerTable", {QStringLiteral("No."), QStringLiteral("材料"), QStringLiteral("膜厚 (nm)"),
                                  QStringLiteral("可変"), QStringLiteral("下限"), QStringLiteral("上限"),
                                  QStringLiteral("フィット値"), QStringLiteral("±1σ")});
    table_->setSelectionMode(QAbstractItemView::NoSelection);

    QGroupBox* quantities = quantitiesBox(fitT_, fitR_);

    QGroupBox* band = bandBox(bandFrom_, bandTo_);

    perMaterial_ = new QCheckBox(QStringLiteral("材料ごとの膜厚係数"), this);
    perMaterial_->setObjectName(QStringLiteral("PerMaterial"));
    unit_ = new QLabel(this);
    unit_->setObjectName(QStringLiteral("UnitLine"));
    backSurface_ = new QLabel(this);
    backSurface_->setObjectName(QStringLiteral("BackSurfaceLine"));
    light_ = new QLabel(this);
    light_->setObjectName(QStringLiteral("LightLine"));
    held_ = new QLabel(this);
    held_->setObjectName(QStringLiteral("HeldLine"));
    progress_ = progressLine();
    results_ = resultsText();
    results_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // However many notes a fit leaves, they scroll; the table keeps its room.
    auto* resultsArea = new QScrollArea(this);
    resultsArea->setObjectName(QStringLiteral("ResultsArea"));
    resultsArea->setWidget(results_);
    resultsArea->setWidgetResizable(true);
    resultsArea->setFrameShape(QFrame::NoFrame);
    // The cap keeps the results area from taking height away from the layer table, which is given
    // the stretch below.
    resultsArea->setMaximumHeight(110);

    startButton_ = namedButton(QStringLiteral("開始"), "StartButton");
    stopButton_ = namedButton(QStringLiteral("中止"), "StopButton");
    applyButton_ = namedButton(QStringLiteral("適用"), "ApplyButton");
    copyButton_ = namedButton(QStringLiteral("結果をコピー"), "CopyButton");
    saveButton_ = namedButton(QStringLiteral("結果を保存..."), "SaveButton");
    auto* cancelButton = namedButton(QStringLiteral("キャンセル"), "CancelButton");
    // Enter starts a fit, or applies the one just made; it never cancels.
    for (QPushButton* button : {startButton_, stopButton_, applyButton_, copyButton_, saveButton_, cancelButton})
        button->setAutoDefault(false);
    startButton_->setDefault(true);
    connect(startButton_, &QPushButton::clicked, this, &WindowFit::start);
    // Stopping only asks the run to cancel; the fit sees this through run_.cancelled(), which
    // start() passes into FitControl.
    connect(stopButton_, &QPushButton::clicked, this, [this] { run_.cancel(); });
    connect(applyButton_, &QPushButton::clicked, this, &WindowFit::apply);
    connect(copyButton_, &QPushButton::clicked, this, &WindowFit::copyReport);
    connect(saveButton_, &QPushButton::clicked, this, &WindowFit::saveReport);
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);
    // Focus goes from the table through the options to the buttons, with Apply placed after Save
    // even though it sits after the stretch in the button row.
    SetTabOrder({table_, fitT_, fitR_, bandFrom_, bandTo_, perMaterial_, resultsArea, startButton_, stopButton_,
                 copyButton_, saveButton_, applyButton_, cancelButton});

    auto* options = new QGridLayout;
    options->addWidget(quantities, 0, 0);
    options->addWidget(band, 1, 0);
    auto* documentLines = new QVBoxLayout;
    documentLines->addWidget(unit_);
    documentLines->addWidget(backSurface_);
    documentLines->addWidget(light_);
    documentLines->addWidget(perMaterial_);
    // The document lines span both option rows, beside the quantities and band boxes.
    options->addLayout(documentLines, 0, 1, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addWidget(copyButton_);
    buttons->addWidget(saveButton_);
    buttons->addStretch(1);
    buttons->addWidget(applyButton_);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addWidget(held_);
    layout->addLayout(options);
    layout->addWidget(progress_);
    layout->addWidget(resultsArea);
    layout->addLayout(buttons);
    resize(760, 560);

    // While a fit runs the table stays as it was started; finish() catches up with any change.
    // Comparing snapshots stops the table from being rebuilt on document changes that do not touch
    // what the window follows.
    watchDocument([this] {
        if (!run_.running() && followedOfDocument() != followed_) follow();
    });
    // Fills the table and options for the first time; because no rows exist yet, the defaults for
    // band and quantities are loaded.
    follow();
}

// The reference values are stored as bit patterns so that comparing two snapshots is exact, and a
// NaN in the data compares equal to itself instead of making every snapshot look changed.
WindowFit::Followed WindowFit::followedOfDocument() const
{
    const Workspace& ws = app_.workspace();
    Followed now{SpectrumInputs::Of(ws), {}, ws.MeasuredInPercent};
    // Workspace data indices are 1-based, up to CountMaxData.
    for (Integer i = 1; i <= ws.CountMaxData; ++i)
        for (const double v : {ws.WavelengthData(i), ws.Transmittance(i), ws.Reflectance(i)})
            now.reference.push_back(std::bit_cast<std::uint64_t>(v));
    return now;
}

void WindowFit::follow()
{
    const Workspace& ws = app_.workspace();
    const Followed now = followedOfDocument();
    const FitSettings defaults = DefaultFitSettings(ws);
    // A reference counts as the same only once rows exist, so the first follow() always loads the
    // default band and quantities.
    const bool sameReference = now.reference == followed_.reference && table_->rowCount() > 0;
    // A result stays beside the layers it was fitted to through a change of thickness (its own
    // 適用 among them), never beside another design or another reference spectrum.
    if (result_ && (now.spectrum.materials != fittedFrom_.spectrum.materials ||
                    now.spectrum.substrate != fittedFrom_.spectrum.substrate || now.reference != fittedFrom_.reference)) {
        clearResult();
        // The overlay drawn for the dropped result would describe another design, so it is removed
        // along with the result.
        app_.graphWindow().showOverlay(this, std::nullopt);
    }
    // A row keeps what the user set while it holds the same material and its thickness stays
    // within the bounds set for it.
    std::vector<std::string> materials;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) materials.push_back(ws.LayerNameOfMaterials(j));
    for (int row = 0; row < static_cast<int>(materials.size()); ++row) {
        const std::size_t j = static_cast<std::size_t>(row);
        // A row is kept only if it existed before and its material at that index matches the one
        // in the last snapshot; inserting a layer above therefore resets every row below it.
        const bool kept = row < table_->rowCount() && j < followed_.spectrum.materials.size() &&
                          followed_.spectrum.materials[j] == materials[j];
        if (!kept) {
            // Rows that already exist are overwritten in place; new ones are added at the end.
            if (row >= table_->rowCount()) table_->insertRow(row);
            table_->setItem(row, kNumber, Cell(QString::number(row + 1), false));
            table_->setItem(row, kMaterial, Cell(Text(materials[j]), false));
            table_->setItem(row, kThickness, Cell(QString(), false));
            auto* vary = Cell(QString(), false);
            vary->setFlags(vary->flags() | Qt::ItemIsUserCheckable);
            table_->setItem(row, kVary, vary);
            // Only the lower and upper bounds are created with the second Cell argument set to
            // true.
            table_->setItem(row, kLower, Cell(QString(), true));
            table_->setItem(row, kUpper, Cell(QString(), true));
            table_->setItem(row, kFitted, Cell(QString(), false));
            table_->setItem(row, kSigma, Cell(QString(), false));
        }
        const double thickness = ws.LayerThickness(row + 1);
        const auto lower = StrictNumber(table_->item(row, kLower)->text());
        const auto upper = StrictNumber(table_->item(row, kUpper)->text());
        // Settings are reset to the defaults when the row is new, a bound does not parse, or the
        // document thickness lies outside them; e.g. bounds 50–150 and a new thickness of 160
        // reset vary, lower and upper.
        if (!kept || !lower || !upper || thickness < *lower || thickness > *upper) {
            table_->item(row, kVary)->setCheckState(defaults.vary[j] ? Qt::Checked : Qt::Unchecked);
            table_->item(row, kLower)->setText(Number(defaults.lower[j]));
            table_->item(row, kUpper)->setText(Number(defaults.upper[j]));
        }
        // The current document thickness is always shown, kept row or not.
        table_->item(row, kThickness)->setText(Number(thickness));
    }
    // Drops the trailing rows when the document now has fewer layers.
    table_->setRowCount(static_cast<int>(materials.size()));
    // The quantities and band the user chose stay as long as the reference spectrum is unchanged.
    if (!sameReference) {
        fitT_->setChecked(defaults.fitT);
        fitR_->setChecked(defaults.fitR);
        bandFrom_->setText(Number(defaults.bandFrom));
        bandTo_->setText(Number(defaults.bandTo));
    }
    unit_->setText(QStringLiteral("測定値の単位: ") + Text(MeasuredUnitName(ws)) +
                   QStringLiteral("。ファイルメニューの「参照データはパーセント」で変更できます"));
    backSurface_->setText(ws.UramenKyomen ? QStringLiteral("基板裏面: 鏡面") : QStringLiteral("基板裏面: 粗面"));
    light_->setText(LightText(ws));
    held_->setText(Text(HeldZeroLayersNote(ws)));
    // The held-layers line takes room only when there is a note to show.
    held_->setVisible(!held_->text().isEmpty());
    followed_ = now;
    // Refreshes which buttons are enabled now that the table and result may have changed.
    setRunning(false);
}

// Every field is read even after a failure (a bad value counts as 0), but only the first problem
// is reported and any problem yields nothing. The percent flag comes from the document, not a
// control.
std::optional<FitSettings> WindowFit::settingsFromControls(std::string& problem) const
{
    FitSettings settings;
    settings.fitT = fitT_->isChecked();
    settings.fitR = fitR_->isChecked();
    settings.percent = app_.workspace().MeasuredInPercent;
    settings.perMaterial = perMaterial_->isChecked();
    const auto read = [&problem](const QString& text, const std::string& field) {
        const std::optional<double> value = StrictNumber(text);
        if (!value && problem.empty()) problem = field + "(" + text.toStdString() + ")が数値ではありません。";
        return value.value_or(0);
    };
    settings.bandFrom = read(bandFrom_->text(), "波長範囲の始まり");
    settings.bandTo = read(bandTo_->text(), "波長範囲の終わり");
    for (int row = 0; row < table_->rowCount(); ++row) {
        const std::string layer = "層 " + std::to_string(row + 1);
        settings.vary.push_back(table_->item(row, kVary)->checkState() == Qt::Checked);
        settings.lower.push_back(read(table_->item(row, kLower)->text(), layer + " の下限"));
        settings.upper.push_back(read(table_->item(row, kUpper)->text(), layer + " の上限"));
    }
    if (!problem.empty()) return std::nullopt;
    return settings;
}

void WindowFit::start()
{
    // A second start while a fit runs is ignored.
    if (run_.running()) return;
    // The controls are brought up to date with the document first, so the settings read below
    // describe the current stack.
    if (followedOfDocument() != followed_) follow();
    Workspace& ws = app_.workspace();
    std::string problem;
    const std::optional<FitSettings> settings = settingsFromControls(problem);
    if (!settings) {
        app_.io().message(problem);
        return;
    }
    // The document may not allow a fit with these settings; its message then explains why, and the
    // previous result is kept.
    DocumentFitInput document = FitInputOfDocument(ws, *settings);
    if (!document.input) {
        app_.io().message(document.message);
        return;
    }
    input_ = std::move(document.input);
    // The snapshot the fit is made from: follow() and apply() compare later snapshots against it.
    fittedFrom_ = followed_;
    clearResult();
    applied_ = false;

    // The graph window shows the fitted curve on its own grid while the fit runs: the design is
    // taken afresh for every fit, since the stack may have changed since the last.
    preview_.reset();
    if (ws.CountMax > 0) {
        // The preview design uses the CountMax wavelengths that start at Wavelength(1); with no
        // grid there is no preview, and previewCurve then draws nothing.
        preview_ = DesignOfDocument(ws, std::vector<double>(&ws.Wavelength(1), &ws.Wavelength(1) + ws.CountMax)).design;
    }

    progress_->setText(QStringLiteral("フィット中..."));
    setRunning(true);
    // The init-captures copy the input and settings into the task, so it does not read input_ or
    // the controls while it runs.
    run_.start([this, input = *input_, settings = *settings] {
        const FitControl control{run_.cancelled(), [this](const FitProgress& p) {
                                     // Each progress report overwrites the single Shown, so only
                                     // the latest iteration is shown.
                                     run_.leave([&p](Shown& shown) { shown = {p.thickness, p.iteration, p.rms}; });
                                 }};
        return FitThicknesses(input, settings, control);
    });
}

void WindowFit::showProgress(const Shown& shown)
{
    const QString unit = app_.workspace().MeasuredInPercent ? QStringLiteral(" %") : QString();
    progress_->setText(QStringLiteral("反復 %1　RMS差 %2%3").arg(shown.iteration).arg(Number(Significant(shown.rms, 4)), unit));
    previewCurve(shown.thickness);
}

// Draws the final thicknesses, then runs follow() for any document change that was ignored while
// the fit ran.
void WindowFit::finish(FitResult result)
{
    result_ = std::move(result);
    previewCurve(result_->thickness);
    showResult();
    setRunning(false);
    if (followedOfDocument() != followed_) follow();
}

void WindowFit::clearResult()
{
    result_.reset();
    results_->clear();
    for (int row = 0; row < table_->rowCount(); ++row) {
        table_->item(row, kFitted)->setText(QString());
        table_->item(row, kSigma)->setText(QString());
    }
}

// The loop stops at the shorter of the table and the result, in case they differ in length.
void WindowFit::showResult()
{
    const FitResult& result = *result_;
    for (int row = 0; row < table_->rowCount() && row < static_cast<int>(result.thickness.size()); ++row) {
        const std::size_t j = static_cast<std::size_t>(row);
        const double sigma = result.sigma[j];
        bool varied = false, atBound = false;
        // With factors per material one parameter can cover several layers. A layer counts as
        // varied if any parameter lists it, and atBound comes from the last parameter that lists
        // it.
        for (const FitParameter& p : result.parameters) {
            if (std::find(p.layers.begin(), p.layers.end(), j) == p.layers.end()) continue;
            varied = true;
            atBound = p.atBound;
        }
        table_->item(row, kFitted)->setText(Number(FittedThickness(result.thickness[j], sigma)));
        // A result at a bound shows "境界" instead of a σ; a layer that was held, or one whose σ is
        // not finite, shows a dash.
        table_->item(row, kSigma)->setText(atBound                           ? QStringLiteral("境界")
                                           : varied && std::isfinite(sigma) ? Number(Significant(sigma, 2))
                                                                            : QStringLiteral("—"));
    }
    QStringList lines;
    const QString unit = app_.workspace().MeasuredInPercent ? QStringLiteral(" %") : QString();
    lines << QStringLiteral("RMS差: %1%3 → %2%3　反復: %4 回　時間: %5 秒")
                 .arg(Number(Significant(result.rmsBefore, 4)), Number(Significant(result.rmsAfter, 4)), unit)
                 .arg(result.iterations)
                 .arg(Number(Significant(result.seconds, 2)));
    // Factor lines are written only when the first parameter names a material, as with the
    // per-material option.
    if (!result.parameters.empty() && result.parameters.front().material) {
        QStringList factors;
        for (const FitParameter& p : result.parameters) {
            factors << Text(ParameterName(*input_, p)) + QStringLiteral(" ") + Number(Significant(p.value, 6)) +
                           QStringLiteral(" ± ") + Number(Significant(p.sigma, 2));
        }
        lines << factors.join(QStringLiteral("、"));
    }
    for (const std::string& note : FitNotes(*input_, result)) lines << Text(note);
    results_->setText(lines.join(QStringLiteral("\n")));
}

// Tab-separated table with a trailing newline, followed by the result text; the Vary column is
// left out because its checkboxes carry no text.
QString WindowFit::reportText() const
{
    QStringList lines;
    QStringList heading;
    for (int c = 0; c < kColumns; ++c)
        if (c != kVary) heading << table_->horizontalHeaderItem(c)->text();
    lines << heading.join(QLatin1Char('\t'));
    for (int row = 0; row < table_->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < kColumns; ++c)
            if (c != kVary) cells << table_->item(row, c)->text();
        lines << cells.join(QLatin1Char('\t'));
    }
    lines << results_->text();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void WindowFit::copyReport() { QGuiApplication::clipboard()->setText(reportText()); }

void WindowFit::saveReport()
{
    // Nothing is written when the user cancels the file dialog.
    const auto file = app_.io().saveFile(FileKind::Any, "フィット結果.txt");
    if (!file) return;
    if (!WriteFileReplacing(*file, reportText().toStdString()))
        app_.io().message("ファイルを書き込めませんでした(" + file->filename().string() + ")");
}

void WindowFit::previewCurve(const std::vector<double>& thickness)
{
    // A preview whose layer count differs from the thickness vector is not drawn. The thicknesses
    // are written into preview_ itself, so each call starts from the previous one's values.
    if (!preview_ || thickness.size() != preview_->layers.size()) return;
    for (std::size_t j = 0; j < thickness.size(); ++j) preview_->layers[j].thickness = thickness[j];
    Spectrum spectrum = Simulate(*preview_);
    app_.graphWindow().showOverlay(this, SpectrumOverlay(preview_->wavelength, std::move(spectrum.T), std::move(spectrum.R)));
}

void WindowFit::setRunning(bool running)
{
    startButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
    applyButton_->setEnabled(!running && resultPending());
    copyButton_->setEnabled(!running && result_.has_value());
    saveButton_->setEnabled(!running && result_.has_value());
    (resultPending() ? applyButton_ : startButton_)->setDefault(true);
    for (QWidget* control : std::initializer_list<QWidget*>{table_, fitT_, fitR_, bandFrom_, bandTo_, perMaterial_}) {
        control->setEnabled(!running);
    }
}

void WindowFit::apply()
{
    if (!resultPending()) return;
    // This compares with fittedFrom_, not followed_: any change since the fit, even one that
    // follow() has already shown, blocks the apply.
    if (followedOfDocument() != fittedFrom_) {
        app_.io().message("フィットの後で設計または測定データ(層、基板、基板裏面、光、波長範囲)が変わったため、適用できません。もう一度フィットしてください。");
        return;
    }
    std::vector<double> thickness;
    for (std::size_t j = 0; j < result_->thickness.size(); ++j)
        thickness.push_back(FittedThickness(result_->thickness[j], result_->sigma[j]));
    applied_ = true;
    // The overlay is removed first, so afterwards the graph shows the design's own curve with the
    // new thicknesses.
    app_.graphWindow().showOverlay(this, std::nullopt);
    app_.graphWindow().showLayerEditor().ApplyThicknesses(thickness);
    // The fitted values and their errors stay in the table beside the new thicknesses.
    follow();
    raise();
    activateWindow();
}

bool WindowFit::mayClose()
{
    // The question is asked only when a finished result has not been applied; while a fit runs,
    // closing goes ahead and closeEvent stops the run.
    return !resultPending() || run_.running() ||
           AskToDrop(this, windowTitle(), QStringLiteral("フィットの結果をまだ適用していません。適用せずに閉じますか?"));
}

void WindowFit::closeEvent(QCloseEvent* event)
{
    if (!closeAgreed()) {
        event->ignore();
        return;
    }
    // The run is stopped before the overlay is removed, which keeps a late progress report from
    // drawing it again.
    run_.stop();
    app_.graphWindow().showOverlay(this, std::nullopt);
    event->accept();
}

}  // namespace lamivex
