// The colour window: its menu item, one instance, the design's colours following every run
// (the layer editor's live runs too), the illuminant and observer popups, the measured colours
// and differences, and the message for a measurement that does not cover the visible range.

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <cmath>

#include "analysis/colour.h"
#include "engine/measurement.h"
#include "ui/analysis/colourwindow.h"
#include "ui/layer_editor_session.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// Looks up a label by its object name and returns its text. qFatal stops the whole test run with
// the missing name, so a renamed label fails with that name rather than a null dereference.
QString label(ColourWindow* window, const QString& name)
{
    auto* found = window->findChild<QLabel*>(name);
    if (!found) qFatal("no label %s", qPrintable(name));
    return found->text();
}

// Rounds to the label's number of decimals before formatting, so expected text is built the same
// way as the shown text. Adding 0.0 turns a negative zero into positive zero: rounded(-0.001, 2)
// gives std::round(-0.1) / 100 = -0.0, and -0.0 + 0.0 is +0.0.
QString rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return QString::fromStdString(NumberText(std::round(value * scale) / scale + 0.0));
}

// Fills the reference spectrum with n points from first to last nm, T falling and R rising, in
// percent.
void setReference(Workspace& ws, double first, double last, int n)
{
    // n must be at least 2, because the step divides by n - 1. For first 800, last 350 and n 91,
    // the step is (350 - 800) / 90 = -5 nm, so point 1 is at 800 and point 91 is at 350.
    ws.CountMaxData = n;
    for (int i = 1; i <= n; ++i) {
        const double w = first + (last - first) * (i - 1) / (n - 1);
        ws.WavelengthData(i) = w;
        // T and R always add up to 99. At 380 nm T is 95 and R is 4; at 780 nm T is 85 and R is
        // 14. Every value is far above 1, so the data reads as percent.
        ws.Transmittance(i) = 95 - (w - 380) / 40;
        ws.Reflectance(i) = 4 + (w - 380) / 40;
    }
    // Runs only after every point is written, so the unit decision sees the whole spectrum.
    DecideMeasuredUnit(ws);
}

// The editor's session with optical constants that make a real coating: the session's own files
// are rewritten with dispersion (n from 400 to 800 nm), tab-separated.
void giveMaterialsDispersion(EditorSession& e)
{
    // Four files are written, each with n at 400 and 800 nm and k of 0. Each overwrites the
    // session's file of the same name, so it must run before the window or editor reads the
    // materials.
    for (const auto& [name, blue, red] :
         {std::tuple{"Glass", "1.53", "1.51"}, {"MgF2", "1.39", "1.37"}, {"SiO2", "1.47", "1.45"}, {"TiO2", "2.55", "2.3"}})
        e.started.materialsFolder.write(std::string(name) + ".nk", std::string("NK File ver 1.0\n") + name +
                                                                   "\n2\nnm\tn\tk\n400\t" + blue + "\t0\n800\t" + red +
                                                                   "\t0\nComment:\ntest material\nEOF\n");
}

}  // namespace

class ColourWindowTest : public QObject {
    Q_OBJECT
private slots:
    void menuItemNeedsASubstrateAndOpensOneWindow();
    void designColoursFollowTheLayerEditorsLiveRuns();
    void illuminantAndObserverPopupsRecompute();
    void measuredColoursAndDifferences();
    void measurementOutsideTheVisibleRangeGivesTheMessage();
    void coloursOutsideSrgbAreMarked();
    void openingAReferenceShowsItsColourAtOnce();
};

