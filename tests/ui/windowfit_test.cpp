// The fit window as the user drives it from the graph window: when it can be opened, a fit applied
// and taken back with the layer editor's undo, and a fit left without changing the design.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "ui/analysis/windowfit.h"
#include "ui/dialogs/windowlayer.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// Two layers, High 60 nm and Low 95 nm, on Glass, simulated from 400 to 800 nm; the measured
// spectrum is that of High 63 nm and Low 91 nm, every 5 nm.
struct FitSession : StartedApp {
    explicit FitSession(bool withReference = true, bool withLayers = true, bool withSubstrate = true)
    {
        materialsFolder.write("High.nk", ConstantMaterial(2.3));
        materialsFolder.write("Low.nk", ConstantMaterial(1.46));
        materialsFolder.write("Glass.nk", ConstantMaterial(1.52));
        if (withSubstrate) ws.SubstrateFileName = "Glass";
        ws.UramenKyomen = true;
        ws.SequentialSim = true;
        if (withLayers) setStack(63, 91);
        std::vector<double> wavelength;
        for (int i = 0; i <= 80; ++i) wavelength.push_back(400 + 5 * i);
        if (withReference && withLayers && withSubstrate) {
            const Spectrum measured = Simulate(*DesignOfDocument(ws, wavelength).design);
            for (std::size_t i = 0; i < wavelength.size(); ++i) {
                ws.WavelengthData(i + 1) = wavelength[i];
                ws.Transmittance(i + 1) = measured.T[i];
                ws.Reflectance(i + 1) = measured.R[i];
            }
            ws.CountMaxData = static_cast<Integer>(wavelength.size());
        }
        if (withLayers) setStack(60, 95);
        if (withSubstrate) {
            BuildGridByAddition(ws, io, 400, 800, 2, 1000);
            NewCalcMultiRT(ws, io);
            ws.CalcFinish = true;
        }
        ws.ChangeData = false;
    }

    void setStack(double high, double low)
    {
        ws.LayerNumber = 2;
        ws.LayerNameOfMaterials(1) = "High";
        ws.LayerThickness(1) = high;
        ws.LayerNameOfMaterials(2) = "Low";
        ws.LayerThickness(2) = low;
    }

    bool fitEnabled() { return offers(QStringLiteral("CalFit")); }
    WindowFit* openFit() { return open<WindowFit>(QStringLiteral("CalFit"), QStringLiteral("WindowFit")); }
};

// Starts the fit and waits until it has finished.
bool RunFit(WindowFit* window)
{
    Button(window, "StartButton")->click();
    return QTest::qWaitFor([&] { return Button(window, "ApplyButton")->isEnabled(); }, 20000);
}

// Answers the next question the window asks with the button of the given caption.
void AnswerQuestion(QWidget* window, const char* caption)
{
    QTimer::singleShot(0, window, [window, caption] {
        QTRY_VERIFY(window->findChild<QMessageBox*>(QStringLiteral("DiscardQuestion")));
        auto* box = window->findChild<QMessageBox*>(QStringLiteral("DiscardQuestion"));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QString::fromUtf8(caption)) button->click();
    });
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void offeredWithASubstrateLayersAndAReferenceSpectrum();
    void applyIsOneEditThatUndoTakesBack();
    void cancelLeavesTheDesignAndTheCurveAsTheyWere();
    void enterAppliesAndAnUnappliedResultIsNotThrownAway();
    void followsTheDocumentAndRefusesToApplyToAnotherDesign();
    void heldLayersShowNoErrorAndBadTextIsNamed();
    void settingsThatCannotFitAreRefusedWithAMessage();
};

void WindowFitTest::offeredWithASubstrateLayersAndAReferenceSpectrum()
{
    struct Case {
        bool reference, layers, substrate, enabled;
    };
    for (const Case c : {Case{true, true, true, true}, Case{false, true, true, false}, Case{true, false, true, false},
                         Case{true, true, false, false}}) {
        FitSession s(c.reference, c.layers, c.substrate);
        QVERIFY(s.started);
        QCOMPARE(s.fitEnabled(), c.enabled);
    }
}

