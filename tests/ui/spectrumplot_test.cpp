// The spectrum plot: the tick rule as a pure function, and the plot painted into an image and
// checked at pixels whose colour the layout fixes.

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "engine/workspace.h"
#include "ui/graphs/graphics.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/graphs/spectrumplot.h"
#include "ui/graphs/toleranceband.h"

using namespace lamivex;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 400;

const QColor kBackground(240, 255, 255);
const QColor kPlotArea(230, 230, 230);
const QColor kGrid(200, 200, 200);
const QColor kBlueCurve(0, 0, 200);
const QColor kGreenCurve(0, 200, 0);
const QColor kBlueDot(50, 50, 200);
const QColor kGreenDot(50, 255, 50);

// A workspace as after start-up and opening, with a substrate chosen: 200 to 1200 nm, 0 to 1.
Workspace plottedWorkspace()
{
    Workspace ws;
    ws.FontBaseSize = 14;
    ws.SubstrateFileName = "BK7";
    ws.SubstrateThickness = 1;
    ws.graphXmin = 200;
    ws.graphXmax = 1200;
    ws.graphYmin = 0;
    ws.graphYmax = 1;
    ws.VisiSimuT = true;
    ws.VisiSimuR = true;
    return ws;
}

// Only the simulated T shown, 0.5 at every 100 nm from 200 to 1200 nm.
Workspace flatTransmittance()
{
    Workspace ws = plottedWorkspace();
    ws.VisiSimuR = false;
    ws.CountMax = 11;
    for (Integer k = 1; k <= 11; ++k) {
        ws.Wavelength(k) = 100 + 100 * k;
        ws.SimuT(k) = 0.5;
    }
    return ws;
}

struct Painted {
    QImage image;
    bool wholePlot;
};

Painted paint(const Workspace& ws, const SpectrumPlotExtras& extras)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    Graphics g(painter, kWidth, kHeight);
    const bool wholePlot = DrawSpectrumPlot(g, ws, extras);
    painter.end();
    return {image, wholePlot};
}

Painted paint(const Workspace& ws, const ToleranceResult* band = nullptr)
{
    return paint(ws, {.tolerance = band, .overlays = {}});
}

// The plot area of the canvas the tests paint, with the margin in which a dot or a line on its
// edge is still drawn whole.
const QRect kPlotRect(54, 40, 459, 320);
const QRect kPlotAreaWithMargin = kPlotRect.adjusted(-2, -2, 2, 2);

// The first pixel outside the plot area and its margin where two images differ; (-1, -1) when none.
QPoint differenceOutsideThePlotArea(const QImage& a, const QImage& b)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!kPlotAreaWithMargin.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) return {x, y};
    return {-1, -1};
}

PlotRanges rangesOf(const Workspace& ws)
{
    return {ws.graphXmin, ws.graphXmax, ws.graphYmin, ws.graphYmax};
}

// Whether colour appears within two pixels of (x, y): lines and dots land on whole pixels by
// rounding, which the layout leaves open.
bool colourNear(const QImage& image, double x, double y, const QColor& colour)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour) return true;
        }
    return false;
}

bool isInk(const QColor& c)
{
    return qGray(c.rgb()) < 120;
}

QRect inkBounds(const QImage& image, const QRect& area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(image.pixelColor(x, y))) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace

class SpectrumPlotTest : public QObject {
    Q_OBJECT
private slots:
    void ticksFollowTheRangeAndStopAtTwentyOneCandidates_data();
    void ticksFollowTheRangeAndStopAtTwentyOneCandidates();
    void summaryLineKeepsItsSpaces();
    void summaryKeepsTheLightWithinTheCanvas();
    void differenceAxisTakesTheNextRoundRange_data();
    void differenceAxisTakesTheNextRoundRange();
    void frameGridAndCurvesHaveTheirColours_data();
    void frameGridAndCurvesHaveTheirColours();
    void tickLabelSitsCentredBelowItsTick();
    void withoutSubstrateOnlyThePromptIsPainted();
    void measuredDotsAreDrawnOnlyWithinTheXRange_data();
    void measuredDotsAreDrawnOnlyWithinTheXRange();
    void segmentBelongsToThePointItEndsAt();
    void hidingTransmittanceRemovesOnlyTheBlueCurve();
    void degenerateRangesPaintWithoutTicks_data();
    void degenerateRangesPaintWithoutTicks();
    void toleranceBandLiesBehindTheShownCurves();
    void toleranceBandStaysInThePlotAreaWithADashedMedian();
    void everyCurveStaysInThePlotAreaAtATypedRange_data();
    void everyCurveStaysInThePlotAreaAtATypedRange();
};

