// Start-up, the menu bar and its command routing, the Qt side of UserIO, the save prompts and the
// About box.

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <cmath>

#include "engine/version.h"
#include "ui/shell/analysiswindows.h"
#include "ui/shell/fonts.h"
#include "ui/shell/helpdocuments.h"
#include "ui/shell/qtuserio.h"
#include "ui/shell/saveprompt.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

const QStringList kAllCommands = {"FileLayerOpen",    "FileSave",      "FileSaveb",     "FileOpen",      "DataOutput",
                                  "GraphImageSave",   "GraphPrint",    "FileQuit",      "EditUndo",      "EditCut",
                                  "EditCopy",         "EditPaste",     "EditClear",     "ViewRangeRestore",
                                  "ViewAntialias",    "SelSubstrate",  "LayerSetting",  "CalGo",         "SimulationGraph",
                                  "MaterialDatabase", "HelpReadme",    "HelpExamples",  "AppleAbout"};

// Walks kAllCommands in its own order and keeps the names whose menu item is enabled. Items
// outside kAllCommands are never reported, and the result keeps the list's order. That is why the
// expected lists, built by filtering kAllCommands the same way, compare equal only when exactly
// the same set is enabled.
QStringList enabledCommands(MenuBar& menu)
{
    QStringList enabled;
    for (const QString& command : kAllCommands)
        if (menu.item(command)->isEnabled()) enabled << command;
    return enabled;
}

// Stands in for the desktop's opener: records the addresses it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Addresses in the order the open slot received them, so a test can check both which documents
    // were opened and in what sequence.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by name, so it must stay a slot called "open", matching the
    // string given to setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

// Returns the first top-level widget with this object name, or nullptr. It finds windows that are
// not children of the graph window, and it is also used to prove that a window was never created.
QWidget* topLevelNamed(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

}  // namespace

// QtTest runs each private slot as a test function. Each slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void withoutMaterialsFolderTheProgramSaysSoTwiceAndEnds();
    void startUpOpensTheGraphWindowAndThenShowsTheSimulatedCurves();
    void progressMovesTheStartUpBar();
    void menuBarHoldsEveryItemInOrder();
    void graphWindowRuleEnablesByDocumentState_data();
    void graphWindowRuleEnablesByDocumentState();
    void windowWithoutRuleLeavesOnlyQuitGraphAndHelp();
    void rulesRunBeforeAMenuOpens();
    void rulesRunBeforeAShortcutActs();
    void simulationGraphBringsTheGraphWindowToTheFront();
    void analysisWindowOpensBesideTheGraph_data();
    void analysisWindowOpensBesideTheGraph();
    void analysisWindowIsListedWhileOpenAndHasAShortcut();
    void savePromptsRecordTheButtonPressed_data();
    void savePromptsRecordTheButtonPressed();
    void returnAnswersCancelWhateverHasTheFocus_data();
    void returnAnswersCancelWhateverHasTheFocus();
    void savePromptKeepsItsLastAnswerUntilTheNext();
    void aboutBoxDoesNotBlockAndIsGoneWhenClosed();
    void helpItemsOpenTheReadmeAndTheExamplesWithTheDesktopsOpener();
    void helpDocumentsAreTheInstalledOnesBesideAnInstalledProgram();
    void messageBoxShowsTheTextAndWaitsForOk();
    void fileDialogsOfferTheirFileKinds_data();
    void fileDialogsOfferTheirFileKinds();
    void japaneseTextHasGlyphs();
};

void ShellTest::withoutMaterialsFolderTheProgramSaysSoTwiceAndEnds()
{
    Workspace ws;
    RecordingIO io;
    ScratchFolder scratch;
    // The scratch folder exists but nothing creates "Materials" inside it, so start-up finds no
    // materials folder.
    ws.MaterialsFolder = scratch.path() / "Materials";
    App app(ws, io);
    // start() reports failure by returning false. The two messages below must arrive in this
    // order: first the missing folder, then the notice that the program is ending.
    QVERIFY(!app.start());
    QCOMPARE(io.messages, (std::vector<std::string>{"Materialsフォルダーが見つかりません。",
                                                    "Materialsデータが読み込めないので、終了します。"}));
    // Failing start-up must not leave a graph window behind.
    QVERIFY(!topLevelNamed(QStringLiteral("GraphWindow")));
}

