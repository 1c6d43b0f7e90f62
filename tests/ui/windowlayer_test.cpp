// The layer editor's window: where its controls sit and how they follow the height, what the two
// lists look like and accept, the opening, the menu items it enables, and its one instance.

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QUrl>

#include "ui/layer_editor_session.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// The content height the window opens at. controlsFollowTheHeight measures its shifts from it: at
// 800 the shift is 188, at 460 it is −152.
constexpr int kDesignHeight = 612;

// Position and size in the coordinates of the window's content (below the menu bar).
QRect placeOf(WindowLayer* window, const char* name)
{
    // A missing name aborts the whole run with qFatal, instead of letting a null control produce a
    // misleading comparison.
    auto* control = window->findChild<QWidget*>(QString::fromUtf8(name));
    if (!control) qFatal("no control %s", name);
    // Mapped to the central widget, so the menu bar's height, which depends on the platform and
    // style, stays out of the expected rectangles.
    return QRect(control->mapTo(window->centralWidget(), QPoint(0, 0)), control->size());
}

void resizeContent(WindowLayer* window, int contentHeight)
{
    // The menu bar's height is added so the content, not the whole window, gets exactly
    // contentHeight. processEvents lets the resize and relayout happen before any geometry is
    // read.
    window->resize(window->width(), contentHeight + window->menuBar()->height());
    QCoreApplication::processEvents();
}

void destroyClosedWindows()
{
    // A window with WA_DeleteOnClose is deleted through a posted DeferredDelete event; sending
    // those now destroys it, so a QPointer to it reads null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Each test builds its own EditorSession, so no window or document carries over from one test to
// the next. Each _data slot feeds rows to the test of the same name.
class WindowLayerTest : public QObject {
    Q_OBJECT
private slots:
    void controlsSitWhereLaidOut_data();
    void controlsSitWhereLaidOut();
    void controlsFollowTheHeight_data();
    void controlsFollowTheHeight();
    void onlyTheHeightChangesWithinItsLimits();
    void captionsAreTheProgramsOwn();
    void openingShowsCatalogueAndStack();
    void openingTakesCheckBoxFromSequentialSim_data();
    void openingTakesCheckBoxFromSequentialSim();
    void openingSelectsTheStepButton_data();
    void openingSelectsTheStepButton();
    void stepChoiceAndCheckBoxAcrossReopening();
    void headingsNeverSort();
    void rowsAlternateWhiteAndLightCyan();
    void onlyNameAndThicknessAreEditable();
    void materialRowsDragAsPlainTextAndStay();
    void dropsOfPlainTextOnlyAreTaken_data();
    void dropsOfPlainTextOnlyAreTaken();
    void arrowsTakeNoFocus();
    void menuItemsFollowSelectionAndUndo();
    void materialDatabaseShowsOpticalConstants();
    void oneInstanceDestroyedWhenClosed();
};

// Each row's tag is the object name of a control, which controlsSitWhereLaidOut looks up through
// currentDataTag; renaming a row renames the control it checks.
void WindowLayerTest::controlsSitWhereLaidOut_data()
{
    QTest::addColumn<QRect>("place");
    QTest::newRow("StaticText1") << QRect(10, 14, 100, 20);
    QTest::newRow("ListBox1") << QRect(10, 41, 227, 267);
    QTest::newRow("StaticText3") << QRect(10, 320, 227, 40);
    QTest::newRow("GroupBox1") << QRect(20, 359, 217, 173);
    QTest::newRow("Label1") << QRect(40, 382, 100, 20);
    QTest::newRow("Label2") << QRect(145, 383, 61, 20);
    QTest::newRow("RadioButton1") << QRect(33, 406, 76, 20);
    QTest::newRow("RadioButton2") << QRect(33, 431, 76, 20);
    QTest::newRow("RadioButton3") << QRect(33, 456, 100, 20);
    QTest::newRow("RadioButton4") << QRect(33, 481, 100, 20);
    QTest::newRow("UpDownArrows1") << QRect(159, 406, 17, 40);
    QTest::newRow("CheckBoxSim") << QRect(33, 504, 158, 20);
    QTest::newRow("StaticText2") << QRect(330, 14, 58, 20);
    QTest::newRow("ListBox2") << QRect(276, 41, 157, 424);
    QTest::newRow("StaticText4") << QRect(263, 477, 170, 86);
    QTest::newRow("PushButton4") << QRect(10, 575, 100, 20);
    QTest::newRow("PushButton3") << QRect(249, 576, 76, 20);
    QTest::newRow("PushButton2") << QRect(356, 575, 69, 20);
}

void WindowLayerTest::controlsSitWhereLaidOut()
{
    QFETCH(QRect, place);
    EditorSession e;
    QVERIFY(e.open());
    // The opening height is checked first, so a wrong place cannot come from the window opening at
    // another height.
    QCOMPARE(e.window->centralWidget()->height(), kDesignHeight);
    QCOMPARE(placeOf(e.window, QTest::currentDataTag()), place);
}

void WindowLayerTest::controlsFollowTheHeight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("anchor");
    // Fixed controls keep their rectangle, growing ones stretch their bottom by the height change,
    // and moving ones shift by it. For example, ListBox2 at 1200 becomes 424 + 588 = 1012 high,
    // and StaticText3 at 460 sits at y 320 − 152 = 168.
    for (const char* fixed : {"StaticText1", "StaticText2"}) QTest::newRow(fixed) << fixed << "fixed";
    for (const char* grows : {"ListBox1", "ListBox2"}) QTest::newRow(grows) << grows << "grows";
    // The thickness group moves with the note above it and the buttons below it.
    for (const char* moves : {"StaticText3", "StaticText4", "PushButton2", "PushButton3", "PushButton4", "GroupBox1",
                              "RadioButton1", "UpDownArrows1", "CheckBoxSim"})
        QTest::newRow(moves) << moves << "moves";
}

