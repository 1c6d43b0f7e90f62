// The settings window and the substrate dialog as the user drives them from the graph window's
// commands, and the whole way from an empty graph to simulated and measured curves on the canvas.

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/text.h"
#include "ui/dialogs/window2.h"
#include "ui/dialogs/windowcal.h"
#include "ui/dialogs/windowoutput.h"
#include "ui/graphs/plotgeometry.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// A clear glass, n = 1.5 and k = 0 over the whole range the tests use.
constexpr std::string_view kClearGlass =
    "NK File ver 1.0\nclear glass\n2\nwavelength\tn\tk\n0\t1.5\t0\n2000\t1.5\t0\nComment:\nclear glass\nEOF\n";

// The started application with materials the simulation can read.
struct AppWithGlass : StartedApp {
    // The base class is built first, then each material gets a readable file in its materials
    // folder.
    explicit AppWithGlass(std::initializer_list<const char*> materials) : StartedApp(materials)
    {
        // Every listed material gets the same clear glass data, with n = 1.5 and k = 0.
        for (const char* name : materials) materialsFolder.write(std::string(name) + ".nk", kClearGlass);
    }
};

// Makes the graph window the front window and chooses command from the menu bar, as a user does.
// False when the command is not enabled there.
[[nodiscard]] bool chooseFromGraph(StartedApp& s, const char* command)
{
    // The window must be active first, since the menu bar acts for the front window.
    s.bringGraphToFront();
    if (!QTest::qWaitForWindowActive(&s.graph())) return false;
    // Refreshes enabled states, so a command that needs a substrate or a run reads as disabled.
    s.app->menuBar().enableMenuItems();
    QAction* item = s.app->menuBar().item(QString::fromUtf8(command));
    // A disabled command is not triggered and the caller sees false, which the tests use to check
    // when a command is available.
    if (!item->isEnabled()) return false;
    item->trigger();
    return true;
}

// Finds a named child of the given type; returns null if the name or type does not match.
template <typename W>
W* child(QWidget* window, const char* name)
{
    return window->findChild<W*>(QString::fromUtf8(name));
}

QString fieldText(QWidget* window, const char* name)
{
    return child<QLineEdit>(window, name)->text();
}

// Clears the field and types key by key, so the window sees the same edit signals as from a user.
void typeInto(QWidget* window, const char* name, const QString& text)
{
    auto* field = child<QLineEdit>(window, name);
    // Selecting all before Delete empties the field, so the typed text replaces it; an empty text
    // leaves the field empty.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The messages shown so far, in a form a failed comparison prints.
QStringList shown(const StartedApp& s)
{
    // Converts each recorded message, so QCOMPARE prints them readably on failure.
    QStringList texts;
    for (const std::string& text : s.io.messages) texts << QString::fromStdString(text);
    return texts;
}

QWidget* canvasOf(StartedApp& s)
{
    return s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"));
}

PlotRanges rangesOf(const Workspace& ws)
{
    return {ws.graphXmin, ws.graphXmax, ws.graphYmin, ws.graphYmax};
}

// Whether a blue pixel (a transmittance curve or dot) lies within two pixels of (x, y).
bool blueNear(const QImage& image, double x, double y)
{
    // Checks the 5 by 5 block around the truncated point, skipping pixels off the image.
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint at(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
            if (!image.rect().contains(at)) continue;
            const QColor c = image.pixelColor(at);
            // Thresholds instead of one exact colour accept antialiased blue while rejecting grey
            // grid and black axes.
            if (c.blue() >= 150 && c.red() <= 80 && c.green() <= 80) return true;
        }
    }
    return false;
}

}  // namespace

// Each slot starts its own application, so stored settings never carry from one test to another.
class RunDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void settingsWindowShowsTheStoredRange();
    void settingsWindowIsOneWindowRenewedAfterClosing();
    void startChecksTheRangeThenBuildsStoresAndRuns_data();
    void startChecksTheRangeThenBuildsStoresAndRuns();
    void returnInAFieldStarts();
    void cancelChangesNothing();
    void onlyANewRangeIsAnUnsavedChange();
    void aFailedRunStillFinishesTheWindow();
    void badAngleIsRefusedAndChangesNothing_data();
    void badAngleIsRefusedAndChangesNothing();
    void angleAndPolarisationAreStoredMarkAChangeAndReachTheRun();
    void settingsWindowFollowsADesignOpenedMeanwhile();

    void substrateDialogPreselects_data();
    void substrateDialogPreselects();
    void confirmStoresTheSubstrateAndRuns_data();
    void confirmStoresTheSubstrateAndRuns();
    void confirmRefusesANegativeThicknessOrOneBeyondAnyNumber_data();
    void confirmRefusesANegativeThicknessOrOneBeyondAnyNumber();
    void confirmingMarksAChangeWhenTheStoredSubstrateDiffers_data();
    void confirmingMarksAChangeWhenTheStoredSubstrateDiffers();
    void cancelAfterTypingKeepsTheValuesButMarksAChange();
    void choosingAnotherMaterialMarksAChangeButTheCheckBoxDoesNot();
    void emptyCatalogueLeavesNothingToConfirm();

    void fromEmptyGraphToSimulatedAndMeasuredCurves();
};

