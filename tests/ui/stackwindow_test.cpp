// The stack window: its menu item, one instance, each view computed from the document, the
// wavelength of the views at one wavelength, and the messages for a bad wavelength or file.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "engine/insidestack.h"
#include "ui/analysis/stackwindow.h"
#include "ui/layer_editor_session.h"

using namespace lamivex;
using namespace lamivex::testing;

// Each private slot is one QtTest case, run in declaration order; every case builds its own
// EditorSession, so no window or document state carries from one case to the next.
class StackWindowTest : public QObject {
    Q_OBJECT
private slots:
    void menuItemNeedsASubstrateAndOpensOneWindow();
    void everyViewShowsTheDocumentsDesign();
    void badWavelengthOrMissingFileIsAMessage();
};

namespace {

// The session's materials in the tab-separated layout the substrate's reader takes too.
void writeTabSeparatedMaterials(EditorSession& e)
{
    // Every file has the same constant index at 150 and 1300 nm with k 0, so the 400 to 800 nm
    // range set later lies inside each material's rows and the engine has n for every grid point.
    for (const auto& [name, n] : {std::pair{"Glass", "1.52"}, {"MgF2", "1.38"}, {"SiO2", "1.46"}, {"TiO2", "2.35"}})
        e.started.materialsFolder.write(std::string(name) + ".nk", std::string("NK File ver 1.0\n") + name +
                                                                  "\n2\nnm\tn\tk\n150\t" + n + "\t0\n1300\t" + n +
                                                                  "\t0\nComment:\ntest material\nEOF\n");
}

// Returns nullptr when the graph window cannot be brought to the front. Otherwise the menu's
// enabled states are recomputed before the item is triggered, and the window is then looked up by
// object name among the graph window's children.
StackWindow* openWindow(EditorSession& e)
{
    if (!e.bringGraphToFront()) return nullptr;
    e.menuBar().enableMenuItems();
    e.menuBar().item(QStringLiteral("StackWindow"))->trigger();
    return e.started.graph().findChild<StackWindow*>(QStringLiteral("StackWindow"));
}

// An empty wavelength leaves the field's text as it was, so a later choose(window, 4) still works
// at the 600 set by the call before it. Refresh is called directly after the view changes instead
// of waiting for the window to redraw.
void choose(StackWindow* window, int view, const QString& wavelength = {})
{
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("StackWavelength"));
    if (!wavelength.isEmpty()) field->setText(wavelength);
    window->findChild<QComboBox*>(QStringLiteral("StackView"))->setCurrentIndex(view);
    window->Refresh();
}

}  // namespace

// The item's enabled state changes only when enableMenuItems runs again. Clearing the substrate
// and recomputing disables the item, and naming one and recomputing enables it.
void StackWindowTest::menuItemNeedsASubstrateAndOpensOneWindow()
{
    EditorSession e({{"TiO2", 60}});
    QAction* item = e.menuBar().item(QStringLiteral("StackWindow"));
    QCOMPARE(item->text(), QStringLiteral("スタック解析..."));
    e.ws().SubstrateFileName.clear();
    QVERIFY(e.bringGraphToFront());
    e.menuBar().enableMenuItems();
    QVERIFY(!item->isEnabled());
    e.ws().SubstrateFileName = "Glass";
    e.menuBar().enableMenuItems();
    QVERIFY(item->isEnabled());

    QPointer<StackWindow> window = openWindow(e);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("スタック解析"));
    // A second trigger while the window is open must reuse it, so the graph window still has
    // exactly one StackWindow child.
    item->trigger();
    QCOMPARE(e.started.graph().findChildren<StackWindow*>().size(), 1);
    window->close();
    // Flushing deferred deletes runs the window's pending deletion, so the QPointer reads null
    // only when closing destroys the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
}

