/*
 * Fits a dispersion model, and if chosen the thickness, of one layer of the document's design to
 * the document's measured spectra. chooseModel fills the parameter table with the chosen model's
 * defaults; settingsFromControls reads the table and fields back into settings; start builds the
 * fit's input from the document and runs Characterise on run_'s thread. Each progress report
 * reaches showProgress, which updates the text and lays the current curve over the graph window
 * using preview_, a copy of the design. finish keeps the result, fills the fitted values and σ,
 * and draws n and k in IndexPlot; saveMaterial writes the result as a material file. Closing stops
 * the run and removes the overlay.
 */
#include "ui/analysis/windowcharacterise.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "analysis/modelmaterial.h"
#include "engine/interpolation.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/catalogue.h"
#include "files/materialsfolder.h"
#include "files/nkfile.h"
#include "files/textfile.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex {

namespace {

// Column indices of the parameter table, in the order of the headers set in the constructor.
enum Column { kName, kUnit, kStart, kLower, kUpper, kHeld, kFitted, kSigma };

// The entries match the model combo box item for item; index 3, TaucLorentz, is the model chosen
// at first.
constexpr DispersionKind kKinds[] = {DispersionKind::Constant, DispersionKind::Cauchy, DispersionKind::Sellmeier,
                                     DispersionKind::TaucLorentz, DispersionKind::DrudeLorentz};

// A number the user typed; not a number for a field that does not hold one, so the checks of the
// fit refuse it instead of reading it as 0.
double TypedNumber(const QString& text)
{
    // Example: " 1e3 " gives 1000, while "", "abc" or "1 2" give NaN. Only digits, signs, the
    // point and exponent letters pass the check, after trimming.
    const std::string typed = text.trimmed().toStdString();
    const double value = TextToNumber(typed);
    const bool numeric = !typed.empty() && typed.find_first_not_of("0123456789+-.eE") == std::string::npos;
    return numeric ? value : std::nan("");
}

}  // namespace

// n above and k below over the band: the fitted model in full lines, the starting material dashed.
class IndexPlot : public QWidget {
public:
    explicit IndexPlot(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 200); }

    // Takes the curves by value and moves them in; reload passes empty vectors to clear the plot.
    void show(std::vector<double> wavelength, std::vector<OpticalIndex> fitted, std::vector<OpticalIndex> starting)
    {
        wavelength_ = std::move(wavelength);
        fitted_ = std::move(fitted);
        starting_ = std::move(starting);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Two points are needed because x is scaled by the span from the first to the last
        // wavelength.
        if (wavelength_.size() < 2) return;
        // The top half holds n and the bottom half k, leaving a strip at the bottom for the band
        // caption.
        const int half = height() / 2;
        drawPanel(painter, QRect(kMargin, 6, width() - kMargin - 8, half - 18), "n",
                  [](const OpticalIndex& i) { return i.n; });
        drawPanel(painter, QRect(kMargin, half + 6, width() - kMargin - 8, half - 24), "k",
                  [](const OpticalIndex& i) { return i.k; });
        painter.setPen(Qt::black);
        painter.drawText(QRect(kMargin, height() - 16, width() - kMargin - 8, 16), Qt::AlignCenter,
                         QStringLiteral("%1 – %2 nm　実線: フィット　破線: 元の材料")
                             .arg(Number(wavelength_.front()), Number(wavelength_.back())));
    }