// The settings window fills its fields from the stored range, angle and polarisation each time it
// is created.
void RunDialogsTest::settingsWindowShowsTheStoredRange()
{
    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.ws.waveMin = 350;
    s.ws.waveMax = 950.5;
    // 3 × 0.1 is a rounding error above 0.3, yet the field shows 0.3, its shortest form.
    s.ws.waveStep = 3 * 0.1;
    QVERIFY(chooseFromGraph(s, "CalGo"));
    auto* cal = child<WindowCal>(&s.graph(), "WindowCal");
    QVERIFY(cal && cal->isVisible());
    QCOMPARE(cal->windowTitle(), QStringLiteral("シミュレーション設定"));
    QCOMPARE(fieldText(cal, "EditField1"), QStringLiteral("350"));
    QCOMPARE(fieldText(cal, "EditField2"), QStringLiteral("950.5"));
    QCOMPARE(fieldText(cal, "EditField3"), QStringLiteral("0.3"));
    QCOMPARE(fieldText(cal, "EditField4"), QStringLiteral("0"));
    // With the stored polarisation at its default, RadioButton3 is the one checked.
    QVERIFY(child<QRadioButton>(cal, "RadioButton3")->isChecked());
    // Closing destroys the window, so the next choice builds a new one.
    cal->close();

    s.ws.IncidentAngle = 8.5;
    s.ws.IncidentPolarisation = Polarisation::P;
    // Waits until the closed window is gone, so reopening reads the new angle and polarisation.
    QTRY_VERIFY(!s.graph().findChild<WindowCal*>());
    QVERIFY(chooseFromGraph(s, "CalGo"));
    cal = child<WindowCal>(&s.graph(), "WindowCal");
    QCOMPARE(fieldText(cal, "EditField4"), QStringLiteral("8.5"));
    QCOMPARE(child<QRadioButton>(cal, "RadioButton2")->text(), QStringLiteral("p"));
    QVERIFY(child<QRadioButton>(cal, "RadioButton2")->isChecked());
    QVERIFY(!child<QRadioButton>(cal, "RadioButton1")->isChecked());
}

void RunDialogsTest::settingsWindowIsOneWindowRenewedAfterClosing()
{
    AppWithGlass s({"SiO2"});
    // Without a substrate the run settings command is disabled.
    QVERIFY(!chooseFromGraph(s, "CalGo"));  // no substrate yet
    s.ws.SubstrateFileName = "SiO2";

    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> first = child<WindowCal>(&s.graph(), "WindowCal");
    QVERIFY(first);
    typeInto(first, "EditField1", QStringLiteral("555"));
    // Choosing again while the window is open reuses it and keeps what was typed.
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QCOMPARE(s.graph().findChildren<WindowCal*>().size(), 1);
    QCOMPARE(fieldText(first, "EditField1"), QStringLiteral("555"));

    first->close();
    // The QPointer becomes null once the closed window has been deleted.
    QTRY_VERIFY(!first);
    s.ws.waveMin = 444;
    QVERIFY(chooseFromGraph(s, "CalGo"));
    auto* renewed = child<WindowCal>(&s.graph(), "WindowCal");
    QVERIFY(renewed && renewed->isVisible());
    // The new window reads the stored start 444 instead of the 555 typed into the old one.
    QCOMPARE(fieldText(renewed, "EditField1"), QStringLiteral("444"));
}

// Rows give the three typed fields and the outcome; an empty message means the run was accepted
// with that many points.
void RunDialogsTest::startChecksTheRangeThenBuildsStoresAndRuns_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("firstPoint");
    QTest::addColumn<double>("lastPoint");

    // The refusal texts are shared constants, converted to QString for comparison.
    const QString bad = QString::fromUtf8(kBadRangeMessage.data(), kBadRangeMessage.size());
    const QString tooMany = QString::fromUtf8(kTooManyPointsMessage.data(), kTooManyPointsMessage.size());
    // Points are (end − start) ÷ step + 1: 400 ÷ 1 + 1 = 401.
    QTest::newRow("step 1 over 400-800") << "400" << "800" << "1" << "" << 401 << 400.0 << 800.0;
    // A step equal to the whole range gives just the two ends.
    QTest::newRow("step equal to the range") << "400" << "800" << "400" << "" << 2 << 400.0 << 800.0;
    // A step larger than the range is refused rather than giving a single point.
    QTest::newRow("step over the range") << "400" << "800" << "401" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("start equal to end") << "400" << "400" << "1" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("end below start") << "800" << "400" << "1" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("negative start") << "-10" << "400" << "1" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("start 0") << "0" << "400" << "1" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("empty start reads as 0") << "" << "800" << "1" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("text start reads as 0") << "abc" << "400" << "100" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("step 0") << "400" << "800" << "0" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("end beyond any number") << "400" << "1e400" << "1" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("step beyond any number") << "400" << "800" << "1e400" << bad << 0 << 0.0 << 0.0;
    QTest::newRow("the defaults, 1001 points") << "200" << "1200" << "1" << "" << 1001 << 200.0 << 1200.0;
    // 1499.5 ÷ 0.5 + 1 = 3000, exactly the capacity, so it is accepted.
    QTest::newRow("3000 points, the run's capacity") << "400" << "1899.5" << "0.5" << "" << 3000 << 400.0 << 1899.5;
    // 1500 ÷ 0.5 + 1 = 3001 exceeds the capacity and gets its own message.
    QTest::newRow("3001 points") << "400" << "1900" << "0.5" << tooMany << 0 << 0.0 << 0.0;
    // Points are built by adding 0.3 each time: 400, 400.3, 400.6, 400.9; the next, 401.2, passes
    // 401, so there are 4 points and the last is 400.9.
    QTest::newRow("steps by repeated addition") << "400" << "401" << "0.3" << "" << 4 << 400.0 << 400.9;
}