void ShellTest::startUpOpensTheGraphWindowAndThenShowsTheSimulatedCurves()
{
    StartedApp s;  // an empty Materials folder is no failure
    QVERIFY(s.started);
    QCOMPARE(s.ws.MaterialsNumberOfFile, 0);
    QCOMPARE(s.ws.FontBaseSize, 14);
    // The workspace's line ending after start-up is a lone carriage return.
    QCOMPARE(s.ws.CRcord, std::string("\r"));
    QVERIFY(s.graph().isVisible());
    QVERIFY(!s.app->startupWindow().isVisible());
    QCOMPARE(s.graph().windowTitle(), QStringLiteral("グラフ"));
    QVERIFY(s.ws.VisiSimuT && s.ws.VisiSimuR && s.ws.DBVisiN && s.ws.DBVisiK);
    // The graph window copied the flags into its boxes before start-up set them.
    QVERIFY(!s.graph().findChild<QCheckBox*>(QStringLiteral("CheckBox5"))->isChecked());
    QVERIFY(!s.graph().findChild<QCheckBox*>(QStringLiteral("CheckBox3"))->isChecked());
    QStringList fields;
    for (const char* name : {"EditWnMin", "EditWnMax", "EditYmin", "EditYmax"})
        fields << s.graph().findChild<QLineEdit*>(QString::fromUtf8(name))->text();
    // Start-up fills the range fields with wavenumbers 200 to 1200 and a vertical range of 0 to 1.
    QCOMPARE(fields, (QStringList{"200", "1200", "0", "1"}));
    QCOMPARE(s.ws.SubstrateThickness, 1.0);
}

void ShellTest::progressMovesTheStartUpBar()
{
    StartupWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("Window1"));
    QCOMPARE(window.windowTitle(), QStringLiteral("起動"));
    QtUserIO io;
    // The bar must be attached before progress() is called; until then io has no bar to move.
    io.showProgressIn(&window.progressBar());
    QCOMPARE(window.progressBar().value(), 0);
    io.progress(37.9);
    // 37.9 shows as 37, so the fraction is cut off rather than rounded.
    QCOMPARE(window.progressBar().value(), 37);
    io.progress(100);
    QCOMPARE(window.progressBar().value(), 100);
    io.progress(std::nan(""));
    // A NaN percentage puts the bar back to 0 instead of leaving it where it was.
    QCOMPARE(window.progressBar().value(), 0);
}

