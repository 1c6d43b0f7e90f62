// The tolerance window as the user drives it from the graph window, and the band it leaves there.

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <string>
#include <tuple>
#include <vector>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "support/test_files.h"
#include "ui/analysis/windowtolerance.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// The started application with a two-material quarter-wave pair on polished glass, simulated
// from 400 to 800 nm.
struct DesignedApp : StartedApp {
    // The base constructor writes the three names as simple material files and starts the
    // application. The writes here then replace their contents with constant indexes 2.3 and 1.46
    // for the films and 1.52 for the glass, before the grid is built and the stack simulated.
    DesignedApp() : StartedApp({"Glass", "High", "Low"})
    {
        materialsFolder.write("Glass.nk", ConstantMaterial(1.52));
        materialsFolder.write("High.nk", ConstantMaterial(2.3));
        materialsFolder.write("Low.nk", ConstantMaterial(1.46));
        ws.SubstrateFileName = "Glass";
        ws.UramenKyomen = true;
        ws.LayerNumber = 3;
        const char* names[] = {"High", "Low", "High"};
        const double thicknesses[] = {65, 103, 65};
        // Layers are numbered from 1 in the workspace, so layer j takes entry j - 1 of the two
        // arrays: 65, 103, 65 nm of High, Low, High.
        for (Integer j = 1; j <= 3; ++j) {
            ws.LayerNameOfMaterials(j) = names[j - 1];
            ws.LayerThickness(j) = thicknesses[j - 1];
        }
        // Builds a grid from 400 to 800 nm in 10 nm steps, 41 points, which the export test
        // counts.
        BuildGridByAddition(ws, io, 400, 800, 10, 1000);
        NewCalcMultiRT(ws, io);
        ws.CalcFinish = true;
    }
};

// Returns nullptr when the graph window does not offer the command. Otherwise the item is
// triggered and the window is found by object name.
WindowTolerance* openWindow(StartedApp& s)
{
    return s.open<WindowTolerance>(QStringLiteral("ToleranceAnalysis"), QStringLiteral("WindowTolerance"));
}

// Finds a widget by object name and yields nullptr if there is none. The tests dereference the
// result directly, so a renamed widget shows up as a crash, not a failed check.
template <typename W>
W* child(QWidget* window, const char* name)
{
    return window->findChild<W*>(QString::fromUtf8(name));
}

// Selecting all and pressing Delete clears the field. Typing key by key then edits it as a user
// would, which is what makes the value for all spread into the table as it is typed; setText would
// not.
void typeInto(QWidget* window, const char* name, const QString& text)
{
    auto* field = child<QLineEdit>(window, name);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Presses start and waits until the run has ended.
[[nodiscard]] bool runToEnd(WindowTolerance* w)
{
    // The start button being enabled again is taken as the end of the run. The wait gives up after
    // 20 s and returns false, which nodiscard makes every caller check.
    child<QPushButton>(w, "PushButtonStart")->click();
    return QTest::qWaitFor([w] { return child<QPushButton>(w, "PushButtonStart")->isEnabled(); }, 20000);
}

QString outcome(WindowTolerance* w)
{
    return child<QLabel>(w, "StaticTextResult")->text();
}

// The grab of the graph's Canvas1 is compared pixel by pixel, so any band drawn over the spectrum
// changes the image.
QImage canvasImage(StartedApp& s)
{
    return s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"))->grab().toImage();
}

QCheckBox* bandBox(StartedApp& s)
{
    return s.graph().findChild<QCheckBox*>(QStringLiteral("CheckBoxTolerance"));
}

}  // namespace