// Pressing start checks the fields, then builds the grid, stores the range and runs; on refusal
// nothing is stored.
void RunDialogsTest::startChecksTheRangeThenBuildsStoresAndRuns()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, step);
    QFETCH(QString, message);
    QFETCH(int, points);
    QFETCH(double, firstPoint);
    QFETCH(double, lastPoint);

    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.ws.UramenKyomen = true;
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    typeInto(cal, "EditField1", start);
    typeInto(cal, "EditField2", end);
    typeInto(cal, "EditField3", step);
    // PushButton1 starts the run.
    child<QPushButton>(cal, "PushButton1")->click();

    // A refused row shows exactly one message, keeps the window with the text as typed and leaves
    // every stored value at its default.
    if (!message.isEmpty()) {
        QCOMPARE(shown(s), QStringList{message});
        QVERIFY(cal && cal->isVisible());
        QCOMPARE(fieldText(cal, "EditField1"), start);
        QCOMPARE(fieldText(cal, "EditField2"), end);
        QCOMPARE(fieldText(cal, "EditField3"), step);
        QCOMPARE(s.ws.CountMax, Integer{0});
        QCOMPARE(s.ws.waveMin, 200.0);
        QCOMPARE(s.ws.waveMax, 1200.0);
        QCOMPARE(s.ws.waveStep, 1.0);
        QCOMPARE(s.ws.graphXmin, 200.0);
        QVERIFY(!s.ws.CalcFinish);
        QVERIFY(!s.ws.ChangeData);
        return;
    }
    // An accepted row shows no message and fills the grid from first to last point.
    QCOMPARE(shown(s), QStringList{});
    QCOMPARE(s.ws.CountMax, Integer{points});
    QCOMPARE(s.ws.Wavelength(1), firstPoint);
    QCOMPARE(s.ws.Wavelength(static_cast<std::size_t>(points)), lastPoint);
    const double startValue = TextToNumber(start.toStdString());
    const double endValue = TextToNumber(end.toStdString());
    QCOMPARE(s.ws.waveMin, startValue);
    QCOMPARE(s.ws.waveMax, endValue);
    QCOMPARE(s.ws.waveStep, TextToNumber(step.toStdString()));
    QCOMPARE(s.ws.graphXmin, startValue);
    QCOMPARE(s.ws.graphXmax, endValue);
    QVERIFY(s.ws.CalcFinish);
    // Only the defaults row starts at 200, and it repeats the stored range, so it alone leaves
    // ChangeData false.
    QCOMPARE(s.ws.ChangeData, start != "200");  // an accepted row other than the defaults is a new range
    // The run filled the whole grid: a clear slab lets most of the light through.
    // The run went to the end of the new grid: a clear slab of n = 1.5 with a specular back.
    const auto last = static_cast<std::size_t>(points);
    // With UramenKyomen set, one face of n = 1.5 reflects R = (0.5 ÷ 2.5)² = 0.04; the slab then
    // transmits (1 − R) ÷ (1 + R) = 0.96 ÷ 1.04 = 12/13 and reflects 2R ÷ (1 + R) = 1/13.
    QVERIFY(std::abs(s.ws.SimuT(last) - 12.0 / 13) < 1e-9);
    QVERIFY(std::abs(s.ws.SimuR(last) - 1.0 / 13) < 1e-9);
    // An accepted run closes and deletes the window.
    QTRY_VERIFY(!cal);
}

// Return in a field acts like the start button.
void RunDialogsTest::returnInAFieldStarts()
{
    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    typeInto(cal, "EditField3", QStringLiteral("10"));
    QTest::keyClick(child<QLineEdit>(cal, "EditField3"), Qt::Key_Return);
    // The stored 200 to 1200 nm with the typed step 10 gives 1000 ÷ 10 + 1 = 101 points.
    QCOMPARE(s.ws.CountMax, Integer{101});
    QVERIFY(s.ws.CalcFinish);
    QTRY_VERIFY(!cal);
}