void WindowFitTest::applyIsOneEditThatUndoTakesBack()
{
    FitSession s;
    WindowFit* window = s.openFit();
    QVERIFY(window);
    QCOMPARE(s.openFit(), window);  // one instance
    QVERIFY(!window->isModal());
    const std::vector<double> before = s.simulatedT();
    QVERIFY(RunFit(window));
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("LayerTable"));
    QCOMPARE(table->item(0, 6)->text(), QStringLiteral("63"));
    QCOMPARE(table->item(1, 6)->text(), QStringLiteral("91"));
    QCOMPARE(s.ws.LayerThickness(1), 60.0);  // nothing applied yet
    QVERIFY(!s.ws.ChangeData);

    Button(window, "ApplyButton")->click();
    QVERIFY(std::abs(s.ws.LayerThickness(1) - 63) < 1e-6);
    QVERIFY(std::abs(s.ws.LayerThickness(2) - 91) < 1e-6);
    QVERIFY(s.ws.ChangeData);
    QVERIFY(s.simulatedT() != before);
    {
        Workspace copy = s.ws;
        NewCalcMultiRT(copy, s.io);
        QVERIFY(std::vector<double>(&copy.SimuT(1), &copy.SimuT(1) + copy.CountMax) == s.simulatedT());
    }

    auto* editor = s.graph().findChild<WindowLayer*>();
    QVERIFY(editor);
    QVERIFY(editor->ChangeLayer());
    editor->activateWindow();
    QVERIFY(QTest::qWaitFor([editor] { return QApplication::activeWindow() == editor; }));
    s.app->menuBar().enableMenuItems();
    QAction* undo = s.app->menuBar().item(QStringLiteral("EditUndo"));
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(s.ws.LayerThickness(1), 60.0);
    QCOMPARE(s.ws.LayerThickness(2), 95.0);
    QVERIFY(s.simulatedT() == before);
}

void WindowFitTest::cancelLeavesTheDesignAndTheCurveAsTheyWere()
{
    // キャンセル, Esc and the close button alike, each after the question about the result.
    for (const char* way : {"cancel", "escape", "close"}) {
        FitSession s;
        WindowFit* window = s.openFit();
        QVERIFY(window);
        const std::vector<double> before = s.simulatedT();
        QVERIFY(RunFit(window));
        QVERIFY2(s.simulatedT() == before, way);  // the document's own curve is never the fit's
        const QObject* owner = window;
        QVERIFY(s.graph().overlayOf(owner));
        QCOMPARE(s.graph().overlayOf(owner)->curves.front().values.size(), before.size());
        QPointer<WindowFit> open(window);
        AnswerQuestion(window, "閉じる");
        if (std::string(way) == "cancel") Button(window, "CancelButton")->click();
        else if (std::string(way) == "escape") QTest::keyClick(window, Qt::Key_Escape);
        else window->close();
        QVERIFY(QTest::qWaitFor([&] { return open.isNull(); }));
        QCOMPARE(s.ws.LayerThickness(1), 60.0);
        QCOMPARE(s.ws.LayerThickness(2), 95.0);
        QVERIFY(!s.ws.ChangeData);
        QVERIFY(s.simulatedT() == before);
        QVERIFY(!s.graph().overlayOf(owner));
        QVERIFY(!s.graph().findChild<WindowLayer*>());
    }
}

void WindowFitTest::enterAppliesAndAnUnappliedResultIsNotThrownAway()
{
    FitSession s;
    WindowFit* window = s.openFit();
    QVERIFY(window);
    QVERIFY(Button(window, "StartButton")->isDefault());
    QVERIFY(RunFit(window));
    QVERIFY(Button(window, "ApplyButton")->isDefault());
    QVERIFY(!Button(window, "CancelButton")->isDefault());
    AnswerQuestion(window, "戻る");
    window->close();
    QVERIFY(window->isVisible());  // the user chose to go back to the result
    // Quitting asks the same first, and 戻る leaves every window open, the graph window among them.
    {
        const auto answer = answerDropQuestion("戻る");
        QVERIFY(!quitProgram());
    }
    QVERIFY(window->isVisible());
    QVERIFY(s.graph().isVisible());
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(std::abs(s.ws.LayerThickness(1) - 63) < 1e-6);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("LayerTable"));
    QCOMPARE(table->item(0, 6)->text(), QStringLiteral("63"));  // the fitted values stay after 適用
    QVERIFY(!table->item(0, 7)->text().isEmpty());
    QVERIFY(window->reportText().contains(QStringLiteral("RMS差")));
    QVERIFY(window->reportText().startsWith(QStringLiteral("No.\t材料\t膜厚 (nm)\t下限")));
}