// The colour item stays disabled while SubstrateFileName is empty and turns on once a substrate is
// named. Triggering it twice must leave exactly one ColourWindow under the graph.
void ColourWindowTest::menuItemNeedsASubstrateAndOpensOneWindow()
{
    EditorSession e({{"TiO2", 60}});
    QAction* item = e.menuBar().item(QStringLiteral("ColourWindow"));
    QCOMPARE(item->text(), QStringLiteral("色..."));
    e.ws().SubstrateFileName.clear();
    // The test stops if the graph cannot be brought to the front before the menu state is worked
    // out again.
    QVERIFY(e.bringGraphToFront());
    e.menuBar().enableMenuItems();
    QVERIFY(!item->isEnabled());

    e.ws().SubstrateFileName = "Glass";
    e.menuBar().enableMenuItems();
    QVERIFY(item->isEnabled());
    item->trigger();
    // A QPointer is used so that the end of the test can see the window become null once it is
    // deleted.
    QPointer<ColourWindow> window = e.started.graph().findChild<ColourWindow*>(QStringLiteral("ColourWindow"));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("色"));
    item->trigger();
    QCOMPARE(e.started.graph().findChildren<ColourWindow*>().size(), 1);

    window->close();
    // close() only schedules the deletion. Delivering the deferred-delete events makes it happen
    // now, so the QPointer check below is not left to a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
}

void ColourWindowTest::designColoursFollowTheLayerEditorsLiveRuns()
{
    EditorSession e({{"TiO2", 60}, {"MgF2", 95}});
    giveMaterialsDispersion(e);
    e.ws().SequentialSim = true;
    QVERIFY(e.open());
    e.started.app->showColourWindow();
    auto* window = e.started.graph().findChild<ColourWindow*>(QStringLiteral("ColourWindow"));
    QVERIFY(window);

    // The design's colours are worked out again from the workspace on each call. After editCell,
    // the expected value therefore comes from the new thickness, not the old one.
    const auto expectR = [&e] {
        return ColoursOfDocumentDesign(e.ws(), Illuminant::D65, Observer::TwoDegree).R;
    };
    QCOMPARE(label(window, "DesignR.Y"), rounded(expectR()->xyz.Y, 2));
    const QString before = label(window, "DesignR.b");

    e.editCell(1, 2, "140");  // a live run of the layer editor
    QCOMPARE(e.ws().LayerThickness(2), 140.0);
    QCOMPARE(label(window, "DesignR.Y"), rounded(expectR()->xyz.Y, 2));
    QCOMPARE(label(window, "DesignR.x"), rounded(expectR()->x, 4));
    QCOMPARE(label(window, "DesignR.b"), rounded(expectR()->lab.b, 2));
    // Without this check, a label that never refreshed would still pass if the colour did not
    // depend on the thickness.
    QVERIFY(label(window, "DesignR.b") != before);
    // The rough back surface transmits nothing specular: black, not a gamut excursion.
    QCOMPARE(label(window, "DesignT.Y"), QStringLiteral("0"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("DesignT.Swatch"))->text(), QString());
    // No reference spectrum is loaded, so every measured value and every difference shows a dash.
    QCOMPARE(label(window, "MeasuredT.X"), QStringLiteral("—"));
    QCOMPARE(label(window, "DeltaE00R"), QStringLiteral("—"));
    QCOMPARE(label(window, "Message"), QStringLiteral("参照データを開くと、測定の色と設計との色差を表示します。"));
}

void ColourWindowTest::illuminantAndObserverPopupsRecompute()
{
    EditorSession e({{"TiO2", 60}, {"MgF2", 95}});
    giveMaterialsDispersion(e);
    e.started.app->showColourWindow();
    auto* window = e.started.graph().findChild<ColourWindow*>(QStringLiteral("ColourWindow"));
    auto* illuminant = window->findChild<QComboBox*>(QStringLiteral("PopupIlluminant"));
    auto* observer = window->findChild<QComboBox*>(QStringLiteral("PopupObserver"));
    QCOMPARE(illuminant->currentText(), QStringLiteral("D65"));
    QCOMPARE(observer->currentText(), QStringLiteral("2° (CIE 1931)"));

    illuminant->setCurrentIndex(illuminant->findText(QStringLiteral("A")));
    observer->setCurrentIndex(observer->findText(QStringLiteral("10° (CIE 1964)")));
    // The expected colour uses the enum values that match the chosen popup texts. A popup that did
    // not recompute would still show the D65, 2° values.
    const auto R = ColoursOfDocumentDesign(e.ws(), Illuminant::A, Observer::TenDegree).R;
    QCOMPARE(label(window, "DesignR.X"), rounded(R->xyz.X, 2));
    QCOMPARE(label(window, "DesignR.a"), rounded(R->lab.a, 2));
}

