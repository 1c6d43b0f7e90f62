// The export window: what it writes for each separator, cancelling, a file that cannot be
// written, and the save dialog completing a bare name with ".dat".

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/dialogs/windowoutput.h"
#include "ui/shell/qtuserio.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// Reads the whole file as raw bytes, so the comparison sees exactly the separators and newlines
// that were written. A file that cannot be opened yields an empty string rather than an error.
std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A simulated spectrum of two points, as the settings window leaves it.
void simulateTwoPoints(Workspace& ws)
{
    // The spectrum arrays are indexed from 1, so a count of 2 covers entries 1 and 2.
    ws.CountMax = 2;
    ws.Wavelength(1) = 400;
    // The wavelength is computed as the sum 400 + 0.1 × 3 rather than written as a literal, yet
    // the expected export still reads "400.3".
    ws.Wavelength(2) = 400 + 0.1 * 3;
    ws.SimuT(1) = 0.9;
    ws.SimuT(2) = 0.875;
    ws.SimuR(1) = 0.1;
    // This value is small enough that both expected outputs show it in exponent form, 1.25e-05.
    ws.SimuR(2) = 1.25e-05;
    ws.CalcFinish = true;
}

// Returns a QPointer so that a test can later see the window's deletion as the pointer turning
// null. If the graph never becomes the active window, it returns null before touching the menu.
QPointer<WindowOutput> openExportWindow(StartedApp& s)
{
    s.bringGraphToFront();
    if (!QTest::qWaitForWindowActive(&s.graph())) return nullptr;
    // The menu items are enabled according to the window that is in front, so the wait above has
    // to come first.
    s.app->menuBar().enableMenuItems();
    s.app->menuBar().item(QStringLiteral("DataOutput"))->trigger();
    return s.graph().findChild<WindowOutput*>(QStringLiteral("WindowOutput"));
}

// Looks the button up by object name and yields null if no such child exists.
QPushButton* button(QWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(QString::fromUtf8(name));
}

}  // namespace

class ExportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void writesTheSpectrumWithTheChosenSeparator_data();
    void writesTheSpectrumWithTheChosenSeparator();
    void cancellingTheSaveDialogWritesNothing();
    void aFileThatCannotBeWrittenIsReportedAndTheWindowStays();
    void saveDialogCompletesABareName_data();
    void saveDialogCompletesABareName();
};

// Each row gives the separator choice and the exact file expected: a header line and two data
// lines, each ending in a newline.
void ExportWindowTest::writesTheSpectrumWithTheChosenSeparator_data()
{
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tab, as the window opens") << false
        << "WaveLength (nm)\tTransmittance\tReflectance\n400\t0.9\t0.1\n400.3\t0.875\t1.25e-05\n";
    QTest::newRow("comma") << true
        << "WaveLength (nm),Transmittance,Reflectance\n400,0.9,0.1\n400.3,0.875,1.25e-05\n";
}

void ExportWindowTest::writesTheSpectrumWithTheChosenSeparator()
{
    // One run per data row: one with the tab that the window opens with, and one with a comma.
    QFETCH(bool, comma);
    QFETCH(QString, expected);

    StartedApp s({"SiO2"});
    simulateTwoPoints(s.ws);
    ScratchFolder userFiles;
    // The old file is longer than the new export, so any leftover tail from it would make the
    // exact comparison below fail.
    const auto file = userFiles.write("spectrum.dat", "an older export, longer than the new one\n");
    // This queued path is the answer that the next save dialog will give.
    s.io.saveAnswers.push_back(file);

    QPointer<WindowOutput> output = openExportWindow(s);
    QVERIFY(output && output->isVisible());
    QCOMPARE(output->windowTitle(), QStringLiteral("データ書き出し"));
    QVERIFY(!output->isModal());
    auto* tab = output->findChild<QRadioButton*>(QStringLiteral("RadioButton1"));
    QVERIFY(tab->isChecked());
    if (comma) output->findChild<QRadioButton*>(QStringLiteral("RadioButton2"))->click();
    // Clicking the comma button has to clear the tab button, because the two choices exclude each
    // other.
    QVERIFY(tab->isChecked() != comma);
    // The first button starts the export, which asks for a file name through the stubbed user IO.
    button(output, "PushButton1")->click();

    QCOMPARE(s.io.saveRequests.size(), std::size_t{1});
    QCOMPARE(s.io.saveRequests[0].kind, FileKind::Export);
    QCOMPARE(s.io.saveRequests[0].proposedName, std::string("untitled"));
    QCOMPARE(QString::fromStdString(contentsOf(file)), expected);
    QVERIFY(s.io.messages.empty());
    // A successful export closes the window. Its deletion can happen later, so QTRY_VERIFY keeps
    // processing events until the pointer becomes null.
    QTRY_VERIFY(!output);
}

