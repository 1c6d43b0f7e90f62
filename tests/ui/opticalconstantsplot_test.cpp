// The optical-constants plot painted into an image: the top Y tick kept by its tolerance, the
// colours, dots on every point, the lines of a one-point material, the summary line, and nothing
// at all while no material is selected.

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/workspace.h"
#include "ui/graphs/graphics.h"
#include "ui/graphs/opticalconstantsplot.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/graphs/spectrumplot.h"

using namespace lamivex;

// QTest data columns can only carry types known to the meta-type system, so both the tick vectors
// and ShownMaterial are declared here.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(lamivex::ShownMaterial)

namespace {

// Canvas size for every painting here; the plot area checks below use 0.1 of each side as its left
// and top edge and 0.95 of the width as its right edge.
constexpr int kWidth = 460;
constexpr int kHeight = 330;

// Expected fill outside the plot area, compared pixel for pixel, so antialiased edges are avoided
// by sampling away from them.
const QColor kBackground(240, 255, 255);
const QColor kPlotArea(220, 220, 220);
const QColor kGrid(200, 200, 200);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
// Magenta never appears in the plot, so any pixel still this colour was not painted; the
// empty-name test relies on the whole image staying this colour.
const QColor kUntouched(255, 0, 255);

// One sample of a material: wavelength in nm with its n and k.
struct Point {
    double wavelength;
    double n;
    double k;
};

// Builds a ShownMaterial from the listed samples in order, each appended after the current count.
ShownMaterial material(std::initializer_list<Point> points)
{
    ShownMaterial m;
    for (const Point& p : points) {
        // The count is raised first and then used as the index, so the first sample goes to index
        // 1 and index 0 is never written; three points fill indexes 1, 2 and 3.
        ++m.DBMaterialNumberOfData;
        const auto i = static_cast<std::size_t>(m.DBMaterialNumberOfData);
        m.DBMaterialWavelength(i) = p.wavelength;
        m.DBMaterialN(i) = p.n;
        m.DBMaterialK(i) = p.k;
    }
    return m;
}

// The window's ranges after showing a material from 300 to 800 nm whose largest value is 1.52.
Workspace plottedWorkspace()
{
    // FontBaseSize is set because tick labels and the summary are drawn as text whose size the ink
    // and label checks depend on.
    Workspace ws;
    ws.FontBaseSize = 14;
    ws.DBgraphXmin = 300;
    ws.DBgraphXmax = 800;
    ws.DBgraphYmin = 0;
    ws.DBgraphYmax = 1.6;
    ws.DBVisiN = true;
    ws.DBVisiK = true;
    return ws;
}

// Packs the optical-constants window's four DB ranges into the form PlotX and PlotY take, so
// expected pixel positions use the same ranges the plot was drawn with.
PlotRanges rangesOf(const Workspace& ws)
{
    return {ws.DBgraphXmin, ws.DBgraphXmax, ws.DBgraphYmin, ws.DBgraphYmax};
}

// The painted image together with what DrawOpticalConstantsPlot returned, so a test can tell a
// refusal from a plot.
struct Painted {
    QImage image;
    bool drawn;
};

// Paints one plot into a fresh magenta image; the name defaults to a non-empty material name,
// since an empty one means no material is selected.
Painted paint(const Workspace& ws, const ShownMaterial& m, const QString& name = QStringLiteral("Glass"))
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kUntouched);
    QPainter painter(&image);
    Graphics g(painter, kWidth, kHeight);
    const bool drawn = DrawOpticalConstantsPlot(g, ws, name, m);
    // The painter is ended before the image is copied out, so every drawing command has reached
    // the pixels that the tests then read.
    painter.end();
    return {image, drawn};
}

// Whether colour appears within two pixels of (x, y): lines and dots land on whole pixels by
// rounding.
bool colourNear(const QImage& image, double x, double y, const QColor& colour)
{
    // Searches the 5 by 5 block centred on the rounded point; pixels outside the image are
    // skipped, so points near an edge do not read out of range.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour) return true;
        }
    return false;
}

