#include "ui/analysis/windowfit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/documentfit.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "ui/dialogs/windowlayer.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex {

namespace {

// The graph window follows a running fit at most this often.
constexpr int kRepaintIntervalMs = 34;

enum Column { kNumber, kMaterial, kThickness, kVary, kLower, kUpper, kFitted, kSigma, kColumns };

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString Number(double value) { return Text(NumberText(value)); }
double NumberIn(const QString& text) { return TextToNumber(text.toStdString()); }

// Rounded to the given number of significant digits, for values that carry an error.
double Significant(double value, int digits)
{
    if (value == 0 || !std::isfinite(value)) return value;
    const double scale = std::pow(10, digits - 1 - std::floor(std::log10(std::abs(value))));
    return std::round(value * scale) / scale;
}

QTableWidgetItem* Cell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

WindowFit::WindowFit(App& app)
    : QDialog(&app.graphWindow(), Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      app_(app)
{
    setObjectName(QStringLiteral("WindowFit"));
    setWindowTitle(QStringLiteral("測定データにフィット"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("LayerTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("材料"), QStringLiteral("膜厚 (nm)"),
                                       QStringLiteral("可変"), QStringLiteral("下限"), QStringLiteral("上限"),
                                       QStringLiteral("フィット値"), QStringLiteral("±1σ")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSelectionMode(QAbstractItemView::NoSelection);

    auto* quantities = new QGroupBox(QStringLiteral("フィットする量"), this);
    fitT_ = new QCheckBox(QStringLiteral("透過率"), quantities);
    fitR_ = new QCheckBox(QStringLiteral("反射率"), quantities);
    auto* quantityLayout = new QHBoxLayout(quantities);
    quantityLayout->addWidget(fitT_);
    quantityLayout->addWidget(fitR_);

    auto* scale = new QGroupBox(QStringLiteral("測定値の単位"), this);
    fraction_ = new QRadioButton(QStringLiteral("割合"), scale);
    percent_ = new QRadioButton(QStringLiteral("パーセント"), scale);
    detected_ = new QLabel(scale);
    auto* scaleLayout = new QHBoxLayout(scale);
    scaleLayout->addWidget(fraction_);
    scaleLayout->addWidget(percent_);
    scaleLayout->addWidget(detected_);

    auto* band = new QGroupBox(QStringLiteral("波長範囲"), this);
    bandFrom_ = new QLineEdit(band);
    bandTo_ = new QLineEdit(band);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->addWidget(bandFrom_);
    bandLayout->addWidget(new QLabel(QStringLiteral("nm から"), band));
    bandLayout->addWidget(bandTo_);
    bandLayout->addWidget(new QLabel(QStringLiteral("nm まで"), band));

    perMaterial_ = new QCheckBox(QStringLiteral("材料ごとの膜厚係数"), this);
    backSurface_ = new QLabel(this);
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("ProgressLine"));
    results_ = new QLabel(this);
    results_->setObjectName(QStringLiteral("Results"));
    results_->setWordWrap(true);
    results_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    startButton_ = new QPushButton(QStringLiteral("開始"), this);
    stopButton_ = new QPushButton(QStringLiteral("中止"), this);
    applyButton_ = new QPushButton(QStringLiteral("適用"), this);
    auto* cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    startButton_->setObjectName(QStringLiteral("StartButton"));
    stopButton_->setObjectName(QStringLiteral("StopButton"));
    applyButton_->setObjectName(QStringLiteral("ApplyButton"));
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    startButton_->setDefault(true);
    connect(startButton_, &QPushButton::clicked, this, &WindowFit::start);
    connect(stopButton_, &QPushButton::clicked, this, &WindowFit::cancelFit);
    connect(applyButton_, &QPushButton::clicked, this, &WindowFit::apply);
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);

    auto* options = new QGridLayout;
    options->addWidget(quantities, 0, 0);
    options->addWidget(scale, 0, 1);
    options->addWidget(band, 1, 0);
    auto* otherOptions = new QVBoxLayout;
    otherOptions->addWidget(perMaterial_);
    otherOptions->addWidget(backSurface_);
    options->addLayout(otherOptions, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addStretch(1);
    buttons->addWidget(applyButton_);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(options);
    layout->addWidget(progress_);
    layout->addWidget(results_);
    layout->addLayout(buttons);
    resize(720, 520);

    poll_.setInterval(kRepaintIntervalMs);
    connect(&poll_, &QTimer::timeout, this, &WindowFit::showProgress);
    reload();
}

WindowFit::~WindowFit() { stopFit(); }

void WindowFit::reload()
{
    const Workspace& ws = app_.workspace();
    const FitSettings defaults = DefaultFitSettings(ws);
    materials_.clear();
    thickness_.clear();
    table_->setRowCount(0);
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const int row = table_->rowCount();
        materials_.push_back(ws.LayerNameOfMaterials(j));
        thickness_.push_back(ws.LayerThickness(j));
        table_->insertRow(row);
        table_->setItem(row, kNumber, Cell(QString::number(j), false));
        table_->setItem(row, kMaterial, Cell(Text(ws.LayerNameOfMaterials(j)), false));
        table_->setItem(row, kThickness, Cell(Number(ws.LayerThickness(j)), false));
        auto* vary = Cell(QString(), false);
        vary->setFlags(vary->flags() | Qt::ItemIsUserCheckable);
        vary->setCheckState(Qt::Checked);
        table_->setItem(row, kVary, vary);
        table_->setItem(row, kLower, Cell(Number(defaults.lower[j - 1]), true));
        table_->setItem(row, kUpper, Cell(Number(defaults.upper[j - 1]), true));
        table_->setItem(row, kFitted, Cell(QString(), false));
        table_->setItem(row, kSigma, Cell(QString(), false));
    }
    fitT_->setChecked(defaults.fitT);
    fitR_->setChecked(defaults.fitR);
    (defaults.percent ? percent_ : fraction_)->setChecked(true);
    detected_->setText(defaults.percent ? QStringLiteral("(検出: パーセント)") : QStringLiteral("(検出: 割合)"));
    bandFrom_->setText(Number(defaults.bandFrom));
    bandTo_->setText(Number(defaults.bandTo));
    backSurface_->setText(ws.UramenKyomen ? QStringLiteral("基板裏面: 鏡面") : QStringLiteral("基板裏面: 粗面"));
    progress_->clear();
    results_->clear();
    result_.reset();
    setRunning(false);
}

FitSettings WindowFit::settingsFromControls() const
{
    FitSettings settings;
    settings.fitT = fitT_->isChecked();
    settings.fitR = fitR_->isChecked();
    settings.percent = percent_->isChecked();
    settings.bandFrom = NumberIn(bandFrom_->text());
    settings.bandTo = NumberIn(bandTo_->text());
    settings.perMaterial = perMaterial_->isChecked();
    for (int row = 0; row < table_->rowCount(); ++row) {
        settings.vary.push_back(table_->item(row, kVary)->checkState() == Qt::Checked);
        settings.lower.push_back(NumberIn(table_->item(row, kLower)->text()));
        settings.upper.push_back(NumberIn(table_->item(row, kUpper)->text()));
    }
    return settings;
}

void WindowFit::start()
{
    if (worker_.joinable()) return;
    Workspace& ws = app_.workspace();
    std::vector<std::string> materials;
    std::vector<double> thickness;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        materials.push_back(ws.LayerNameOfMaterials(j));
        thickness.push_back(ws.LayerThickness(j));
    }
    if (materials != materials_ || thickness != thickness_) {
        reload();
        app_.io().message("設計が変わったので表を読み直しました。設定を確かめてから、もう一度開始してください。");
        return;
    }
    const FitSettings settings = settingsFromControls();
    DocumentFitInput document = FitInputOfDocument(ws, settings);
    if (!document.input) {
        app_.io().message(document.message);
        return;
    }
    input_ = std::move(document.input);
    result_.reset();
    for (int row = 0; row < table_->rowCount(); ++row) {
        table_->item(row, kFitted)->setText(QString());
        table_->item(row, kSigma)->setText(QString());
    }
    results_->clear();

    // The graph window shows the fitted curve on its own grid while the fit runs.
    if (!preview_ && ws.CountMax > 0) {
        preview_ = DesignOfDocument(ws, std::vector<double>(&ws.Wavelength(1), &ws.Wavelength(1) + ws.CountMax)).design;
        savedT_.assign(&ws.SimuT(1), &ws.SimuT(1) + ws.CountMax);
        savedR_.assign(&ws.SimuR(1), &ws.SimuR(1) + ws.CountMax);
    }

    cancel_ = false;
    finished_ = false;
    progress_->setText(QStringLiteral("フィット中..."));
    setRunning(true);
    worker_ = std::jthread([this, input = *input_, settings] {
        const FitControl control{&cancel_, [this](const FitProgress& p) {
                                     const std::lock_guard lock(shared_.mutex);
                                     shared_.thickness = p.thickness;
                                     shared_.iteration = p.iteration;
                                     shared_.rms = p.rms;
                                 }};
        FitResult result = FitThicknesses(input, settings, control);
        {
            const std::lock_guard lock(shared_.mutex);
            shared_.result = std::move(result);
        }
        finished_ = true;
    });
    poll_.start();
}

void WindowFit::showProgress()
{
    std::optional<std::vector<double>> thickness;
    int iteration;
    double rms;
    {
        const std::lock_guard lock(shared_.mutex);
        thickness = std::exchange(shared_.thickness, std::nullopt);
        iteration = shared_.iteration;
        rms = shared_.rms;
    }
    const QString unit = percent_->isChecked() ? QStringLiteral(" %") : QString();
    if (thickness) {
        progress_->setText(QStringLiteral("反復 %1　RMS差 %2%3").arg(iteration).arg(Number(Significant(rms, 4)), unit));
        previewCurve(*thickness);
    }
    if (!finished_) return;
    poll_.stop();
    worker_.join();
    {
        const std::lock_guard lock(shared_.mutex);
        result_ = std::exchange(shared_.result, std::nullopt);
    }
    previewCurve(result_->thickness);
    showResult();
    setRunning(false);
}

void WindowFit::showResult()
{
    const FitResult& result = *result_;
    bool unknownError = false;
    for (int row = 0; row < table_->rowCount() && row < static_cast<int>(result.thickness.size()); ++row) {
        const double sigma = result.sigma[row];
        unknownError = unknownError || !std::isfinite(sigma);
        table_->item(row, kFitted)->setText(Number(std::round(result.thickness[row] * 1e4) / 1e4));
        table_->item(row, kSigma)->setText(std::isfinite(sigma) ? Number(Significant(sigma, 2)) : QStringLiteral("—"));
    }
    QStringList lines;
    const QString unit = percent_->isChecked() ? QStringLiteral(" %") : QString();
    lines << QStringLiteral("RMS差: %1%3 → %2%3　反復: %4 回　時間: %5 秒")
                 .arg(Number(Significant(result.rmsBefore, 4)), Number(Significant(result.rmsAfter, 4)), unit)
                 .arg(result.iterations)
                 .arg(Number(Significant(result.seconds, 2)));
    if (result_->parameters.front().material) {
        QStringList factors;
        for (const FitParameter& p : result.parameters) {
            factors << Text(ParameterName(*input_, p)) + QStringLiteral(" ") + Number(Significant(p.value, 6)) +
                           QStringLiteral(" ± ") + Number(Significant(p.sigma, 2));
        }
        lines << factors.join(QStringLiteral("、"));
    }
    for (const std::string& line : {FitEndMessage(result.end), CorrelationWarning(*input_, result)}) {
        if (!line.empty()) lines << Text(line);
    }
    if (unknownError) lines << QStringLiteral("測定データから誤差を求められないパラメータがあります(—)。");
    results_->setText(lines.join(QStringLiteral("\n")));
}

void WindowFit::previewCurve(const std::vector<double>& thickness)
{
    Workspace& ws = app_.workspace();
    if (!preview_ || preview_->points() != ws.CountMax) return;
    for (std::size_t j = 0; j < thickness.size(); ++j) preview_->layers[j].thickness = thickness[j];
    const Spectrum spectrum = Simulate(*preview_);
    std::copy(spectrum.T.begin(), spectrum.T.end(), &ws.SimuT(1));
    std::copy(spectrum.R.begin(), spectrum.R.end(), &ws.SimuR(1));
    app_.graphWindow().refreshCanvas();
}

void WindowFit::restoreCurve()
{
    Workspace& ws = app_.workspace();
    if (preview_ && static_cast<Integer>(savedT_.size()) == ws.CountMax) {
        std::copy(savedT_.begin(), savedT_.end(), &ws.SimuT(1));
        std::copy(savedR_.begin(), savedR_.end(), &ws.SimuR(1));
        app_.graphWindow().refreshCanvas();
    }
    preview_.reset();
}

void WindowFit::setRunning(bool running)
{
    startButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
    applyButton_->setEnabled(!running && result_ && result_->end != FitEnd::Failed);
    for (QWidget* control : std::initializer_list<QWidget*>{table_, fitT_, fitR_, fraction_, percent_, bandFrom_,
                                                            bandTo_, perMaterial_}) {
        control->setEnabled(!running);
    }
}

void WindowFit::cancelFit() { cancel_ = true; }

void WindowFit::stopFit()
{
    if (!worker_.joinable()) return;
    cancel_ = true;
    poll_.stop();
    worker_.join();
}

void WindowFit::apply()
{
    if (!result_) return;
    const Workspace& ws = app_.workspace();
    std::vector<std::string> materials;
    for (Integer j = 1; j <= ws.LayerNumber; ++j) materials.push_back(ws.LayerNameOfMaterials(j));
    if (materials != materials_) {
        app_.io().message("フィットの後で層の構成が変わったため、適用できません。もう一度フィットしてください。");
        return;
    }
    // The applied design is simulated afresh: the fit's own curve is no longer needed.
    preview_.reset();
    const FitResult result = *result_;
    const QString shown = results_->text();
    app_.graphWindow().showLayerEditor().ApplyThicknesses(result.thickness);
    reload();
    results_->setText(shown);
    raise();
    activateWindow();
}

void WindowFit::closeEvent(QCloseEvent* event)
{
    stopFit();
    restoreCurve();
    event->accept();
}

}  // namespace lamivex