// Slots ending in _data supply the rows, one per QTest::newRow, for the slot of the same name
// without the suffix.
class ToleranceWindowTest : public QObject {
    Q_OBJECT
private slots:
    void menuItemNeedsASubstrateAndALayer_data();
    void menuItemNeedsASubstrateAndALayer();
    void oneWindowListingEachMaterialOnce();
    void aRunLaysTheBandInTheGraphUntilTheDesignChanges();
    void yieldOfTheTargetAndExportOfTheBand();
    void stopAndClosingEndARunWithoutABand();
    void settingsOutOfRangeAndAMissingGridAreRefused_data();
    void settingsOutOfRangeAndAMissingGridAreRefused();
};

void ToleranceWindowTest::menuItemNeedsASubstrateAndALayer_data()
{
    QTest::addColumn<QString>("substrate");
    QTest::addColumn<int>("layers");
    QTest::addColumn<bool>("enabled");
    // The item is disabled without a substrate, or with a substrate but zero layers, and enabled
    // only when both are present.
    QTest::newRow("no substrate") << QString() << 3 << false;
    QTest::newRow("no layer") << QStringLiteral("Glass") << 0 << false;
    QTest::newRow("both") << QStringLiteral("Glass") << 3 << true;
}

void ToleranceWindowTest::menuItemNeedsASubstrateAndALayer()
{
    QFETCH(QString, substrate);
    QFETCH(int, layers);
    QFETCH(bool, enabled);
    DesignedApp s;
    s.ws.SubstrateFileName = substrate.toStdString();
    s.ws.LayerNumber = layers;
    // The graph window must be active before the enabled states are recomputed, as offers() also
    // waits for.
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.app->menuBar().enableMenuItems();
    QAction* item = s.app->menuBar().item(QStringLiteral("ToleranceAnalysis"));
    QCOMPARE(item->text(), QStringLiteral("公差解析..."));
    QCOMPARE(item->isEnabled(), enabled);
}

void ToleranceWindowTest::oneWindowListingEachMaterialOnce()
{
    DesignedApp s;
    QPointer<WindowTolerance> w = openWindow(s);
    QVERIFY(w);
    QVERIFY(!w->isModal());
    QCOMPARE(w->windowTitle(), QStringLiteral("公差解析"));
    auto* table = child<QTableWidget>(w, "TableMaterials");
    // High is used in layers 1 and 3 but is listed once, so two rows: High and then Low.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("High"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Low"));
    QCOMPARE(child<QLineEdit>(w, "EditTrials")->text(), QStringLiteral("1000"));
    // The value for all goes into every row as it is typed.
    typeInto(w, "EditSigma", QStringLiteral("2.5"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2.5"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("2.5"));

    // Opening again returns the same window, and the graph window keeps exactly one.
    QCOMPARE(openWindow(s), w.data());
    QCOMPARE(s.graph().findChildren<WindowTolerance*>().size(), 1);

    // A material the stack has gained since is listed when the run starts.
    s.ws.LayerNameOfMaterials(3) = "Glass";
    typeInto(w, "EditTrials", QStringLiteral("10"));
    QVERIFY(runToEnd(w));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("Glass"));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("2.5"));
}

void ToleranceWindowTest::aRunLaysTheBandInTheGraphUntilTheDesignChanges()
{
    DesignedApp s;
    const QImage before = canvasImage(s);
    QVERIFY(!bandBox(s)->isVisible());
    WindowTolerance* w = openWindow(s);
    QVERIFY(w);
    typeInto(w, "EditTrials", QStringLiteral("200"));
    QVERIFY(runToEnd(w));
    QCOMPARE(outcome(w), QStringLiteral("200 回の試行が終わりました。"));
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 100);
    QVERIFY(s.io.messages.empty());

    // After 200 trials the canvas differs from the image grabbed before the window opened, and the
    // band's box appears. Unchecking and rechecking the box hides the band and restores it pixel
    // for pixel.
    const QImage banded = canvasImage(s);
    QVERIFY(banded != before);
    QVERIFY(bandBox(s)->isVisible());
    bandBox(s)->click();
    QCOMPARE(canvasImage(s), before);
    bandBox(s)->click();
    QCOMPARE(canvasImage(s), banded);

    // A change to any layer's thickness drops the band and hides its box. Putting 103 back does
    // not bring the band back, as the next grab shows.
    s.ws.LayerThickness(2) = 104;
    QCOMPARE(canvasImage(s), before);
    QVERIFY(!bandBox(s)->isVisible());
    s.ws.LayerThickness(2) = 103;  // the band is gone, not merely hidden
    QCOMPARE(canvasImage(s), before);

    // Light at another angle is another spectrum too.
    QVERIFY(runToEnd(w));
    QVERIFY(canvasImage(s) != before);
    QVERIFY(bandBox(s)->isVisible());
    s.ws.IncidentAngle = 30;
    // The grab paints the canvas, and the box is checked only after that paint, once the angle has
    // changed.
    canvasImage(s);
    QVERIFY(!bandBox(s)->isVisible());
}