void WindowLayerTest::controlsFollowTheHeight()
{
    QFETCH(QString, name);
    QFETCH(QString, anchor);
    EditorSession e;
    QVERIFY(e.open());
    const QByteArray control = name.toUtf8();
    const QRect designed = placeOf(e.window, control.constData());
    // 460 and 1200 are the window's height limits from onlyTheHeightChangesWithinItsLimits; 800
    // lies between them.
    for (const int height : {460, 800, 1200}) {
        resizeContent(e.window, height);
        QCOMPARE(e.window->centralWidget()->height(), height);
        const int dy = height - kDesignHeight;
        const QRect expected = anchor == "fixed" ? designed
                               : anchor == "grows" ? designed.adjusted(0, 0, 0, dy)
                                                   : designed.translated(0, dy);
        QCOMPARE(placeOf(e.window, control.constData()), expected);
        // Nothing the user needs slides under anything else.
        QVERIFY(!placeOf(e.window, "ListBox1").intersects(placeOf(e.window, "GroupBox1")));
        QVERIFY(!placeOf(e.window, "GroupBox1").intersects(placeOf(e.window, "PushButton4")));
        QVERIFY(!placeOf(e.window, "ListBox2").intersects(placeOf(e.window, "StaticText4")));
    }
}

void WindowLayerTest::onlyTheHeightChangesWithinItsLimits()
{
    EditorSession e;
    QVERIFY(e.open());
    // The width is fixed, and both height limits include the menu bar. So 900 × 300 clamps to 448
    // × (460 + menu), and 200 × 3000 clamps to 448 × (1200 + menu).
    QCOMPARE(e.window->width(), 448);
    const int menu = e.window->menuBar()->height();
    QCOMPARE(e.window->minimumHeight(), 460 + menu);
    QCOMPARE(e.window->maximumHeight(), 1200 + menu);
    e.window->resize(900, 300);
    QCOMPARE(e.window->size(), QSize(448, 460 + menu));
    e.window->resize(200, 3000);
    QCOMPARE(e.window->size(), QSize(448, 1200 + menu));
}

