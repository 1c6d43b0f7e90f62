// The graph window: axis fields, pointer readout, check boxes, what painting brings into line, and
// the layer-file commands with their prompts.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ui/graphs/plotgeometry.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// A minimal layer file with one layer record, a substrate section and a simulation line; opening
// it leaves the design at one layer. refusedLayerFileKeepsTheDesignAndTitle cuts off its last four
// characters, which relies on the text ending in "EOF\n". That test also searches for
// "1,SiO2,100", so both must stay exactly as written.
constexpr std::string_view kLayerFile =
    "LayerFile ver 1.0\nLayer:\n1,SiO2,100\nSubstrate:\nBK7,2\nSimulation:\n400,800,2,Yes,Yes\nEOF\n";

// Finds a control by object name anywhere under window. A missing control ends the whole run
// through qFatal instead of returning null, so callers use the result without a check and a
// renamed control fails at once.
template <typename W>
W* child(QWidget& window, const char* name)
{
    auto* found = window.findChild<W*>(QString::fromUtf8(name));
    if (!found) qFatal("no control %s", name);
    return found;
}

// setText alone fills the field without committing anything; the Return key press is what the
// window takes as the commit, as typingWithoutReturnStoresNothing shows from the other side.
void typeAndReturn(QLineEdit* field, const QString& text)
{
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The move goes through sendEvent, so the canvas has handled it before this returns and the
// readout fields can be compared straight away. No button is held, so this is a plain hover.
void movePointer(QWidget* canvas, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
}

// Whether the canvas shows colour anywhere within three pixels of (x, y).
bool canvasShows(QWidget* canvas, QPointF at, const QColor& colour)
{
    // grab renders the canvas offscreen, which runs its paint code, so the image reflects the
    // current workspace. The 7 by 7 pixel search around the point absorbs rounding in the plot
    // mapping, and points outside the image are skipped rather than read.
    const QImage image = canvas->grab().toImage();
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint p(qRound(at.x()) + dx, qRound(at.y()) + dy);
            if (image.rect().contains(p) && image.pixelColor(p) == colour) return true;
        }
    return false;
}

}  // namespace

// QtTest runs each private slot as a test case; a slot named X_data fills the table of rows that X
// then reads with QFETCH, once per row. Every test function builds its own StartedApp, so no state
// carries over between rows or tests.
class GraphWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void axisFieldsCommitOnReturnWithinTheirRules_data();
    void axisFieldsCommitOnReturnWithinTheirRules();
    void typingWithoutReturnStoresNothing();
    void readoutInvertsThePlotMapping_data();
    void readoutInvertsThePlotMapping();
    void paintingBringsPanelAndTitleInLine_data();
    void paintingBringsPanelAndTitleInLine();
    void withoutSubstratePaintingLeavesPanelAndTitle();
    void checkBoxesChangeTheirCurveOnlyWhenTheyDiffer();
    void importedSpectrumIsShownAtOnce_data();
    void importedSpectrumIsShownAtOnce();
    void readoutFieldsNeverTakeTheFocus();
    void saveWithoutFileNameAsksForOne_data();
    void saveWithoutFileNameAsksForOne();
    void saveWithFileNameRewritesItWithoutDialog();
    void saveAsClearsChangesOnlyWhenSaved();
    void openingLayerFileOffersToSaveFirst_data();
    void openingLayerFileOffersToSaveFirst();
    void altOpensAnyFile();
    void refusedLayerFileKeepsTheDesignAndTitle();
    void quittingOffersToSave_data();
    void quittingOffersToSave();
    void quittingClosesEveryWindowOrNone_data();
    void quittingClosesEveryWindowOrNone();
};