// PushButton2 closes the window without storing the typed start or running.
void RunDialogsTest::cancelChangesNothing()
{
    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    typeInto(cal, "EditField1", QStringLiteral("400"));
    child<QPushButton>(cal, "PushButton2")->click();
    QTRY_VERIFY(!cal);
    QCOMPARE(s.ws.waveMin, 200.0);
    QCOMPARE(s.ws.CountMax, Integer{0});
    QVERIFY(!s.ws.CalcFinish);
    QVERIFY(!s.ws.ChangeData);
    QCOMPARE(shown(s), QStringList{});
}

// Starting with the stored values unchanged is no unsaved change; a different step is.
void RunDialogsTest::onlyANewRangeIsAnUnsavedChange()
{
    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.ws.waveMin = 400;
    s.ws.waveMax = 800;
    s.ws.waveStep = 2;

    QVERIFY(chooseFromGraph(s, "CalGo"));
    // Starts at once with the fields as filled from the stored 400 to 800 nm in steps of 2.
    child<QPushButton>(child<WindowCal>(&s.graph(), "WindowCal"), "PushButton1")->click();
    QVERIFY(s.ws.CalcFinish);
    QVERIFY(!s.ws.ChangeData);

    QTRY_VERIFY(!s.graph().findChild<WindowCal*>());
    QVERIFY(chooseFromGraph(s, "CalGo"));
    auto* cal = child<WindowCal>(&s.graph(), "WindowCal");
    // The new step 4 differs from the stored 2, so it is stored and marks a change.
    typeInto(cal, "EditField3", QStringLiteral("4"));
    child<QPushButton>(cal, "PushButton1")->click();
    QCOMPARE(s.ws.waveStep, 4.0);
    QVERIFY(s.ws.ChangeData);
}

// A substrate without a material file makes the run report it, yet the grid is built and the
// window still finishes.
void RunDialogsTest::aFailedRunStillFinishesTheWindow()
{
    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "Missing";
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    typeInto(cal, "EditField1", QStringLiteral("400"));
    typeInto(cal, "EditField2", QStringLiteral("800"));
    child<QPushButton>(cal, "PushButton1")->click();
    // Exactly one message, which names the missing substrate in parentheses.
    QCOMPARE(s.io.messages.size(), std::size_t{1});
    QVERIFY(s.io.messages[0].find("(Missing)") != std::string::npos);
    // 400 to 800 nm with the stored step 1 gives 401 points, built before the run failed.
    QCOMPARE(s.ws.CountMax, Integer{401});
    QVERIFY(s.ws.CalcFinish);
    QTRY_VERIFY(!cal);
}

// Each row is an angle text that must be refused, from non-numbers to values at or beyond 90.
void RunDialogsTest::badAngleIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<QString>("angle");
    QTest::newRow("text") << QStringLiteral("abc");
    QTest::newRow("empty") << QString();
    QTest::newRow("number followed by text") << QStringLiteral("45°");
    QTest::newRow("negative") << QStringLiteral("-1");
    QTest::newRow("grazing") << QStringLiteral("90");
    QTest::newRow("written as 90") << QStringLiteral("89.99999999999999");
    QTest::newRow("beyond") << QStringLiteral("135");
    QTest::newRow("overflowing") << QStringLiteral("1e400");
    QTest::newRow("not a number") << QStringLiteral("nan");
}

// A refused angle blocks the whole start: neither the typed wavelength nor the chosen polarisation
// is stored.
void RunDialogsTest::badAngleIsRefusedAndChangesNothing()
{
    QFETCH(QString, angle);
    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    typeInto(cal, "EditField1", QStringLiteral("400"));
    typeInto(cal, "EditField4", angle);
    // RadioButton1 selects s; it must not be stored when the angle is refused.
    child<QRadioButton>(cal, "RadioButton1")->click();
    child<QPushButton>(cal, "PushButton1")->click();
    QCOMPARE(shown(s), QStringList{QStringLiteral("値が適切ではありません。")});
    QVERIFY(cal && cal->isVisible());
    QCOMPARE(fieldText(cal, "EditField4"), angle);
    // The angle and polarisation keep their defaults, 0 and Mean.
    QCOMPARE(s.ws.IncidentAngle, 0.0);
    QCOMPARE(s.ws.IncidentPolarisation, Polarisation::Mean);
    QCOMPARE(s.ws.waveMin, 200.0);
    QCOMPARE(s.ws.CountMax, Integer{0});
    QVERIFY(!s.ws.CalcFinish);
    QVERIFY(!s.ws.ChangeData);
}

