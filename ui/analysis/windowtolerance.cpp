#include "ui/analysis/windowtolerance.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "analysis/tolerancetable.h"
#include "engine/grid.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"
#include "ui/shell/placed.h"

namespace lamivex {

namespace {

constexpr int kRandomColumn = 1;
constexpr int kSystematicColumn = 2;

double NumberIn(const QString& text)
{
    return TextToNumber(text.toStdString());
}

bool Valid(double value, double max = HUGE_VAL)
{
    return std::isfinite(value) && value >= 0 && value <= max;
}

QString ShownNumber(double value)
{
    return QString::fromStdString(NumberText(value));
}

}  // namespace

WindowTolerance::WindowTolerance(App& app) : AnalysisWindow(app, "WindowTolerance", QStringLiteral("公差解析"))
{
    resize(430, 420);

    const auto label = [](QWidget* parent, const char* name, const QRect& geometry, const char* text) {
        Placed(new QLabel(QString::fromUtf8(text), parent), name, geometry);
    };
    const auto field = [](QWidget* parent, const char* name, const QRect& geometry, const char* text) {
        return Placed(new QLineEdit(QString::fromUtf8(text), parent), name, geometry);
    };

    label(this, "StaticText1", {20, 16, 150, 20}, "膜厚のランダム誤差 σ");
    sigmaForAll_ = field(this, "EditSigma", {170, 14, 60, 22}, "1");
    auto* nanometres = Placed(new QRadioButton(QStringLiteral("nm"), this), "RadioButtonNm", {240, 15, 50, 20});
    percent_ = Placed(new QRadioButton(QStringLiteral("%"), this), "RadioButtonPercent", {290, 15, 50, 20});
    nanometres->setChecked(true);
    label(this, "StaticText2", {20, 46, 390, 20}, "材料ごとの σ (系統誤差は同じ材料の全層に共通の倍率)");

    materials_ = Placed(new QTableWidget(0, 3, this), "TableMaterials", {20, 68, 390, 130});
    materials_->setHorizontalHeaderLabels(
        {QStringLiteral("材料名"), QStringLiteral("ランダム σ"), QStringLiteral("系統 σ (%)")});
    materials_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    materials_->verticalHeader()->hide();
    materials_->setSortingEnabled(false);
    materials_->setTabKeyNavigation(false);
    fillMaterials();
    watchDocument([this] { forgetChangedResult(); });
    // One value for all, which each material's row may then change.
    connect(sigmaForAll_, &QLineEdit::textEdited, this, [this](const QString& text) {
        for (int row = 0; row < materials_->rowCount(); ++row) materials_->item(row, kRandomColumn)->setText(text);
    });

    label(this, "StaticText3", {20, 212, 80, 20}, "試行回数");
    trials_ = field(this, "EditTrials", {100, 210, 80, 22}, "1000");
    label(this, "StaticText4", {200, 212, 80, 20}, "乱数シード");
    seed_ = field(this, "EditSeed", {280, 210, 130, 22}, "1");

    target_ = Placed(new QGroupBox(QStringLiteral("歩留まりの目標"), this), "GroupBox1", {20, 244, 390, 82});
    target_->setCheckable(true);
    target_->setChecked(false);
    label(target_, "StaticText5", {10, 24, 40, 20}, "波長");
    targetFrom_ = field(target_, "EditTargetFrom", {50, 22, 60, 22}, "400");
    label(target_, "StaticText6", {115, 24, 15, 20}, "〜");
    targetTo_ = field(target_, "EditTargetTo", {132, 22, 60, 22}, "700");
    label(target_, "StaticText7", {198, 24, 30, 20}, "nm");
    targetQuantity_ = Placed(new QComboBox(target_), "PopupQuantity", {10, 50, 80, 22});
    targetQuantity_->addItems({QStringLiteral("透過率"), QStringLiteral("反射率")});
    targetValue_ = field(target_, "EditTargetValue", {95, 50, 60, 22}, "90");
    label(target_, "StaticText8", {160, 52, 20, 20}, "%");
    targetBound_ = Placed(new QComboBox(target_), "PopupBound", {180, 50, 70, 22});
    targetBound_->addItems({QStringLiteral("以上"), QStringLiteral("以下")});

    progressBar_ = Placed(new QProgressBar(this), "ProgressBar1", {20, 334, 390, 16});
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    outcomeText_ = Placed(new QLabel(this), "StaticTextResult", {20, 356, 390, 20});

    export_ = PlacedButton(this, "PushButtonExport", {20, 384, 90, 22}, QStringLiteral("書き出し..."));
    stop_ = PlacedButton(this, "PushButtonStop", {230, 384, 80, 22}, QStringLiteral("中止"));
    start_ = PlacedButton(this, "PushButtonStart", {320, 384, 90, 22}, QStringLiteral("開始"));
    start_->setDefault(true);
    export_->setEnabled(false);
    stop_->setEnabled(false);
    connect(start_, &QPushButton::clicked, this, &WindowTolerance::start);
    connect(stop_, &QPushButton::clicked, this, [this] { run_.cancel(); });
    connect(export_, &QPushButton::clicked, this, &WindowTolerance::exportBand);
}

void WindowTolerance::fillMaterials()
{
    const Workspace& ws = app_.workspace();
    std::set<std::string> listed;
    for (int row = 0; row < materials_->rowCount(); ++row) listed.insert(materials_->item(row, 0)->text().toStdString());
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const std::string& name = ws.LayerNameOfMaterials(j);
        if (!listed.insert(name).second) continue;
        const int row = materials_->rowCount();
        materials_->insertRow(row);
        materials_->setItem(row, 0, Cell(Text(name), false));
        materials_->setItem(row, kRandomColumn, Cell(sigmaForAll_->text(), true));
        materials_->setItem(row, kSystematicColumn, Cell(QStringLiteral("0"), true));
    }
}