void ExportWindowTest::cancellingTheSaveDialogWritesNothing()
{
    StartedApp s({"SiO2"});
    simulateTwoPoints(s.ws);
    QPointer<WindowOutput> output = openExportWindow(s);
    QVERIFY(output);
    // With no queued answer, the save request is read as a cancel. The window still closes, and no
    // message is shown.
    button(output, "PushButton1")->click();  // the queue of answers is empty: cancelled
    QCOMPARE(s.io.saveRequests.size(), std::size_t{1});
    QVERIFY(s.io.messages.empty());
    QTRY_VERIFY(!output);
}

void ExportWindowTest::aFileThatCannotBeWrittenIsReportedAndTheWindowStays()
{
    StartedApp s({"SiO2"});
    simulateTwoPoints(s.ws);
    ScratchFolder userFiles;
    // The parent folder does not exist, so writing this file has to fail.
    const auto file = userFiles.path() / "no such folder" / "untitled.dat";
    s.io.saveAnswers.push_back(file);
    QPointer<WindowOutput> output = openExportWindow(s);
    QVERIFY(output);
    button(output, "PushButton1")->click();
    // The message names only the file name, not the whole path.
    QCOMPARE(s.io.messages, std::vector<std::string>{"ファイルを書き込めませんでした(untitled.dat)"});
    QVERIFY(!std::filesystem::exists(file));
    // Whatever the click set going has happened once the posted events, deletions among them, have.
    QCoreApplication::sendPostedEvents();
    // A plain sendPostedEvents does not deliver deferred deletions, so they are flushed
    // explicitly. After that, a window scheduled for deletion would already be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(output && output->isVisible());

    // The second button closes the window without exporting anything.
    button(output, "PushButton2")->click();
    QTRY_VERIFY(!output);
}

void ExportWindowTest::saveDialogCompletesABareName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    // A bare name gets ".dat" added, while a name with its own extension is kept as typed.
    QTest::newRow("no extension: .dat added") << "result" << "result.dat";
    QTest::newRow("an extension of its own: kept") << "result.txt" << "result.txt";
}

// Uses the real QtUserIO and its real file dialog, which the timers below drive instead of a user.
void ExportWindowTest::saveDialogCompletesABareName()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    ScratchFolder userFiles;
    const QString folder = QString::fromStdString(userFiles.path().string());
    // Types the name into the dialog's own name field and accepts, once the dialog is up.
    QTimer typist;
    // Polls every 10 ms until the active modal widget is a file dialog with a name field. It then
    // stops itself, types the full path and accepts the dialog.
    QObject::connect(&typist, &QTimer::timeout, &typist, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) return;
        typist.stop();
        name->setText(folder + QLatin1Char('/') + typed);
        static_cast<QDialog*>(dialog)->accept();
    });
    typist.start(10);
    // Should the dialog never come up as expected, it is closed rather than left hanging.
    QTimer guard;
    guard.setSingleShot(true);
    // If the dialog never comes up as expected, closing whatever modal window is open lets
    // saveFile return. The test then fails on has_value instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, &guard, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    guard.start(5000);

    QtUserIO io;
    // This call blocks inside the dialog. The two timers fire from the event loop that the dialog
    // runs.
    const auto file = io.saveFile(FileKind::Export, "untitled");
    QVERIFY(file.has_value());
    // The folder part is compared too, so the typed folder must survive unchanged and only the
    // extension may be added.
    QCOMPARE(QString::fromStdString(file->string()), folder + QLatin1Char('/') + chosen);
}

QTEST_MAIN(ExportWindowTest)
#include "export_window_test.moc"