void ToleranceWindowTest::yieldOfTheTargetAndExportOfTheBand()
{
    DesignedApp s;
    WindowTolerance* w = openWindow(s);
    QVERIFY(w);
    // Export stays disabled until a run has produced a band.
    QVERIFY(!child<QPushButton>(w, "PushButtonExport")->isEnabled());
    typeInto(w, "EditTrials", QStringLiteral("40"));
    // Checking GroupBox1 turns the target on, so the outcome reports a yield instead of a trial
    // count.
    child<QGroupBox>(w, "GroupBox1")->setChecked(true);
    typeInto(w, "EditTargetValue", QStringLiteral("0"));  // T of at least 0 %: every trial
    QVERIFY(runToEnd(w));
    QCOMPARE(outcome(w), QStringLiteral("歩留まり 100 % (40 回中 40 回が目標を満たす)"));
    typeInto(w, "EditTargetValue", QStringLiteral("100"));  // T of at least 100 %: none
    QVERIFY(runToEnd(w));
    QCOMPARE(outcome(w), QStringLiteral("歩留まり 0 % (40 回中 0 回が目標を満たす)"));

    // The path pushed onto saveAnswers is where the export writes. The old one-line content must
    // be replaced, since exactly 43 lines are expected.
    const ScratchFolder dir;
    const auto file = dir.write("band.dat", "an older table\n");
    s.io.saveAnswers.push_back(file);
    child<QPushButton>(w, "PushButtonExport")->click();
    QVERIFY(s.io.messages.empty());
    auto reader = OpenTestFile(file);
    QVERIFY(reader);
    std::vector<std::string> lines;
    while (!reader->atEnd()) lines.push_back(reader->readLine());
    QCOMPARE(lines.size(), std::size_t{43});  // what made it, heading and 400, 410, ..., 800
    const std::string started = "// Tolerance analysis started ";
    const std::size_t design = lines[0].find("; design ");
    QVERIFY(lines[0].starts_with(started) && design != std::string::npos);
    QVERIFY(QDateTime::fromString(QString::fromStdString(lines[0].substr(started.size(), design - started.size())),
                                  Qt::ISODate)
                .isValid());
    // The rest of the header records the defaults: 1 nm and 0 % scatter for each material, seed 1,
    // and a target range of 400 to 700 nm.
    QCOMPARE(lines[0].substr(design), std::string("; design never saved; light 0 deg mean; sigma random / systematic: "
                                                  "High 1 nm / 0 %; Low 1 nm / 0 %; 40 trials; seed 1; "
                                                  "target T >= 100 % from 400 to 700 nm"));
    // The heading has the 5th, 50th and 95th percentiles of T and then of R at each wavelength.
    QCOMPARE(lines[1], std::string("WaveLength (nm)\tT 5%\tT 50%\tT 95%\tR 5%\tR 50%\tR 95%"));
    QCOMPARE(lines[2].substr(0, 4), std::string("400\t"));

    // A target beyond the grid, or between two of its points, gives no yield but a message.
    for (const auto& [from, to, message] :
         {std::tuple{"700", "900", "目標の波長範囲が計算範囲(400〜800 nm)の外にはみ出しています。計算範囲の中で指定してください。"},
          std::tuple{"401", "405", "目標の波長範囲に計算点がありません。範囲を広げてください。"}}) {
        typeInto(w, "EditTargetFrom", QString::fromUtf8(from));
        typeInto(w, "EditTargetTo", QString::fromUtf8(to));
        child<QPushButton>(w, "PushButtonStart")->click();
        QCOMPARE(s.io.messages.back(), std::string(message));
        QVERIFY(child<QPushButton>(w, "PushButtonStart")->isEnabled());
    }

    // The result outlives no change of the design: the export goes with the band.
    QVERIFY(child<QPushButton>(w, "PushButtonExport")->isEnabled());
    s.ws.LayerThickness(1) += 1;
    QTRY_VERIFY(!child<QPushButton>(w, "PushButtonExport")->isEnabled());
    QCOMPARE(outcome(w), QStringLiteral("設計、光または計算範囲が変わったため、結果は消えました。"));
}

