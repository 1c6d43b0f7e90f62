// The design window as the user drives it: when it can be opened, a synthesis applied and taken
// back with the layer editor's undo however many layers it added, a run stopped, and a window
// left without changing the design.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "ui/analysis/designwindow.h"
#include "ui/dialogs/windowlayer.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// High 60 nm and Low 95 nm on Glass, simulated from 400 to 800 nm; High and Low in the catalogue.
struct DesignSession : StartedApp {
    // With withSubstrate false there is no substrate, no grid and no simulation, and CalcFinish is
    // left alone. offeredAsTheSimulationRunIs relies on that to see the design item disabled.
    explicit DesignSession(bool withSubstrate = true) : StartedApp({"High", "Low", "Glass"})
    {
        // The materials are built by ConstantMaterial from single numbers: 2.3, 1.46 and 1.52.
        materialsFolder.write("High.nk", ConstantMaterial(2.3));
        materialsFolder.write("Low.nk", ConstantMaterial(1.46));
        materialsFolder.write("Glass.nk", ConstantMaterial(1.52));
        ws.LayerNumber = 2;
        ws.LayerNameOfMaterials(1) = "High";
        ws.LayerThickness(1) = 60;
        ws.LayerNameOfMaterials(2) = "Low";
        ws.LayerThickness(2) = 95;
        ws.SequentialSim = true;
        ws.UramenKyomen = true;
        if (withSubstrate) {
            ws.SubstrateFileName = "Glass";
            BuildGridByAddition(ws, io, 400, 800, 2, 1000);
            NewCalcMultiRT(ws, io);
            ws.CalcFinish = true;
        }
        // Set last, so the session starts as an unmodified document. Later checks expect it to
        // stay false until Apply.
        ws.ChangeData = false;
    }

    bool designEnabled() { return offers(QStringLiteral("DesignWindow")); }
    DesignWindow* openDesign() { return open<DesignWindow>(QStringLiteral("DesignWindow"), QStringLiteral("DesignWindow")); }
};

// An antireflection target from 420 to 680 nm, as the user types it over the added row.
void TypeTarget(DesignWindow* window)
{
    // The target is typed into the last row, so this works however many rows the table already
    // has. Column 2 holds 680, which targetsStayForTheSession reads back.
    Button(window, "AddTargetButton")->click();
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("TargetTable"));
    const int row = table->rowCount() - 1;
    table->item(row, 1)->setText(QStringLiteral("420"));
    table->item(row, 2)->setText(QStringLiteral("680"));
    table->item(row, 3)->setText(QStringLiteral("10"));
}

void ChooseNeedles(DesignWindow* window)
{
    // Every radio button whose text is ニードル is checked.
    for (QRadioButton* b : window->findChildren<QRadioButton*>()) {
        if (b->text() == QStringLiteral("ニードル")) b->setChecked(true);
    }
}

bool RunToEnd(DesignWindow* window)
{
    Button(window, "StartButton")->click();
    // An enabled Apply button marks a finished run with a result. The function returns false if
    // that does not happen within 60 seconds.
    return QTest::qWaitFor([&] { return Button(window, "ApplyButton")->isEnabled(); }, 60000);
}

}  // namespace

class DesignWindowTest : public QObject {
    Q_OBJECT

private slots:
    void offeredAsTheSimulationRunIs();
    void applyIsOneEditThatUndoTakesBack();
    void stopKeepsTheBestDesignAndCancelChangesNothing();
    void aRunWithoutTargetsIsRefusedWithAMessage();
    void targetValuesAreShownInTheGraphsUnit();
    void enterAfterARunAppliesAndEscapeAsksFirst();
    void applyRefusesAResultOfOtherConditions_data();
    void applyRefusesAResultOfOtherConditions();
    void theLayerTableFollowsTheDocument();
    void targetsStayForTheSession();
    void quittingAsksEveryWindowBeforeClosingAny_data();
    void quittingAsksEveryWindowBeforeClosingAny();
};