private:
    // Room left of the panels for the values of their axes.
    static constexpr int kMargin = 64;

    template <typename Value>
    void drawPanel(QPainter& painter, const QRect& area, const char* label, Value value)
    {
        // The range spans both curves and starts from the fitted curve's first point; showResult
        // always fills fitted_ to the same length as wavelength_.
        double low = value(fitted_.front()), high = low;
        for (const auto* curve : {&fitted_, &starting_}) {
            for (const OpticalIndex& index : *curve) {
                low = std::min(low, value(index));
                high = std::max(high, value(index));
            }
        }
        // A flat curve gets a span of 1e-6 so the scaling in point stays finite.
        if (high - low < 1e-6) high = low + 1e-6;
        painter.setPen(Qt::gray);
        painter.drawRect(area);
        painter.setPen(Qt::black);
        const int labels = kMargin - 4;
        painter.drawText(QRect(0, area.top(), labels, 16), Qt::AlignRight, Number(Significant(high, 3)));
        painter.drawText(QRect(0, area.bottom() - 16, labels, 16), Qt::AlignRight, Number(Significant(low, 3)));
        painter.drawText(QRect(0, area.center().y() - 8, labels, 16), Qt::AlignRight, QString::fromUtf8(label));
        const auto point = [&](std::size_t i, const std::vector<OpticalIndex>& curve) {
            const double x = (wavelength_[i] - wavelength_.front()) / (wavelength_.back() - wavelength_.front());
            const double y = (value(curve[i]) - low) / (high - low);
            return QPointF(area.left() + x * area.width(), area.bottom() - y * area.height());
        };
        for (const auto* curve : {&starting_, &fitted_}) {
            // A curve whose length differs from the grid is skipped, so an empty starting curve
            // simply draws nothing.
            if (curve->size() != wavelength_.size()) continue;
            QPainterPath path(point(0, *curve));
            for (std::size_t i = 1; i < curve->size(); ++i) path.lineTo(point(i, *curve));
            // The panel sets the colour, blue for n and red for k; the fitted curve is solid and
            // the starting one dashed.
            painter.setPen(QPen(label[0] == 'n' ? Qt::blue : Qt::red, 1.5, curve == &fitted_ ? Qt::SolidLine : Qt::DashLine));
            painter.drawPath(path);
        }
    }

    std::vector<double> wavelength_;
    std::vector<OpticalIndex> fitted_;
    std::vector<OpticalIndex> starting_;
};

