// The characterisation window as the user drives it from the menu: when it is offered, a fit of a
// film's model whose curve the graph shows until the window closes, the film saved as a new
// material, and settings refused with a message.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/characterisation.h"
#include "engine/grid.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/nkfile.h"
#include "ui/analysis/windowcharacterise.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// The fitted values in column 6 must match these five values within a relative 1e-5. They are in
// parameter-table row order; row 0 is Eg and row 2 is E0, as the refusal messages name them.
const DispersionModel kTruth{DispersionKind::TaucLorentz, 0, {3.4, 150, 4.8, 1.6, 2.4}};

// One layer of Start (n = 2.2) 300 nm thick on Glass; the reference spectrum is that of a
// Tauc–Lorentz film 310 nm thick, every 5 nm from 350 to 1000 nm.
struct Session : StartedApp {
    // The base constructor starts the application with no material files, so Start and Glass are
    // written here. userFolder, a member, already exists when its path is used for the user
    // materials.
    explicit Session(bool withReference = true)
    {
        materialsFolder.write("Start.nk", ConstantMaterial(2.2));
        materialsFolder.write("Glass.nk", ConstantMaterial(1.52));
        ws.UserMaterialsFolder = userFolder.path() / "Materials";
        ws.SubstrateFileName = "Glass";
        ws.UramenKyomen = true;
        ws.SequentialSim = true;
        ws.LayerNumber = 1;
        ws.LayerNameOfMaterials(1) = "Start";
        ws.LayerThickness(1) = 300;
        std::vector<double> wavelength;
        // Steps of 5 from 350 stay exact in double, so 1000 is included and the list has 131
        // points.
        for (double w = 350; w <= 1000; w += 5) wavelength.push_back(w);
        // Without a reference, CountMaxData is never set, and the test expects the window not to
        // be offered.
        if (withReference) {
            Design truth = *DesignOfDocument(ws, wavelength).design;
            SetFilm(truth, 0, kTruth, 310);
            const Spectrum measured = Simulate(truth);
            for (std::size_t i = 0; i < wavelength.size(); ++i) {
                ws.WavelengthData(i + 1) = wavelength[i];
                ws.Transmittance(i + 1) = measured.T[i];
                ws.Reflectance(i + 1) = measured.R[i];
            }
            ws.CountMaxData = static_cast<Integer>(wavelength.size());
        }
        // The simulation grid uses the same 350 to 1000 nm in 5 nm steps as the reference.
        // ChangeData is cleared afterwards so the fit can be checked to leave it false.
        BuildGridByAddition(ws, io, 350, 1000, 5, 1000);
        NewCalcMultiRT(ws, io);
        ws.CalcFinish = true;
        ws.ChangeData = false;
    }

    bool offered() { return offers(QStringLiteral("CalCharacterise")); }
    WindowCharacterise* open()
    {
        return StartedApp::open<WindowCharacterise>(QStringLiteral("CalCharacterise"), QStringLiteral("WindowCharacterise"));
    }

    ScratchFolder userFolder;
};

QTableWidget* Parameters(QWidget* window) { return window->findChild<QTableWidget*>(QStringLiteral("ParameterTable")); }

// Starts near the truth (Tauc–Lorentz is the window's first choice) and waits for the fit's end.
bool RunFit(WindowCharacterise* window)
{
    // Column 2 holds the start values. Each start sits near its value in kTruth, e.g. 160 against
    // 150.
    const char* near[] = {"3.3", "160", "4.7", "1.5", "2.5"};
    for (int row = 0; row < 5; ++row) Parameters(window)->item(row, 2)->setText(QString::fromUtf8(near[row]));
    Button(window, "StartButton")->click();
    // The save button becoming enabled is taken as the fit's end, with up to 60 s allowed.
    return QTest::qWaitFor([&] { return Button(window, "SaveButton")->isEnabled(); }, 60000);
}

// Answers the name dialog with the name, once it shows.
std::unique_ptr<QTimer> NameWhenAsked(const QString& name)
{
    // The modal window named MaterialNameDialog is cast to QInputDialog before its text is set and
    // it is accepted.
    return whenModalShows(QStringLiteral("MaterialNameDialog"), [name](QWidget* dialog) {
        auto* ask = static_cast<QInputDialog*>(dialog);
        ask->setTextValue(name);
        ask->accept();
    });
}

}  // namespace

// Each slot builds its own Session, so every case starts from the same one-layer document and
// reference spectrum.
class WindowCharacteriseTest : public QObject {
    Q_OBJECT

private slots:
    void offeredWithASubstrateLayersAndAReferenceSpectrum();
    void fitsTheFilmAndShowsItsCurveUntilClosed();
    void savesTheFilmAsANewMaterialAndAsksBeforeReplacingOne();
    void settingsThatCannotFitAreRefusedWithAMessage();
};

void WindowCharacteriseTest::offeredWithASubstrateLayersAndAReferenceSpectrum()
{
    // Only the session with a reference spectrum is offered the command; both are temporaries
    // dropped at once.
    QVERIFY(Session(true).offered());
    QVERIFY(!Session(false).offered());
}