void DesignWindowTest::offeredAsTheSimulationRunIs()
{
    // With and without a substrate, the design item must follow the session and stay in step with
    // CalGo.
    for (const bool substrate : {true, false}) {
        DesignSession s(substrate);
        QVERIFY(s.started);
        QCOMPARE(s.designEnabled(), substrate);
        s.app->menuBar().enableMenuItems();
        QCOMPARE(s.app->menuBar().item(QStringLiteral("DesignWindow"))->isEnabled(),
                 s.app->menuBar().item(QStringLiteral("CalGo"))->isEnabled());
    }
}

void DesignWindowTest::applyIsOneEditThatUndoTakesBack()
{
    DesignSession s;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    // A second open returns the same window.
    QCOMPARE(s.openDesign(), window);  // one instance
    QVERIFY(!window->isModal());
    const std::vector<double> before = s.simulatedT();
    TypeTarget(window);
    ChooseNeedles(window);
    QVERIFY(RunToEnd(window));
    QCOMPARE(s.ws.LayerNumber, Integer{2});  // nothing applied yet
    QVERIFY(!s.ws.ChangeData);
    // Until Apply, the run leaves the layers, ChangeData and the simulated curve untouched.
    QVERIFY(s.simulatedT() == before);  // the run's curve is an overlay, never the document's

    Button(window, "ApplyButton")->click();
    QVERIFY(s.ws.ChangeData);
    QVERIFY(s.ws.LayerNumber != 2 || s.ws.LayerThickness(1) != 60);
    QVERIFY(s.simulatedT() != before);

    // After Apply a layer editor exists. Its undo must take back the whole synthesis in one step.
    auto* editor = s.graph().findChild<WindowLayer*>();
    QVERIFY(editor);
    // The editor is made the active window, and the test waits until it is, before the menu state
    // is worked out again.
    editor->activateWindow();
    QVERIFY(QTest::qWaitFor([editor] { return QApplication::activeWindow() == editor; }));
    s.app->menuBar().enableMenuItems();
    QAction* undo = s.app->menuBar().item(QStringLiteral("EditUndo"));
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(s.ws.LayerNumber, Integer{2});
    QCOMPARE(s.ws.LayerNameOfMaterials(1), std::string("High"));
    QCOMPARE(s.ws.LayerThickness(1), 60.0);
    QCOMPARE(s.ws.LayerThickness(2), 95.0);
    QVERIFY(s.simulatedT() == before);
}

void DesignWindowTest::stopKeepsTheBestDesignAndCancelChangesNothing()
{
    DesignSession s;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    TypeTarget(window);
    ChooseNeedles(window);
    Button(window, "StartButton")->click();
    // Stop is clicked right after Start. A result is still kept: it must report 評価値, and Start
    // must be enabled again.
    Button(window, "StopButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return Button(window, "ApplyButton")->isEnabled(); }, 60000));
    auto* results = window->findChild<QLabel*>(QStringLiteral("Results"));
    QVERIFY(results->text().contains(QStringLiteral("評価値")));
    QVERIFY(Button(window, "StartButton")->isEnabled());

    QPointer<DesignWindow> open(window);
    // The answer stays in effect while this object lives. It covers the question Cancel asks about
    // the result that was not applied.
    const auto answer = answerDropQuestion("閉じる");
    Button(window, "CancelButton")->click();
    QTRY_VERIFY(!open);
    QCOMPARE(s.ws.LayerNumber, Integer{2});
    QCOMPARE(s.ws.LayerThickness(1), 60.0);
    QVERIFY(!s.ws.ChangeData);
    // Nothing was applied, so no layer editor was created.
    QVERIFY(!s.graph().findChild<WindowLayer*>());
}

void DesignWindowTest::enterAfterARunAppliesAndEscapeAsksFirst()
{
    DesignSession s;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    TypeTarget(window);
    QVERIFY(RunToEnd(window));
    QVERIFY(QTest::qWaitForWindowActive(window));

    // Esc, then 戻る: the window and its result stay.
    {
        const auto answer = answerDropQuestion("戻る");
        QTest::keyClick(window, Qt::Key_Escape);
    }
    QVERIFY(window->isVisible());
    QVERIFY(Button(window, "ApplyButton")->isEnabled());

    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(s.ws.ChangeData);
    QVERIFY(s.ws.LayerThickness(1) != 60 || s.ws.LayerThickness(2) != 95);
    // Applied thicknesses read as a designer writes them.
    for (Integer j = 1; j <= s.ws.LayerNumber; ++j)
        QCOMPARE(s.ws.LayerThickness(j), std::round(s.ws.LayerThickness(j) * 1e4) / 1e4);
    // With nothing left to apply, Enter starts and Esc closes without a question.
    QVERIFY(Button(window, "StartButton")->isDefault());
    QPointer<DesignWindow> open(window);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!open);
}