WindowCharacterise::WindowCharacterise(App& app)
    : AnalysisWindow(app, "WindowCharacterise", QStringLiteral("光学定数の推定"))
{
    layer_ = new QComboBox(this);
    layer_->setObjectName(QStringLiteral("PopupLayer"));
    model_ = new QComboBox(this);
    model_->setObjectName(QStringLiteral("PopupModel"));
    for (const DispersionKind kind : kKinds) model_->addItem(Text(std::string(DispersionName(kind))));
    model_->setCurrentIndex(3);
    terms_ = new QSpinBox(this);
    terms_->setObjectName(QStringLiteral("Terms"));
    // A change of model resets the range and default of the term count; the blocker keeps setValue
    // from running chooseModel as well, so it runs once, at the end.
    connect(model_, &QComboBox::currentIndexChanged, this, [this] {
        const DispersionKind kind = kKinds[model_->currentIndex()];
        const QSignalBlocker blocker(terms_);
        terms_->setRange(MinTerms(kind), MaxTerms(kind));
        terms_->setValue(DefaultTerms(kind));
        // A model that takes no terms leaves the spin box disabled.
        terms_->setEnabled(MaxTerms(kind) > 0);
        chooseModel();
    });
    connect(terms_, &QSpinBox::valueChanged, this, &WindowCharacterise::chooseModel);
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("膜(層)"), this));
    choice->addWidget(layer_, 1);
    choice->addWidget(new QLabel(QStringLiteral("モデル"), this));
    choice->addWidget(model_, 1);
    choice->addWidget(new QLabel(QStringLiteral("項の数"), this));
    choice->addWidget(terms_);

    table_ = table("ParameterTable", {QStringLiteral("パラメータ"), QStringLiteral("単位"), QStringLiteral("開始値"),
                                      QStringLiteral("下限"), QStringLiteral("上限"), QStringLiteral("固定"),
                                      QStringLiteral("フィット値"), QStringLiteral("±1σ")});
    table_->setSelectionMode(QAbstractItemView::NoSelection);

    auto* thickness = new QGroupBox(QStringLiteral("膜厚"), this);
    fitThickness_ = new QCheckBox(QStringLiteral("膜厚もフィットする"), thickness);
    thicknessLower_ = new QLineEdit(thickness);
    thicknessUpper_ = new QLineEdit(thickness);
    fitThickness_->setObjectName(QStringLiteral("FitThickness"));
    thicknessLower_->setObjectName(QStringLiteral("ThicknessLower"));
    thicknessUpper_->setObjectName(QStringLiteral("ThicknessUpper"));
    auto* thicknessLayout = new QHBoxLayout(thickness);
    thicknessLayout->addWidget(fitThickness_);
    thicknessLayout->addWidget(thicknessLower_);
    thicknessLayout->addWidget(new QLabel(QStringLiteral("nm から"), thickness));
    thicknessLayout->addWidget(thicknessUpper_);
    thicknessLayout->addWidget(new QLabel(QStringLiteral("nm まで"), thickness));

    QGroupBox* quantities = quantitiesBox(fitT_, fitR_);

    auto* scale = new QGroupBox(QStringLiteral("測定値の単位"), this);
    fraction_ = new QRadioButton(QStringLiteral("割合"), scale);
    percent_ = new QRadioButton(QStringLiteral("パーセント"), scale);
    fraction_->setObjectName(QStringLiteral("Fraction"));
    percent_->setObjectName(QStringLiteral("Percent"));
    auto* scaleLayout = new QHBoxLayout(scale);
    scaleLayout->addWidget(fraction_);
    scaleLayout->addWidget(percent_);
    unitJudged_ = new QLabel(scale);
    unitJudged_->setObjectName(QStringLiteral("UnitJudged"));
    scaleLayout->addWidget(unitJudged_, 1);

    QGroupBox* band = bandBox(bandFrom_, bandTo_);

    progress_ = progressLine();
    results_ = resultsText();
    plot_ = new IndexPlot(this);
    plot_->setObjectName(QStringLiteral("IndexPlot"));

    startButton_ = namedButton(QStringLiteral("開始"), "StartButton");
    stopButton_ = namedButton(QStringLiteral("中止"), "StopButton");
    saveButton_ = namedButton(QStringLiteral("材料として保存..."), "SaveButton");
    auto* closeButton = namedButton(QStringLiteral("閉じる"), "CloseButton");
    startButton_->setDefault(true);
    connect(startButton_, &QPushButton::clicked, this, &WindowCharacterise::start);
    connect(stopButton_, &QPushButton::clicked, this, [this] { run_.cancel(); });
    connect(saveButton_, &QPushButton::clicked, this, &WindowCharacterise::saveMaterial);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    SetTabOrder({layer_, model_, terms_, table_, fitThickness_, thicknessLower_, thicknessUpper_, fitT_, fitR_,
                 fraction_, percent_, bandFrom_, bandTo_, startButton_, stopButton_, saveButton_, closeButton});

    auto* options = new QGridLayout;
    options->addWidget(thickness, 0, 0, 1, 2);
    options->addWidget(quantities, 1, 0);
    options->addWidget(scale, 1, 1);
    options->addWidget(band, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    buttons->addWidget(closeButton);
    auto* left = new QVBoxLayout;
    left->addLayout(choice);
    left->addWidget(table_, 1);
    left->addLayout(options);
    left->addWidget(progress_);
    left->addWidget(results_);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addWidget(plot_, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    resize(1000, 720);
    // reload reads the document into the controls, so it must come after every control exists.
    reload();
    // While a fit runs the layer list stays as the fit read it; afterwards it follows the document
    // only when the stack differs from layers_.
    watchDocument([this] {
        if (!run_.running() && DocumentLayers::Of(app_.workspace()) != layers_) followLayers();
    });
}

void WindowCharacterise::followLayers()
{
    const Workspace& ws = app_.workspace();
    // layers_ keeps the stack the list was made from; start compares it with the document to
    // notice a change.
    layers_ = DocumentLayers::Of(ws);
    const int chosen = layer_->currentIndex();
    layer_->clear();
    // The workspace numbers layers from 1, so combo index j − 1 is layer j, and settings.layer
    // takes the 0-based index.
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        layer_->addItem(QStringLiteral("層 %1: %2 (%3 nm)")
                            .arg(j)
                            .arg(Text(ws.LayerNameOfMaterials(j)), Number(ws.LayerThickness(j))));
    }
    // The choice is kept only when it is still in range; otherwise the combo box keeps the first
    // item it was given.
    if (chosen >= 0 && chosen < layer_->count()) layer_->setCurrentIndex(chosen);
    // The curve in the graph was made with the stack as it was.
    dropPreview();
}