// An accepted angle and polarisation are stored, mark a change and are used by the run.
void RunDialogsTest::angleAndPolarisationAreStoredMarkAChangeAndReachTheRun()
{
    AppWithGlass s({"SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.ws.UramenKyomen = true;
    s.ws.waveMin = 400;
    s.ws.waveMax = 800;
    s.ws.waveStep = 2;
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    // Spaces around the number are accepted.
    typeInto(cal, "EditField4", QStringLiteral(" 45 "));
    child<QRadioButton>(cal, "RadioButton1")->click();
    child<QPushButton>(cal, "PushButton1")->click();
    QCOMPARE(shown(s), QStringList{});
    QCOMPARE(s.ws.IncidentAngle, 45.0);
    // RadioButton1 stands for s polarisation.
    QCOMPARE(s.ws.IncidentPolarisation, Polarisation::S);
    QVERIFY(s.ws.ChangeData);
    // A clear slab of n = 1.5 with both faces polished reflects 2R ÷ (1 + R) of s light, R of one face.
    const double cos0 = std::sqrt(0.5), cosT = std::sqrt(1 - 0.5 / 2.25);
    // The s-polarised reflectance of one face, with cos θt from Snell's law: sin² θt = 0.5 ÷ 2.25,
    // so cos θt ≈ 0.8819 and R ≈ (−0.6158 ÷ 2.0300)² ≈ 0.0920.
    const double face = std::pow((cos0 - 1.5 * cosT) / (cos0 + 1.5 * cosT), 2);
    // The slab then reflects 2R ÷ (1 + R) ≈ 0.1685 at the first point.
    QVERIFY(std::abs(s.ws.SimuR(1) - 2 * face / (1 + face)) < 1e-12);
    QTRY_VERIFY(!cal);
}

// Opening a design while the settings window is open refills its fields from the design's
// settings.
void RunDialogsTest::settingsWindowFollowsADesignOpenedMeanwhile()
{
    AppWithGlass s({"SiO2", "BK7"});
    s.ws.SubstrateFileName = "SiO2";
    s.ws.waveMin = 400;
    s.ws.waveMax = 800;
    s.ws.waveStep = 2;
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    ScratchFolder folder;
    // A design whose Simulation line gives 350 to 850 nm in steps of 2.5, 30 degrees and p
    // polarisation.
    const auto design = folder.write("other.layer", "LayerFile ver 1.0\nLayer:\n1,SiO2,100\nSubstrate:\nBK7,1\n"
                                                    "Simulation:\n350,850,2.5,Yes,Yes,30,p\nEOF\n");
    s.io.openAnswers.push_back(design);
    // The queued answer stands in for the file dialog, so the command opens this file.
    s.graph().runCommand(QStringLiteral("FileLayerOpen"));
    QCOMPARE(shown(s), QStringList{});
    QVERIFY(cal);
    // The open window shows the design's values without being reopened.
    QCOMPARE(fieldText(cal, "EditField1"), QStringLiteral("350"));
    QCOMPARE(fieldText(cal, "EditField2"), QStringLiteral("850"));
    QCOMPARE(fieldText(cal, "EditField3"), QStringLiteral("2.5"));
    QCOMPARE(fieldText(cal, "EditField4"), QStringLiteral("30"));
    QVERIFY(child<QRadioButton>(cal, "RadioButton2")->isChecked());

    // What the user then types stays while the document's settings do not change.
    typeInto(cal, "EditField3", QStringLiteral("5"));
    // An empty answer is a cancelled open dialog, so the settings stay and the typed step 5 stays
    // with them.
    s.io.openAnswers.push_back(std::nullopt);
    s.graph().runCommand(QStringLiteral("FileLayerOpen"));
    QCOMPARE(fieldText(cal, "EditField3"), QStringLiteral("5"));

    typeInto(cal, "EditField3", QStringLiteral("2.5"));
    // Starting with the design's own values stores them without anything new.
    child<QPushButton>(cal, "PushButton1")->click();
    QCOMPARE(shown(s), QStringList{});
    QCOMPARE(s.ws.waveMin, 350.0);
    QCOMPARE(s.ws.waveMax, 850.0);
    QCOMPARE(s.ws.IncidentAngle, 30.0);
    QCOMPARE(s.ws.IncidentPolarisation, Polarisation::P);
    QVERIFY(!s.ws.ChangeData);  // the design's own settings: nothing new to save
    QCOMPARE(rangesOf(s.ws).xMin, 350.0);
}

// Rows give the catalogue order, the stored substrate name and the row the dialog preselects, or
// -1 for none.
void RunDialogsTest::substrateDialogPreselects_data()
{
    QTest::addColumn<QStringList>("catalogue");
    QTest::addColumn<QString>("substrate");
    QTest::addColumn<int>("row");

    const QStringList three{"AIR", "BK7", "SiO2"};
    // With nothing stored the second entry is chosen, when there is one.
    QTest::newRow("nothing chosen yet: the second entry") << three << "" << 1;
    QTest::newRow("the chosen substrate") << three << "SiO2" << 2;
    QTest::newRow("the first entry chosen") << three << "AIR" << 0;
    QTest::newRow("a name not listed: the second entry") << three << "Quartz" << 1;
    QTest::newRow("names differ in case: not a match") << three << "sio2" << 1;
    // With a duplicate name the later of the two rows is chosen.
    QTest::newRow("a name listed twice: the last one") << QStringList{"AIR", "SiO2", "BK7", "SiO2"} << "SiO2" << 3;
    QTest::newRow("one entry: that one") << QStringList{"AIR"} << "" << 0;
    // An empty catalogue leaves the choice at -1.
    QTest::newRow("no entry: none") << QStringList{} << "" << -1;
}

// Opening the substrate dialog lists the catalogue in order, preselects a row and shows the stored
// thickness and check box.
void RunDialogsTest::substrateDialogPreselects()
{
    QFETCH(QStringList, catalogue);
    QFETCH(QString, substrate);
    QFETCH(int, row);

    StartedApp s;
    // Catalogue names are stored from index 1, so row i of the list is name i + 1.
    for (int i = 0; i < catalogue.size(); ++i) s.ws.MaterialsName(static_cast<std::size_t>(i) + 1) = catalogue[i].toStdString();
    s.ws.MaterialsNumberOfFile = catalogue.size();
    s.ws.SubstrateFileName = substrate.toStdString();
    s.ws.SubstrateThickness = 0.7;
    s.ws.UramenKyomen = true;

    // Built directly instead of from the menu, since the modal dialog would block when shown that
    // way.
    Window2 dialog(*s.app);
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("基板"));
    auto* popup = child<QComboBox>(&dialog, "PopupMenu1");
    QCOMPARE(popup->count(), catalogue.size());
    for (int i = 0; i < catalogue.size(); ++i) QCOMPARE(popup->itemText(i), catalogue[i]);
    QCOMPARE(popup->currentIndex(), row);
    QCOMPARE(fieldText(&dialog, "EditField2"), QStringLiteral("0.7"));
    QVERIFY(child<QCheckBox>(&dialog, "CheckBox1")->isChecked());
    // Opening the dialog is not a change of the document.
    QVERIFY(!s.ws.ChangeData);
}

// Rows give the typed thickness and the number it is stored as.
void RunDialogsTest::confirmStoresTheSubstrateAndRuns_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("thickness");

    QTest::newRow("a number") << "2.5" << 2.5;
    // Text without a leading number is stored as 0.
    QTest::newRow("not a number") << "abc" << 0.0;
    QTest::newRow("trailing text ignored") << "4mm" << 4.0;
}