void ColourWindowTest::measuredColoursAndDifferences()
{
    EditorSession e({{"TiO2", 60}, {"MgF2", 95}});
    giveMaterialsDispersion(e);
    e.ws().UramenKyomen = true;
    // The data runs from 800 down to 350 nm in 5 nm steps. The window must cope with falling
    // wavelengths.
    setReference(e.ws(), 800, 350, 91);  // descending, in percent
    e.started.app->showColourWindow();
    auto* window = e.started.graph().findChild<ColourWindow*>(QStringLiteral("ColourWindow"));

    const auto design = ColoursOfDocumentDesign(e.ws(), Illuminant::D65, Observer::TwoDegree);
    // Expected values come from the analysis functions on the same raw workspace arrays. This
    // checks how the window is wired, not the colour maths.
    const auto measuredT = MeasuredOnColourGrid(e.ws().WavelengthData.data(), e.ws().Transmittance.data(), 91, 100);
    const auto measuredR = MeasuredOnColourGrid(e.ws().WavelengthData.data(), e.ws().Reflectance.data(), 91, 100);
    QVERIFY(measuredT && measuredR);
    const Colour T = ColourOf(*measuredT, Illuminant::D65, Observer::TwoDegree);
    const Colour R = ColourOf(*measuredR, Illuminant::D65, Observer::TwoDegree);
    QCOMPARE(label(window, "MeasuredT.Y"), rounded(T.xyz.Y, 2));
    QCOMPARE(label(window, "MeasuredR.L"), rounded(R.lab.L, 2));
    QCOMPARE(label(window, "DeltaEabT"), rounded(DeltaEab(design.T->lab, T.lab), 2));
    QCOMPARE(label(window, "DeltaE00T"), rounded(DeltaE00(design.T->lab, T.lab), 2));
    QCOMPARE(label(window, "DeltaEabR"), rounded(DeltaEab(design.R->lab, R.lab), 2));
    QCOMPARE(label(window, "DeltaE00R"), rounded(DeltaE00(design.R->lab, R.lab), 2));
    // Only the start and end are pinned. The largest value, 95.75 (T at 350 nm: 95 − (350 −
    // 380)/40), sits in the middle and its number format is left free.
    const QString message = label(window, "Message");
    QVERIFY2(message.startsWith(QStringLiteral("測定値の単位: パーセント(最大値 ")) &&
                 message.endsWith(QStringLiteral("、1.05 を超える)。値がすべて 0 の列は測定されていないものとします")),
             qPrintable(message));
}

void ColourWindowTest::measurementOutsideTheVisibleRangeGivesTheMessage()
{
    EditorSession e({{"TiO2", 60}});
    giveMaterialsDispersion(e);
    // 400 to 1000 nm in 10 nm steps starts above 380 nm. The measured colour is refused while the
    // design's colour is still shown.
    setReference(e.ws(), 400, 1000, 61);
    e.started.app->showColourWindow();
    auto* window = e.started.graph().findChild<ColourWindow*>(QStringLiteral("ColourWindow"));
    QCOMPARE(label(window, "Message"),
             QStringLiteral("参照データが380〜780 nmの範囲を含んでいないため、測定の色は計算できません。"));
    QCOMPARE(label(window, "MeasuredR.Y"), QStringLiteral("—"));
    QCOMPARE(label(window, "DeltaEabR"), QStringLiteral("—"));
    QVERIFY(label(window, "DesignR.Y") != QStringLiteral("—"));
}

