/*
 * Builds a fixed grid of labels showing, for design and measured transmittance and reflectance, a
 * colour swatch and eight colour values, followed by two colour differences between design and
 * measurement. The constructor places every widget once and stores each row's swatch and value
 * labels under its Row in swatches_ and values_. Refresh reads the illuminant and observer from
 * the popups' item data and computes four optional colours. It passes each colour to showColour
 * and each design/measured pair to showDifference. The difference labels are not kept as members;
 * showDifference finds them again by object name, so the names built in the constructor must match
 * the names it rebuilds. A colour that is absent shows as a dash in every place it would appear.
 */
#include "ui/analysis/colourwindow.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "engine/measurement.h"
#include "engine/text.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"
#include "ui/shell/placed.h"

namespace lamivex {

namespace {

// Column c starts at 132 + 64·c, and each label is 6 pixels narrower than the pitch, which leaves
// a gap. The last column (c = 7) runs from 580 to 638, inside the 660-wide window.
constexpr int kValueLeft = 132;
constexpr int kValueWidth = 64;
// These three arrays are indexed together by column 0 to 7: the object-name suffix, the heading
// text and the decimals given to Rounded. Their order must match the shown[] array in showColour.
constexpr const char* kValueKeys[] = {"X", "Y", "Z", "x", "y", "L", "a", "b"};
constexpr const char* kValueCaptions[] = {"X", "Y", "Z", "x", "y", "L*", "a*", "b*"};
constexpr int kDecimals[] = {2, 2, 2, 4, 4, 2, 2, 2};

// The number text of value rounded to the given decimals (never "-0").
QString Rounded(double value, int decimals)
{
    // Scale, round, then unscale: with 4 decimals, 0.31272 becomes round(3127.2)/10000 = 0.3127.
    // Adding 0.0 turns a rounded -0.0 into +0.0, so -0.001 at two decimals prints as 0.
    const double scale = std::pow(10.0, decimals);
    return QString::fromStdString(NumberText(std::round(value * scale) / scale + 0.0));
}

QLabel* NumberLabel(QWidget* parent, const std::string& name, const QRect& geometry)
{
    auto* label = Placed(new QLabel(parent), name.c_str(), geometry);
    // Right alignment lines up the digits of all four rows under the headings.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

ColourWindow::ColourWindow(App& app) : AnalysisWindow(app, "ColourWindow", QStringLiteral("色"))
{
    // Every child is placed at an absolute position, so this size must hold the widest column (up
    // to x 638) and the footnote at y 312.
    resize(660, 340);

    Placed(new QLabel(QStringLiteral("光源:"), this), "StaticText1", {14, 14, 40, 20});
    illuminant_ = Placed(new QComboBox(this), "PopupIlluminant", {56, 12, 90, 24});
    // Each item carries its enum value as item data, and Refresh casts that value back, so the
    // display order of the items does not matter.
    illuminant_->addItem(QStringLiteral("D65"), static_cast<int>(Illuminant::D65));
    illuminant_->addItem(QStringLiteral("A"), static_cast<int>(Illuminant::A));
    illuminant_->addItem(QStringLiteral("D50"), static_cast<int>(Illuminant::D50));
    Placed(new QLabel(QStringLiteral("観測者:"), this), "StaticText2", {170, 14, 56, 20});
    observer_ = Placed(new QComboBox(this), "PopupObserver", {228, 12, 140, 24});
    observer_->addItem(QStringLiteral("2° (CIE 1931)"), static_cast<int>(Observer::TwoDegree));
    observer_->addItem(QStringLiteral("10° (CIE 1964)"), static_cast<int>(Observer::TenDegree));

    Placed(new QLabel(QStringLiteral("色"), this), "StaticText3", {88, 50, 36, 20})->setAlignment(Qt::AlignCenter);
    // The headings use the same column geometry as the value labels built in buildRow, so each
    // caption sits over its numbers.
    for (int c = 0; c < 8; ++c)
        NumberLabel(this, std::string("Heading") + kValueKeys[c], {kValueLeft + c * kValueWidth, 50, kValueWidth - 6, 20})
            ->setText(QString::fromUtf8(kValueCaptions[c]));
    // Rows are spaced 26 pixels apart starting at y 76; the difference section below begins at y
    // 190.
    buildRow(Row::DesignT, "DesignT", QStringLiteral("設計 T"), 76);
    buildRow(Row::DesignR, "DesignR", QStringLiteral("設計 R"), 102);
    buildRow(Row::MeasuredT, "MeasuredT", QStringLiteral("測定 T"), 128);
    buildRow(Row::MeasuredR, "MeasuredR", QStringLiteral("測定 R"), 154);

    Placed(new QLabel(QStringLiteral("設計と測定の色差"), this), "StaticText4", {14, 190, 200, 20});
    // T sits at y 214 and R at y 238. The value labels are named DeltaEab or DeltaE00 followed by
    // the key, which are the names showDifference looks up.
    for (const auto& [key, caption, top] : {std::tuple{"T", "T", 214}, std::tuple{"R", "R", 238}}) {
        Placed(new QLabel(QString::fromUtf8(caption), this), (std::string("Difference") + key).c_str(), {30, top, 40, 20});
        Placed(new QLabel(QStringLiteral("ΔE*ab"), this), (std::string("CaptionEab") + key).c_str(), {88, top, 50, 20});
        NumberLabel(this, std::string("DeltaEab") + key, {140, top, 58, 20});
        Placed(new QLabel(QStringLiteral("ΔE00"), this), (std::string("CaptionE00") + key).c_str(), {228, top, 50, 20});
        NumberLabel(this, std::string("DeltaE00") + key, {280, top, 58, 20});
    }

    message_ = Placed(new QLabel(this), "Message", {14, 268, 630, 40});
    // Word wrap lets two messages joined by a newline fit in the 40-pixel-high label.
    message_->setWordWrap(true);
    footnote_ = Placed(new QLabel(QStringLiteral("※ sRGBで表せない色です。近い色で表示しています。"), this),
                       "StaticText5", {14, 312, 630, 20}, SystemFont(11));

    // Changing either popup recomputes everything; the direct call below fills the labels before
    // the window is first shown.
    connect(illuminant_, &QComboBox::currentIndexChanged, this, &ColourWindow::Refresh);
    connect(observer_, &QComboBox::currentIndexChanged, this, &ColourWindow::Refresh);
    Refresh();
}

// Stores the swatch and the row's eight value labels in column order, so showColour can index
// labels[c] by column. This must run exactly once per row.
void ColourWindow::buildRow(Row row, const char* key, const QString& caption, int top)
{
    Placed(new QLabel(caption, this), (std::string(key) + ".Caption").c_str(), {14, top, 70, 20});
    auto* swatch = Placed(new QLabel(this), (std::string(key) + ".Swatch").c_str(), {88, top, 36, 20});
    swatch->setAlignment(Qt::AlignCenter);
    swatch->setFrameShape(QFrame::Box);
    // Without auto-fill, the Window colour that showColour sets would not paint the swatch
    // background.
    swatch->setAutoFillBackground(true);
    swatches_[row] = swatch;
    for (int c = 0; c < 8; ++c)
        values_[row].push_back(NumberLabel(this, std::string(key) + "." + kValueKeys[c],
                                           {kValueLeft + c * kValueWidth, top, kValueWidth - 6, 20}));
}

// With no colour, the swatch takes the palette's Button colour and every value shows a dash.
void ColourWindow::showColour(Row row, const std::optional<Colour>& colour)
{
    QLabel* swatch = swatches_.at(row);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour ? QColor::fromRgbF(colour->red, colour->green, colour->blue)
                                              : palette.color(QPalette::Button));
    // The mark stands out from light and dark swatches alike.
    const bool light = colour && 0.2126 * colour->red + 0.7152 * colour->green + 0.0722 * colour->blue > 0.5;
    // The weights sum to 1, so white scores 1.0 and gets black text, while pure blue scores 0.0722
    // and gets white text. An absent colour counts as dark.
    palette.setColor(QPalette::WindowText, light ? Qt::black : Qt::white);
    swatch->setPalette(palette);
    // The mark appears only for a clipped colour; Refresh shows the footnote on exactly the same
    // condition.
    swatch->setText(colour && colour->clipped ? QStringLiteral("※") : QString());

    const std::vector<QLabel*>& labels = values_.at(row);
    if (!colour) {
        for (QLabel* label : labels) label->setText(QStringLiteral("—"));
        return;
    }
    // This order matches kValueKeys, so x and y get four decimals and the other values two.
    const double shown[] = {colour->xyz.X, colour->xyz.Y, colour->xyz.Z, colour->x,
                            colour->y,     colour->lab.L, colour->lab.a, colour->lab.b};
    for (int c = 0; c < 8; ++c) labels[c]->setText(Rounded(shown[c], kDecimals[c]));
}

// The key must be one used in the constructor ("T" or "R") so that both labels are found. Both
// differences need both colours; if either is missing, both labels show dashes.
void ColourWindow::showDifference(const char* key, const std::optional<Colour>& design,
                                  const std::optional<Colour>& measured)
{
    auto* eab = findChild<QLabel*>(QStringLiteral("DeltaEab") + QString::fromUtf8(key));
    auto* e00 = findChild<QLabel*>(QStringLiteral("DeltaE00") + QString::fromUtf8(key));
    if (!design || !measured) {
        eab->setText(QStringLiteral("—"));
        e00->setText(QStringLiteral("—"));
        return;
    }
    eab->setText(Rounded(DeltaEab(design->lab, measured->lab), 2));
    e00->setText(Rounded(DeltaE00(design->lab, measured->lab), 2));
}

// values is a 1-based column with CountMaxData points, as the range starting at values + 1 shows.
// With CountMaxData 0 the range is empty and all_of returns true, so there is no colour. The
// result is also empty when the document reports a measured-row problem or the data cannot be put
// on the colour grid.
std::optional<Colour> ColourWindow::measuredColour(const double* values, Illuminant illuminant, Observer observer) const
{
    const Workspace& ws = app_.workspace();
    // A column of zeros was not measured, as in the fit.
    if (MeasuredRowProblem(ws) || std::all_of(values + 1, values + 1 + ws.CountMaxData, [](double v) { return v == 0; }))
        return std::nullopt;
    const auto onGrid = MeasuredOnColourGrid(ws.WavelengthData.data(), values, ws.CountMaxData, MeasuredUnit(ws));
    if (!onGrid) return std::nullopt;
    return ColourOf(*onGrid, illuminant, observer);
}

void ColourWindow::Refresh()
{
    const Workspace& ws = app_.workspace();
    const auto illuminant = static_cast<Illuminant>(illuminant_->currentData().toInt());
    const auto observer = static_cast<Observer>(observer_->currentData().toInt());

    const DesignColours design = ColoursOfDocumentDesign(ws, illuminant, observer);
    const std::optional<Colour> measuredT = measuredColour(ws.Transmittance.data(), illuminant, observer);
    const std::optional<Colour> measuredR = measuredColour(ws.Reflectance.data(), illuminant, observer);

    // Pointers to the four results let the footnote check below scan them all after they are
    // shown.
    const std::optional<Colour>* shown[] = {&design.T, &design.R, &measuredT, &measuredR};
    showColour(Row::DesignT, design.T);
    showColour(Row::DesignR, design.R);
    showColour(Row::MeasuredT, measuredT);
    showColour(Row::MeasuredR, measuredR);
    showDifference("T", design.T, measuredT);
    showDifference("R", design.R, measuredR);

    QStringList messages;
    if (!design.message.empty()) messages << QString::fromStdString(design.message);
    // WavelengthData is 1-based. When CountMaxData is 0 both iterators equal the end, so they are
    // dereferenced only in the branches after the zero check.
    const auto wavelengths = std::minmax_element(&ws.WavelengthData(1), &ws.WavelengthData(1) + ws.CountMaxData);
    if (ws.CountMaxData == 0)
        messages << QStringLiteral("参照データを開くと、測定の色と設計との色差を表示します。");
    else if (const auto problem = MeasuredRowProblem(ws))
        messages << QString::fromStdString(*problem);
    else if (*wavelengths.first > 380 || *wavelengths.second < 780)
        messages << QStringLiteral("参照データが380〜780 nmの範囲を含んでいないため、測定の色は計算できません。");
    else
        messages << QStringLiteral("測定値の単位: ") + QString::fromStdString(MeasuredUnitName(ws)) +
                        QStringLiteral("。値がすべて 0 の列は測定されていないものとします");
    message_->setText(messages.join(QLatin1Char('\n')));
    // The footnote is shown when any of the four colours exists and was clipped.
    footnote_->setVisible(std::any_of(std::begin(shown), std::end(shown), [](const std::optional<Colour>* colour) {
        return *colour && (*colour)->clipped;
    }));
}

}  // namespace lamivex