void SpectrumPlotTest::ticksFollowTheRangeAndStopAtTwentyOneCandidates_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<std::vector<double>>("ticks");
    QTest::newRow("200-1200: step 100") << 200.0 << 1200.0
                                       << std::vector<double>{200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    QTest::newRow("300-800: step 100") << 300.0 << 800.0 << std::vector<double>{300, 400, 500, 600, 700, 800};
    QTest::newRow("400-600: step 20") << 400.0 << 600.0
                                     << std::vector<double>{400, 420, 440, 460, 480, 500, 520, 540, 560, 580, 600};
    QTest::newRow("0-1: step 0.2") << 0.0 << 1.0 << std::vector<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1};
    // 6 × 0.2 comes out a rounding error above 1.2, so the top tick is 1.0.
    QTest::newRow("0-1.2 ends at 1.0") << 0.0 << 1.2 << std::vector<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1};
    // Candidates run from 200 in steps of 20: the 21st is 600, so 620 to 660 get none.
    QTest::newRow("380-660 ends at 600") << 380.0 << 660.0
                                        << std::vector<double>{380, 400, 420, 440, 460, 480, 500, 520, 540, 560, 580, 600};
    // Step 0.1 from 0: the candidates are the products 0.1 × i, not their rounded values.
    std::vector<double> tenths;
    for (int i = 3; i <= 10; ++i) tenths.push_back(0.1 * i);
    QTest::newRow("minimum above 0: none below it") << 0.25 << 1.0 << tenths;
    QTest::newRow("empty range") << 500.0 << 500.0 << std::vector<double>{};
    QTest::newRow("inverted range") << 800.0 << 400.0 << std::vector<double>{};
    QTest::newRow("infinite range") << 0.0 << HUGE_VAL << std::vector<double>{};
}

void SpectrumPlotTest::ticksFollowTheRangeAndStopAtTwentyOneCandidates()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(std::vector<double>, ticks);
    QCOMPARE(AxisTicks(min, max), ticks);
}

void SpectrumPlotTest::summaryLineKeepsItsSpaces()
{
    Workspace ws = plottedWorkspace();
    ws.LayerNumber = 3;
    ws.SubstrateThickness = 0.6;
    const QString structure = QStringLiteral("■レイヤー数:3層\u3000■基板名 :BK7    ■基板厚さ:0.6 mm");
    QImage wide(4000, kHeight, QImage::Format_RGB32);
    QPainter painter(&wide);
    Graphics g(painter, wide.width(), wide.height());
    QCOMPARE(SummaryLayout(g, ws).first, structure);
    QCOMPARE(SummaryLayout(g, ws).second, QString());
    ws.IncidentPolarisation = Polarisation::S;
    QCOMPARE(SummaryLayout(g, ws).first, structure);
    const std::pair<Polarisation, QString> shown[] = {{Polarisation::S, QStringLiteral("45° s偏光")},
                                                      {Polarisation::P, QStringLiteral("45° p偏光")},
                                                      {Polarisation::Mean, QStringLiteral("45° 無偏光")}};
    ws.IncidentAngle = 45;
    for (const auto& [polarisation, light] : shown) {
        ws.IncidentPolarisation = polarisation;
        QCOMPARE(SummaryLayout(g, ws).first, structure + QStringLiteral("    ■入射角:") + light);
    }
}