void ShellTest::menuBarHoldsEveryItemInOrder()
{
    StartedApp s;
    QStringList menus;
    QStringList shortcuts;
    // Each menu becomes one string, "objectName|title: item, item", and each item becomes
    // "objectName|text|shortcut". Separators therefore show up with empty text and an empty
    // shortcut.
    for (QAction* menuAction : s.graph().menuBar()->actions()) {
        QMenu* menu = menuAction->menu();
        QStringList items;
        for (QAction* item : menu->actions()) {
            // PortableText writes the shortcut as "Ctrl+S" on every platform, so the expected
            // strings do not depend on the desktop the test runs on.
            const QString shortcut = item->shortcut().toString(QKeySequence::PortableText);
            items << item->objectName() + "|" + item->text() + "|" + shortcut;
            if (!shortcut.isEmpty()) shortcuts << shortcut;
        }
        menus << menu->objectName() + "|" + menu->title() + ": " + items.join(QStringLiteral(", "));
    }
    QCOMPARE(menus, (QStringList{
                        "UntitledMenu10|ファイル: FileLayerOpen|レイヤーを開く...|Ctrl+O, FileSave|レイヤーの保存|Ctrl+S, "
                        "FileSaveb|レイヤーを別名で保存...|, FileOpen|参照データを開く...|, "
                        "ReferencePercent|参照データはパーセント|, "
                        "DataOutput|データの書き出し...|, GraphImageSave|グラフを画像で保存...|, GraphPrint|印刷...|, "
                        "FileQuit|終了|Ctrl+Q",
                        "UntitledMenu7|編集: EditUndo|取り消し|Ctrl+Z, UntitledMenu9||, EditCut|カット|Ctrl+X, "
                        "EditCopy|コピー|Ctrl+C, EditPaste|ペースト|Ctrl+V, EditClear|クリア|",
                        "ViewMenu|表示: ViewRangeRestore|表示範囲を戻す|, ViewAntialias|アンチエイリアス|",
                        "UntitledMenu5|光学素子: SelSubstrate|基板...|Ctrl+B, LayerSetting|レイヤー...|Ctrl+L",
                        "UntitledMenu3|シミュレーション: CalGo|実行...|Ctrl+G, CalFit|測定データにフィット...|Ctrl+F, "
                        "CalCharacterise|光学定数の推定...|Ctrl+N, "
                        "ColourWindow|色...|Ctrl+K, ToleranceAnalysis|公差解析...|Ctrl+T, "
                        "DesignWindow|設計最適化...|Ctrl+D, StackWindow|スタック解析...|",
                        "UntitledMenu1|ウインドウ: SimulationGraph|シミュレーショングラフ|, MaterialDatabase|光学定数グラフ|, "
                        "WindowListSeparator||, WindowListFit|測定データにフィット|, WindowListColour|色|, "
                        "WindowListTolerance|公差解析|, WindowListDesign|設計最適化|, "
                        "WindowListCharacterise|光学定数の推定|, WindowListStack|スタック解析|",
                        "UntitledMenu0|ヘルプ: HelpReadme|説明書 (README) を開く|, "
                        "HelpExamples|サンプルのフォルダを開く|, HelpSeparator||, AppleAbout|Lamivex について...|",
                    }));
    // The nameless entry in the edit menu is a real separator, not an item with an empty label.
    QVERIFY(s.app->menuBar().findChild<QAction*>(QStringLiteral("UntitledMenu9"))->isSeparator());
    // No two items answer the same keys.
    QCOMPARE(shortcuts.removeDuplicates(), qsizetype{0});
}

void ShellTest::graphWindowRuleEnablesByDocumentState_data()
{
    QTest::addColumn<QString>("substrate");
    QTest::addColumn<bool>("changeData");
    QTest::addColumn<QString>("layerFileName");
    QTest::addColumn<bool>("calcFinish");
    QTest::addColumn<QStringList>("enabled");
    const QStringList always = {"FileLayerOpen",    "FileOpen",   "FileQuit",      "SelSubstrate", "LayerSetting",
                                "MaterialDatabase", "AppleAbout", "ViewAntialias", "HelpReadme",   "HelpExamples"};
    // Only a plot, not the prompt for a substrate, can be copied, saved as a picture or printed.
    const QStringList plot = {"GraphImageSave", "GraphPrint", "EditCopy"};
    // Builds an expected list in kAllCommands order: the always-on commands plus the row's extras.
    // For example, "substrate chosen" gives FileLayerOpen, FileOpen, GraphImageSave, GraphPrint,
    // FileQuit, EditCopy, ViewAntialias, SelSubstrate, LayerSetting, CalGo, MaterialDatabase,
    // HelpReadme, HelpExamples, AppleAbout.
    const auto with = [&always](const QStringList& more) {
        QStringList all;
        for (const QString& c : kAllCommands)
            if (always.contains(c) || more.contains(c)) all << c;
        return all;
    };
    // Each middle row changes exactly one piece of document state, so each rule is checked on its
    // own; the last row is their union. SimulationGraph appears in no row because the graph window
    // is the active one.
    QTest::newRow("fresh document") << QString() << false << QString() << false << with({});
    QTest::newRow("substrate chosen: run, picture") << "BK7" << false << QString() << false << with(plot + QStringList{"CalGo"});
    QTest::newRow("unsaved changes: save") << QString() << true << QString() << false << with({"FileSave"});
    QTest::newRow("layer file known: save as") << QString() << false << "/tmp/a.layer" << false << with({"FileSaveb"});
    QTest::newRow("simulated: export") << QString() << false << QString() << true << with({"DataOutput"});
    QTest::newRow("everything") << "BK7" << true << "/tmp/a.layer" << true
                                << with(plot + QStringList{"CalGo", "FileSave", "FileSaveb", "DataOutput"});
}

