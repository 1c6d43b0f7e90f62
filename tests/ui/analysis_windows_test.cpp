// What every analysis window shares as the user meets it: tab goes through the controls in reading
// order, a table or list is one stop of it, its cells reached with the arrows, and every field is
// wide enough to show the whole value it starts with, also when the window is made as small as it
// lets itself be made, where every control still lies wholly within it.

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "ui/analysis/analysisrun.h"
#include "ui/analysis/colourwindow.h"
#include "ui/analysis/designwindow.h"
#include "ui/analysis/windowcharacterise.h"
#include "ui/analysis/windowfit.h"
#include "ui/analysis/windowtolerance.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// High 60 nm and Low 95 nm on Glass, simulated from 400 to 800 nm, with the simulated spectrum as
// the measured one.
struct Session : StartedApp {
    Session() : StartedApp({"High", "Low", "Glass"})
    {
        ws.SubstrateFileName = "Glass";
        ws.LayerNumber = 2;
        ws.LayerNameOfMaterials(1) = "High";
        ws.LayerThickness(1) = 60;
        ws.LayerNameOfMaterials(2) = "Low";
        ws.LayerThickness(2) = 95;
        BuildGridByAddition(ws, io, 400, 800, 10, 1000);
        NewCalcMultiRT(ws, io);
        for (Integer i = 1; i <= ws.CountMax; ++i) {
            ws.WavelengthData(i) = ws.Wavelength(i);
            ws.Transmittance(i) = ws.SimuT(i);
            ws.Reflectance(i) = ws.SimuR(i);
        }
        ws.CountMaxData = ws.CountMax;
        ws.CalcFinish = true;
        ws.ChangeData = false;
    }
};

// The controls that tab reaches, in the order it reaches them, by their names.
QStringList TabStops(QWidget* window)
{
    QStringList stops;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && !w->objectName().startsWith("qt_"))
            stops << w->objectName();
    }
    return stops;
}

struct AnalysisWindowCase {
    const char* name;
    std::function<QWidget*(App&)> open;
    QStringList stops;
};

const std::vector<AnalysisWindowCase>& Cases()
{
    static const std::vector<AnalysisWindowCase> cases = {
        {"fit", [](App& app) { return new WindowFit(app); },
         {"LayerTable", "FitT", "FitR", "BandFrom", "BandTo", "PerMaterial", "ResultsArea", "StartButton", "StopButton",
          "CopyButton", "SaveButton", "ApplyButton", "CancelButton"}},
        {"colour", [](App& app) { return new ColourWindow(app); }, {"PopupIlluminant", "PopupObserver"}},
        {"tolerance", [](App& app) { return new WindowTolerance(app); },
         {"EditSigma", "RadioButtonNm", "RadioButtonPercent", "TableMaterials", "EditTrials", "EditSeed", "GroupBox1",
          "EditTargetFrom", "EditTargetTo", "PopupQuantity", "EditTargetValue", "PopupBound", "PushButtonExport",
          "PushButtonStop", "PushButtonStart"}},
        {"design", [](App& app) { return new DesignWindow(app); },
         {"TargetTable", "AddTargetButton", "DeleteTargetButton", "OpenTargetsButton", "SaveTargetsButton", "LayerTable",
          "Refine", "Needle", "ThickStart", "ThickMaterial", "ThickOptical", "MinThickness", "MaxTotal", "MaxLayers",
          "CandidateList", "StartButton", "StopButton", "ApplyButton", "CancelButton"}},
        {"film", [](App& app) { return new WindowCharacterise(app); },
         {"PopupLayer", "PopupModel", "Terms", "ParameterTable", "FitThickness", "ThicknessLower", "ThicknessUpper",
          "FitT", "FitR", "Fraction", "Percent", "BandFrom", "BandTo", "StartButton", "StopButton", "SaveButton",
          "CloseButton"}},
    };
    return cases;
}

const AnalysisWindowCase& CaseOfThisRow()
{
    QFETCH(int, index);
    return Cases()[static_cast<std::size_t>(index)];
}

// The case's window, shown and active; nothing when it never becomes active.
QWidget* OpenInFront(Session& s, const AnalysisWindowCase& c)
{
    QWidget* window = c.open(*s.app);
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

}  // namespace

class AnalysisWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void tabFollowsTheReadingOrder_data();
    void tabFollowsTheReadingOrder();
    void everyFieldShowsItsWholeText_data() { tabFollowsTheReadingOrder_data(); }
    void everyFieldShowsItsWholeText();
    void theSmallestWindowShowsItsContent_data() { tabFollowsTheReadingOrder_data(); }
    void theSmallestWindowShowsItsContent();
    void theLastProgressIsShownBeforeTheResult();
};

void AnalysisWindowsTest::tabFollowsTheReadingOrder_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < Cases().size(); ++i) QTest::newRow(Cases()[i].name) << static_cast<int>(i);
}

void AnalysisWindowsTest::tabFollowsTheReadingOrder()
{
    const AnalysisWindowCase& c = CaseOfThisRow();
    Session s;
    QWidget* window = OpenInFront(s, c);
    QVERIFY(window);
    QCOMPARE(TabStops(window), c.stops);

    // Tab leaves a table or list for the next control, however many cells it has.
    if (auto* add = window->findChild<QPushButton*>(QStringLiteral("AddTargetButton"))) add->click();
    for (qsizetype at = 0; at + 1 < c.stops.size(); ++at) {
        auto* view = window->findChild<QAbstractItemView*>(c.stops[at]);
        if (!view) continue;
        QVERIFY2(view->model()->rowCount() > 0, qPrintable(view->objectName()));
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), c.stops[at + 1]);
    }
    window->close();
}

// The window's fields that are too narrow for their whole text, by their names and texts.
QStringList CutFields(QWidget* window)
{
    QStringList cut;
    for (auto* field : window->findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(window) || field->objectName().startsWith("qt_")) continue;
        const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int needed = field->fontMetrics().horizontalAdvance(field->text()) + 2 * frame + 4;
        if (needed > field->width()) cut << field->objectName() + " \"" + field->text() + "\"";
    }
    return cut;
}

void AnalysisWindowsTest::everyFieldShowsItsWholeText()
{
    Session s;
    QWidget* window = OpenInFront(s, CaseOfThisRow());
    QVERIFY(window);
    QVERIFY2(CutFields(window).isEmpty(), qPrintable(CutFields(window).join(", ")));
    window->close();
}

void AnalysisWindowsTest::theSmallestWindowShowsItsContent()
{
    Session s;
    QWidget* window = OpenInFront(s, CaseOfThisRow());
    QVERIFY(window);
    window->resize(1, 1);
    QVERIFY(window->minimumWidth() > 1 && window->minimumHeight() > 1);
    QTRY_COMPARE(window->size(), window->minimumSize());
    QStringList outside;
    for (auto* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->objectName().isEmpty() || control->objectName().startsWith("qt_"))
            continue;
        const QRect within(control->mapTo(window, QPoint(0, 0)), control->size());
        // Controls at fixed places have the sizes they were given; laid out ones are not squeezed.
        const bool squeezed = window->layout() && (control->width() < control->minimumSizeHint().width() ||
                                                   control->height() < control->minimumSizeHint().height());
        if (!window->rect().contains(within) || squeezed) outside << control->objectName();
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(", ")));
    QVERIFY2(CutFields(window).isEmpty(), qPrintable(CutFields(window).join(", ")));
    window->close();
}

// The thread leaves its last progress and ends while the window is still showing the one before.
void AnalysisWindowsTest::theLastProgressIsShownBeforeTheResult()
{
    std::vector<int> shown;
    std::atomic<bool> firstShown{false};
    std::optional<int> result;
    AnalysisRun<int, int> run(
        [&](const int& progress) {
            shown.push_back(progress);
            firstShown = true;
            while (!run.ended()) std::this_thread::yield();
        },
        [&](int outcome) { result = outcome; });
    run.start([&] {
        run.leave([](int& progress) { progress = 1; });
        while (!firstShown) std::this_thread::yield();
        run.leave([](int& progress) { progress = 2; });
        return 7;
    });
    QTRY_VERIFY(result);
    QCOMPARE(*result, 7);
    QCOMPARE(shown, (std::vector<int>{1, 2}));
}

QTEST_MAIN(AnalysisWindowsTest)
#include "analysis_windows_test.moc"