// Full scan of the image; used to prove a colour is absent everywhere, not just near one spot.
bool colourAnywhere(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// True as soon as one pixel in the rectangle, edges included, has a grey level below 120, which
// counts as dark text ink against the light backgrounds.
bool inkIn(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 120) return true;
    return false;
}

}  // namespace

// Each slot paints its own image from plottedWorkspace with small changes, so no test depends on
// another's state.
class OpticalConstantsPlotTest : public QObject {
    Q_OBJECT
private slots:
    void topTickAStepAboveTheRangeIsDropped_data();
    void topTickAStepAboveTheRangeIsDropped();
    void topTickOfZeroToOnePointTwoIsDrawn();
    void frameAndCurvesHaveTheirColours_data();
    void frameAndCurvesHaveTheirColours();
    void dotsOnEveryPointSegmentsOnlyWithinTheXRange();
    void hidingNLeavesOnlyTheGreenCurve();
    void onePointMaterialDrawsTwoLinesAcross();
    void summaryLineKeepsItsSpaces_data();
    void summaryLineKeepsItsSpaces();
    void nothingIsDrawnWithoutASelectedMaterial();
};

void OpticalConstantsPlotTest::topTickAStepAboveTheRangeIsDropped_data()
{
    // Rows give the Y maximum passed to AxisTicks with a minimum of 0 and a tolerance of 0.0001,
    // and the exact tick list expected back.
    QTest::addColumn<double>("max");
    QTest::addColumn<std::vector<double>>("ticks");
    // The candidates are the products 0.2 × i and 0.1 × i; the top one lies a rounding error above max.
    QTest::newRow("0-1.2 ends at 1.2") << 1.2 << std::vector<double>{0, 0.2, 0.4, 0.2 * 3, 0.2 * 4, 0.2 * 5, 0.2 * 6};
    // Built as 0.1 × i so each expected value has the same rounding as the candidate it is
    // compared with; 0.1 × 7 lies a rounding error above 0.7 yet stays, being within the
    // tolerance.
    std::vector<double> tenths;
    for (int i = 0; i <= 7; ++i) tenths.push_back(0.1 * i);
    QTest::newRow("0-0.7 ends at 0.7") << 0.7 << tenths;
    // With max 1.1 the candidate 0.2 × 6 = 1.2 is 0.1 above the range, far more than the
    // tolerance, so the list ends at 0.2 × 5.
    QTest::newRow("0-1.1: 1.2 is a whole step above") << 1.1 << std::vector<double>{0, 0.2, 0.4, 0.2 * 3, 0.2 * 4, 0.2 * 5};
}

void OpticalConstantsPlotTest::topTickAStepAboveTheRangeIsDropped()
{
    QFETCH(double, max);
    QFETCH(std::vector<double>, ticks);
    // QCOMPARE on the vectors checks each tick exactly, so the products above must match the
    // candidates bit for bit.
    QCOMPARE(AxisTicks(0, max, 0.0001), ticks);
}

// With Y from 0 to 1.2 the top tick 0.2 × 6 is slightly above 1.2 and must still get both its grid
// line and its label.
void OpticalConstantsPlotTest::topTickOfZeroToOnePointTwoIsDrawn()
{
    Workspace ws = plottedWorkspace();
    ws.DBgraphYmax = 1.2;
    const QImage image = paint(ws, material({{300, 1.1, 0}, {800, 1.1, 0}})).image;
    // With the default 1.6 replaced by 1.2, PlotY maps the top tick to 0.1 × 330 = 33, the top
    // edge of the plot area.
    const double top = PlotY(0.2 * 6, kHeight, rangesOf(ws));
    QVERIFY2(std::abs(top - 0.1 * kHeight) < 1e-9, "the tick lies on the top edge of the plot area");
    // A grid line along the top edge and the label "1.2" left of the axis.
    QVERIFY(colourNear(image, 0.5 * kWidth, top, kGrid));
    // The label box starts 26 pixels left of the axis at x 46 and is 22 wide, ending 4 pixels
    // short of it; vertically it runs from 8 above to 4 below the tick.
    QVERIFY(inkIn(image, QRect(static_cast<int>(0.1 * kWidth) - 26, static_cast<int>(top) - 8, 22, 12)));
}