void ColourWindowTest::coloursOutsideSrgbAreMarked()
{
    EditorSession e({{"TiO2", 60}});
    giveMaterialsDispersion(e);
    // 101 points from 350 to 850 nm give a 5 nm step. The green band therefore holds the five
    // points at 510, 515, 520, 525 and 530 nm.
    setReference(e.ws(), 350, 850, 101);
    for (int i = 1; i <= 101; ++i) {
        const double w = e.ws().WavelengthData(i);
        e.ws().Transmittance(i) = 0.5;
        e.ws().Reflectance(i) = w >= 510 && w <= 530 ? 1 : 0;  // a narrow green band
    }
    // setReference chose the unit from its percent values. These values are fractions, so the flag
    // is set again by hand after they are overwritten.
    e.ws().MeasuredInPercent = false;
    e.started.app->showColourWindow();
    auto* window = e.started.graph().findChild<ColourWindow*>(QStringLiteral("ColourWindow"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("MeasuredR.Swatch"))->text(), QStringLiteral("※"));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("StaticText5"))->isVisibleTo(window));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("MeasuredT.Swatch"))->text(), QString());
    const QColor grey = window->findChild<QLabel*>(QStringLiteral("MeasuredT.Swatch"))->palette().color(QPalette::Window);
    // A flat transmittance of 0.5 must give a neutral swatch, with red, green and blue equal.
    QCOMPARE(grey.red(), grey.green());
    QCOMPARE(grey.green(), grey.blue());

    // A column of zeros was not measured: no colour, and no footnote without a marked swatch.
    for (int i = 1; i <= 101; ++i) e.ws().Reflectance(i) = 0;
    // The workspace was edited directly, so Refresh makes the window read it again.
    window->Refresh();
    QCOMPARE(label(window, "MeasuredR.Y"), QStringLiteral("—"));
    QCOMPARE(label(window, "DeltaEabR"), QStringLiteral("—"));
    QVERIFY(label(window, "MeasuredT.Y") != QStringLiteral("—"));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("StaticText5"))->isVisibleTo(window));

    // A row no analysis can use is named, and nothing measured is shown.
    e.ws().WavelengthData(7) = 0;
    window->Refresh();
    QVERIFY(label(window, "Message").startsWith(QStringLiteral("参照データの 7 行目(波長 0、")));
    QCOMPARE(label(window, "MeasuredT.Y"), QStringLiteral("—"));
}

// The colour window is already open when a reference is opened from the menu, so its measured
// values must update without reopening it.
void ColourWindowTest::openingAReferenceShowsItsColourAtOnce()
{
    EditorSession e({{"TiO2", 60}});
    giveMaterialsDispersion(e);
    e.started.app->showColourWindow();
    auto* window = e.started.graph().findChild<ColourWindow*>(QStringLiteral("ColourWindow"));
    QCOMPARE(label(window, "MeasuredT.Y"), QStringLiteral("—"));

    QVERIFY(e.bringGraphToFront());
    e.started.io.openAnswers.push_back(
        e.started.materialsFolder.write("measured.csv", "wavelength,T,R\n380,0.5,0.1\n780,0.5,0.1\n"));
    e.menuBar().enableMenuItems();
    e.menuBar().item(QStringLiteral("FileOpen"))->trigger();
    QCOMPARE(e.ws().CountMaxData, Integer{2});
    // A flat T of 0.5 across 380–780 nm gives Y = 50, and a flat R of 0.1 gives Y = 10, with Y
    // scaled so a flat 1 gives 100. The text shows no trailing zeros.
    QCOMPARE(label(window, "MeasuredT.Y"), QStringLiteral("50"));
    QCOMPARE(label(window, "MeasuredR.Y"), QStringLiteral("10"));
}

QTEST_MAIN(ColourWindowTest)
#include "colourwindow_test.moc"