void StackWindowTest::everyViewShowsTheDocumentsDesign()
{
    EditorSession e({{"TiO2", 60}, {"MgF2", 95}, {"TiO2", 60}});
    writeTabSeparatedMaterials(e);
    e.ws().waveMin = 400, e.ws().waveMax = 800, e.ws().waveStep = 5;
    StackWindow* window = openWindow(e);
    QVERIFY(window);

    // Against wavelength: r and t on the document's points, as the engine gives them.
    choose(window, 0);
    const std::vector<double> grid = window->view().curves.at(0).x;
    // The first x of the curve is the document's first wavelength when a grid exists (CountMax
    // above 0), and otherwise the 400 nm set as waveMin.
    QCOMPARE(grid.front(), e.ws().CountMax > 0 ? e.ws().Wavelength(1) : 400.0);
    // The stack is rebuilt from the same document on the window's own grid, so the engine's values
    // can be compared exactly with what the window shows.
    const DocumentStack stack = StackOfDocument(e.ws(), grid);
    QVERIFY(stack.design);
    const StackQuantities q = QuantitiesOf(*stack.design, stack.dispersion);
    // Views 0, 1 and 2 are paired with the phase, group delay and group delay dispersion of r for
    // the first light. Each view must have two curves per light, r and t.
    for (const auto& [view, ofR] : {std::pair{0, &q.lights[0].phaseR}, std::pair{1, &q.lights[0].gdR}, std::pair{2, &q.lights[0].gddR}}) {
        choose(window, view);
        QCOMPARE(window->view().curves.size(), 2u * q.lights.size());
        const std::vector<double>& shown = window->view().curves[0].y;
        QCOMPARE(shown.size(), ofR->size());
        // Comparing with == demands the same bits, where QCOMPARE on doubles would allow a fuzzy
        // match.
        for (std::size_t i = 0; i < shown.size(); ++i) QVERIFY(shown[i] == (*ofR)[i]);
    }

    // At one wavelength: the field with the index profile, the locus with its circles, the angles.
    choose(window, 3, QStringLiteral("600"));
    // At 600 nm the field view has two curves. The first, labelled n, starts at 1.0, and the
    // second starts at x = -300.
    QCOMPARE(window->view().curves.size(), 2u);
    QCOMPARE(window->view().curves[0].label, QStringLiteral("n"));
    QCOMPARE(window->view().curves[0].y.front(), 1.0);
    QCOMPARE(window->view().curves[1].x.front(), -300.0);
    choose(window, 4);
    QVERIFY(!window->view().reflectanceCircles.empty());
    QCOMPARE(window->view().curves[0].x.back(), 1.52);  // the substrate's admittance at the bottom
    choose(window, 5);
    // The angle view has six curves of 900 points each, and no view so far has left text in the
    // message label.
    QCOMPARE(window->view().curves.size(), 6u);
    QCOMPARE(window->view().curves[0].x.size(), 900u);
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("Message"))->text().isEmpty());
    QVERIFY(!window->grab().isNull());  // every view paints
}

void StackWindowTest::badWavelengthOrMissingFileIsAMessage()
{
    EditorSession e({{"TiO2", 60}});
    StackWindow* window = openWindow(e);
    QVERIFY(window);
    auto* message = window->findChild<QLabel*>(QStringLiteral("Message"));
    // "0", text that is not a number and a negative value are each refused. No curves are left in
    // the view, a message is shown, and the window still paints.
    for (const QString& text : {QStringLiteral("0"), QStringLiteral("abc"), QStringLiteral("-5")}) {
        choose(window, 3, text);
        QVERIFY(window->view().curves.empty());
        QVERIFY(!message->text().isEmpty());
        QVERIFY(!window->grab().isNull());
    }
    // A stack naming a material with no file makes the message name that material, and the view
    // has no curves.
    e.setDocumentStack({{"Missing", 60}});
    choose(window, 3, QStringLiteral("500"));
    QVERIFY(window->view().curves.empty());
    QVERIFY(message->text().contains(QStringLiteral("Missing")));
}

// QTEST_MAIN provides main(), which creates the application and runs the slots. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(StackWindowTest)
#include "stackwindow_test.moc"