void ShellTest::graphWindowRuleEnablesByDocumentState()
{
    QFETCH(QString, substrate);
    QFETCH(bool, changeData);
    QFETCH(QString, layerFileName);
    QFETCH(bool, calcFinish);
    QFETCH(QStringList, enabled);
    StartedApp s;
    // Which rule applies depends on the active window, so the graph must be active before the
    // state is set and the rules are run.
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.ws.SubstrateFileName = substrate.toStdString();
    s.ws.ChangeData = changeData;
    s.ws.LayerFileName = layerFileName.toStdString();
    s.ws.CalcFinish = calcFinish;
    // Changing the workspace fields alone does not update the items; this call re-evaluates the
    // rules against the new state.
    s.app->menuBar().enableMenuItems();
    QCOMPARE(enabledCommands(s.app->menuBar()), enabled);
}

void ShellTest::windowWithoutRuleLeavesOnlyQuitGraphAndHelp()
{
    StartedApp s;
    // This state would enable running and saving under the graph window's rule. The about box has
    // no rule, so all of it must be ignored while the box is active.
    s.ws.SubstrateFileName = "BK7";
    s.ws.ChangeData = true;
    s.app->showAboutBox();
    auto* about = s.graph().findChild<QWidget*>(QStringLiteral("WindowAbout"));
    QVERIFY(about);
    // The about box is found as a child of the graph window, and it must be the active window for
    // the "no rule" case to apply.
    QVERIFY(QTest::qWaitForWindowActive(about));
    s.app->menuBar().enableMenuItems();
    QCOMPARE(enabledCommands(s.app->menuBar()), (QStringList{"FileQuit", "SimulationGraph", "HelpReadme", "HelpExamples"}));
}

void ShellTest::rulesRunBeforeAMenuOpens()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.app->menuBar().enableMenuItems();
    QAction* run = s.app->menuBar().item(QStringLiteral("CalGo"));
    // Starts from a known disabled item, so that enabling it below can only come from the rules
    // running again.
    QVERIFY(!run->isEnabled());
    s.ws.SubstrateFileName = "BK7";  // the state only; nobody asked for re-evaluation
    auto* menu = s.graph().findChild<QMenu*>(QStringLiteral("UntitledMenu3"));
    // Opening the menu should re-run the rules on its own, without a call to enableMenuItems.
    // QTRY_VERIFY waits until the popup is actually visible.
    menu->popup(s.graph().mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(run->isEnabled());
    // Closes the popup so that it does not stay open after the test ends.
    menu->close();
}