void WindowCharacterise::reload()
{
    followLayers();
    const Workspace& ws = app_.workspace();
    // Only the measured quantities, the unit and the band are taken from these defaults; the model
    // is set through the combo box below.
    const CharacterisationSettings defaults = DefaultCharacterisationSettings(ws, 0, DispersionKind::TaucLorentz, 0);
    fitT_->setChecked(defaults.fitT);
    fitR_->setChecked(defaults.fitR);
    (defaults.percent ? percent_ : fraction_)->setChecked(true);
    unitJudged_->setText(QStringLiteral("判定: ") + Text(MeasuredUnitName(ws)));
    bandFrom_->setText(Number(defaults.bandFrom));
    bandTo_->setText(Number(defaults.bandTo));
    fitThickness_->setChecked(true);
    // Emitting the signal runs the model handler even when the index has not changed, so the term
    // range and the table match the model.
    emit model_->currentIndexChanged(model_->currentIndex());
    progress_->clear();
    results_->clear();
    // With no result left, setRunning(false) leaves the save button disabled.
    result_.reset();
    plot_->show({}, {}, {});
    setRunning(false);
}

// The table of the chosen model's parameters with their own start values and bounds, and the
// film's thickness bounds.
void WindowCharacterise::chooseModel()
{
    const DispersionKind kind = kKinds[model_->currentIndex()];
    CharacterisationSettings settings;
    // ChooseModel fills the start values, bounds and held flags, which are read below by the same
    // index as the parameters' names and units.
    ChooseModel(settings, kind, terms_->value());
    const std::vector<DispersionParameter> parameters = DispersionParameters(kind, terms_->value());
    table_->setRowCount(0);
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, kName, Cell(Text(parameters[p].name), false));
        table_->setItem(row, kUnit, Cell(Text(parameters[p].unit), false));
        table_->setItem(row, kStart, Cell(Number(settings.start.values[p]), true));
        table_->setItem(row, kLower, Cell(Number(settings.lower[p]), true));
        table_->setItem(row, kUpper, Cell(Number(settings.upper[p]), true));
        auto* held = Cell(QString(), false);
        held->setFlags(held->flags() | Qt::ItemIsUserCheckable);
        held->setCheckState(settings.held[p] ? Qt::Checked : Qt::Unchecked);
        table_->setItem(row, kHeld, held);
        table_->setItem(row, kFitted, Cell(QString(), false));
        table_->setItem(row, kSigma, Cell(QString(), false));
    }
    // Bounds of half to one and a half of the layer's thickness, e.g. 100 nm gives 50 to 150; an
    // empty layer list gives index −1, which max makes 0 and the size check guards.
    const int layer = std::max(layer_->currentIndex(), 0);
    if (layer < static_cast<int>(layers_.thickness.size())) {
        thicknessLower_->setText(Number(layers_.thickness[layer] / 2));
        thicknessUpper_->setText(Number(layers_.thickness[layer] * 3 / 2));
    }
}