// Runs once, before the first test.
void GraphWindowTest::initTestCase()
{
    // A closing graph window must not end the test run.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Each row names a field, the text typed into it, the four ranges expected after Return and the
// text the field then shows. A refused entry leaves every range as it was and puts the stored
// value back into the field: typing -5 into X min keeps 200, and the field reads 200 again.
void GraphWindowTest::axisFieldsCommitOnReturnWithinTheirRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("xMax");
    QTest::addColumn<double>("yMin");
    QTest::addColumn<double>("yMax");
    QTest::addColumn<QString>("shown");
    // Ranges before: X 200 to 1200, Y 0.2 to 1.
    QTest::newRow("X min inside") << "EditWnMin" << "300" << 300.0 << 1200.0 << 0.2 << 1.0 << "300";
    // X min must be above 0 and below X max, so 0 is refused here, while Y min accepts 0 (row "Y
    // min 0") and refuses only negatives and values not below Y max.
    QTest::newRow("X min 0") << "EditWnMin" << "0" << 200.0 << 1200.0 << 0.2 << 1.0 << "200";
    QTest::newRow("X min negative") << "EditWnMin" << "-5" << 200.0 << 1200.0 << 0.2 << 1.0 << "200";
    QTest::newRow("X min equal to max") << "EditWnMin" << "1200" << 200.0 << 1200.0 << 0.2 << 1.0 << "200";
    QTest::newRow("X min not a number") << "EditWnMin" << "abc" << 200.0 << 1200.0 << 0.2 << 1.0 << "200";
    // A leading number followed by text is taken as that number, 450, and the field keeps the text
    // as typed instead of being rewritten.
    QTest::newRow("X min with trailing text") << "EditWnMin" << "450nm" << 450.0 << 1200.0 << 0.2 << 1.0 << "450nm";
    QTest::newRow("X max equal to min") << "EditWnMax" << "200" << 200.0 << 1200.0 << 0.2 << 1.0 << "1200";
    QTest::newRow("X max wider") << "EditWnMax" << "1500" << 200.0 << 1500.0 << 0.2 << 1.0 << "1500";
    QTest::newRow("Y min 0") << "EditYmin" << "0" << 200.0 << 1200.0 << 0.0 << 1.0 << "0";
    QTest::newRow("Y min negative") << "EditYmin" << "-0.1" << 200.0 << 1200.0 << 0.2 << 1.0 << "0.2";
    QTest::newRow("Y min equal to max") << "EditYmin" << "1" << 200.0 << 1200.0 << 0.2 << 1.0 << "0.2";
    QTest::newRow("Y max equal to min") << "EditYmax" << "0.2" << 200.0 << 1200.0 << 0.2 << 1.0 << "1";
    QTest::newRow("Y max higher") << "EditYmax" << "2" << 200.0 << 1200.0 << 0.2 << 2.0 << "2";
    // 1e400 lies beyond the range of a double, so it is refused like text that is not a number,
    // and the previous maximum comes back.
    QTest::newRow("X max beyond any number") << "EditWnMax" << "1e400" << 200.0 << 1200.0 << 0.2 << 1.0 << "1200";
    QTest::newRow("Y max beyond any number") << "EditYmax" << "1e400" << 200.0 << 1200.0 << 0.2 << 1.0 << "1";
}

// Only Y min is moved off its start-up value, to 0.2, so a refused Y entry visibly restores the
// stored 0.2, a value the field was never given by typing.
void GraphWindowTest::axisFieldsCommitOnReturnWithinTheirRules()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(double, xMin);
    QFETCH(double, xMax);
    QFETCH(double, yMin);
    QFETCH(double, yMax);
    QFETCH(QString, shown);
    StartedApp s;
    s.ws.graphYmin = 0.2;
    // The QByteArray from toUtf8 lives until the end of this full expression, which is long enough
    // for child to copy the name.
    auto* edit = child<QLineEdit>(s.graph(), field.toUtf8().constData());
    typeAndReturn(edit, typed);
    QCOMPARE(s.ws.graphXmin, xMin);
    QCOMPARE(s.ws.graphXmax, xMax);
    QCOMPARE(s.ws.graphYmin, yMin);
    QCOMPARE(s.ws.graphYmax, yMax);
    QCOMPARE(edit->text(), shown);
}

// After 300 is typed without Return, Tab moves the focus away and a pointer move over the canvas
// updates the readout. Neither of these commits the entry: X min stays 200 while the field still
// shows the uncommitted 300.
void GraphWindowTest::typingWithoutReturnStoresNothing()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    auto* edit = child<QLineEdit>(s.graph(), "EditWnMin");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("300"));
    QTest::keyClick(edit, Qt::Key_Tab);
    auto* canvas = child<QWidget>(s.graph(), "Canvas1");
    movePointer(canvas, QPointF(100, 100));
    QCOMPARE(s.ws.graphXmin, 200.0);
    QCOMPARE(edit->text(), QStringLiteral("300"));
}