void SpectrumPlotTest::summaryKeepsTheLightWithinTheCanvas()
{
    Workspace ws = plottedWorkspace();
    ws.LayerNumber = 12;
    ws.SubstrateFileName = "BK7_SCHOTT";
    ws.SubstrateThickness = 1.1;
    ws.IncidentAngle = 45;
    ws.IncidentPolarisation = Polarisation::Mean;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    Graphics g(painter, kWidth, kHeight);
    const SummaryLines lines = SummaryLayout(g, ws);
    QVERIFY2((lines.first + lines.second).contains(QStringLiteral("■入射角:45° 無偏光")), qPrintable(lines.first));
    for (const QString& line : {lines.first, lines.second})
        QVERIFY2(kSummaryLeft + g.textWidth(line) <= kWidth, qPrintable(line));
    painter.end();

    // Painted, nothing of it reaches the canvas's right edge or the plot area (looked at right of
    // the Y axis, its top tick and its label).
    const QImage painted = paint(ws).image;
    const QRect ink = inkBounds(painted, QRect(58, 0, kWidth - 58, static_cast<int>(0.1 * kHeight)));
    QVERIFY(ink.right() < kWidth - 1);
    QVERIFY(ink.bottom() < static_cast<int>(0.1 * kHeight) - 1);
    if (!lines.second.isEmpty()) QVERIFY(ink.bottom() > kSummaryBaseline + 4);  // the second line is there
}

void SpectrumPlotTest::differenceAxisTakesTheNextRoundRange_data()
{
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("halfRange");
    QTest::newRow("on a round value") << 0.05 << 0.05;
    QTest::newRow("just above it") << 0.051 << 0.1;
    QTest::newRow("below 5") << 0.03 << 0.05;
    QTest::newRow("below 2") << 0.0012 << 0.002;
    QTest::newRow("one") << 1.0 << 1.0;
    QTest::newRow("above 5") << 7.0 << 10.0;
    QTest::newRow("no difference") << 0.0 << 1.0;
    QTest::newRow("not a number") << std::nan("") << 1.0;
}

void SpectrumPlotTest::differenceAxisTakesTheNextRoundRange()
{
    QFETCH(double, largest);
    QFETCH(double, halfRange);
    QCOMPARE(DifferenceAxisHalfRange(largest), halfRange);
}

void SpectrumPlotTest::frameGridAndCurvesHaveTheirColours_data()
{
    const Workspace ws = plottedWorkspace();
    const PlotRanges r = rangesOf(ws);
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("background, bottom-left corner") << 3.0 << 396.0 << kBackground;
    QTest::newRow("background, right margin") << 530.0 << 200.0 << kBackground;
    QTest::newRow("plot area between grid lines") << 75.0 << 330.0 << kPlotArea;
    QTest::newRow("horizontal grid line at 0.6") << 300.0 << PlotY(0.6, kHeight, r) << kGrid;
    QTest::newRow("vertical grid line at 1000") << PlotX(1000, kWidth, r) << 330.0 << kGrid;
    QTest::newRow("transmittance curve") << PlotX(600, kWidth, r) << PlotY(0.5, kHeight, r) << kBlueCurve;
    QTest::newRow("reflectance curve") << PlotX(600, kWidth, r) << PlotY(0.25, kHeight, r) << kGreenCurve;
    QTest::newRow("measured transmittance dot") << PlotX(500, kWidth, r) + 1 << PlotY(0.75, kHeight, r) + 1 << kBlueDot;
    QTest::newRow("measured reflectance dot") << PlotX(500, kWidth, r) + 1 << PlotY(0.1, kHeight, r) + 1 << kGreenDot;
}

void SpectrumPlotTest::frameGridAndCurvesHaveTheirColours()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QColor, colour);
    Workspace ws = plottedWorkspace();
    ws.CountMax = 2;
    ws.Wavelength(1) = 400;
    ws.Wavelength(2) = 800;
    ws.SimuT(1) = ws.SimuT(2) = 0.5;
    ws.SimuR(1) = ws.SimuR(2) = 0.25;
    ws.CountMaxData = 1;
    ws.WavelengthData(1) = 500;
    ws.Transmittance(1) = 0.75;
    ws.Reflectance(1) = 0.1;
    ws.VisiT = ws.VisiR = true;
    const Painted painted = paint(ws);
    QVERIFY(painted.wholePlot);
    QVERIFY2(colourNear(painted.image, x, y, colour),
             qPrintable(painted.image.pixelColor(static_cast<int>(x), static_cast<int>(y)).name()));
}