std::optional<CharacterisationSettings> WindowCharacterise::settingsFromControls()
{
    // With no layer chosen the user is told and no settings are returned.
    if (layer_->currentIndex() < 0) {
        app_.io().message("膜にする層が選ばれていません。");
        return std::nullopt;
    }
    CharacterisationSettings settings;
    settings.layer = static_cast<std::size_t>(layer_->currentIndex());
    ChooseModel(settings, kKinds[model_->currentIndex()], terms_->value());
    // Row r is parameter r because every change of model or term count rebuilds the table; NaN
    // from TypedNumber is passed on for the fit's checks to refuse.
    for (int row = 0; row < table_->rowCount(); ++row) {
        settings.start.values[row] = TypedNumber(table_->item(row, kStart)->text());
        settings.lower[row] = TypedNumber(table_->item(row, kLower)->text());
        settings.upper[row] = TypedNumber(table_->item(row, kUpper)->text());
        settings.held[row] = table_->item(row, kHeld)->checkState() == Qt::Checked;
    }
    // A start the user changed is theirs; the model's own is only a way into the layer's material.
    settings.startFromMaterial =
        settings.start.values == DefaultDispersionModel(settings.start.kind, settings.start.terms).values;
    settings.fitThickness = fitThickness_->isChecked();
    settings.thicknessLower = TypedNumber(thicknessLower_->text());
    settings.thicknessUpper = TypedNumber(thicknessUpper_->text());
    settings.fitT = fitT_->isChecked();
    settings.fitR = fitR_->isChecked();
    settings.percent = percent_->isChecked();
    settings.bandFrom = TypedNumber(bandFrom_->text());
    settings.bandTo = TypedNumber(bandTo_->text());
    return settings;
}

void WindowCharacterise::start()
{
    // The order of checks: a run already going, a stack changed since the list was read, then the
    // controls, then the document's input; only when all pass are input_, settings_ and the result
    // replaced.
    if (run_.running()) return;
    Workspace& ws = app_.workspace();
    if (DocumentLayers::Of(ws) != layers_) {
        reload();
        app_.io().message("設計が変わったので読み直しました。設定を確かめてから、もう一度開始してください。");
        return;
    }
    const auto settings = settingsFromControls();
    if (!settings) return;
    DocumentCharacterisationInput document = CharacterisationInputOfDocument(ws, *settings);
    if (!document.input) {
        app_.io().message(document.message);
        return;
    }
    input_ = std::move(document.input);
    settings_ = settings;
    result_.reset();
    for (int row = 0; row < table_->rowCount(); ++row) {
        table_->item(row, kFitted)->setText(QString());
        table_->item(row, kSigma)->setText(QString());
    }
    results_->clear();

    // The graph window lays the fitted curve over the design's own, on the graph's grid, while the fit runs.
    if (ws.CountMax > 0) {
        // The preview is built only when the document has a computed grid, so the overlay lines up
        // with the graph's curves.
        preview_ = DesignOfDocument(ws, std::vector<double>(&ws.Wavelength(1), &ws.Wavelength(1) + ws.CountMax)).design;
        if (preview_) {
            // The chosen layer gets its own copy of its material, appended at the end, so setting
            // the film's model does not change other layers that share that material.
            std::size_t& material = preview_->layers[settings->layer].material;
            preview_->materials.push_back(preview_->materials[material]);
            material = preview_->materials.size() - 1;
        }
    }

    progress_->setText(QStringLiteral("フィット中..."));
    setRunning(true);
    // The thread gets copies of the input and the settings; each progress report overwrites the
    // Shown left for the window with the latest model, thickness, iteration and RMS.
    run_.start([this, input = *input_, settings = *settings] {
        const CharacterisationControl control{run_.cancelled(), [this](const CharacterisationProgress& p) {
                                                  run_.leave([&p](Shown& shown) {
                                                      shown = {p.model, p.thickness, p.iteration, p.rms};
                                                  });
                                              }};
        return Characterise(input, settings, control);
    });
}

void WindowCharacterise::showProgress(const Shown& shown)
{
    // The RMS is given in % when the measured values are in percent.
    const QString unit = percent_->isChecked() ? QStringLiteral(" %") : QString();
    progress_->setText(QStringLiteral("反復 %1　RMS差 %2%3").arg(shown.iteration).arg(Number(Significant(shown.rms, 4)), unit));
    previewCurve(shown.model, shown.thickness);
}