void DesignWindowTest::applyRefusesAResultOfOtherConditions_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("back surface") << 0;
    QTest::newRow("angle of the light") << 1;
    QTest::newRow("grid") << 2;
    QTest::newRow("a layer's thickness") << 3;
}

void DesignWindowTest::applyRefusesAResultOfOtherConditions()
{
    QFETCH(int, change);
    DesignSession s;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    TypeTarget(window);
    QVERIFY(RunToEnd(window));
    switch (change) {
    case 0: s.ws.UramenKyomen = false; break;
    case 1: s.ws.IncidentAngle = 30; break;
    // The grid is rebuilt with a step of 4 instead of the step of 2 the run used.
    case 2: BuildGridByAddition(s.ws, s.io, 400, 800, 4, 1000); break;
    default: s.ws.LayerThickness(2) = 96; break;
    }
    // A change made after the run makes Apply refuse with a message containing 適用できません, and the
    // design stays as it was.
    Button(window, "ApplyButton")->click();
    QVERIFY(!s.io.messages.empty());
    QVERIFY(s.io.messages.back().find("適用できません") != std::string::npos);
    QCOMPARE(s.ws.LayerNumber, Integer{2});
    QCOMPARE(s.ws.LayerThickness(1), 60.0);
    QVERIFY(!s.ws.ChangeData);
}

void DesignWindowTest::theLayerTableFollowsTheDocument()
{
    DesignSession s;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    auto* layers = window->findChild<QTableWidget*>(QStringLiteral("LayerTable"));
    QCOMPARE(layers->rowCount(), 2);
    s.ws.LayerNumber = 3;
    s.ws.LayerNameOfMaterials(3) = "High";
    s.ws.LayerThickness(3) = 12.5;
    // The workspace is changed directly, so the test waits for the table to follow rather than
    // expecting it at once.
    QTRY_COMPARE(layers->rowCount(), 3);
    QCOMPARE(layers->item(2, 2)->text(), QStringLiteral("12.5"));
    s.ws.LayerNumber = 1;
    QTRY_COMPARE(layers->rowCount(), 1);
}

void DesignWindowTest::targetsStayForTheSession()
{
    DesignSession s;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    TypeTarget(window);
    QPointer<DesignWindow> open(window);
    window->close();  // no result: no question
    QTRY_VERIFY(!open);
    // The window was destroyed on closing, yet the reopened one still holds the typed target row.
    window = s.openDesign();
    QVERIFY(window);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("TargetTable"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("680"));
}

void DesignWindowTest::quittingAsksEveryWindowBeforeClosingAny_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("question");  // the window asked last, and the answer
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("quits");
    QTest::newRow("a result not applied, kept") << "result" << "DiscardQuestion" << "戻る" << false;
    QTest::newRow("a result not applied, dropped") << "result" << "DiscardQuestion" << "閉じる" << true;
    QTest::newRow("a run going on") << "running" << "" << "" << true;
    QTest::newRow("targets not saved, kept") << "targets" << "DiscardQuestion" << "戻る" << false;
    QTest::newRow("an unsaved document, cancelled") << "document" << "WindowQuit" << "キャンセル" << false;
    QTest::newRow("an unsaved document, not saved") << "document" << "WindowQuit" << "終了" << true;
}