void SpectrumPlotTest::tickLabelSitsCentredBelowItsTick()
{
    const Workspace ws = plottedWorkspace();
    const Painted painted = paint(ws);
    // "700": 3 characters, so it starts 9 pixels left of its tick, on the baseline 15 below the axis.
    const double tick = PlotX(700, kWidth, rangesOf(ws));
    const double baseline = 0.9 * kHeight + 15;
    const QRect ink = inkBounds(painted.image, QRect(static_cast<int>(tick) - 14, 362, 34, 14));
    QVERIFY(!ink.isEmpty());
    QVERIFY2(std::abs(ink.left() - (tick - 9)) <= 2, qPrintable(QString::number(ink.left())));
    QVERIFY2(ink.bottom() <= baseline && ink.bottom() >= baseline - 2, qPrintable(QString::number(ink.bottom())));
    QVERIFY2(ink.height() >= 8, "digits at 14 pixels");
}

void SpectrumPlotTest::withoutSubstrateOnlyThePromptIsPainted()
{
    Workspace ws = plottedWorkspace();
    ws.SubstrateFileName.clear();
    ws.CountMax = 2;
    ws.Wavelength(1) = 400;
    ws.Wavelength(2) = 800;
    const Painted painted = paint(ws);
    QVERIFY(!painted.wholePlot);
    // Nothing but the prompt: no background, frame or curve.
    QCOMPARE(painted.image.pixelColor(3, 396), QColor(Qt::white));
    QCOMPARE(painted.image.pixelColor(75, 330), QColor(Qt::white));
    // The prompt's baseline is at half the height, starting at a quarter of the width, 21 pixels high.
    const QRect ink = inkBounds(painted.image, QRect(0, 0, kWidth, kHeight));
    QVERIFY2(std::abs(ink.left() - kWidth / 4) <= 3, qPrintable(QString::number(ink.left())));
    QVERIFY2(ink.bottom() <= kHeight / 2 + 6 && ink.top() >= kHeight / 2 - 24,
             qPrintable(QStringLiteral("%1..%2").arg(ink.top()).arg(ink.bottom())));
    QVERIFY2(ink.height() >= 14, "text at 1.5 × 14 pixels");
}

void SpectrumPlotTest::measuredDotsAreDrawnOnlyWithinTheXRange_data()
{
    QTest::addColumn<double>("wavelength");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("exactly at the minimum") << 200.0 << 0.5 << true;
    QTest::newRow("exactly at the maximum") << 1200.0 << 0.5 << true;
    QTest::newRow("just below the minimum") << 199.9 << 0.5 << false;
    QTest::newRow("just above the maximum") << 1200.1 << 0.5 << false;
    QTest::newRow("above the Y range: kept within the plot area") << 700.0 << 1.05 << false;
}

void SpectrumPlotTest::measuredDotsAreDrawnOnlyWithinTheXRange()
{
    QFETCH(double, wavelength);
    QFETCH(double, value);
    QFETCH(bool, drawn);
    Workspace ws = plottedWorkspace();
    ws.VisiT = true;
    ws.CountMaxData = 1;
    ws.WavelengthData(1) = wavelength;
    ws.Transmittance(1) = value;
    const Painted painted = paint(ws);
    const PlotRanges r = rangesOf(ws);
    QCOMPARE(colourNear(painted.image, PlotX(wavelength, kWidth, r) + 1, PlotY(value, kHeight, r) + 1, kBlueDot),
             drawn);
}

void SpectrumPlotTest::segmentBelongsToThePointItEndsAt()
{
    Workspace ws = plottedWorkspace();
    ws.VisiSimuR = false;
    ws.graphXmin = 400;
    const PlotRanges r = rangesOf(ws);
    ws.CountMax = 1;
    ws.Wavelength(1) = 600;
    ws.SimuT(1) = 0.5;
    QVERIFY2(!colourNear(paint(ws).image, PlotX(600, kWidth, r), PlotY(0.5, kHeight, r), kBlueCurve),
             "a single point draws no segment");

    // From 300 nm, left of the range, to 500 nm inside it: drawn up to the edge of the plot area.
    ws.CountMax = 2;
    ws.Wavelength(1) = 300;
    ws.Wavelength(2) = 500;
    ws.SimuT(2) = 0.5;
    const QImage image = paint(ws).image;
    QVERIFY(colourNear(image, PlotX(450, kWidth, r), PlotY(0.5, kHeight, r), kBlueCurve));
    QVERIFY(colourNear(image, PlotX(405, kWidth, r), PlotY(0.5, kHeight, r), kBlueCurve));
    QVERIFY(!colourNear(image, PlotX(330, kWidth, r), PlotY(0.5, kHeight, r), kBlueCurve));
}