void GraphWindowTest::readoutInvertsThePlotMapping_data()
{
    QTest::addColumn<double>("xFraction");
    QTest::addColumn<double>("yFraction");
    QTest::addColumn<double>("yMin");
    QTest::addColumn<QString>("wavelength");
    QTest::addColumn<QString>("value");
    QTest::newRow("bottom-left corner of the plot area") << 0.1 << 0.9 << 0.0 << "200" << "0";
    QTest::newRow("bottom edge with Y minimum above 0") << 0.1 << 0.9 << 0.2 << "200" << "0.2";
    // Outside the plot area the same linear mapping continues. With 1000 nm per 0.85 of the width,
    // x = 0 gives 200 - 0.1 × 1000 / 0.85 ≈ 82.35. With 1 per 0.8 of the height, y = 0 gives 1 +
    // 0.1 / 0.8 = 1.125. These are the values of the next row.
    QTest::newRow("top-right corner of the plot area") << 0.95 << 0.1 << 0.0 << "1200" << "1";
    // 82.3529411764706…, rounded to the digits the field shows whole.
    QTest::newRow("canvas corner, outside the plot area") << 0.0 << 0.0 << 0.0 << "82.35" << "1.125";
}

// The size check pins the canvas at 540 by 400 so the fractions land on the intended pixels; for
// example 0.1 and 0.9 give the point (54, 360).
void GraphWindowTest::readoutInvertsThePlotMapping()
{
    QFETCH(double, xFraction);
    QFETCH(double, yFraction);
    QFETCH(double, yMin);
    QFETCH(QString, wavelength);
    QFETCH(QString, value);
    StartedApp s;  // no substrate: the plot shows only its prompt, the readout works all the same
    s.ws.graphYmin = yMin;
    auto* canvas = child<QWidget>(s.graph(), "Canvas1");
    QCOMPARE(canvas->size(), QSize(540, 400));
    movePointer(canvas, QPointF(xFraction * canvas->width(), yFraction * canvas->height()));
    QCOMPARE(child<QLineEdit>(s.graph(), "EditFieldX")->text(), wavelength);
    QCOMPARE(child<QLineEdit>(s.graph(), "EditFieldY")->text(), value);
}

// The first row leaves the file name empty, which gives the new-document title; the second row's
// name becomes the title as it is. The mirror flag selects which of the two back-surface texts
// Label1 shows.
void GraphWindowTest::paintingBringsPanelAndTitleInLine_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("backSurface");
    QTest::newRow("new document, rough back") << QString() << false << "新規レイヤー.layer" << "基板裏面粗面";
    QTest::newRow("named document, mirror back") << "a.layer" << true << "a.layer" << "基板裏面鏡面";
}

// The workspace is changed behind the window's back, and uncommitted text is typed into Y max. A
// single grab, which paints the canvas, must then copy the title, back-surface label, both check
// boxes and the range fields from the workspace. The typed text gives way to the stored 1, and X
// max shows 900.
void GraphWindowTest::paintingBringsPanelAndTitleInLine()
{
    QFETCH(QString, fileName);
    QFETCH(bool, mirror);
    QFETCH(QString, title);
    QFETCH(QString, backSurface);
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    // A substrate name is what lets painting bring the panel in line; compare
    // withoutSubstratePaintingLeavesPanelAndTitle.
    s.ws.SubstrateFileName = "BK7";
    s.ws.FileName = fileName.toStdString();
    s.ws.UramenKyomen = mirror;
    s.ws.graphXmax = 900;
    child<QLineEdit>(s.graph(), "EditYmax")->setText(QStringLiteral("typed"));
    child<QWidget>(s.graph(), "Canvas1")->grab();
    QCOMPARE(s.graph().windowTitle(), title);
    QCOMPARE(child<QLabel>(s.graph(), "Label1")->text(), backSurface);
    QVERIFY(child<QCheckBox>(s.graph(), "CheckBox5")->isChecked());
    QVERIFY(child<QCheckBox>(s.graph(), "CheckBox3")->isChecked());
    QCOMPARE(child<QLineEdit>(s.graph(), "EditWnMax")->text(), QStringLiteral("900"));
    QCOMPARE(child<QLineEdit>(s.graph(), "EditYmax")->text(), QStringLiteral("1"));
    // The menu bar was asked again: a substrate now allows a run.
    QVERIFY(s.app->menuBar().item(QStringLiteral("CalGo"))->isEnabled());
}

