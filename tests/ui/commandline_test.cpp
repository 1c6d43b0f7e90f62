// Files named on the command line (or by a file manager's double-click): the program opens them
// as its own commands open a chosen file.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "engine/version.h"
#include "ui/shell/commandline.h"
#include "ui/started_app.h"

using namespace lamivex;
using namespace lamivex::testing;

namespace {

// Two layers, SiO2 100 and TiO2 50, on BK7, simulated from 400 to 800. The first test checks these
// against LayerNumber, SubstrateFileName and waveMax.
constexpr std::string_view kDesign =
    "LayerFile ver 1.0\nLayer:\n1,SiO2,100\n2,TiO2,50\nSubstrate:\nBK7,2\nSimulation:\n400,800,2,Yes,Yes\nEOF\n";

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void givenDesignIsOpenedAndNamesTheWindow();
    void givenReferenceIsRead();
    void troubleWithAGivenFileIsShownAndTheProgramRunsOn_data();
    void troubleWithAGivenFileIsShownAndTheProgramRunsOn();
    void optionsAndTheDesignAreRead_data();
    void optionsAndTheDesignAreRead();
    void helpAndVersionAnswerWithoutADisplay_data();
    void helpAndVersionAnswerWithoutADisplay();
};

void CommandLineTest::givenDesignIsOpenedAndNamesTheWindow()
{
    StartedApp s({"BK7", "SiO2", "TiO2"});
    ScratchFolder userFiles;
    // The design goes in the first slot and the reference slot is left empty.
    s.app->openGivenFiles(userFiles.write("design.layer", kDesign), std::nullopt);

    QVERIFY(s.io.messages.empty());
    // No open requests means the given file was used without asking the user for a file.
    QVERIFY(s.io.openRequests.empty());
    QCOMPARE(s.ws.LayerNumber, Integer{2});
    QCOMPARE(s.ws.SubstrateFileName, std::string("BK7"));
    QCOMPARE(s.ws.waveMax, 800.0);
    // Grabbing the canvas paints it, so drawing the opened design is run as part of the test. The
    // title then carries only the file's name, without its folder.
    s.graph().findChild<QWidget*>(QStringLiteral("Canvas1"))->grab();
    QCOMPARE(s.graph().windowTitle(), QStringLiteral("design.layer"));
}

void CommandLineTest::givenReferenceIsRead()
{
    StartedApp s;
    ScratchFolder userFiles;
    // Three rows without a header line. Transmittance(3) must keep 0.6 exactly as written.
    s.app->openGivenFiles(std::nullopt, userFiles.write("measured.csv", "500,0.75,0.1\n600,0.7,0.1\n700,0.6,0.2\n"));
    QVERIFY(s.io.messages.empty());
    QCOMPARE(s.ws.CountMaxData, Integer{3});
    QCOMPARE(s.ws.Transmittance(3), 0.6);
}

void CommandLineTest::troubleWithAGivenFileIsShownAndTheProgramRunsOn_data()
{
    QTest::addColumn<bool>("asDesign");
    QTest::addColumn<QString>("content");  // empty: the file does not exist
    QTest::addColumn<QString>("message");
    QTest::newRow("missing design") << true << QString() << QStringLiteral("ファイルが見つかりません");
    QTest::newRow("missing reference") << false << QString() << QStringLiteral("ファイルが見つかりません");
    QTest::newRow("not a design") << true << QStringLiteral("500,0.7,0.1\n")
                                  << QStringLiteral("このファイルはレイヤーファイルではありません。");
}

void CommandLineTest::troubleWithAGivenFileIsShownAndTheProgramRunsOn()
{
    QFETCH(bool, asDesign);
    QFETCH(QString, content);
    QFETCH(QString, message);
    StartedApp s;
    ScratchFolder userFiles;
    // An empty content writes no file, so none.layer is a path that does not exist.
    const std::filesystem::path file = content.isEmpty() ? userFiles.path() / "none.layer"
                                                         : userFiles.write("given.layer", content.toStdString());
    // The same file is passed either as the design or as the reference, and the other slot is left
    // empty.
    s.app->openGivenFiles(asDesign ? std::optional(file) : std::nullopt, asDesign ? std::nullopt : std::optional(file));

    // Exactly one message is expected. The graph stays visible and no file name is taken on.
    QCOMPARE(s.io.messages, std::vector<std::string>{message.toStdString()});
    QVERIFY(s.graph().isVisible());
    QCOMPARE(s.ws.FileName, std::string());
    // The given file answered only its own command: the next one asks the user again.
    s.graph().runCommand(QStringLiteral("FileLayerOpen"));
    QCOMPARE(s.io.openRequests, std::vector<FileKind>{FileKind::Layer});
}

// These arguments start with the program's name, as ReadCommandLine receives them. The path with a
// space and non-ASCII characters must come back whole, and options may come before or after the
// design.
void CommandLineTest::optionsAndTheDesignAreRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("materials");
    QTest::newRow("nothing") << QStringList{"lamivex"} << QString() << QString() << QString();
    QTest::newRow("design only") << QStringList{"lamivex", "/home/u/設計 1.layer"} << QStringLiteral("/home/u/設計 1.layer")
                                 << QString() << QString();
    QTest::newRow("everything") << QStringList{"lamivex", "--materials", "/opt/m", "d.layer", "--reference", "r.csv"}
                                << QStringLiteral("d.layer") << QStringLiteral("r.csv") << QStringLiteral("/opt/m");
}

void CommandLineTest::optionsAndTheDesignAreRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, design);
    QFETCH(QString, reference);
    QFETCH(QString, materials);
    const auto text = [](const std::optional<std::filesystem::path>& path) {
        return path ? QString::fromStdString(path->string()) : QString();
    };
    const CommandLine given = ReadCommandLine(arguments);
    QCOMPARE(text(given.design), design);
    QCOMPARE(text(given.reference), reference);
    QCOMPARE(text(given.materials), materials);
}

void CommandLineTest::helpAndVersionAnswerWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer");  // a part of what is printed
    QTest::newRow("version") << QStringList{"--version"} << QString::fromStdString(VersionLine("Lamivex"));
    QTest::newRow("help") << QStringList{"--help"} << QStringLiteral("--materials <DIR>");
    QTest::newRow("help after a design and an option the application reads")
        << QStringList{"design.layer", "--materials", "/opt/m", "--help"} << QStringLiteral("[DESIGN.layer]");
}

// Help and version must print and exit with code 0 even with no window system. Standard error is
// shown when the expected text is missing.
void CommandLineTest::helpAndVersionAnswerWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    // A terminal without any window system, as over ssh.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed too, so the child cannot be pointed at another display platform
    // through this variable.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    QProcess program;
    program.setProcessEnvironment(environment);
    // QProcess passes the program separately, so these argument lists have no program name, unlike
    // the ReadCommandLine rows.
    program.start(QStringLiteral(LAMIVEX_APP), arguments);
    // The child gets up to 60 seconds. A child stuck waiting for a display fails here rather than
    // hanging the test.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(QString::fromUtf8(program.readAllStandardOutput()).contains(answer),
             qPrintable(QString::fromUtf8(program.readAllStandardError())));
}

QTEST_MAIN(CommandLineTest)
#include "commandline_test.moc"