// Confirming stores the chosen material, the thickness and the check box, then runs on the
// existing grid.
void RunDialogsTest::confirmStoresTheSubstrateAndRuns()
{
    QFETCH(QString, typed);
    QFETCH(double, thickness);

    AppWithGlass s({"AIR", "BK7", "SiO2"});
    // A grid of 400 to 800 nm in steps of 100 gives five points, so SimuT(5) is the last one.
    QVERIFY(BuildGridByAddition(s.ws, s.io, 400, 800, 100, 1000));
    Window2 dialog(*s.app);
    dialog.show();
    auto* popup = child<QComboBox>(&dialog, "PopupMenu1");
    popup->setCurrentIndex(popup->findText(QStringLiteral("SiO2")));
    typeInto(&dialog, "EditField2", typed);
    // The check box starts clear with the default stored value, so one click sets UramenKyomen.
    child<QCheckBox>(&dialog, "CheckBox1")->click();
    child<QPushButton>(&dialog, "PushButton1")->click();

    QCOMPARE(s.ws.SubstrateFileName, std::string("SiO2"));
    QCOMPARE(s.ws.SubstrateThickness, thickness);
    QVERIFY(s.ws.UramenKyomen);
    QCOMPARE(shown(s), QStringList{});
    QVERIFY(std::abs(s.ws.SimuT(5) - 12.0 / 13) < 1e-9);  // the run took the new substrate and back
    QVERIFY(!s.ws.CalcFinish);                          // only the settings window sets it
    QVERIFY(s.ws.ChangeData);
    QVERIFY(!dialog.isVisible());
}

// Each row is a thickness that must be refused: negative or beyond the range of a double.
void RunDialogsTest::confirmRefusesANegativeThicknessOrOneBeyondAnyNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("too large") << "1e400";
    QTest::newRow("too large, negative") << "-1e400";
    QTest::newRow("negative") << "-0.01";
    QTest::newRow("negative, tiny") << "-1e-300";
}