void ShellTest::rulesRunBeforeAShortcutActs()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.app->menuBar().enableMenuItems();
    QVERIFY(!s.app->menuBar().item(QStringLiteral("FileSave"))->isEnabled());

    // Stale disabled item, rule now true: the shortcut saves (a dialog, as there is no file name).
    s.ws.ChangeData = true;
    // The shortcut works even though the item was left disabled, which shows the rules run first.
    // With no layer file name, saving goes to the save dialog, and RecordingIO counts that as one
    // save request.
    QTest::keyClick(&s.graph(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(s.io.saveRequests.size(), size_t{1});

    // Stale enabled item, rule now false: nothing happens.
    QVERIFY(s.app->menuBar().item(QStringLiteral("FileSave"))->isEnabled());
    s.ws.ChangeData = false;
    QTest::keyClick(&s.graph(), Qt::Key_S, Qt::ControlModifier);
    // The count stays at 1: the rules ran again before the shortcut, turned the item off, and
    // nothing was saved.
    QCOMPARE(s.io.saveRequests.size(), size_t{1});
}

void ShellTest::simulationGraphBringsTheGraphWindowToTheFront()
{
    StartedApp s;
    s.app->showAboutBox();
    auto* about = s.graph().findChild<QWidget*>(QStringLiteral("WindowAbout"));
    QVERIFY(QTest::qWaitForWindowActive(about));
    s.app->menuBar().enableMenuItems();
    QAction* graphItem = s.app->menuBar().item(QStringLiteral("SimulationGraph"));
    // The graph item is enabled only while some other window is active.
    QVERIFY(graphItem->isEnabled());
    graphItem->trigger();
    QTRY_VERIFY(s.graph().isActiveWindow());
    s.app->menuBar().enableMenuItems();
    // Once the graph is at the front, its own item is disabled again, while Quit stays available.
    QVERIFY(!graphItem->isEnabled());
    QVERIFY(s.app->menuBar().item(QStringLiteral("FileQuit"))->isEnabled());
}

// The rows imply an 8-pixel gap. Right of a graph at x 100, width 660: 760 + 8 = 768. Left of a
// graph at x 1200: 1200 − 8 − 430 = 762. Below a graph 460 high: 0 + 460 + 8 = 468. On a 1024-wide
// screen where the window fits nowhere, it goes to the right and is pulled back to 1024 − 430 =
// 594.
void ShellTest::analysisWindowOpensBesideTheGraph_data()
{
    QTest::addColumn<QRect>("graph");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QPoint>("corner");
    const QRect wide(0, 0, 1920, 1080);
    // The window is 430 by 420.
    QTest::newRow("room on the right") << QRect(100, 100, 660, 460) << wide << 0 << QPoint(768, 100);
    // The shift is added to the vertical position only, so each later window opens lower: 100 + 28
    // = 128.
    QTest::newRow("the second window lower") << QRect(100, 100, 660, 460) << wide << 28 << QPoint(768, 128);
    QTest::newRow("room only on the left") << QRect(1200, 100, 660, 460) << wide << 0 << QPoint(762, 100);
    QTest::newRow("room only below") << QRect(0, 0, 1600, 460) << wide << 0 << QPoint(0, 468);
    QTest::newRow("no room: right, moved onto the screen") << QRect(0, 0, 660, 460) << QRect(0, 0, 1024, 768) << 0
                                                          << QPoint(594, 0);
    // The screen rectangle is used as given, not assumed to start at 0: 1920 + 660 + 8 = 2588
    // still fits on a screen ending at 3840.
    QTest::newRow("screen not at the origin") << QRect(1920, 0, 660, 460) << QRect(1920, 0, 1920, 1080) << 0
                                              << QPoint(2588, 0);
}

void ShellTest::analysisWindowOpensBesideTheGraph()
{
    QFETCH(QRect, graph);
    QFETCH(QRect, screen);
    QFETCH(int, shift);
    QFETCH(QPoint, corner);
    // The arguments are the graph window's frame, the new window's size (430 by 420), the screen's
    // available area and the vertical shift.
    QCOMPARE(BesidePosition(graph, QSize(430, 420), screen, shift), corner);
}

void ShellTest::analysisWindowIsListedWhileOpenAndHasAShortcut()
{
    StartedApp s;
    s.ws.SubstrateFileName = "BK7";
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    QAction* listed = s.app->menuBar().item(QStringLiteral("WindowListColour"));
    s.app->menuBar().enableMenuItems();
    // The window-list item stays disabled while no colour window exists.
    QVERIFY(!listed->isEnabled());

    QTest::keyClick(&s.graph(), Qt::Key_K, Qt::ControlModifier);
    // A QPointer is used because the window is deleted later on; a plain pointer could not show
    // that the deletion happened.
    QPointer<QWidget> window = topLevelNamed(QStringLiteral("ColourWindow"));
    QVERIFY(window && window->isVisible());
    QVERIFY(window->minimumWidth() > 0 && window->minimumHeight() > 0);
    // The window opens with a positive minimum size and is not opened smaller than that minimum.
    QVERIFY(window->minimumSize().width() <= window->width() && window->minimumSize().height() <= window->height());

    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.app->menuBar().enableMenuItems();
    QVERIFY(listed->isEnabled());
    listed->trigger();
    // Choosing the listed item brings the existing colour window back to the front.
    QVERIFY(QTest::qWaitForWindowActive(window));

    window->close();
    // Running the deferred deletions shows that closing the window destroys it. The QPointer
    // becomes null, and after that the list item turns disabled again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    s.app->menuBar().enableMenuItems();
    QVERIFY(!listed->isEnabled());

    // A table is one stop of the Tab key; the arrow keys move within it.
    s.ws.LayerNumber = 1;
    // Gives the stack one 100-thick SiO2 layer before Ctrl+T opens the tolerance window.
    s.ws.LayerNameOfMaterials(1) = "SiO2";
    s.ws.LayerThickness(1) = 100;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    QTest::keyClick(&s.graph(), Qt::Key_T, Qt::ControlModifier);
    QWidget* tolerance = topLevelNamed(QStringLiteral("WindowTolerance"));
    QVERIFY(tolerance);
    auto* table = tolerance->findChild<QAbstractItemView*>();
    // With tabKeyNavigation off, Tab leaves the table instead of moving from cell to cell.
    QVERIFY(table && !table->tabKeyNavigation());
    tolerance->close();
}

void ShellTest::savePromptsRecordTheButtonPressed_data()
{
    QTest::addColumn<bool>("beforeQuitting");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    // Each button is checked once in the prompt shown before opening a file and once in the prompt
    // shown before quitting. The cancel button's name has a lowercase "c" and is matched exactly
    // as written.
    for (const bool quitting : {false, true}) {
        const char* prompt = quitting ? "WindowQuit" : "WindowFileSave";
        QTest::addRow("%s save", prompt) << quitting << "PushButtonSave" << "Save";
        QTest::addRow("%s don't save", prompt) << quitting << "PushButtonNo" << "No";
        QTest::addRow("%s cancel", prompt) << quitting << "PushButtoncancel" << "Cancel";
    }
}

void ShellTest::savePromptsRecordTheButtonPressed()
{
    QFETCH(bool, beforeQuitting);
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QWidget window;
    window.show();
    SavePrompt prompt(beforeQuitting ? SavePrompt::Moment::BeforeQuitting : SavePrompt::Moment::BeforeOpening, &window);
    // No answer is recorded before the first ask.
    QCOMPARE(prompt.buttomName(), QString());
    Qt::WindowModality modality = Qt::NonModal;
    // ask() blocks while the prompt is shown. The hook runs once the modal widget with the
    // prompt's object name appears, reads its modality while it is still up, and presses the
    // button for this row.
    const auto guard = whenModalShows(prompt.objectName(), [&](QWidget* shown) {
        modality = shown->windowModality();
        shown->findChild<QPushButton*>(button)->click();
    });
    // The answer comes back from ask() and is also kept in buttomName.
    QCOMPARE(prompt.ask(QStringLiteral("design.layer")), answer);
    QCOMPARE(prompt.buttomName(), answer);
    // WindowModal blocks only the parent window, not the whole application.
    QCOMPARE(modality, Qt::WindowModal);
    QVERIFY(!prompt.isVisible());
    // Only the "don't save" button's label and the end of the question text depend on the moment
    // the prompt is shown.
    QCOMPARE(prompt.findChild<QPushButton*>(QStringLiteral("PushButtonNo"))->text(),
             beforeQuitting ? QStringLiteral("終了") : QStringLiteral("保存しない"));
    QVERIFY(prompt.findChild<QLabel*>(QStringLiteral("StaticText1"))
                ->text()
                .endsWith(beforeQuitting ? QStringLiteral("終了する前に保存しますか。")
                                         : QStringLiteral("開く前に保存しますか。")));
}

void ShellTest::returnAnswersCancelWhateverHasTheFocus_data()
{
    QTest::addColumn<QString>("focused");
    QTest::newRow("save button focused") << "PushButtonSave";
    QTest::newRow("don't-save button focused") << "PushButtonNo";
}

void ShellTest::returnAnswersCancelWhateverHasTheFocus()
{
    QFETCH(QString, focused);
    QWidget window;
    window.show();
    SavePrompt prompt(SavePrompt::Moment::BeforeOpening, &window);
    // Even with Save or "don't save" focused, Return gives Cancel, so Return never triggers a save
    // or a discard.
    const auto guard = whenModalShows(prompt.objectName(), [&](QWidget* shown) {
        auto* button = shown->findChild<QPushButton*>(focused);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
    });
    QCOMPARE(prompt.ask(QStringLiteral("design.layer")), QStringLiteral("Cancel"));

    // Escape closes the prompt with the same Cancel answer.
    const auto escape = whenModalShows(prompt.objectName(), [](QWidget* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
    QCOMPARE(prompt.ask(QStringLiteral("design.layer")), QStringLiteral("Cancel"));
}

void ShellTest::savePromptKeepsItsLastAnswerUntilTheNext()
{
    QWidget window;
    window.show();
    SavePrompt prompt(SavePrompt::Moment::BeforeOpening, &window);
    // The first ask is answered with "No", giving the prompt a previous answer to keep.
    auto guard = pressWhenShown(prompt.objectName(), QStringLiteral("PushButtonNo"));
    QCOMPARE(prompt.ask(QStringLiteral("design.layer")), QStringLiteral("No"));
    QString whileShown;
    // Assigning to guard replaces the earlier hook, so only the new hook runs for the second ask.
    guard = whenModalShows(prompt.objectName(), [&](QWidget* shown) {
        whileShown = prompt.buttomName();
        shown->findChild<QPushButton*>(QStringLiteral("PushButtonSave"))->click();
    });
    QCOMPARE(prompt.ask(QStringLiteral("design.layer")), QStringLiteral("Save"));
    // While the second prompt was showing, the previous answer "No" was still recorded; it changes
    // only when a button is pressed.
    QCOMPARE(whileShown, QStringLiteral("No"));
}

void ShellTest::aboutBoxDoesNotBlockAndIsGoneWhenClosed()
{
    StartedApp s;
    s.bringGraphToFront();
    QVERIFY(QTest::qWaitForWindowActive(&s.graph()));
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("AppleAbout"))->trigger();
    QPointer<QWidget> about = s.graph().findChild<QWidget*>(QStringLiteral("WindowAbout"));
    QVERIFY(about && about->isVisible());
    // The about box is modeless: no modal widget is active while it is open.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(about->windowTitle(), QStringLiteral("Lamivex について"));
    // The version is the project's own, the one every tool prints.
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("StaticText5"))->text(),
             QStringLiteral("ver ") + QString::fromUtf8(kVersion.data(), kVersion.size()) + QStringLiteral("β"));
    auto* ok = about->findChild<QPushButton*>(QStringLiteral("PushButton1"));
    QCOMPARE(ok->text(), QStringLiteral("O K"));
    QVERIFY(ok->isDefault());

    // The graph window still takes input while the box is open.
    auto* field = s.graph().findChild<QLineEdit*>(QStringLiteral("EditFieldX"));
    // Typing into the graph window works while the about box is open, which shows the box blocks
    // no input.
    QTest::keyClicks(field, QStringLiteral("12"));
    QCOMPARE(field->text(), QStringLiteral("12"));

    ok->click();
    // Pressing OK destroys the box, which empties the QPointer; QTRY_VERIFY waits for the deferred
    // deletion.
    QTRY_VERIFY(!about);
    s.app->showAboutBox();
    // After the first box is gone, the about box can be opened again and is shown.
    QVERIFY(s.graph().findChild<QWidget*>(QStringLiteral("WindowAbout"))->isVisible());
}