void OpticalConstantsPlotTest::frameAndCurvesHaveTheirColours_data()
{
    // Ranges 300 to 800 nm and 0 to 1.6 from plottedWorkspace, the same ones the test slot paints
    // with.
    const PlotRanges r = rangesOf(plottedWorkspace());
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QColor>("colour");
    // A point 3 pixels from the left and 4 from the bottom lies outside the plot area, where only
    // the background colour is painted.
    QTest::newRow("background, bottom-left corner") << 3.0 << 326.0 << kBackground;
    // The value 1.3 lies midway between the grid lines at 1.2 and 1.4, and 650 nm is clear of both
    // curves at 1.5 and 0.5.
    QTest::newRow("plot area between grid lines") << PlotX(650, kWidth, r) << PlotY(1.3, kHeight, r) << kPlotArea;
    QTest::newRow("grid line at n = 0.4") << PlotX(650, kWidth, r) << PlotY(0.4, kHeight, r) << kGrid;
    // 550 nm is midway between the two samples at 300 and 800, so blue there can only come from
    // the segment, not a dot.
    QTest::newRow("n curve between its points") << PlotX(550, kWidth, r) << PlotY(1.5, kHeight, r) << kBlue;
    QTest::newRow("k curve between its points") << PlotX(550, kWidth, r) << PlotY(0.5, kHeight, r) << kGreen;
    // The dot on the last sample at 800 nm sits on the right edge of the plot area.
    QTest::newRow("n dot at the last point") << PlotX(800, kWidth, r) << PlotY(1.5, kHeight, r) << kBlue;
}

void OpticalConstantsPlotTest::frameAndCurvesHaveTheirColours()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QColor, colour);
    // A flat material at n = 1.5 and k = 0.5, so each curve is a horizontal line at a known
    // height.
    const Painted painted = paint(plottedWorkspace(), material({{300, 1.5, 0.5}, {800, 1.5, 0.5}}));
    QVERIFY(painted.drawn);
    // On failure the message shows the colour found at the truncated point, to tell which layer
    // covered it.
    QVERIFY2(colourNear(painted.image, x, y, colour),
             qPrintable(painted.image.pixelColor(static_cast<int>(x), static_cast<int>(y)).name()));
}

void OpticalConstantsPlotTest::dotsOnEveryPointSegmentsOnlyWithinTheXRange()
{
    Workspace ws = plottedWorkspace();
    // Moving the X minimum to 340 puts the samples at 300 and 320 left of the plot area while the
    // one at 600 stays inside.
    ws.DBgraphXmin = 340;
    ws.DBVisiK = false;
    const PlotRanges r = rangesOf(ws);
    // All three samples share n = 1.1, so every dot and segment lies on one height y.
    const QImage image = paint(ws, material({{300, 1.1, 0}, {320, 1.1, 0}, {600, 1.1, 0}})).image;
    const double y = PlotY(1.1, kHeight, r);
    // Both points left of the range keep their dots, left of the plot area.
    QVERIFY(colourNear(image, PlotX(300, kWidth, r), y, kBlue));
    QVERIFY(colourNear(image, PlotX(320, kWidth, r), y, kBlue));
    // 310 nm is midway between the two outside samples; no blue there shows the segment joining
    // them is not drawn.
    QVERIFY2(!colourNear(image, PlotX(310, kWidth, r), y, kBlue), "no segment ends at a point outside the range");
    // At 350 nm the only possible blue is the segment from 320 to 600, which has its end at 600
    // inside the range.
    QVERIFY2(colourNear(image, PlotX(350, kWidth, r), y, kBlue), "the segment ending inside the range is drawn");
}