void DesignWindowTest::quittingAsksEveryWindowBeforeClosingAny()
{
    QFETCH(QString, situation);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(bool, quits);
    DesignSession s;
    QPointer<QWidget> editor = &s.graph().showLayerEditor();
    QPointer<DesignWindow> window = s.openDesign();
    QVERIFY(window && editor);
    TypeTarget(window);
    ChooseNeedles(window);
    if (situation == "result") QVERIFY(RunToEnd(window));
    if (situation == "running") Button(window, "StartButton")->click();
    if (situation == "document") s.ws.ChangeData = true;
    // Targets count as saved in every situation but "targets", so only that row leaves unsaved
    // targets to ask about.
    if (situation != "targets") s.app->keptTargets().saved = true;

    QString asked;
    // The answer is clicked on whichever modal box has the expected name. For the running row no
    // question is expected, and quitting must stop the run.
    const auto answering = whenModalShows(question, [&](QWidget* box) {
        asked = box->objectName();
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == answer) button->click();
    });
    QCOMPARE(quitProgram(), quits);
    if (!question.isEmpty()) QCOMPARE(asked, question);
    QCOMPARE(s.graph().isVisible(), !quits);
    // When the program quits, the editor is either destroyed or hidden. When quitting is refused,
    // it stays visible.
    QCOMPARE(editor.isNull() || !editor->isVisible(), quits);
    QCOMPARE(window.isNull(), quits);  // destroyed on closing, with its run stopped
    // Keeping the result must leave it ready to apply.
    if (!quits && situation == "result") QVERIFY(Button(window, "ApplyButton")->isEnabled());
}

void DesignWindowTest::aRunWithoutTargetsIsRefusedWithAMessage()
{
    DesignSession s;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    Button(window, "StartButton")->click();
    QCOMPARE(s.io.messages, std::vector<std::string>{"目標がありません。目標を1つ以上入力してください。"});
    TypeTarget(window);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("TargetTable"));
    // 50 in column 5 is read as a fraction, so the run is refused with a message naming target row
    // 1 and no result.
    table->item(0, 5)->setText(QStringLiteral("50"));  // 50 as a fraction
    Button(window, "StartButton")->click();
    QVERIFY(s.io.messages.back().find("目標の 1 行目") != std::string::npos);
    QVERIFY(!Button(window, "ApplyButton")->isEnabled());
}

void DesignWindowTest::targetValuesAreShownInTheGraphsUnit()
{
    DesignSession s;
    s.ws.MeasuredInPercent = true;
    DesignWindow* window = s.openDesign();
    QVERIFY(window);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("TargetTable"));
    // With MeasuredInPercent set, the header of column 5 shows % and 50 is accepted as 50 %.
    QVERIFY(table->horizontalHeaderItem(5)->text().contains(QStringLiteral("%")));
    TypeTarget(window);
    table->item(0, 5)->setText(QStringLiteral("50"));  // 50 %
    QVERIFY(RunToEnd(window));
    QVERIFY(s.io.messages.empty());

    // The graph's unit changed while the window was away: it follows when it comes to the front.
    for (const auto& [percent, shown] : {std::pair{false, "0.5"}, std::pair{true, "50"}}) {
        // The window is hidden, the unit is changed and the window is opened again. It must show
        // the same target as 0.5 or 50, with the header following the unit.
        window->hide();
        s.ws.MeasuredInPercent = percent;
        QCOMPARE(s.openDesign(), window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(table->item(0, 5)->text(), QString::fromUtf8(shown));
        QCOMPARE(table->horizontalHeaderItem(5)->text().contains(QStringLiteral("%")), percent);
    }
}

QTEST_MAIN(DesignWindowTest)
#include "designwindow_test.moc"