// Same changes as above but with no substrate set. Painting then leaves the title, range fields,
// typed text and label as they were, so X max still reads 1200 although the workspace holds 900.
void GraphWindowTest::withoutSubstratePaintingLeavesPanelAndTitle()
{
    StartedApp s;
    s.ws.graphXmax = 900;
    child<QLineEdit>(s.graph(), "EditYmax")->setText(QStringLiteral("typed"));
    child<QWidget>(s.graph(), "Canvas1")->grab();
    QCOMPARE(s.graph().windowTitle(), QStringLiteral("グラフ"));
    QCOMPARE(child<QLineEdit>(s.graph(), "EditWnMax")->text(), QStringLiteral("1200"));
    QCOMPARE(child<QLineEdit>(s.graph(), "EditYmax")->text(), QStringLiteral("typed"));
    QCOMPARE(child<QLabel>(s.graph(), "Label1")->text(), QStringLiteral("参照データ"));
}

// A click toggles the box, and the curve's flag follows only where the new box state differs from
// it. The first click checks the box to agree with the curve already shown; the second click
// clears both.
void GraphWindowTest::checkBoxesChangeTheirCurveOnlyWhenTheyDiffer()
{
    StartedApp s;
    auto* simulatedT = child<QCheckBox>(s.graph(), "CheckBox5");
    // Unchecked after start-up although the curve is shown: the first click agrees with it.
    QVERIFY(!simulatedT->isChecked() && s.ws.VisiSimuT);
    QTest::mouseClick(simulatedT, Qt::LeftButton);
    QVERIFY(simulatedT->isChecked() && s.ws.VisiSimuT);
    QTest::mouseClick(simulatedT, Qt::LeftButton);
    QVERIFY(!simulatedT->isChecked() && !s.ws.VisiSimuT);

    // Each box has its own flag: checking CheckBox2 sets VisiR and leaves VisiT as it was.
    auto* measuredR = child<QCheckBox>(s.graph(), "CheckBox2");
    QTest::mouseClick(measuredR, Qt::LeftButton);
    QVERIFY(s.ws.VisiR);
    QVERIFY(!s.ws.VisiT);
}

// A null string queues no answer, so the open prompt returns no file. An empty but non-null string
// writes an empty file, which the import turns down. Both cases must leave the workspace and the
// canvas untouched.
void GraphWindowTest::importedSpectrumIsShownAtOnce_data()
{
    QTest::addColumn<QString>("file");  // empty: the dialog is cancelled
    QTest::addColumn<bool>("imported");
    // Two data rows, so a successful import counts 2 points.
    QTest::newRow("spectrum read") << "wavelength,T,R\n500,0.75,0.1\n600,0.7,0.1\n" << true;
    // Drawn as fractions, on the axis of the simulated curves; the menu shows the unit taken.
    QTest::newRow("spectrum in percent") << "wavelength,T,R\n500,75,10\n600,70,10\n" << true;
    QTest::newRow("file refused") << "" << false;
    QTest::newRow("dialog cancelled") << QString() << false;
}