void SpectrumPlotTest::hidingTransmittanceRemovesOnlyTheBlueCurve()
{
    Workspace ws = plottedWorkspace();
    ws.VisiSimuT = false;
    ws.CountMax = 2;
    ws.Wavelength(1) = 400;
    ws.Wavelength(2) = 800;
    ws.SimuT(1) = ws.SimuT(2) = 0.5;
    ws.SimuR(1) = ws.SimuR(2) = 0.25;
    const QImage image = paint(ws).image;
    const PlotRanges r = rangesOf(ws);
    QVERIFY(!colourNear(image, PlotX(600, kWidth, r), PlotY(0.5, kHeight, r), kBlueCurve));
    QVERIFY(colourNear(image, PlotX(600, kWidth, r), PlotY(0.25, kHeight, r), kGreenCurve));
}

void SpectrumPlotTest::degenerateRangesPaintWithoutTicks_data()
{
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("xMax");
    QTest::addColumn<double>("yMin");
    QTest::addColumn<double>("yMax");
    QTest::newRow("empty X range") << 500.0 << 500.0 << 0.0 << 1.0;
    QTest::newRow("inverted Y range") << 200.0 << 1200.0 << 1.0 << 0.0;
    QTest::newRow("tiny Y range") << 200.0 << 1200.0 << 0.0 << 1e-300;
}

void SpectrumPlotTest::degenerateRangesPaintWithoutTicks()
{
    QFETCH(double, xMin);
    QFETCH(double, xMax);
    QFETCH(double, yMin);
    QFETCH(double, yMax);
    Workspace ws = plottedWorkspace();
    ws.graphXmin = xMin;
    ws.graphXmax = xMax;
    ws.graphYmin = yMin;
    ws.graphYmax = yMax;
    ws.CountMax = 2;
    ws.Wavelength(1) = 400;
    ws.Wavelength(2) = 800;
    ws.SimuT(1) = ws.SimuT(2) = 0.5;
    ws.CountMaxData = 1;
    ws.WavelengthData(1) = 500;
    ws.VisiT = true;
    const Painted painted = paint(ws);
    QVERIFY(painted.wholePlot);
    QCOMPARE(painted.image.pixelColor(3, 396), kBackground);
}

void SpectrumPlotTest::toleranceBandLiesBehindTheShownCurves()
{
    // A flat simulated T of 0.5 from 200 to 1200 nm, and a band of 0.3 to 0.7 around it from 400 to 800 nm.
    Workspace ws = flatTransmittance();
    ToleranceResult band;
    for (int i = 0; i < 5; ++i) {
        band.wavelength.push_back(400 + 100 * i);
        band.T.p5.push_back(0.3);
        band.T.p50.push_back(0.5);
        band.T.p95.push_back(0.7);
        band.R.p5.push_back(0.1);
        band.R.p50.push_back(0.1);
        band.R.p95.push_back(0.1);
    }
    const PlotRanges r = rangesOf(ws);
    const auto at = [&](const QImage& image, double wavelength, double value) {
        return image.pixelColor(static_cast<int>(PlotX(wavelength, kWidth, r)), static_cast<int>(PlotY(value, kHeight, r)));
    };
    const QImage plain = paint(ws).image;
    const QImage banded = paint(ws, &band).image;
    // Away from the grid lines, which lie at every 100 nm and 0.2.
    const QColor inside = at(banded, 650, 0.45);
    QVERIFY2(inside != kPlotArea && inside.blue() > inside.red() + 20, qPrintable(inside.name()));
    QCOMPARE(at(banded, 650, 0.25), kPlotArea);   // below the band
    QCOMPARE(at(banded, 850, 0.45), kPlotArea);   // beyond its points
    QCOMPARE(at(banded, 650, 0.1), kPlotArea);    // the reflectance band goes with its hidden curve
    QVERIFY(colourNear(banded, PlotX(600, kWidth, r), PlotY(0.5, kHeight, r), kBlueCurve));  // the curve on top

    ws.VisiSimuT = false;
    QCOMPARE(paint(ws, &band).image, paint(ws).image);
    ws.VisiSimuT = true;
    ws.graphXmin = 900;  // no point of the band in range: the plot area as without it
    const QRect area(54, 40, 459, 320);
    QCOMPARE(paint(ws, &band).image.copy(area), paint(ws).image.copy(area));
    QVERIFY(plain != banded);
}