void ShellTest::helpItemsOpenTheReadmeAndTheExamplesWithTheDesktopsOpener()
{
    StartedApp s;
    UrlRecorder opener;
    // From here on, every file: address the program asks the desktop to open goes to opener.open
    // instead of a real application.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("HelpReadme"))->trigger();
    s.app->menuBar().item(QStringLiteral("HelpExamples"))->trigger();
    // The handler is removed before the checks, so a failing comparison cannot leave the recorder
    // installed for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // A program of a build folder shows the source's documents.
    const QString source = QStringLiteral(LAMIVEX_SOURCE_FOLDER);
    QCOMPARE(opener.opened, (QList<QUrl>{QUrl::fromLocalFile(source + "/README.md"),
                                         QUrl::fromLocalFile(source + "/examples")}));
    // Neither help item reported an error to the user.
    QCOMPARE(s.io.messages, std::vector<std::string>{});
}

void ShellTest::helpDocumentsAreTheInstalledOnesBesideAnInstalledProgram()
{
    ScratchFolder prefix;
    // An installed layout: programs under prefix/lib/lamivex, documents under
    // prefix/share/doc/lamivex.
    const std::filesystem::path programs = prefix.path() / "lib" / "lamivex";
    std::filesystem::create_directories(programs);
    // Without an installed README, the documents folder falls back to the source folder.
    QCOMPARE(HelpDocumentsFolder(programs), std::filesystem::path(LAMIVEX_SOURCE_FOLDER));
    // Writing only the README is enough for the installed folder to be chosen.
    prefix.write("share/doc/lamivex/README.md", "# Lamivex\n");
    QCOMPARE(HelpDocumentsFolder(programs), prefix.path() / "share" / "doc" / "lamivex");
}