void WindowLayerTest::captionsAreTheProgramsOwn()
{
    EditorSession e;
    QVERIFY(e.open());
    QCOMPARE(e.window->windowTitle(), QStringLiteral("レイヤー設定"));
    // The window is a child of the started program's graph window, as the single-instance test
    // relies on.
    QCOMPARE(e.window->parent(), &e.started.graph());
    const auto label = [&](const char* name) { return e.control<QLabel>(name)->text(); };
    const auto button = [&](const char* name) { return e.control<QAbstractButton>(name)->text(); };
    QCOMPARE(label("StaticText1"), QStringLiteral("レイヤー情報"));
    QCOMPARE(label("StaticText2"), QStringLiteral("材料一覧"));
    QCOMPARE(label("StaticText3"), QStringLiteral("レイヤーNo.は1が試料の表面、最後が基板側になります。"));
    QCOMPARE(label("StaticText4"), QStringLiteral("材料ファイルをレイヤーリストにドラッグすると表面側に追加されます。"
                                                  "また、ダブルクリックすると選択されたレイヤーの基板側に追加されます。"));
    QCOMPARE(label("Label1"), QStringLiteral("ステップ"));
    QCOMPARE(label("Label2"), QStringLiteral("加算減算"));
    QCOMPARE(e.control<QGroupBox>("GroupBox1")->title(), QStringLiteral("膜厚調整"));
    QCOMPARE(button("RadioButton1"), QStringLiteral("0.1 nm"));
    QCOMPARE(button("RadioButton2"), QStringLiteral("1 nm"));
    QCOMPARE(button("RadioButton3"), QStringLiteral("10 nm"));
    QCOMPARE(button("RadioButton4"), QStringLiteral("100 nm"));
    QCOMPARE(button("CheckBoxSim"), QStringLiteral("随時結果反映させる"));
    QCOMPARE(button("PushButton4"), QStringLiteral("全レイヤー消去"));
    QCOMPARE(button("PushButton3"), QStringLiteral("キャンセル"));
    QCOMPARE(button("PushButton2"), QStringLiteral("閉じる"));
    // Enter presses none of the three buttons, since none of them is default or auto-default.
    for (const char* name : {"PushButton2", "PushButton3", "PushButton4"}) {
        QVERIFY(!e.control<QPushButton>(name)->isDefault());
        QVERIFY(!e.control<QPushButton>(name)->autoDefault());
    }
    QStringList headings;
    // The headings are read from the header items in column order: number, material, thickness.
    for (int c = 0; c < e.list->columnCount(); ++c) headings << e.list->horizontalHeaderItem(c)->text();
    QCOMPARE(headings, QStringList({"レイヤーNo.", "材料名", "厚さ(nm)"}));
}

void WindowLayerTest::openingShowsCatalogueAndStack()
{
    // 0.1 + 0.2 is 0.30000000000000004 as a double. The row shows 0.3 while the workspace keeps
    // the exact sum (see the last check), so showing a layer never rounds the document.
    EditorSession e({{"TiO2", 105.3}, {"SiO2", 171.2}, {"MgF2", 0.1 + 0.2}});
    e.markSpectrum();
    QVERIFY(e.open());
    QStringList catalogue;
    // The workspace counts materials from 1, the list widget from 0.
    for (Integer i = 1; i <= e.ws().MaterialsNumberOfFile; ++i)
        catalogue << QString::fromStdString(e.ws().MaterialsName(i));
    QStringList listed;
    for (int r = 0; r < e.materials->count(); ++r) listed << e.materials->item(r)->text();
    QCOMPARE(listed, catalogue);
    // The session's catalogue holds four materials; materialRowsDragAsPlainTextAndStay relies on
    // the same count.
    QCOMPARE(listed.size(), 4);
    QCOMPARE(e.rows(), QStringList({"1 TiO2 105.3", "2 SiO2 171.2", "3 MgF2 0.3"}));
    // Before any edit, the initial and current layers both equal the document, the previous layers
    // hold none, and no change is marked.
    QCOMPARE(EditorSession::layers(e.window->InitialLayer()), e.documentLayers());
    QCOMPARE(EditorSession::layers(e.window->NowLayer()), e.documentLayers());
    QCOMPARE(e.window->BeforeLayer().NumberOfLayers, Integer{0});
    QVERIFY(!e.window->ChangeLayer());
    // Opening applies and simulates nothing.
    QVERIFY(!e.simulated());
    QVERIFY(!e.ws().ChangeData);
    QCOMPARE(e.ws().LayerThickness(3), 0.1 + 0.2);
}