// The substrate lets painting draw the plot, and the image taken before the import is what a
// refused or cancelled import must still show.
void GraphWindowTest::importedSpectrumIsShownAtOnce()
{
    QFETCH(QString, file);
    QFETCH(bool, imported);
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.ws.SubstrateFileName = "BK7";
    auto* canvas = child<QWidget>(s.graph(), "Canvas1");
    const QImage before = canvas->grab().toImage();
    // isNull, not isEmpty, is what separates the cancelled row from the refused one.
    if (!file.isNull()) s.io.openAnswers.push_back(s.materialsFolder.write("measured.csv", file.toStdString()));
    // Menu items are re-evaluated for the front window first, because triggering a disabled
    // QAction does nothing.
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("FileOpen"))->trigger();

    // A successful import turns on both measured curves and checks their boxes in the same step,
    // with no click needed.
    QCOMPARE(s.ws.CountMaxData, imported ? 2 : 0);
    QCOMPARE(s.ws.VisiT, imported);
    QCOMPARE(s.ws.VisiR, imported);
    QCOMPARE(child<QCheckBox>(s.graph(), "CheckBox1")->isChecked(), imported);
    QCOMPARE(child<QCheckBox>(s.graph(), "CheckBox2")->isChecked(), imported);
    if (!imported) {
        // The comparison is pixel-exact, so a failed import may not change the drawing in any way.
        QCOMPARE(canvas->grab().toImage(), before);
        return;
    }
    // The dots of both columns, without any further click.
    const PlotRanges r{s.ws.graphXmin, s.ws.graphXmax, s.ws.graphYmin, s.ws.graphYmax};
    // Dots are looked for one pixel right of and below the mapped point, within canvasShows'
    // three-pixel margin. Both are at 500 nm: blue for the T column at 0.75, green for the R
    // column at 0.1. The percent file's 75 and 10 land on the same spots.
    const double x = PlotX(500, canvas->width(), r) + 1;
    // QTRY_VERIFY retries while processing events, so the check also passes when the drawing
    // arrives after queued events; the green dot is then checked once.
    QTRY_VERIFY(canvasShows(canvas, QPointF(x, PlotY(0.75, canvas->height(), r) + 1), QColor(50, 50, 200)));
    QVERIFY(canvasShows(canvas, QPointF(x, PlotY(0.1, canvas->height(), r) + 1), QColor(50, 255, 50)));
    // The menu state is refreshed before its check mark is read. Only the percent file contains
    // "75,10", so only that row expects ReferencePercent to be checked.
    s.app->menuBar().enableMenuItems();
    QCOMPARE(s.app->menuBar().item(QStringLiteral("ReferencePercent"))->isChecked(), file.contains(QStringLiteral("75,10")));
}

// Both the graph window and the material database window are checked; the database window is found
// as a child of the graph window. In each, a click on either readout field leaves the focus on Y
// max. Twelve Tab presses from wherever the focus is never stop on a readout field.
void GraphWindowTest::readoutFieldsNeverTakeTheFocus()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("MaterialDatabase"))->trigger();
    auto* database = s.graph().findChild<QWidget*>(QStringLiteral("WindowDatabase"));
    QVERIFY(database);
    // The cast gives the braced list a single element type, QWidget*, so the range-for can deduce
    // it.
    for (QWidget* window : {static_cast<QWidget*>(&s.graph()), database}) {
        window->activateWindow();
        // Each window is activated and waited for before its controls are clicked.
        QVERIFY(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
        auto* yMax = child<QLineEdit>(*window, "EditYmax");
        for (const char* name : {"EditFieldX", "EditFieldY"}) {
            auto* readout = child<QLineEdit>(*window, name);
            yMax->setFocus();
            QTest::mouseClick(readout, Qt::LeftButton);
            QVERIFY2(yMax->hasFocus(), name);
            // Neither is the next stop of the keyboard.
            for (int tab = 0; tab < 12; ++tab) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QVERIFY2(!readout->hasFocus(), name);
            }
        }
    }
}

void GraphWindowTest::saveWithoutFileNameAsksForOne_data()
{
    QTest::addColumn<bool>("chooseFile");
    QTest::newRow("dialog cancelled") << false;
    QTest::newRow("file chosen") << true;
}