void ToleranceWindowTest::stopAndClosingEndARunWithoutABand()
{
    DesignedApp s;
    const QImage before = canvasImage(s);
    QPointer<WindowTolerance> w = openWindow(s);
    QVERIFY(w);
    // 100000 trials, the most accepted (100001 is refused), keep the run going long enough for
    // stop to be pressed while it runs.
    typeInto(w, "EditTrials", QStringLiteral("100000"));
    child<QPushButton>(w, "PushButtonStart")->click();
    QVERIFY(child<QPushButton>(w, "PushButtonStop")->isEnabled());
    child<QPushButton>(w, "PushButtonStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(w, "PushButtonStart")->isEnabled(), 20000);
    QCOMPARE(outcome(w), QStringLiteral("中止しました。結果はありません。"));
    QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->value(), 0);
    QVERIFY(!child<QPushButton>(w, "PushButtonExport")->isEnabled());
    QCOMPARE(canvasImage(s), before);

    // Closing during a run destroys the window, as the null QPointer shows, and leaves the canvas
    // as it was.
    child<QPushButton>(w, "PushButtonStart")->click();
    w->close();
    QTRY_VERIFY(!w);
    QCOMPARE(canvasImage(s), before);
}

void ToleranceWindowTest::settingsOutOfRangeAndAMissingGridAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Each row puts one bad value in one field: 0 or 100001 trials, a negative sigma, or a seed
    // that is not a whole number.
    QTest::newRow("no trial") << "EditTrials" << "0";
    QTest::newRow("too many trials") << "EditTrials" << "100001";
    QTest::newRow("negative scatter") << "EditSigma" << "-1";
    QTest::newRow("seed not a whole number") << "EditSeed" << "1.5";
}

void ToleranceWindowTest::settingsOutOfRangeAndAMissingGridAreRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    DesignedApp s;
    WindowTolerance* w = openWindow(s);
    QVERIFY(w);
    typeInto(w, field.toUtf8().constData(), text);
    child<QPushButton>(w, "PushButtonStart")->click();
    // Exactly one message is recorded, and start stays enabled, so the run never began.
    QCOMPARE(s.io.messages, std::vector<std::string>{"値が適切ではありません。"});
    QVERIFY(child<QPushButton>(w, "PushButtonStart")->isEnabled());

    s.io.messages.clear();
    // With no simulated points the start is refused for that reason. "1" is put back first because
    // it is a valid value for each of the four fields.
    s.ws.CountMax = 0;
    typeInto(w, field.toUtf8().constData(), QStringLiteral("1"));
    child<QPushButton>(w, "PushButtonStart")->click();
    QCOMPARE(s.io.messages, std::vector<std::string>{"先にシミュレーションを実行してください。"});
}

// QTEST_MAIN provides main() for this case class; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(ToleranceWindowTest)
#include "tolerance_window_test.moc"