void WindowLayerTest::openingTakesCheckBoxFromSequentialSim_data()
{
    QTest::addColumn<bool>("sequentialSim");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void WindowLayerTest::openingTakesCheckBoxFromSequentialSim()
{
    QFETCH(bool, sequentialSim);
    EditorSession e({{"SiO2", 100}});
    // Set before opening, because the check box is read from SequentialSim when the window opens.
    // A spectrum is marked, so the check that nothing was simulated means something.
    e.ws().SequentialSim = sequentialSim;
    e.markSpectrum();
    QVERIFY(e.open());
    QCOMPARE(e.applyAsYouGo->isChecked(), sequentialSim);
    QVERIFY(!e.simulated());
}

void WindowLayerTest::openingSelectsTheStepButton_data()
{
    QTest::addColumn<int>("dstep");
    QTest::addColumn<QString>("selected");
    // dstep values 1 to 4 select the matching radio button. Values 0 and 5 select none and are
    // left unchanged in the workspace.
    QTest::newRow("0.1 nm") << 1 << "RadioButton1";
    QTest::newRow("1 nm") << 2 << "RadioButton2";
    QTest::newRow("10 nm") << 3 << "RadioButton3";
    QTest::newRow("100 nm") << 4 << "RadioButton4";
    QTest::newRow("none for 0") << 0 << "";
    QTest::newRow("none for 5") << 5 << "";
}

void WindowLayerTest::openingSelectsTheStepButton()
{
    QFETCH(int, dstep);
    QFETCH(QString, selected);
    EditorSession e;
    e.ws().dstep = dstep;
    QVERIFY(e.open());
    QStringList checked;
    for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"})
        if (e.control<QRadioButton>(name)->isChecked()) checked << name;
    QCOMPARE(checked, selected.isEmpty() ? QStringList() : QStringList{selected});
    QCOMPARE(e.ws().dstep, Integer{dstep});
}

void WindowLayerTest::stepChoiceAndCheckBoxAcrossReopening()
{
    EditorSession e({{"SiO2", 100}});
    QVERIFY(e.open());
    // A click writes dstep at once, and the buttons are exclusive, so choosing 1 clears 3.
    e.click("RadioButton3");
    QCOMPARE(e.ws().dstep, Integer{3});
    e.click("RadioButton1");
    QCOMPARE(e.ws().dstep, Integer{1});
    QVERIFY(!e.control<QRadioButton>("RadioButton3")->isChecked());
    e.click("RadioButton4");
    e.click("CheckBoxSim");
    // The check box was checked before this click. After reopening it is checked again, while the
    // chosen step, 100 nm, is still selected.
    QVERIFY(!e.applyAsYouGo->isChecked());
    e.click("PushButton2");
    destroyClosedWindows();
    // Closing with PushButton2 destroys the window once deferred deletions run, and the session's
    // pointer to it then reads null.
    QVERIFY(!e.window);

    QVERIFY(e.open());
    QVERIFY(e.control<QRadioButton>("RadioButton4")->isChecked());
    QVERIFY(e.applyAsYouGo->isChecked());
}

void WindowLayerTest::headingsNeverSort()
{
    // The rows are out of order both by name and by thickness, so a sort on any column would
    // change them. Two clicks per heading cover both sort directions.
    EditorSession e({{"TiO2", 30}, {"MgF2", 10}, {"SiO2", 20}});
    QVERIFY(e.open());
    const QStringList before = e.rows();
    QHeaderView* header = e.list->horizontalHeader();
    for (int column = 0; column < 3; ++column) {
        for (int click = 0; click < 2; ++click) {
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        }
        QCOMPARE(e.rows(), before);
    }
    QVERIFY(!e.list->isSortingEnabled());
    QVERIFY(!header->isSortIndicatorShown());
}

void WindowLayerTest::rowsAlternateWhiteAndLightCyan()
{
    // Five rows, so each colour appears more than once. Row 0 is white, row 1 is light cyan, and
    // so on, in that order.
    EditorSession e({{"TiO2", 1}, {"SiO2", 2}, {"TiO2", 3}, {"SiO2", 4}, {"MgF2", 5}});
    QVERIFY(e.open());
    // Neither selected nor current, so that no highlight or focus mark lies over the fill.
    e.list->clearSelection();
    e.list->setCurrentIndex(QModelIndex());
    const QImage image = e.list->viewport()->grab().toImage();
    for (int row = 0; row < e.list->rowCount(); ++row) {
        const QColor expected = row % 2 == 0 ? QColor(255, 255, 255) : QColor(204, 255, 255);
        for (int column = 0; column < 3; ++column) {
            const QRect cell = e.list->visualItemRect(e.list->item(row, column));
            // Sampling two pixels inside opposite corners of each cell keeps the grid lines and
            // cell borders out of the colours read.
            for (const QPoint at : {cell.topLeft() + QPoint(2, 2), cell.bottomRight() - QPoint(2, 2)})
                QVERIFY2(image.pixelColor(at) == expected, qPrintable(QString("row %1 column %2 at %3,%4: %5").arg(row).arg(column).arg(at.x()).arg(at.y()).arg(image.pixelColor(at).name())));
        }
    }
}

void WindowLayerTest::onlyNameAndThicknessAreEditable()
{
    EditorSession e({{"SiO2", 100}});
    QVERIFY(e.open());
    // The layer number cannot be edited: its flag is clear, and a double-click on it opens no line
    // editor.
    QVERIFY(!(e.list->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(e.list->item(0, 1)->flags() & Qt::ItemIsEditable);
    QVERIFY(e.list->item(0, 2)->flags() & Qt::ItemIsEditable);
    EditorSession::doubleClick(e.list->viewport(), e.cellCentre(0, 0));
    QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    QCOMPARE(e.list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(e.list->selectionBehavior(), QAbstractItemView::SelectRows);
}

void WindowLayerTest::materialRowsDragAsPlainTextAndStay()
{
    EditorSession e;
    QVERIFY(e.open());
    QVERIFY(e.materials->dragEnabled());
    // The drag action is copy only, so the dragged material stays in the catalogue; the count is
    // still 4 after the drop.
    QCOMPARE(e.materials->model()->supportedDragActions(), Qt::DropActions(Qt::CopyAction));
    const int row = e.materials->row(e.materials->findItems("TiO2", Qt::MatchExactly).first());
    // What a drag of the row carries, as the list's drag start asks for it.
    std::unique_ptr<QMimeData> carried(e.materials->model()->mimeData({e.materials->model()->index(row, 0)}));
    QCOMPARE(carried->formats(), QStringList({"text/plain"}));
    QCOMPARE(carried->text(), QStringLiteral("TiO2"));
    QVERIFY(e.list->acceptDrops());
    QVERIFY(e.drop(*carried));
    // The dropped material goes in as row 1, on the surface side.
    QCOMPARE(e.rows(), QStringList({"1 TiO2 100"}));
    QCOMPARE(e.materials->count(), 4);
}

void WindowLayerTest::dropsOfPlainTextOnlyAreTaken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain text") << "text" << true;
    // Any non-empty plain text is taken, even a name the catalogue lacks. A file URL is refused
    // even when its path also comes as text, and so are empty text, HTML alone and an image alone.
    QTest::newRow("text from elsewhere") << "other text" << true;
    QTest::newRow("file URL") << "file" << false;
    QTest::newRow("file URL with its path as text") << "file and text" << false;
    QTest::newRow("empty text") << "empty" << false;
    QTest::newRow("HTML only") << "html" << false;
    QTest::newRow("image only") << "image" << false;
}

void WindowLayerTest::dropsOfPlainTextOnlyAreTaken()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    EditorSession e({{"SiO2", 100}});
    QVERIFY(e.open());
    QMimeData data;
    if (kind == "text") data.setText("MgF2");
    if (kind == "other text") data.setText("Ta2O5 (sputtered)");
    if (kind == "file" || kind == "file and text") data.setUrls({QUrl::fromLocalFile("/tmp/MgF2.nk")});
    if (kind == "file and text") data.setText("/tmp/MgF2.nk");
    if (kind == "empty") data.setText("");
    if (kind == "html") data.setHtml("<b>MgF2</b>");
    if (kind == "image") data.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QCOMPARE(e.drop(data), taken);
    // For a taken drop, data.text() is the name that was dropped, and it lands above the existing
    // SiO2 layer.
    const QStringList expected = taken ? QStringList{"1 " + data.text() + " 100", "2 SiO2 100"}
                                       : QStringList{"1 SiO2 100"};
    QCOMPARE(e.rows(), expected);
    // A taken drop marks a change in both the window and the workspace; a refused one marks
    // neither.
    QCOMPARE(e.window->ChangeLayer(), taken);
    QCOMPARE(e.ws().ChangeData, taken);
}

void WindowLayerTest::arrowsTakeNoFocus()
{
    EditorSession e({{"SiO2", 100}});
    QVERIFY(e.open());
    // The arrows never take focus, so clicking them leaves focus on the list and on the row it
    // changes.
    QCOMPARE(e.arrow("Up")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(e.arrow("Down")->focusPolicy(), Qt::NoFocus);
    QCOMPARE(e.control<QWidget>("UpDownArrows1")->focusPolicy(), Qt::NoFocus);
    e.selectRow(0);
    e.clickUp();
    QCOMPARE(QApplication::focusWidget(), e.list);
}

void WindowLayerTest::menuItemsFollowSelectionAndUndo()
{
    EditorSession e({{"SiO2", 100}, {"TiO2", 50}});
    QVERIFY(e.open());
    QVERIFY(!e.enabled("EditUndo"));
    QVERIFY(!e.enabled("EditCut"));
    QVERIFY(e.enabled("MaterialDatabase"));
    QVERIFY(e.enabled("SimulationGraph"));
    QVERIFY(e.enabled("FileQuit"));
    // These are the graph window's items, which stay disabled while the layer editor is in front.
    for (const char* graphOnly : {"FileLayerOpen", "FileSave", "LayerSetting", "SelSubstrate", "CalGo", "AppleAbout",
                                  "EditCopy", "EditPaste", "EditClear"})
        QVERIFY2(!e.enabled(graphOnly), graphOnly);

    // Selecting a row enables Cut; undo stays off until something has been cut.
    e.selectRow(1);
    QVERIFY(e.enabled("EditCut"));
    QVERIFY(!e.enabled("EditUndo"));
    e.command("EditCut");
    QCOMPARE(e.rows(), QStringList({"1 SiO2 100"}));
    QVERIFY(e.enabled("EditUndo"));
    // A single level of undo: it puts TiO2 back as row 2, then turns itself off.
    e.command("EditUndo");
    QCOMPARE(e.rows(), QStringList({"1 SiO2 100", "2 TiO2 50"}));
    QVERIFY(!e.enabled("EditUndo"));
    // No redo: a second undo is not offered.
    e.command("EditUndo");
    QCOMPARE(e.rows(), QStringList({"1 SiO2 100", "2 TiO2 50"}));
}

void WindowLayerTest::materialDatabaseShowsOpticalConstants()
{
    EditorSession e;
    QVERIFY(e.open());
    e.command("MaterialDatabase");
    // The database window becomes a child of the graph window and is found there by its object
    // name.
    auto* database = e.started.graph().findChild<QWidget*>(QStringLiteral("WindowDatabase"));
    QVERIFY(database);
    QVERIFY(database->isVisible());
}

void WindowLayerTest::oneInstanceDestroyedWhenClosed()
{
    EditorSession e({{"SiO2", 100}});
    QVERIFY(e.open());
    // A QPointer, so that it reads null once the window is deleted.
    QPointer<WindowLayer> first = e.window;
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    e.selectRow(0);
    e.command("EditCut");
    QVERIFY(first->ChangeLayer());
    // Opening again while the window is open brings back the same instance, with its pending edit,
    // and never a second one.
    QVERIFY(e.open());
    QCOMPARE(e.window, first);
    QCOMPARE(e.started.graph().findChildren<WindowLayer*>().size(), 1);

    // Close and deferred deletion remove the window entirely, with no WindowLayer left under the
    // graph window.
    first->close();
    destroyClosedWindows();
    QVERIFY(!first);
    QVERIFY(e.started.graph().findChildren<WindowLayer*>().isEmpty());

    // A fresh instance: nothing of the closed one's undo survives.
    QVERIFY(e.open());
    QVERIFY(!e.window->ChangeLayer());
    QVERIFY(!e.enabled("EditUndo"));
}

QTEST_MAIN(WindowLayerTest)
#include "windowlayer_test.moc"