// Saving with changes and no file name opens the save prompt once, proposing the untitled name. A
// chosen path stores only its file name in FileName, writes the file and clears ChangeData; a
// cancelled prompt changes none of these. The later repaint takes the title from FileName, and
// FileSave stays enabled only while changes remain.
void GraphWindowTest::saveWithoutFileNameAsksForOne()
{
    QFETCH(bool, chooseFile);
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.ws.ChangeData = true;
    const std::filesystem::path file = s.materialsFolder.path() / "design.layer";
    // With no answer queued, the save prompt returns no file, and the save then stops as
    // cancelled.
    if (chooseFile) s.io.saveAnswers.push_back(file);
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("FileSave"))->trigger();

    QCOMPARE(s.io.saveRequests.size(), size_t{1});
    QCOMPARE(s.io.saveRequests[0].proposedName, std::string("名称未設定.layer"));
    QCOMPARE(s.ws.FileName, chooseFile ? std::string("design.layer") : std::string());
    QCOMPARE(s.ws.ChangeData, !chooseFile);
    QCOMPARE(std::filesystem::exists(file), chooseFile);
    // The substrate is set only now, so that the following grab brings the title in line with
    // FileName.
    s.ws.SubstrateFileName = "BK7";
    child<QWidget>(s.graph(), "Canvas1")->grab();
    QCOMPARE(s.graph().windowTitle(), chooseFile ? QStringLiteral("design.layer") : QStringLiteral("新規レイヤー.layer"));
    QCOMPARE(s.app->menuBar().item(QStringLiteral("FileSave"))->isEnabled(), !chooseFile);
}

// With FileName set and LayerFileName holding the full path, FileSave writes to that path without
// asking. No save request is made, the file appears and ChangeData is cleared.
void GraphWindowTest::saveWithFileNameRewritesItWithoutDialog()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    const std::filesystem::path file = s.materialsFolder.path() / "design.layer";
    s.ws.FileName = "design.layer";
    s.ws.LayerFileName = file.string();
    s.ws.ChangeData = true;
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("FileSave"))->trigger();
    QVERIFY(s.io.saveRequests.empty());
    QVERIFY(std::filesystem::exists(file));
    QVERIFY(!s.ws.ChangeData);
}

// Save As asks even when the document has a name. The first trigger, with no answer queued, is
// cancelled and keeps the changes. The second saves to new.layer, takes its file name and clears
// the changes, for two requests in all.
void GraphWindowTest::saveAsClearsChangesOnlyWhenSaved()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.ws.ChangeData = true;
    s.ws.LayerFileName = (s.materialsFolder.path() / "old.layer").string();
    s.ws.FileName = "old.layer";
    s.app->menuBar().enableMenuItems();
    QAction* saveAs = s.app->menuBar().item(QStringLiteral("FileSaveb"));
    saveAs->trigger();  // cancelled
    QVERIFY(s.ws.ChangeData);
    s.io.saveAnswers.push_back(s.materialsFolder.path() / "new.layer");
    saveAs->trigger();
    QVERIFY(!s.ws.ChangeData);
    QCOMPARE(s.ws.FileName, std::string("new.layer"));
    QCOMPARE(s.io.saveRequests.size(), size_t{2});
}

// Each row gives whether there are unsaved changes, the button pressed in the save-first prompt
// (empty when no prompt is expected), and whether the save and open prompts get a file. Without
// changes, the open prompt comes straight away. Cancel, or Save with its own prompt cancelled,
// stops before the open prompt and keeps the changes.
void GraphWindowTest::openingLayerFileOffersToSaveFirst_data()
{
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saveChosen");
    QTest::addColumn<bool>("fileChosen");
    QTest::addColumn<bool>("openAsked");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("changesAfter");
    QTest::newRow("no changes, open cancelled") << false << QString() << false << false << true << false << false;
    QTest::newRow("no changes, file opened") << false << QString() << false << true << true << true << false;
    QTest::newRow("cancel: nothing opened") << true << "PushButtoncancel" << false << true << false << false << true;
    QTest::newRow("don't save, file opened: nothing left to save") << true << "PushButtonNo" << false << true << true << true << false;
    QTest::newRow("saved, then file opened") << true << "PushButtonSave" << true << true << true << true << false;
    QTest::newRow("save cancelled: nothing opened") << true << "PushButtonSave" << false << true << false << false << true;
}

