// Zoom and pan with the mouse: the range arithmetic as pure functions, and the gestures on both
// graph windows, which set the axis variables and fields as typing would.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/text.h"
#include "ui/graphs/plotnavigation.h"
#include "ui/graphs/windowdatabase.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

// Needed so std::optional<PlotRanges> can be a QTest data column.
Q_DECLARE_METATYPE(std::optional<PlotRanges>)

namespace {

// The graph window's canvas, 540 by 400: its plot area spans x 54 to 513 and y 40 to 360.
const QSizeF kCanvas(540, 400);
// Ranges of the main graph as the started application opens it: 200 to 1200 nm and 0 to 1.
const PlotRanges kOpening{200, 1200, 0, 1};

// Where a wavelength and a value lie on that canvas with the opening ranges.
double xOf(double wavelength)
{
    // The plot area spans 0.1 to 0.95 of the width for 1000 nm; for example xOf(700) is 540 × (0.1
    // + 0.85 × 0.5) = 283.5.
    return 540 * (0.1 + 0.85 * (wavelength - 200) / 1000);
}
double yOf(double value)
{
    // Y grows upwards: value 0 is at 0.9 × 400 = 360 and value 1 at 0.1 × 400 = 40, so yOf(0.5) is
    // 200.
    return 400 * (0.9 - 0.8 * value);
}

// Compares the four bounds with a tolerance, since the gestures compute them through pixel ratios.
bool near(const PlotRanges& a, const PlotRanges& b)
{
    // The tolerance is 1e-9 in absolute terms below 1 and relative above it, so 1200 may differ by
    // 1.2e-6.
    const auto close = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(y)); };
    return close(a.xMin, b.xMin) && close(a.xMax, b.xMax) && close(a.yMin, b.yMin) && close(a.yMax, b.yMax);
}

// Text for failure messages: "refused" for an empty optional, else the four bounds.
QByteArray describe(const std::optional<PlotRanges>& r)
{
    if (!r) return "refused";
    // 17 significant digits show each double exactly, so a near miss is visible in the output.
    return QByteArray::number(r->xMin, 'g', 17) + " " + QByteArray::number(r->xMax, 'g', 17) + " " +
           QByteArray::number(r->yMin, 'g', 17) + " " + QByteArray::number(r->yMax, 'g', 17);
}

// Sends one synthetic mouse event straight to the widget, skipping the window system, so the test
// does not depend on pointer position or focus.
void mouse(QWidget* canvas, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    // Held buttons are empty on a release and the pressed button otherwise, matching what Qt
    // reports for a real press, move and release.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // Move events carry NoButton as the triggering button but keep the held one, so the canvas
    // sees a drag.
    QMouseEvent event(type, at, canvas->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      modifiers);
    QApplication::sendEvent(canvas, &event);
}

// A press, a move to the midpoint, a move to the end and a release, so code that follows the
// motion sees intermediate positions.
void drag(QWidget* canvas, QPointF from, QPointF to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    mouse(canvas, QEvent::MouseButtonPress, from, button, modifiers);
    mouse(canvas, QEvent::MouseMove, (from + to) / 2, button, modifiers);
    mouse(canvas, QEvent::MouseMove, to, button, modifiers);
    mouse(canvas, QEvent::MouseButtonRelease, to, button, modifiers);
}

// One notch is 120 units of vertical angle delta, the standard wheel step; a negative count turns
// the wheel the other way.
void wheel(QWidget* canvas, QPointF at, int notches, Qt::KeyboardModifiers modifiers = {})
{
    QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &event);
}