void WindowCharacterise::finish(CharacterisationResult result)
{
    result_ = std::move(result);
    // The overlay shows the final model and thickness before the result is written out.
    previewCurve(result_->model, result_->thickness);
    showResult();
    setRunning(false);
}

void WindowCharacterise::showResult()
{
    const CharacterisationResult& result = *result_;
    const auto sigmaText = [](const FittedValue& v) {
        if (v.held) return QStringLiteral("固定");
        if (v.atBound) return QStringLiteral("境界");
        return std::isfinite(v.sigma) ? Number(Significant(v.sigma, 2)) : QStringLiteral("—");
    };
    // A σ missing for a reason no note gives: the covariance could not be had.
    bool unknownError = false;
    // A "—" comes from a σ that is not finite and neither held nor at a bound.
    for (const FittedValue& v : result.values) unknownError = unknownError || sigmaText(v) == QStringLiteral("—");
    // The extra note is added only when no note about inseparable parameters explains it and the
    // fit was not cancelled.
    unknownError = unknownError && result.inseparable.empty() && result.end != FitEnd::Cancelled;
    // The values hold one entry per parameter and the thickness last, so row + 1 < size leaves the
    // thickness out; e.g. 4 parameters give 5 values and fill rows 0 to 3.
    for (int row = 0; row < table_->rowCount() && row + 1 < static_cast<int>(result.values.size()); ++row) {
        const FittedValue& v = result.values[row];
        table_->item(row, kFitted)->setText(Number(Significant(v.value, 7)));
        table_->item(row, kSigma)->setText(sigmaText(v));
    }
    const FittedValue& thickness = result.values.back();
    QStringList lines;
    const QString unit = percent_->isChecked() ? QStringLiteral(" %") : QString();
    lines << QStringLiteral("膜厚: %1 nm%2")
                 .arg(Number(Significant(result.thickness, 7)),
                      thickness.held ? QStringLiteral("(固定)")
                      : thickness.atBound ? QStringLiteral("(境界)")
                                          : QStringLiteral(" ± ") + sigmaText(thickness));
    lines << QStringLiteral("RMS差: %1%3 → %2%3　反復: %4 回　時間: %5 秒")
                 .arg(Number(Significant(result.rmsBefore, 4)), Number(Significant(result.rmsAfter, 4)), unit)
                 .arg(result.iterations)
                 .arg(Number(Significant(result.seconds, 2)));
    for (const std::string& line : CharacterisationNotes(result)) lines << Text(line);
    if (unknownError) lines << QStringLiteral("測定データから誤差を求められないパラメータがあります(—)。");
    results_->setText(lines.join(QStringLiteral("\n")));

    // The fitted n and k over the band beside the starting material's, as the fit read it.
    const Design& design = input_->design;
    // The starting material is read on the fit's own grid, so its n and k line up point for point
    // with the fitted model.
    const IndexOnPoints& starting = design.materials[design.layers[settings_->layer].material];
    std::vector<OpticalIndex> fitted, before;
    for (std::size_t i = 0; i < design.wavelength.size(); ++i) {
        fitted.push_back(IndexOfModel(result.model, design.wavelength[i]));
        before.push_back({starting.n[i], starting.k[i]});
    }
    plot_->show(design.wavelength, fitted, before);
}

void WindowCharacterise::previewCurve(const DispersionModel& model, double thickness)
{
    // Without a preview design, when the document had no computed grid, no overlay is shown.
    if (!preview_) return;
    // SetFilm changes the layer's copied material and thickness, then the whole spectrum is
    // computed afresh on the graph's grid for each report.
    SetFilm(*preview_, settings_->layer, model, thickness);
    Spectrum spectrum = Simulate(*preview_);
    app_.graphWindow().showOverlay(this, SpectrumOverlay(preview_->wavelength, std::move(spectrum.T), std::move(spectrum.R)));
}