// CalcFinish and CountMax are set as if results already existed, so the test can see whether
// opening a design drops them.
void GraphWindowTest::openingLayerFileOffersToSaveFirst()
{
    QFETCH(bool, changes);
    QFETCH(QString, button);
    QFETCH(bool, saveChosen);
    QFETCH(bool, fileChosen);
    QFETCH(bool, openAsked);
    QFETCH(bool, opened);
    QFETCH(bool, changesAfter);
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.ws.ChangeData = changes;
    s.ws.CalcFinish = true;
    s.ws.CountMax = 5;
    if (saveChosen) s.io.saveAnswers.push_back(s.materialsFolder.path() / "saved.layer");
    if (fileChosen) s.io.openAnswers.push_back(s.materialsFolder.write("design.layer", kLayerFile));

    // The guard holds what pressWhenShown returns for the rest of the test; it stays empty when no
    // prompt is expected.
    std::unique_ptr<QTimer> guard;
    if (!button.isEmpty()) guard = pressWhenShown(QStringLiteral("WindowFileSave"), button);
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("FileLayerOpen"))->trigger();

    // size_t{openAsked} turns the flag into the expected request count, 0 or 1.
    QCOMPARE(s.io.openRequests.size(), size_t{openAsked});
    if (openAsked) QCOMPARE(s.io.openRequests[0], FileKind::Layer);
    // kLayerFile holds one layer, so an opened design has 1; otherwise the start-up design with no
    // layers stays.
    QCOMPARE(s.ws.LayerNumber, opened ? 1 : 0);
    // A newly opened design drops the previous results; otherwise they stay.
    QCOMPARE(s.ws.CalcFinish, !opened);
    QCOMPARE(s.ws.CountMax, opened ? 0 : 5);
    QCOMPARE(s.ws.ChangeData, changesAfter);
    // saved.layer exists only in the row whose save prompt was given a file.
    QCOMPARE(std::filesystem::exists(s.materialsFolder.path() / "saved.layer"), saveChosen);
}

// The file kind is read when the command is triggered. With Alt held, the open prompt asks for any
// file; after release it asks for a layer file, and the requests are recorded in that order.
void GraphWindowTest::altOpensAnyFile()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.app->menuBar().enableMenuItems();
    QTest::keyPress(&s.graph(), Qt::Key_Alt, Qt::AltModifier);
    s.app->menuBar().item(QStringLiteral("FileLayerOpen"))->trigger();
    QTest::keyRelease(&s.graph(), Qt::Key_Alt);
    s.app->menuBar().item(QStringLiteral("FileLayerOpen"))->trigger();
    QCOMPARE(s.io.openRequests, (std::vector<FileKind>{FileKind::Any, FileKind::Layer}));
}

// The first open succeeds and sets the title. The second file is read and turned down. Afterwards
// exactly one message has been shown, and the design (layer 1 still SiO2) and the title are those
// of the first file.
void GraphWindowTest::refusedLayerFileKeepsTheDesignAndTitle()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowExposed(&s.graph()));
    s.io.openAnswers.push_back(s.materialsFolder.write("design.layer", kLayerFile));
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("FileLayerOpen"))->trigger();
    child<QWidget>(s.graph(), "Canvas1")->grab();
    QCOMPARE(s.graph().windowTitle(), QStringLiteral("design.layer"));

    // Read to its end, then refused there: nothing of it reaches the design or the title.
    std::string refused(kLayerFile.substr(0, kLayerFile.size() - 4));
    // The 10 characters replaced are exactly "1,SiO2,100", swapped for two TiO2 rows. The closing
    // "EOF\n" was cut off above, so the text is closed again after an empty line.
    refused.replace(refused.find("1,SiO2,100"), 10, "1,TiO2,50\n2,TiO2,60");
    s.io.openAnswers.push_back(s.materialsFolder.write("refused.layer", refused + "\nEOF\n"));
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("FileLayerOpen"))->trigger();
    QCOMPARE(s.io.messages.size(), size_t{1});
    QCOMPARE(s.ws.LayerNumber, 1);
    QCOMPARE(s.ws.LayerNameOfMaterials(1), std::string("SiO2"));
    child<QWidget>(s.graph(), "Canvas1")->grab();
    QCOMPARE(s.graph().windowTitle(), QStringLiteral("design.layer"));
}