// Press, release, double-click and release is the order in which Qt delivers a real double-click.
void doubleClick(QWidget* canvas, QPointF at)
{
    mouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    mouse(canvas, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    mouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// The main graph's four axis variables, which the gestures must change.
PlotRanges graphRanges(const Workspace& ws)
{
    return {ws.graphXmin, ws.graphXmax, ws.graphYmin, ws.graphYmax};
}

// Reads a named line edit of the window; the name must exist or the pointer is null.
QString fieldText(QWidget& window, const char* name)
{
    return window.findChild<QLineEdit*>(QString::fromUtf8(name))->text();
}

// The text the fields must show for a value, in the application's own number format.
QString numberText(double v)
{
    return QString::fromStdString(NumberText(v));
}

}  // namespace

class PlotNavigationTest : public QObject {
    Q_OBJECT
private slots:
    // Windows are closed during the tests; without this the application could quit when the last
    // one closes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void fieldRulesRefuseEmptyInvertedAndNonFiniteRanges_data();
    void fieldRulesRefuseEmptyInvertedAndNonFiniteRanges();
    void gesturesGiveTheRangesUnderThePointer_data();
    void gesturesGiveTheRangesUnderThePointer();
    void mouseGesturesSetTheAxisVariablesAndFields_data();
    void mouseGesturesSetTheAxisVariablesAndFields();
    void restoreReturnsToTheRangesBeforeTheFirstZoom();
    void typedValuesAfterAZoomKeepTheWayBack();
    void aNewRunSetsXAndEndsTheZoomOnY();
    void withoutPlotTheMouseChangesNothing();
    void opticalConstantsWindowZoomsItsOwnRanges();
};

// Rows give ranges and whether the axis fields would accept them.
void PlotNavigationTest::fieldRulesRefuseEmptyInvertedAndNonFiniteRanges_data()
{
    QTest::addColumn<PlotRanges>("ranges");
    QTest::addColumn<bool>("accepted");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("opening ranges") << kOpening << true;
    // The X minimum must be above 0 while the Y minimum may be exactly 0; tiny spans are still
    // accepted.
    QTest::newRow("Y from 0, X just above 0") << PlotRanges{1e-9, 1, 0, 1e-9} << true;
    // X may not start at 0, unlike Y.
    QTest::newRow("X from 0") << PlotRanges{0, 1200, 0, 1} << false;
    QTest::newRow("Y below 0") << PlotRanges{200, 1200, -0.1, 1} << false;
    QTest::newRow("empty X") << PlotRanges{500, 500, 0, 1} << false;
    QTest::newRow("inverted Y") << PlotRanges{200, 1200, 0.5, 0.4} << false;
    QTest::newRow("infinite") << PlotRanges{200, inf, 0, 1} << false;
    QTest::newRow("not a number") << PlotRanges{200, 1200, 0, std::nan("")} << false;
}

// The same rule set decides what gestures may produce and what typed fields may hold.
void PlotNavigationTest::fieldRulesRefuseEmptyInvertedAndNonFiniteRanges()
{
    QFETCH(PlotRanges, ranges);
    QFETCH(bool, accepted);
    QCOMPARE(WithinAxisRules(ranges), accepted);
}

// Each row is the result of one pure range function and what it should be; an empty optional means
// the gesture is refused and the ranges stay.
void PlotNavigationTest::gesturesGiveTheRangesUnderThePointer_data()
{
    QTest::addColumn<std::optional<PlotRanges>>("result");
    QTest::addColumn<std::optional<PlotRanges>>("expected");
    // Builds a rectangle from two corners in canvas pixels and asks for the ranges it covers.
    const auto rect = [](double x1, double y1, double x2, double y2) {
        return ZoomedToRectangle(kOpening, kCanvas, QRectF(QPointF(x1, y1), QPointF(x2, y2)));
    };
    // From (xOf(400), yOf(0.75)) to (xOf(900), yOf(0.25)) covers 400 to 900 nm and 0.25 to 0.75.
    QTest::newRow("rectangle") << rect(xOf(400), yOf(0.75), xOf(900), yOf(0.25))
                               << std::optional<PlotRanges>({400, 900, 0.25, 0.75});
    QTest::newRow("rectangle drawn backwards") << rect(xOf(900), yOf(0.25), xOf(400), yOf(0.75))
                                               << std::optional<PlotRanges>({400, 900, 0.25, 0.75});
    // The part of the rectangle outside the plot area is cut off: from the canvas corner to (400
    // nm, 0.75) gives 200 to 400 nm and 0.75 to 1.
    QTest::newRow("rectangle cut at the plot area") << rect(0, 0, xOf(400), yOf(0.75))
                                                    << std::optional<PlotRanges>({200, 400, 0.75, 1});
    // A rectangle 3 pixels in either direction counts as a click, so no zoom.
    QTest::newRow("rectangle 3 pixels wide: a click") << rect(100, 100, 103, 200) << std::optional<PlotRanges>();
    QTest::newRow("rectangle 3 pixels high: a click") << rect(100, 100, 300, 103) << std::optional<PlotRanges>();
    // Entirely left of the plot area, which starts at x 54, so nothing is left after cutting.
    QTest::newRow("rectangle beside the plot area") << rect(0, 0, 50, 300) << std::optional<PlotRanges>();
    // A span of 1e-13 nm cannot be divided into distinct bounds, so the zoom is refused.
    QTest::newRow("rectangle on a range too narrow to split")
        << ZoomedToRectangle({500, 500 + 1e-13, 0, 1}, kCanvas, QRectF(100, 100, 5, 5)) << std::optional<PlotRanges>();

    // Factor 0.8 around 700 nm, the middle of the range: the span 1000 becomes 800, split evenly,
    // giving 300 to 1100.
    QTest::newRow("wheel in on X") << ZoomedAround(kOpening, kCanvas, {xOf(700), 200}, Axis::X, 0.8)
                                   << std::optional<PlotRanges>({300, 1100, 0, 1});
    // Factor 0.5 around 0.5 halves the span about the pointer, giving 0.25 to 0.75.
    QTest::newRow("wheel in on Y") << ZoomedAround(kOpening, kCanvas, {100, yOf(0.5)}, Axis::Y, 0.5)
                                   << std::optional<PlotRanges>({200, 1200, 0.25, 0.75});
    // Factor 1.25 around 0.5 would give -0.125 to 1.125; the minimum stops at 0 while the maximum
    // keeps 1.125.
    QTest::newRow("wheel out on Y stops at 0") << ZoomedAround(kOpening, kCanvas, {100, yOf(0.5)}, Axis::Y, 1.25)
                                               << std::optional<PlotRanges>({200, 1200, 0, 1.125});
    // Factor 2 around 1000 nm, at 0.8 of the span, would give -600 to 1400; the minimum stays at
    // 200 and the maximum takes 1400.
    QTest::newRow("wheel out on X keeps the minimum above 0")
        << ZoomedAround(kOpening, kCanvas, {xOf(1000), 200}, Axis::X, 2) << std::optional<PlotRanges>({200, 1400, 0, 1});
    // Quadrupling a span near the largest double overflows, so the wheel is refused.
    QTest::newRow("wheel out to infinity") << ZoomedAround({200, 1e308, 0, 1}, kCanvas, {xOf(700), 200}, Axis::X, 4)
                                           << std::optional<PlotRanges>();

    // The plot area is 459 pixels wide for 1000 nm and 320 pixels high for 1.
    QTest::newRow("pan") << Panned(kOpening, kCanvas, {45.9, 32}) << std::optional<PlotRanges>({100, 1100, 0.1, 1.1});
    // Shifting 0.05 to 1.05 down by 0.1 would reach -0.05; the shift stops at 0 and keeps the
    // span, giving 0 to 1.
    QTest::newRow("pan down stops at Y 0") << Panned({200, 1200, 0.05, 1.05}, kCanvas, {0, -32})
                                           << std::optional<PlotRanges>({200, 1200, 0, 1});
    // 459 pixels is a whole 1000 nm, which would move X to -800 to 200; X stays as it was while Y
    // still moves by 0.1.
    QTest::newRow("pan past X 0 leaves X") << Panned(kOpening, kCanvas, {459, 32})
                                           << std::optional<PlotRanges>({200, 1200, 0.1, 1.1});
}

// Both must agree on whether the gesture was refused before the bounds are compared.
void PlotNavigationTest::gesturesGiveTheRangesUnderThePointer()
{
    QFETCH(std::optional<PlotRanges>, result);
    QFETCH(std::optional<PlotRanges>, expected);
    QVERIFY2(result.has_value() == expected.has_value(), describe(result).constData());
    // The bounds are only compared when a result is expected, so a refused result is never
    // dereferenced.
    if (expected) QVERIFY2(near(*result, *expected), describe(result).constData());
}

void PlotNavigationTest::mouseGesturesSetTheAxisVariablesAndFields_data()
{
    QTest::addColumn<int>("gesture");
    QTest::addColumn<PlotRanges>("expected");
    // The same rectangle as in the pure test, dragged with the left button on the real canvas.
    QTest::newRow("left drag zooms to the rectangle") << 0 << PlotRanges{400, 900, 0.25, 0.75};
    // One notch forward at 700 nm gives factor 0.8, the same result as the pure X wheel row.
    QTest::newRow("wheel zooms X around the pointer") << 1 << PlotRanges{300, 1100, 0, 1};
    // With Shift one notch zooms Y instead: span 0.8 around 0.5 gives 0.1 to 0.9.
    QTest::newRow("wheel with Shift zooms Y") << 2 << PlotRanges{200, 1200, 0.1, 0.9};
    // A drag of 45.9 by 32 pixels is 100 nm and 0.1, as in the pure pan row.
    QTest::newRow("middle drag pans") << 3 << PlotRanges{100, 1100, 0.1, 1.1};
    QTest::newRow("left drag with Ctrl pans") << 4 << PlotRanges{100, 1100, 0.1, 1.1};
    // A 2 by 1 pixel drag is below the click threshold, so the ranges stay at the opening ones.
    QTest::newRow("a click is not a zoom") << 5 << kOpening;
}

void PlotNavigationTest::mouseGesturesSetTheAxisVariablesAndFields()
{
    QFETCH(int, gesture);
    QFETCH(PlotRanges, expected);
    // A substrate name is set because the canvas responds to gestures only while it has a plot.
    StartedApp s;
    s.ws.SubstrateFileName = "BK7";
    // Gestures go to the canvas child, not to the window, since that widget receives them.
    QWidget* canvas = s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"));
    // The pixel expectations assume the 540 by 400 canvas, so the size is checked first.
    QCOMPARE(canvas->size(), kCanvas.toSize());
    switch (gesture) {
    case 0: drag(canvas, {xOf(400), yOf(0.75)}, {xOf(900), yOf(0.25)}, Qt::LeftButton); break;
    case 1: wheel(canvas, {xOf(700), 200}, 1); break;
    case 2: wheel(canvas, {200, yOf(0.5)}, 1, Qt::ShiftModifier); break;
    case 3: drag(canvas, {200, 200}, {245.9, 232}, Qt::MiddleButton); break;
    case 4: drag(canvas, {200, 200}, {245.9, 232}, Qt::LeftButton, Qt::ControlModifier); break;
    case 5: drag(canvas, {200, 200}, {202, 201}, Qt::LeftButton); break;
    }
    // The axis variables must take the gesture's ranges, and the four fields must then show them
    // as typed values would.
    QVERIFY2(near(graphRanges(s.ws), expected), describe(graphRanges(s.ws)).constData());
    QCOMPARE(fieldText(s.graph(), "EditWnMin"), numberText(s.ws.graphXmin));
    QCOMPARE(fieldText(s.graph(), "EditWnMax"), numberText(s.ws.graphXmax));
    QCOMPARE(fieldText(s.graph(), "EditYmin"), numberText(s.ws.graphYmin));
    QCOMPARE(fieldText(s.graph(), "EditYmax"), numberText(s.ws.graphYmax));
}

// The restore command is enabled only while a zoom is active and returns to the ranges from before
// the first gesture of it.
void PlotNavigationTest::restoreReturnsToTheRangesBeforeTheFirstZoom()
{
    StartedApp s;
    s.ws.SubstrateFileName = "BK7";
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    QWidget* canvas = s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"));
    // enableMenuItems updates the enabled states before each check, since they are not refreshed
    // on their own here.
    QAction* restore = s.app->menuBar().item(QStringLiteral("ViewRangeRestore"));
    s.app->menuBar().enableMenuItems();
    QVERIFY(!restore->isEnabled());

    drag(canvas, {xOf(400), yOf(0.75)}, {xOf(900), yOf(0.25)}, Qt::LeftButton);
    // Further gestures after the first zoom keep the same way back: the opening ranges.
    wheel(canvas, {300, 200}, 2);
    drag(canvas, {200, 200}, {260, 230}, Qt::MiddleButton);
    QVERIFY(!near(graphRanges(s.ws), kOpening));
    s.app->menuBar().enableMenuItems();
    QVERIFY(restore->isEnabled());
    // Restoring also writes the fields, so the X maximum field shows 1200 again.
    restore->trigger();
    QVERIFY2(near(graphRanges(s.ws), kOpening), describe(graphRanges(s.ws)).constData());
    QCOMPARE(fieldText(s.graph(), "EditWnMax"), QStringLiteral("1200"));
    s.app->menuBar().enableMenuItems();
    // After restoring no zoom is active, so the command is disabled.
    QVERIFY(!restore->isEnabled());

    // A double-click does the same.
    wheel(canvas, {300, 200}, -1, Qt::ShiftModifier);
    QVERIFY(!near(graphRanges(s.ws), kOpening));
    // The double-click is sent at a point inside the plot area.
    doubleClick(canvas, {300, 200});
    QVERIFY2(near(graphRanges(s.ws), kOpening), describe(graphRanges(s.ws)).constData());
}

// Typing into a field during a zoom keeps the way back; typing before any zoom sets the ranges
// that a later restore returns to.
void PlotNavigationTest::typedValuesAfterAZoomKeepTheWayBack()
{
    StartedApp s;
    s.ws.SubstrateFileName = "BK7";
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    QWidget* canvas = s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"));
    QAction* restore = s.app->menuBar().item(QStringLiteral("ViewRangeRestore"));
    // Types a value and presses Return, as the user commits a field.
    const auto type = [&s](const char* field, const QString& text) {
        auto* edit = s.graph().findChild<QLineEdit*>(QString::fromUtf8(field));
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    drag(canvas, {xOf(400), yOf(0.75)}, {xOf(900), yOf(0.25)}, Qt::LeftButton);
    // Typing Y maximum 2 changes only that bound of the zoomed ranges.
    type("EditYmax", QStringLiteral("2"));
    QVERIFY2(near(graphRanges(s.ws), {400, 900, 0.25, 2}), describe(graphRanges(s.ws)).constData());
    s.app->menuBar().enableMenuItems();
    QVERIFY(restore->isEnabled());
    // A double-click still returns to the ranges from before the zoom, not to the typed ones.
    doubleClick(canvas, {300, 200});
    QVERIFY2(near(graphRanges(s.ws), kOpening), describe(graphRanges(s.ws)).constData());

    // Typed first, then zoomed and typed again: back to the ranges typed before the zoom.
    type("EditWnMin", QStringLiteral("300"));
    // One notch zooms X around 300 on the canvas, starting a zoom whose way back is 300 to 1200
    // and 0 to 1.
    wheel(canvas, {300, 200}, 1);
    type("EditWnMax", QStringLiteral("1000"));
    s.app->menuBar().enableMenuItems();
    restore->trigger();
    // The restore discards the typed 1000 and returns to the minimum 300 typed before the zoom.
    QVERIFY2(near(graphRanges(s.ws), {300, 1200, 0, 1}), describe(graphRanges(s.ws)).constData());
    s.app->menuBar().enableMenuItems();
    QVERIFY(!restore->isEnabled());
}

// showNewRange is what a run calls with its wavelength range.
void PlotNavigationTest::aNewRunSetsXAndEndsTheZoomOnY()
{
    StartedApp s;
    s.ws.SubstrateFileName = "BK7";
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    QWidget* canvas = s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"));
    // Without a zoom a typed Y range stays, and X takes the run's range.
    auto* yMax = s.graph().findChild<QLineEdit*>(QStringLiteral("EditYmax"));
    yMax->setText(QStringLiteral("0.5"));
    QTest::keyClick(yMax, Qt::Key_Return);
    // Without a zoom only X follows the run; the typed Y maximum 0.5 stays.
    s.graph().showNewRange(300, 700);
    QVERIFY2(near(graphRanges(s.ws), {300, 700, 0, 0.5}), describe(graphRanges(s.ws)).constData());

    // After a zoom both axes leave it: Y as it was before the zoom.
    wheel(canvas, {300, 200}, 1, Qt::ShiftModifier);
    // A Shift-wheel zoom has moved the Y maximum away from 0.5.
    QVERIFY(s.ws.graphYmax != 0.5);
    // The run ends the zoom: X takes 350 to 650 and Y goes back to the 0 to 0.5 it had before the
    // zoom.
    s.graph().showNewRange(350, 650);
    QVERIFY2(near(graphRanges(s.ws), {350, 650, 0, 0.5}), describe(graphRanges(s.ws)).constData());
    s.app->menuBar().enableMenuItems();
    // No zoom is left, so restoring is disabled.
    QVERIFY(!s.app->menuBar().item(QStringLiteral("ViewRangeRestore"))->isEnabled());
    // A double-click now has nothing to restore and leaves the run's ranges.
    doubleClick(canvas, {300, 200});
    QVERIFY2(near(graphRanges(s.ws), {350, 650, 0, 0.5}), describe(graphRanges(s.ws)).constData());
}

// With no substrate set there is no plot, so every gesture is ignored.
void PlotNavigationTest::withoutPlotTheMouseChangesNothing()
{
    StartedApp s;  // no substrate: the canvas shows only its prompt
    QWidget* canvas = s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"));
    drag(canvas, {xOf(400), yOf(0.75)}, {xOf(900), yOf(0.25)}, Qt::LeftButton);
    wheel(canvas, {300, 200}, 1);
    drag(canvas, {200, 200}, {260, 230}, Qt::MiddleButton);
    QVERIFY(near(graphRanges(s.ws), kOpening));
}

// The optical-constants window has its own DB ranges and zooms them without touching the main
// graph's.
void PlotNavigationTest::opticalConstantsWindowZoomsItsOwnRanges()
{
    StartedApp s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.graph().showOpticalConstantsWindow();
    auto* window = s.graph().findChild<WindowDatabase*>();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // For SiO2 the window opens on 300 to 1200 nm and 0 to 1.6.
    const PlotRanges opened{s.ws.DBgraphXmin, s.ws.DBgraphXmax, s.ws.DBgraphYmin, s.ws.DBgraphYmax};
    QVERIFY(near(opened, {300, 1200, 0, 1.6}));
    QWidget* canvas = window->findChild<QWidget*>(QStringLiteral("Canvas1"));
    // This canvas's size is read rather than assumed, so the drag points scale with it.
    const double w = canvas->width();
    const double h = canvas->height();
    // The left half of the plot area, the lower half of the values.
    drag(canvas, {0.1 * w, 0.5 * h}, {0.525 * w, 0.9 * h}, Qt::LeftButton);
    // X from 0.1 to 0.525 of the width is half of the 0.85 plot width, so 300 to 750 nm; Y from
    // 0.5 to 0.9 of the height is 0 to half of 1.6, so 0 to 0.8.
    const PlotRanges zoomed{s.ws.DBgraphXmin, s.ws.DBgraphXmax, s.ws.DBgraphYmin, s.ws.DBgraphYmax};
    QVERIFY2(near(zoomed, {300, 750, 0, 0.8}), describe(zoomed).constData());
    QCOMPARE(fieldText(*window, "EditWnMax"), numberText(s.ws.DBgraphXmax));
    // The main graph's ranges stay at their opening values.
    QVERIFY(near(graphRanges(s.ws), kOpening));

    s.app->menuBar().enableMenuItems();
    QAction* restore = s.app->menuBar().item(QStringLiteral("ViewRangeRestore"));
    QVERIFY(restore->isEnabled());
    restore->trigger();
    // Restore acts on this window while it is open and returns its DB ranges to those it opened
    // with.
    QVERIFY(near({s.ws.DBgraphXmin, s.ws.DBgraphXmax, s.ws.DBgraphYmin, s.ws.DBgraphYmax}, opened));
    window->close();
}

QTEST_MAIN(PlotNavigationTest)
#include "plotnavigation_test.moc"