void OpticalConstantsPlotTest::hidingNLeavesOnlyTheGreenCurve()
{
    Workspace ws = plottedWorkspace();
    // With n hidden no blue pixel may appear anywhere, dots included, while the k curve keeps its
    // green.
    ws.DBVisiN = false;
    const QImage image = paint(ws, material({{300, 1.5, 0.5}, {800, 1.5, 0.5}})).image;
    QVERIFY(!colourAnywhere(image, kBlue));
    QVERIFY(colourNear(image, PlotX(550, kWidth, rangesOf(ws)), PlotY(0.5, kHeight, rangesOf(ws)), kGreen));
}

void OpticalConstantsPlotTest::onePointMaterialDrawsTwoLinesAcross()
{
    // As the window sets the ranges for a single point at 500 nm with n = 1.5, k = 0.
    Workspace ws = plottedWorkspace();
    // For one point the X range is 50 nm either side of it, here 450 to 550 around 500.
    ws.DBgraphXmin = 450;
    ws.DBgraphXmax = 550;
    const PlotRanges r = rangesOf(ws);
    const QImage image = paint(ws, material({{500, 1.5, 0}})).image;
    // Three places across the plot area: 3 pixels inside its left edge at 46, its middle, and 3
    // pixels inside its right edge at 437.
    for (const double x : {0.1 * kWidth + 3, 0.5 * kWidth, 0.95 * kWidth - 3}) {
        QVERIFY(colourNear(image, x, PlotY(1.5, kHeight, r), kBlue));
        QVERIFY(colourNear(image, x, PlotY(0, kHeight, r), kGreen));
    }
    // At 0.97 of the width, beyond the plot area's right edge, the n line must have stopped.
    QVERIFY2(!colourNear(image, 0.97 * kWidth, PlotY(1.5, kHeight, r), kBlue), "the line ends at the plot area");
}

void OpticalConstantsPlotTest::summaryLineKeepsItsSpaces_data()
{
    QTest::addColumn<ShownMaterial>("shown");
    QTest::addColumn<QString>("summary");
    // With more than one sample only the name and the count are shown.
    QTest::newRow("two points") << material({{300, 1.5, 0}, {800, 1.4, 0}})
                                << QStringLiteral("■材料 Glass\u3000\u3000■データサンプル数:2");
    // A single sample adds its n and k, written in the shortest form, so 1.25 and 0.5 appear as
    // typed.
    QTest::newRow("one point: its n and k follow") << material({{500, 1.25, 0.5}})
                                                   << QStringLiteral("■材料 Glass\u3000\u3000■データサンプル数:1(n=1.25, k=0.5)");
}

void OpticalConstantsPlotTest::summaryLineKeepsItsSpaces()
{
    QFETCH(ShownMaterial, shown);
    QFETCH(QString, summary);
    // Compared as a whole string, so any lost or changed space fails the test.
    QCOMPARE(MaterialSummary(QStringLiteral("Glass"), shown), summary);
}

void OpticalConstantsPlotTest::nothingIsDrawnWithoutASelectedMaterial()
{
    // An empty QString as the name means no material is selected; the material itself still has
    // two points.
    const Painted painted = paint(plottedWorkspace(), material({{300, 1.5, 0}, {800, 1.5, 0}}), QString());
    QVERIFY(!painted.drawn);
    QImage untouched(kWidth, kHeight, QImage::Format_RGB32);
    untouched.fill(kUntouched);
    // The image must equal a freshly filled magenta one, so not even the background was painted.
    QCOMPARE(painted.image, untouched);
}

QTEST_MAIN(OpticalConstantsPlotTest)
#include "opticalconstantsplot_test.moc"