void WindowCharacteriseTest::fitsTheFilmAndShowsItsCurveUntilClosed()
{
    Session s;
    WindowCharacterise* window = s.open();
    QVERIFY(window);
    QCOMPARE(s.open(), window);  // one instance
    const std::vector<double> before = s.simulatedT();
    QVERIFY(RunFit(window));
    for (int row = 0; row < 5; ++row) {
        const double fitted = TextToNumber(Parameters(window)->item(row, 6)->text().toStdString());
        // The tolerance scales with each value: for 150 a fitted value must lie within 0.0015.
        QVERIFY2(std::abs(fitted - kTruth.values[row]) < 1e-5 * kTruth.values[row],
                 qPrintable(Parameters(window)->item(row, 6)->text()));
    }
    // The graph lays the fitted curve over the design's own, which stays as it was.
    const QObject* owner = window;
    QVERIFY(s.graph().overlayOf(owner));
    QVERIFY(s.simulatedT() == before);
    QCOMPARE(s.ws.LayerThickness(1), 300.0);
    QVERIFY(!s.ws.ChangeData);
    window->close();
    // Closing the window removes the overlay it owned, while the design's own transmittance stays
    // unchanged throughout.
    QVERIFY(!s.graph().overlayOf(owner));
    QVERIFY(s.simulatedT() == before);
    QVERIFY(s.io.messages.empty());
}

void WindowCharacteriseTest::savesTheFilmAsANewMaterialAndAsksBeforeReplacingOne()
{
    Session s;
    WindowCharacterise* window = s.open();
    QVERIFY(window);
    QVERIFY(RunFit(window));
    {
        // The timer must live until the click returns, because the name dialog blocks inside it.
        // The block's end then destroys the timer.
        const auto answer = NameWhenAsked(QStringLiteral("Film"));
        Button(window, "SaveButton")->click();
    }
    const auto file = s.ws.UserMaterialsFolder / "Film.nk";
    QVERIFY(std::filesystem::exists(file));
    const auto listed = [&] {
        for (Integer i = 1; i <= s.ws.MaterialsNumberOfFile; ++i) {
            if (s.ws.MaterialsName(i) == "Film") return true;
        }
        return false;
    };
    // The new material must appear in the workspace's list of materials as well as on disk, and
    // its comment must record the fitted model.
    QVERIFY(listed());
    const auto read = ReadMaterialFile(s.ws, "Film");
    QVERIFY(read && read->comment);
    QVERIFY(read->comment->find("Model: Tauc-Lorentz: Eg = 3.4") != std::string::npos);

    // The same name again: kept when the user says no.
    std::filesystem::resize_file(file, 10);
    {
        // The file was shortened to 10 bytes first, so a replacement would show as a change of
        // size. Saying no to the replace prompt must keep it as it is.
        const auto answer = NameWhenAsked(QStringLiteral("Film"));
        const auto no = pressWhenShown(QStringLiteral("ReplacePrompt"), QStringLiteral("NoButton"));
        Button(window, "SaveButton")->click();
    }
    QCOMPARE(std::filesystem::file_size(file), std::uintmax_t{10});

    {
        // A name with a dot is refused with the only message of this case, and no file is written
        // for it.
        const auto answer = NameWhenAsked(QStringLiteral("Fi.lm"));
        Button(window, "SaveButton")->click();
    }
    QCOMPARE(s.io.messages.size(), std::size_t{1});
    QVERIFY(s.io.messages.back().find("は材料名に使えません") != std::string::npos);
    QVERIFY(!std::filesystem::exists(s.ws.UserMaterialsFolder / "Fi.lm.nk"));
}

void WindowCharacteriseTest::settingsThatCannotFitAreRefusedWithAMessage()
{
    Session s;
    WindowCharacterise* window = s.open();
    QVERIFY(window);
    QTableWidget* table = Parameters(window);
    // A start value that is not a number is refused with a message naming Eg.
    table->item(0, 2)->setText(QStringLiteral("abc"));
    Button(window, "StartButton")->click();
    QCOMPARE(s.io.messages.back(), std::string("パラメータ Eg の開始値が数値ではありません。"));
    table->item(0, 2)->setText(QStringLiteral("3.5"));
    // Column 3 is E0's lower bound. Raising it to 9 puts the start of 6 outside 9 to 50, so the
    // fit is refused, save stays disabled, and closing leaves the simulated transmittance
    // unchanged.
    table->item(2, 3)->setText(QStringLiteral("9"));  // E0 from 9 to 50 leaves its start of 6 outside
    Button(window, "StartButton")->click();
    QCOMPARE(s.io.messages.back(), std::string("パラメータ E0 の開始値(6)が下限と上限(9 から 50)の範囲外です。"));
    QVERIFY(!Button(window, "SaveButton")->isEnabled());
    const std::vector<double> before = s.simulatedT();
    window->close();
    QVERIFY(s.simulatedT() == before);
}

// QTEST_MAIN provides main() for this case class; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(WindowCharacteriseTest)
#include "windowcharacterise_test.moc"