void ShellTest::messageBoxShowsTheTextAndWaitsForOk()
{
    QtUserIO io;
    QString shownText;
    // An empty object name is passed here; the hook itself checks that the shown widget is a
    // QMessageBox before pressing OK.
    const auto guard = whenModalShows(QString(), [&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        QVERIFY(box);
        shownText = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // message() returns only after the box has been answered, so shownText is already set when it
    // is compared.
    io.message("値が適切ではありません。");
    QCOMPARE(shownText, QStringLiteral("値が適切ではありません。"));
}

void ShellTest::fileDialogsOfferTheirFileKinds_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    // The file kind is stored as an int in the data table and turned back into a FileKind in the
    // test.
    QTest::newRow("open a layer file") << false << int(FileKind::Layer) << "text/LAYER (*.layer)" << QString();
    QTest::newRow("open any file") << false << int(FileKind::Any) << "すべてのファイル (*)" << QString();
    QTest::newRow("save a layer file") << true << int(FileKind::Layer) << "text/LAYER (*.layer)" << "layer";
    QTest::newRow("save an export") << true << int(FileKind::Export) << "application/text (*.dat)" << "dat";
}

void ShellTest::fileDialogsOfferTheirFileKinds()
{
    QFETCH(bool, saving);
    QFETCH(int, kind);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QtUserIO io;
    QStringList filters;
    QString defaultSuffix;
    QString proposed;
    // The hook looks for the widget named "QFileDialog", records its filters, default suffix and
    // proposed name, then cancels it.
    const auto guard = whenModalShows(QStringLiteral("QFileDialog"), [&](QWidget* shown) {
        auto* dialog = qobject_cast<QFileDialog*>(shown);
        QVERIFY(dialog);
        filters = dialog->nameFilters();
        defaultSuffix = dialog->defaultSuffix();
        // fileNameEdit is the name field of Qt's own dialog. If that field is not found, proposed
        // stays empty.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = name->text();
        dialog->reject();
    });
    const auto chosen = saving ? io.saveFile(FileKind(kind), "名称未設定.layer") : io.openFile(FileKind(kind));
    // Cancelling the dialog gives back an empty result.
    QVERIFY(!chosen);  // cancelled
    QCOMPARE(filters, QStringList{filter});
    // Open dialogs set no default suffix. Save dialogs add the kind's extension when the user
    // types a name without one.
    QCOMPARE(defaultSuffix, suffix);
    if (saving) QCOMPARE(proposed, QStringLiteral("名称未設定.layer"));
}

void ShellTest::japaneseTextHasGlyphs()
{
    // Checks both the Japanese font and the system font with a sample of words the interface uses.
    for (const QFont& font : {JapaneseFont(12), SystemFont(11)}) {
        QTextLayout layout(QStringLiteral("透過率反射率基板"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes()) QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName()));
    }
}

// Creates the QApplication and runs every test slot. The moc include is needed because the
// Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