// A refused thickness keeps the dialog open with its text and stores nothing.
void RunDialogsTest::confirmRefusesANegativeThicknessOrOneBeyondAnyNumber()
{
    QFETCH(QString, typed);
    AppWithGlass s({"AIR", "BK7", "SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.ws.SubstrateThickness = 1;
    Window2 dialog(*s.app);
    dialog.show();
    // Row 0 is AIR; it must not be stored while the thickness is refused.
    child<QComboBox>(&dialog, "PopupMenu1")->setCurrentIndex(0);
    typeInto(&dialog, "EditField2", typed);
    child<QPushButton>(&dialog, "PushButton1")->click();

    const QString bad = QString::fromUtf8(kBadRangeMessage.data(), kBadRangeMessage.size());
    QCOMPARE(shown(s), QStringList{bad});
    QVERIFY(dialog.isVisible());
    // The field keeps the refused text for the user to correct.
    QCOMPARE(fieldText(&dialog, "EditField2"), typed);
    QCOMPARE(s.ws.SubstrateFileName, std::string("SiO2"));
    QCOMPARE(s.ws.SubstrateThickness, 1.0);
    QCOMPARE(s.ws.SimuT(1), 0.0);  // no run

    // Corrected, it is taken.
    typeInto(&dialog, "EditField2", QStringLiteral("2"));
    // With a valid thickness the same confirm stores both AIR and 2.
    child<QPushButton>(&dialog, "PushButton1")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(s.ws.SubstrateFileName, std::string("AIR"));
    QCOMPARE(s.ws.SubstrateThickness, 2.0);
}

// Rows give the stored substrate, what is put in the fields and whether confirming marks a change.
void RunDialogsTest::confirmingMarksAChangeWhenTheStoredSubstrateDiffers_data()
{
    QTest::addColumn<QString>("substrate");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<QString>("field");  // put in the thickness field without typing; empty: as shown
    QTest::addColumn<bool>("tickBack");  // click the back surface's check box
    QTest::addColumn<bool>("changed");
    QTest::newRow("none chosen before: the one offered") << "" << 1.0 << "" << false << true;
    QTest::newRow("one not listed: the one offered") << "Quartz" << 1.0 << "" << false << true;
    QTest::newRow("the same substrate and thickness") << "SiO2" << 1.5 << "" << false << false;
    QTest::newRow("another thickness") << "SiO2" << 1.5 << "2" << false << true;
    QTest::newRow("the same thickness written differently") << "SiO2" << 1.5 << "1.50" << false << false;
    // The layer file keeps the back surface, so a new one is a change to save.
    QTest::newRow("another back surface") << "SiO2" << 1.5 << "" << true << true;
}

// Only a stored substrate, thickness or check box that ends up different marks a change.
void RunDialogsTest::confirmingMarksAChangeWhenTheStoredSubstrateDiffers()
{
    QFETCH(QString, substrate);
    QFETCH(double, thickness);
    QFETCH(QString, field);
    QFETCH(bool, tickBack);
    QFETCH(bool, changed);
    AppWithGlass s({"AIR", "BK7", "SiO2"});
    s.ws.SubstrateFileName = substrate.toStdString();
    s.ws.SubstrateThickness = thickness;
    Window2 dialog(*s.app);
    dialog.show();
    // setText without typing changes the field without the edit handling, so only confirm can mark
    // a change.
    if (!field.isEmpty()) child<QLineEdit>(&dialog, "EditField2")->setText(field);
    if (tickBack) child<QCheckBox>(&dialog, "CheckBox1")->click();
    // Showing the dialog and setting the field do not mark a change by themselves.
    QVERIFY(!s.ws.ChangeData);
    child<QPushButton>(&dialog, "PushButton1")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(s.ws.ChangeData, changed);
}

// Cancelling discards the choice, the thickness and the check box, but typing already marked a
// change.
void RunDialogsTest::cancelAfterTypingKeepsTheValuesButMarksAChange()
{
    AppWithGlass s({"AIR", "BK7", "SiO2"});
    s.ws.SubstrateFileName = "SiO2";
    s.ws.SubstrateThickness = 1;
    Window2 dialog(*s.app);
    dialog.show();
    // Chosen before ChangeData is cleared, so the change under test comes only from typing.
    child<QComboBox>(&dialog, "PopupMenu1")->setCurrentIndex(0);
    s.ws.ChangeData = false;  // only the typing counts here
    typeInto(&dialog, "EditField2", QStringLiteral("9"));
    child<QCheckBox>(&dialog, "CheckBox1")->click();
    // PushButton2 cancels.
    child<QPushButton>(&dialog, "PushButton2")->click();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(s.ws.SubstrateFileName, std::string("SiO2"));
    QCOMPARE(s.ws.SubstrateThickness, 1.0);
    // The click on the check box is not stored on cancel.
    QVERIFY(!s.ws.UramenKyomen);
    QCOMPARE(s.ws.SimuT(1), 0.0);  // no run
    QVERIFY(s.ws.ChangeData);
}

// Choosing another material in the list marks a change at once; clicking the check box neither
// marks one nor stores anything.
void RunDialogsTest::choosingAnotherMaterialMarksAChangeButTheCheckBoxDoesNot()
{
    AppWithGlass s({"AIR", "BK7", "SiO2"});
    Window2 dialog(*s.app);
    dialog.show();
    // The click before any choice must leave both ChangeData and UramenKyomen clear.
    child<QCheckBox>(&dialog, "CheckBox1")->click();
    QVERIFY(!s.ws.ChangeData);
    QVERIFY(!s.ws.UramenKyomen);

    auto* popup = child<QComboBox>(&dialog, "PopupMenu1");
    // With nothing stored the list starts at row 1; Down moves to row 2.
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->currentIndex(), 2);
    QVERIFY(s.ws.ChangeData);
}

// With no materials listed there is nothing to confirm by any means.
void RunDialogsTest::emptyCatalogueLeavesNothingToConfirm()
{
    StartedApp s;
    QCOMPARE(s.ws.MaterialsNumberOfFile, Integer{0});
    s.ws.SubstrateFileName = "BK7";
    Window2 dialog(*s.app);
    dialog.show();
    // The confirm button is disabled, so neither Return in the field nor a mouse click can store
    // anything.
    auto* confirm = child<QPushButton>(&dialog, "PushButton1");
    QVERIFY(!confirm->isEnabled());
    QTest::keyClick(child<QLineEdit>(&dialog, "EditField2"), Qt::Key_Return);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(s.ws.SubstrateFileName, std::string("BK7"));
    QCOMPARE(shown(s), QStringList{});
    QVERIFY(dialog.isVisible());
}

// Drives the whole run as a user would: substrate, range, run, measured file and export, each
// through its command.
void RunDialogsTest::fromEmptyGraphToSimulatedAndMeasuredCurves()
{
    AppWithGlass s({"AIR", "SiO2"});
    QVERIFY(s.started);
    QWidget* canvas = canvasOf(s);

    // Substrate with a specular back (a rough one transmits nothing), through the modal dialog.
    const auto substrate = whenModalShows(QStringLiteral("Window2"), [](QWidget* dialog) {
        // The dialog is modal, so its actions are registered before the command opens it and then
        // run while it is showing.
        auto* popup = child<QComboBox>(dialog, "PopupMenu1");
        popup->setCurrentIndex(popup->findText(QStringLiteral("SiO2")));
        child<QCheckBox>(dialog, "CheckBox1")->click();
        child<QPushButton>(dialog, "PushButton1")->click();
    });
    // The run settings command is disabled before this, since there is no substrate yet.
    QVERIFY(chooseFromGraph(s, "SelSubstrate"));
    QCOMPARE(s.ws.SubstrateFileName, std::string("SiO2"));
    QCOMPARE(shown(s), QStringList{});

    // Range and run.
    QVERIFY(!chooseFromGraph(s, "DataOutput"));
    // Only now, with a substrate stored, can the run settings open.
    QVERIFY(chooseFromGraph(s, "CalGo"));
    QPointer<WindowCal> cal = child<WindowCal>(&s.graph(), "WindowCal");
    typeInto(cal, "EditField1", QStringLiteral("400"));
    typeInto(cal, "EditField2", QStringLiteral("800"));
    typeInto(cal, "EditField3", QStringLiteral("5"));
    child<QPushButton>(cal, "PushButton1")->click();
    QTRY_VERIFY(!cal);
    // 400 ÷ 5 + 1 = 81 points.
    QCOMPARE(s.ws.CountMax, Integer{81});

    // The transmittance curve passes through its value at 600 nm (point 41).
    const PlotRanges ranges = rangesOf(s.ws);
    // Point 41 is (600 − 400) ÷ 5 + 1, at 600 nm.
    const double x = PlotX(600, canvas->width(), ranges);
    QImage plot = canvas->grab().toImage();
    // The grabbed canvas has blue at the simulated transmittance, about 12/13 for this glass.
    QVERIFY(blueNear(plot, x, PlotY(s.ws.SimuT(41), canvas->height(), ranges)));
    // Before a measurement is loaded nothing blue lies at 0.5.
    QVERIFY(!blueNear(plot, x, PlotY(0.5, canvas->height(), ranges)));

    // A measured spectrum from a file of the user's: its dots show at once.
    ScratchFolder userFiles;
    // Three samples with 0.5 as the second value; the queued path answers the open dialog.
    s.io.openAnswers.push_back(userFiles.write("measured.csv", "500,0.5,0.3\n600,0.5,0.3\n700,0.5,0.3\n"));
    QVERIFY(chooseFromGraph(s, "FileOpen"));
    // All three lines are read as measured points.
    QCOMPARE(s.ws.CountMaxData, Integer{3});
    plot = canvas->grab().toImage();
    // The measured dot at 600 nm and 0.5 is on the canvas without another run.
    QVERIFY(blueNear(plot, x, PlotY(0.5, canvas->height(), ranges)));

    // The simulated spectrum exported with commas: a heading and the 81 points, nothing measured.
    QVERIFY(chooseFromGraph(s, "DataOutput"));
    // The export window opens as a child of the graph.
    QPointer<WindowOutput> output = child<WindowOutput>(&s.graph(), "WindowOutput");
    QVERIFY(output);
    // RadioButton2 writes the values with commas between them.
    child<QRadioButton>(output, "RadioButton2")->click();
    const auto exported = userFiles.path() / "spectrum.dat";
    // The queued path answers the save dialog.
    s.io.saveAnswers.push_back(exported);
    child<QPushButton>(output, "PushButton1")->click();
    QTRY_VERIFY(!output);
    std::ifstream in(exported);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One heading line plus 81 points, with no measured lines added.
    QCOMPARE(lines.size(), std::size_t{82});
    QCOMPARE(lines[0], std::string("WaveLength (nm),Transmittance,Reflectance"));
    QCOMPARE(lines[41], "600," + NumberText(s.ws.SimuT(41)) + "," + NumberText(s.ws.SimuR(41)));
    QCOMPARE(shown(s), QStringList{});
}

QTEST_MAIN(RunDialogsTest)
#include "run_dialogs_test.moc"