void GraphWindowTest::quittingOffersToSave_data()
{
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saveChosen");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no changes: no prompt") << false << QString() << false << true;
    QTest::newRow("cancel keeps the program running") << true << "PushButtoncancel" << false << false;
    QTest::newRow("quit without saving") << true << "PushButtonNo" << false << true;
    QTest::newRow("saved, then quit") << true << "PushButtonSave" << true << true;
    QTest::newRow("save cancelled keeps running") << true << "PushButtonSave" << false << false;
}

// Closing the graph window with unsaved changes shows the quit prompt; close() returns whether the
// window accepted, and the window stays visible when it did not. Save opens the save prompt once
// whether or not it gets a file, and only a file chosen there lets the close go ahead.
void GraphWindowTest::quittingOffersToSave()
{
    QFETCH(bool, changes);
    QFETCH(QString, button);
    QFETCH(bool, saveChosen);
    QFETCH(bool, closes);
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowExposed(&s.graph()));
    s.ws.ChangeData = changes;
    if (saveChosen) s.io.saveAnswers.push_back(s.materialsFolder.path() / "saved.layer");
    std::unique_ptr<QTimer> guard;
    if (!button.isEmpty()) guard = pressWhenShown(QStringLiteral("WindowQuit"), button);
    QCOMPARE(s.graph().close(), closes);
    QCOMPARE(s.graph().isVisible(), !closes);
    // Only rows that press Save expect a save request, whatever the save prompt then returns.
    QCOMPARE(s.io.saveRequests.size(), size_t{button == "PushButtonSave"});
    QCOMPARE(std::filesystem::exists(s.materialsFolder.path() / "saved.layer"), saveChosen);
}

void GraphWindowTest::quittingClosesEveryWindowOrNone_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("quits");
    QTest::newRow("cancel leaves every window open") << "PushButtoncancel" << false;
    QTest::newRow("quit closes them all") << "PushButtonNo" << true;
}

// The layer editor, database and calculation windows are opened one after another, each with the
// graph window in front, because the menu bar goes by the front window. The windows are held in
// QPointer, so one destroyed on closing reads as null instead of dangling.
void GraphWindowTest::quittingClosesEveryWindowOrNone()
{
    QFETCH(QString, button);
    QFETCH(bool, quits);
    StartedApp s;
    s.ws.SubstrateFileName = "BK7";
    MenuBar& menu = s.app->menuBar();
    for (const char* command : {"LayerSetting", "MaterialDatabase", "CalGo"}) {
        s.bringGraphToFront();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &s.graph(); }));
        menu.enableMenuItems();
        menu.item(QString::fromUtf8(command))->trigger();
    }
    // The other windows are destroyed when they close.
    const QList<QPointer<QWidget>> windows = {&s.graph(), child<QWidget>(s.graph(), "WindowLayer"),
                                              child<QWidget>(s.graph(), "WindowDatabase"),
                                              child<QWidget>(s.graph(), "WindowCal")};
    s.ws.ChangeData = true;
    s.ws.FileName = "coating.layer";

    QStringList openWhenAsked;
    QString title;
    // The callback runs while the quit prompt is up. It records the prompt's title and which
    // windows are visible at that moment, then presses the row's button.
    const auto answer = whenModalShows(QStringLiteral("WindowQuit"), [&](QWidget* prompt) {
        title = prompt->windowTitle();
        for (const QPointer<QWidget>& w : windows)
            if (w && w->isVisible()) openWhenAsked << w->objectName();
        prompt->findChild<QPushButton*>(button)->click();
    });
    // quitProgram reports whether the program quit.
    QCOMPARE(quitProgram(), quits);

    // All four windows are still visible while the prompt asks, so nothing has closed before the
    // answer.
    QCOMPARE(openWhenAsked, (QStringList{"GraphWindow", "WindowLayer", "WindowDatabase", "WindowCal"}));
    QCOMPARE(title, QStringLiteral("coating.layer"));  // the prompt names the document
    // A window that still exists must be hidden exactly when quitting. A null pointer, meaning a
    // destroyed window, passes only when quitting.
    for (const QPointer<QWidget>& w : windows) QVERIFY(w ? w->isVisible() != quits : quits);
}

// QTEST_MAIN supplies main, creates the application object and runs the slots. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(GraphWindowTest)
#include "graphwindow_test.moc"