void WindowFitTest::followsTheDocumentAndRefusesToApplyToAnotherDesign()
{
    FitSession s;
    WindowFit* window = s.openFit();
    QVERIFY(window);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("LayerTable"));
    auto* back = window->findChild<QLabel*>(QStringLiteral("BackSurfaceLine"));
    auto* light = window->findChild<QLabel*>(QStringLiteral("LightLine"));
    auto* bandTo = window->findChild<QLineEdit*>(QStringLiteral("BandTo"));
    table->item(0, 5)->setText(QStringLiteral("150"));  // the user's own bound, kept while it applies
    s.ws.LayerThickness(2) = 97;
    s.ws.UramenKyomen = false;
    s.ws.IncidentAngle = 30;
    s.ws.IncidentPolarisation = Polarisation::S;
    QTRY_COMPARE(table->item(1, 2)->text(), QStringLiteral("97"));
    QCOMPARE(back->text(), QStringLiteral("基板裏面: 粗面"));
    QCOMPARE(light->text(), QStringLiteral("入射角: 30° s偏光"));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("150"));
    s.ws.CountMaxData = 41;  // another reference: its own band
    QTRY_COMPARE(bandTo->text(), QStringLiteral("600"));

    s.ws.UramenKyomen = true;
    s.ws.IncidentAngle = 0;
    s.ws.LayerThickness(2) = 95;
    s.ws.CountMaxData = 81;
    QTRY_COMPARE(bandTo->text(), QStringLiteral("800"));
    QVERIFY(RunFit(window));
    // The stack gains a layer after the fit: the result is no longer the design's, and the next fit
    // draws its curve for the new stack.
    s.ws.LayerNumber = 3;
    s.ws.LayerNameOfMaterials(3) = "High";
    s.ws.LayerThickness(3) = 10;
    Button(window, "ApplyButton")->click();
    QCOMPARE(s.io.messages.back(), std::string("フィットの後で設計または測定データ(層、基板、基板裏面、光、波長範囲)が変わったため、"
                                               "適用できません。もう一度フィットしてください。"));
    QCOMPARE(s.ws.LayerThickness(1), 60.0);
    // Then the window lets the result go with the design it belonged to.
    QTRY_COMPARE(table->rowCount(), 3);
    QVERIFY(!Button(window, "ApplyButton")->isEnabled());
    QVERIFY(!Button(window, "SaveButton")->isEnabled());
    QVERIFY(table->item(0, 6)->text().isEmpty());
    QVERIFY(!s.graph().overlayOf(window));
    QVERIFY(RunFit(window));
    QCOMPARE(table->item(2, 7)->text().isEmpty(), false);
}

void WindowFitTest::heldLayersShowNoErrorAndBadTextIsNamed()
{
    FitSession s;
    WindowFit* window = s.openFit();
    QVERIFY(window);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("LayerTable"));
    table->item(1, 4)->setText(QStringLiteral("abc"));
    Button(window, "StartButton")->click();
    QCOMPARE(s.io.messages.back(), std::string("層 2 の下限(abc)が数値ではありません。"));
    table->item(1, 4)->setText(QStringLiteral("0"));
    table->item(1, 3)->setCheckState(Qt::Unchecked);
    QVERIFY(RunFit(window));
    QCOMPARE(table->item(1, 7)->text(), QStringLiteral("—"));
    QVERIFY(table->item(0, 7)->text() != QStringLiteral("—"));
}

void WindowFitTest::settingsThatCannotFitAreRefusedWithAMessage()
{
    FitSession s;
    WindowFit* window = s.openFit();
    QVERIFY(window);
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("LayerTable"));
    table->item(0, 3)->setCheckState(Qt::Unchecked);
    table->item(1, 3)->setCheckState(Qt::Unchecked);
    Button(window, "StartButton")->click();
    QCOMPARE(s.io.messages, std::vector<std::string>{"可変の層がありません。フィットする層に印を付けてください。"});
    table->item(0, 3)->setCheckState(Qt::Checked);
    table->item(0, 5)->setText(QStringLiteral("50"));  // below the present 60 nm
    Button(window, "StartButton")->click();
    QCOMPARE(s.io.messages.back(), std::string("層 1 の膜厚(60)が下限と上限の範囲外です。"));
    QVERIFY(!Button(window, "ApplyButton")->isEnabled());
    QCOMPARE(s.ws.LayerThickness(1), 60.0);
}

QTEST_MAIN(WindowFitTest)
#include "windowfit_test.moc"