void WindowCharacterise::dropPreview()
{
    // The overlay is removed only when a preview could have put one there; either way the preview
    // is dropped.
    if (preview_) app_.graphWindow().showOverlay(this, std::nullopt);
    preview_.reset();
}

void WindowCharacterise::setRunning(bool running)
{
    startButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
    // Saving needs a finished result that neither failed nor produced NaN.
    saveButton_->setEnabled(!running && result_ && result_->end != FitEnd::Failed && result_->end != FitEnd::NotANumber);
    for (QWidget* control :
         std::initializer_list<QWidget*>{layer_, model_, terms_, table_, fitThickness_, thicknessLower_, thicknessUpper_,
                                         fitT_, fitR_, fraction_, percent_, bandFrom_, bandTo_}) {
        control->setEnabled(!running);
    }
    // The loop above enabled the term box too; a model with no terms disables it again.
    if (!running) terms_->setEnabled(MaxTerms(kKinds[model_->currentIndex()]) > 0);
}

void WindowCharacterise::saveMaterial()
{
    if (!result_ || !input_ || !settings_) return;
    Workspace& ws = app_.workspace();
    const std::filesystem::path folder = ws.UserMaterialsFolder;
    if (folder.empty()) {
        app_.io().message("材料を保存するフォルダーがありません(ホームフォルダーが見つかりません)。");
        return;
    }
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("MaterialNameDialog"));
    ask.setWindowTitle(QStringLiteral("材料として保存"));
    ask.setLabelText(QStringLiteral("新しい材料の名前:"));
    // The suggested name is the last material name of the fit's input with "-fit" after it.
    ask.setTextValue(Text(input_->materialNames.back() + "-fit"));
    if (ask.exec() != QDialog::Accepted) return;
    const std::string name = ask.textValue().trimmed().toStdString();
    if (const auto problem = MaterialNameProblem(name)) {
        app_.io().message(*problem);
        return;
    }
    const std::filesystem::path file = folder / (name + ".nk");
    std::error_code ec;
    // The name counts as taken when the user's folder has the file or the material folders already
    // hold that name; the prompt then defaults to No.
    const bool taken = std::filesystem::exists(file, ec) || std::filesystem::exists(*MaterialFilePath(ws, name), ec);
    if (taken) {
        QMessageBox replace(QMessageBox::Question, QStringLiteral("材料として保存"),
                            QStringLiteral("材料「%1」はすでにあります。置き換えますか?").arg(Text(name)),
                            QMessageBox::Yes | QMessageBox::No, this);
        replace.setObjectName(QStringLiteral("ReplacePrompt"));
        replace.setDefaultButton(QMessageBox::No);
        replace.button(QMessageBox::No)->setObjectName(QStringLiteral("NoButton"));
        replace.button(QMessageBox::Yes)->setObjectName(QStringLiteral("YesButton"));
        if (replace.exec() != QMessageBox::Yes) return;
    }
    // An error here is not reported; a failed write below is.
    std::filesystem::create_directories(folder, ec);
    const Design& design = input_->design;
    // The model is sampled over the fit's band, from its first to its last wavelength.
    const ModelTable table = SampleModel(result_->model, design.wavelength.front(), design.wavelength.back());
    if (!WriteFileReplacing(file, ModelMaterialFileText(name, result_->model, table,
                                                        CharacterisationComment(*result_, "the reference spectrum")))) {
        app_.io().message("材料ファイルを書き込めません(" + file.string() + ")。");
        return;
    }
    // Every material list filled from now on has the new material.
    OpenMaterials(ws, app_.io());
    progress_->setText(QStringLiteral("材料「%1」を保存しました。").arg(Text(name)));
}

void WindowCharacterise::closeEvent(QCloseEvent* event)
{
    // The run is stopped before the overlay is removed.
    run_.stop();
    dropPreview();
    event->accept();
}

}  // namespace lamivex