// The window's settings without the materials' scatter, which start() lays out by the design; no
// value when a number is out of its range.
std::optional<ToleranceSettings> WindowTolerance::readSettings() const
{
    ToleranceSettings settings;
    settings.randomUnit = percent_->isChecked() ? ScatterUnit::Percent : ScatterUnit::Nanometre;
    for (int row = 0; row < materials_->rowCount(); ++row)
        for (const int column : {kRandomColumn, kSystematicColumn})
            if (!Valid(NumberIn(materials_->item(row, column)->text()))) return std::nullopt;
    const double trials = NumberIn(trials_->text());
    if (!Valid(trials, kMaxToleranceTrials) || trials < 1 || trials != std::floor(trials)) return std::nullopt;
    settings.trials = static_cast<int>(trials);
    const std::string seed = seed_->text().trimmed().toStdString();
    const auto read = std::from_chars(seed.data(), seed.data() + seed.size(), settings.seed);
    if (seed.empty() || read.ec != std::errc() || read.ptr != seed.data() + seed.size()) return std::nullopt;
    if (target_->isChecked()) {
        ToleranceTarget target;
        target.fromNm = NumberIn(targetFrom_->text());
        target.toNm = NumberIn(targetTo_->text());
        const double percent = NumberIn(targetValue_->text());
        if (!Valid(target.fromNm) || !Valid(target.toNm) || target.toNm < target.fromNm || !Valid(percent, 100))
            return std::nullopt;
        target.value = percent / 100;
        target.quantity = targetQuantity_->currentIndex() == 0 ? TargetQuantity::T : TargetQuantity::R;
        target.bound = targetBound_->currentIndex() == 0 ? TargetBound::Minimum : TargetBound::Maximum;
        settings.target = target;
    }
    return settings;
}