void SpectrumPlotTest::toleranceBandStaysInThePlotAreaWithADashedMedian()
{
    // A simulated T of 0.5 with one point at 1.2, and a band from -0.3 to 1.3 with its median at
    // 0.6, wider than the Y range of 0 to 1.
    Workspace ws = flatTransmittance();
    ws.SimuT(6) = 1.2;
    ToleranceResult band;
    for (int i = 0; i <= 6; ++i) {
        band.wavelength.push_back(400 + 100 * i);
        band.T.p5.push_back(-0.3);
        band.T.p50.push_back(0.6);
        band.T.p95.push_back(1.3);
    }
    band.R = band.T;
    const QImage banded = paint(ws, &band).image;
    // Outside the plot area, 0.1 w to 0.95 w and 0.1 h to 0.9 h, the frame as without any data.
    Workspace bare = ws;
    bare.CountMax = 0;
    const QImage plain = paint(bare).image;
    QCOMPARE(differenceOutsideThePlotArea(banded, plain), QPoint(-1, -1));

    // Along the median, away from the grid lines, dashes and gaps: the band's fill shows between them.
    const PlotRanges r = rangesOf(ws);
    const int y = static_cast<int>(PlotY(0.6, kHeight, r));
    const QColor fill = banded.pixelColor(static_cast<int>(PlotX(650, kWidth, r)), static_cast<int>(PlotY(0.7, kHeight, r)));
    int gaps = 0;
    int dashes = 0;
    for (double wavelength = 610; wavelength <= 690; wavelength += 1) {
        const QColor c = banded.pixelColor(static_cast<int>(PlotX(wavelength, kWidth, r)), y);
        (c == fill ? gaps : dashes) += 1;
    }
    QVERIFY2(gaps > 5 && dashes > 5, qPrintable(QStringLiteral("%1 gaps, %2 dashes").arg(gaps).arg(dashes)));
}

void SpectrumPlotTest::everyCurveStaysInThePlotAreaAtATypedRange_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::newRow("sharp edges") << false;
    QTest::newRow("smoothed edges") << true;
}

// Curves from 0 to 1.2 with dots, an analysis's curves and a target, under a zoom to 500-800 nm and
// a typed Y range of 0.3 to 0.6: everything is cut at the edge of the plot area.
void SpectrumPlotTest::everyCurveStaysInThePlotAreaAtATypedRange()
{
    QFETCH(bool, antialiased);
    Workspace ws = flatTransmittance();
    ws.VisiSimuR = ws.VisiT = ws.VisiR = true;
    ws.CountMaxData = ws.CountMax;
    for (Integer k = 1; k <= ws.CountMax; ++k) {
        ws.SimuT(k) = 0.12 * static_cast<double>(k - 1);
        ws.SimuR(k) = 1.2 - ws.SimuT(k);
        ws.WavelengthData(k) = ws.Wavelength(k);
        ws.Transmittance(k) = ws.SimuT(k);
        ws.Reflectance(k) = ws.SimuR(k);
    }
    ws.graphXmin = 500;
    ws.graphXmax = 800;
    ws.graphYmin = 0.3;
    ws.graphYmax = 0.6;
    std::vector<double> wavelength, T, R;
    for (Integer k = 1; k <= ws.CountMax; ++k) {
        wavelength.push_back(ws.Wavelength(k));
        T.push_back(1.2 - ws.SimuT(k));
        R.push_back(ws.SimuT(k));
    }
    Overlay overlay = SpectrumOverlay(wavelength, T, R);
    overlay.curves.push_back({TargetQuantity::T, wavelength, T, true});
    overlay.targets.push_back({TargetQuantity::R, 300, 1100, 10, TargetKind::AtLeast, 0.9, 1, std::nullopt});

    const QImage drawn = paint(ws, {.antialiased = antialiased, .overlays = {&overlay}}).image;
    Workspace bare = ws;
    bare.CountMax = bare.CountMaxData = 0;
    const QImage plain = paint(bare, {.antialiased = antialiased, .overlays = {}}).image;
    QCOMPARE(differenceOutsideThePlotArea(drawn, plain), QPoint(-1, -1));
    QVERIFY(drawn != plain);
}

QTEST_MAIN(SpectrumPlotTest)
#include "spectrumplot_test.moc"