void WindowTolerance::start()
{
    const Workspace& ws = app_.workspace();
    UserIO& io = app_.io();
    if (ws.CountMax < 1) {
        io.message("先にシミュレーションを実行してください。");
        return;
    }
    fillMaterials();  // the stack may have gained a material since the window opened
    std::optional<ToleranceSettings> settings = readSettings();
    if (!settings) {
        io.message(std::string(kBadRangeMessage));
        return;
    }
    DocumentDesign document = DesignOfDocument(ws, {&ws.Wavelength(1), &ws.Wavelength(1) + ws.CountMax});
    if (!document.design) {
        io.message(ToleranceUnreadableFileMessage(document.unreadableFile));
        return;
    }
    if (settings->target) {
        if (const auto problem = TargetProblem(*document.design, *settings->target)) {
            io.message(*problem);
            return;
        }
    }
    // Each material's row by name; the design numbers its materials its own way.
    std::map<std::string, MaterialScatter> byName;
    for (int row = 0; row < materials_->rowCount(); ++row)
        byName[materials_->item(row, 0)->text().toStdString()] = {NumberIn(materials_->item(row, kRandomColumn)->text()),
                                                                 NumberIn(materials_->item(row, kSystematicColumn)->text())};
    settings->materials.resize(document.design->materials.size());
    record_.materialNames.assign(document.design->materials.size(), {});
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const std::size_t material = document.design->layers[j - 1].material;
        settings->materials[material] = byName[ws.LayerNameOfMaterials(j)];
        record_.materialNames[material] = ws.LayerNameOfMaterials(j);
    }
    record_.settings = *settings;
    record_.angle = document.design->incidentAngle;
    record_.polarisation = document.design->polarisation;
    record_.designFile = ws.LayerFileName;
    record_.unsavedChanges = ws.ChangeData;
    const QDateTime now = QDateTime::currentDateTime();
    record_.date = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();

    origin_ = SpectrumInputs::Of(ws);
    // The export belongs to a finished run: a stopped one leaves nothing to write.
    result_.reset();
    progressBar_->setValue(0);
    outcomeText_->clear();
    showRunning(true);
    run_.start([this, design = std::move(*document.design), settings = std::move(*settings)] {
        // The worker threads report in any order; the bar never goes back.
        return RunTolerance(design, settings, {run_.cancelled(), [this](double done) {
                                                   run_.leave([done](double& shown) { shown = std::max(shown, done); });
                                               }});
    });
}

void WindowTolerance::showProgress(double done) { progressBar_->setValue(static_cast<int>(done * 100)); }

void WindowTolerance::finish(std::optional<ToleranceResult> outcome)
{
    showRunning(false);
    if (!outcome) {
        progressBar_->setValue(0);
        outcomeText_->setText(QStringLiteral("中止しました。結果はありません。"));
        return;
    }
    result_ = std::move(outcome);
    export_->setEnabled(true);
    const QString trials = QString::number(result_->trials);
    if (result_->yield) {
        const auto met = static_cast<long>(std::lround(*result_->yield * result_->trials));
        outcomeText_->setText(QStringLiteral("歩留まり ") + ShownNumber(std::round(*result_->yield * 1000) / 10) +
                              QStringLiteral(" % (") + trials + QStringLiteral(" 回中 ") + QString::number(met) +
                              QStringLiteral(" 回が目標を満たす)"));
    } else {
        outcomeText_->setText(trials + QStringLiteral(" 回の試行が終わりました。"));
    }
    app_.graphWindow().showToleranceBand(*result_, origin_);
}

void WindowTolerance::forgetChangedResult()
{
    if (!result_ || run_.running() || SpectrumInputs::Of(app_.workspace()) == origin_) return;
    result_.reset();
    showRunning(false);
    outcomeText_->setText(QStringLiteral("設計、光または計算範囲が変わったため、結果は消えました。"));
}

void WindowTolerance::exportBand()
{
    forgetChangedResult();
    if (!result_) return;
    if (const auto file = app_.io().saveFile(FileKind::Export, "tolerance.dat"))
        ExportToleranceTable(*result_, app_.io(), *file, '\t', record_);
}

void WindowTolerance::showRunning(bool running)
{
    start_->setEnabled(!running);
    stop_->setEnabled(running);
    export_->setEnabled(!running && result_);
}

}  // namespace lamivex
