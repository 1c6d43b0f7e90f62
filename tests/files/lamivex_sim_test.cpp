/*
 * Runs the lamivex-sim program as a child process and checks its exit status, standard output and
 * standard error lines against text built in this process from the same library routines.
 * expectedTable and expectedBand load the two-layer design into a Workspace, build the wavelength
 * grid and compute the spectrum or the tolerance band, so each test can compare the program's
 * output byte for byte. The tests cover the spectrum, the band, colours, views inside the stack,
 * the angle scan, output to files and pipes, and the refusals. Refusals exit with status 1 for
 * reported problems and 2 for usage errors. Each test that needs files gets its own ScratchFolder.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/colour.h"
#include "analysis/tolerance.h"
#include "analysis/tolerancetable.h"
#include "engine/grid.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "engine/workspace.h"
#include "files/exportfile.h"
#include "files/layerfile.h"
#include "files/textfile.h"
#include "support/recording_io.h"
#include "support/test_files.h"
#include "support/scratch_folder.h"
#include "support/tool_documents.h"
#include "support/tool_run.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;
using testing::fileText;
using testing::linesOf;
using testing::ToolRun;

// The defaults run the built program from the current folder; a test passes another program path
// to run a copied binary, or another working folder so that relative design names resolve inside a
// scratch folder.
ToolRun runTool(const std::vector<std::string>& args, const std::filesystem::path& program = LAMIVEX_SIM,
                const std::filesystem::path& workingFolder = ".")
{
    return testing::runTool(program, args, workingFolder);
}

using testing::kToolData;
using testing::kToolMaterials;
using testing::kTwoLayers;

// What the application computes for the design, by the routines the tool is built from.
std::string expectedTable(bool specularBack, char separator, double start, double end, double step, double angle = 0,
                          Polarisation polarisation = Polarisation::Mean)
{
    Workspace ws = testing::LayerFileDocument(kTwoLayers);
    RecordingIO io;
    // These settings are made before the grid is built so the computation below sees them;
    // UramenKyomen follows specularBack just as the tool's --specular-back option is expected to
    // set it.
    ws.UramenKyomen = specularBack;
    ws.IncidentAngle = angle;
    ws.IncidentPolarisation = polarisation;
    // The reference grid must build, or the expected table would describe no wavelengths and the
    // comparison would mean nothing.
    EXPECT_TRUE(BuildGridByAddition(ws, io, start, end, step, 1000));
    NewCalcMultiRT(ws, io);
    // Any message recorded while computing fails the test, so the reference is never a result the
    // library itself complained about.
    EXPECT_TRUE(io.messages.empty());
    // The table is formatted with the separator the tool was given, so the two outputs can be
    // compared as whole strings.
    return SpectrumText(ws, separator);
}

// With no options the tool uses the range saved in the design, 400 to 800 nm by 50: (800 - 400) /
// 50 + 1 = 9 rows.
TEST(LamivexSim, WritesTheSpectrumOfTheDesignOnItsSavedRange)
{
    const ToolRun run = runTool({"--materials", kToolMaterials.string(), kTwoLayers.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.out, expectedTable(false, '\t', 400, 800, 50));

    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 10u);  // heading and 400, 450, ..., 800
    EXPECT_EQ(lines[0], "WaveLength (nm)\tTransmittance\tReflectance");
    // The six characters cover the wavelength, a tab, the transmittance and the next tab, so only
    // an exact "0" passes; a value like "0.5" would give "400\t0." and fail.
    EXPECT_EQ(lines[1].substr(0, 6), "400\t0\t");  // a rough back surface transmits nothing specular
    EXPECT_EQ(lines[9].substr(0, 6), "800\t0\t");
}

// The output file already holds text, so the test also shows that the tool replaces it rather than
// appending to it.
TEST(LamivexSim, RangeSeparatorBackSurfaceAndOutputFileFromTheCommandLine)
{
    const ScratchFolder dir;
    const auto output = dir.write("spectrum.dat", "an older export\n");
    const ToolRun run = runTool({"--comma", "--range", "420", "700", "35", "--specular-back", "--output", output.string(),
                             "--materials", kToolMaterials.string(), kTwoLayers.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.errors.empty());
    // With --output given, standard output must stay empty.
    EXPECT_EQ(run.out, "");
    const std::string table = fileText(output);
    EXPECT_EQ(table, expectedTable(true, ',', 420, 700, 35));
    const auto lines = linesOf(table);
    // 420 to 700 by 35 is (700 - 420) / 35 = 8 steps, so 9 rows plus the heading make 10 lines,
    // the last starting at 700.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "WaveLength (nm),Transmittance,Reflectance");
    EXPECT_EQ(lines[9].substr(0, 4), "700,");
}

// The band the application's routines give for the design on the range, every material scattered alike.
std::string expectedBand(MaterialScatter scatter, ScatterUnit unit, int trials, std::uint64_t seed)
{
    // The band is built on the same design, back surface and grid that the tolerance test passes
    // on the command line.
    Workspace ws = testing::LayerFileDocument(kTwoLayers);
    RecordingIO io;
    ws.UramenKyomen = true;
    EXPECT_TRUE(BuildGridByAddition(ws, io, 420, 700, 35, 1000));
    // The wavelengths run from Wavelength(1) for CountMax values, so the band covers exactly the
    // grid just built; indexing starts at 1.
    const DocumentDesign document = DesignOfDocument(ws, {&ws.Wavelength(1), &ws.Wavelength(1) + ws.CountMax});
    ToleranceSettings settings;
    settings.randomUnit = unit;
    // Each material of the design gets the same scatter, as the single --tolerance value implies.
    settings.materials.assign(document.design->materials.size(), scatter);
    settings.trials = trials;
    settings.seed = seed;
    return ToleranceTable(*RunTolerance(*document.design, settings), '\t');
}

TEST(LamivexSim, ToleranceOptionWritesTheBandInsteadOfTheSpectrum)
{
    const std::vector<std::string> common{"--materials", kToolMaterials.string(), "--specular-back", "--range", "420", "700", "35"};
    // Each case lists only its tolerance options; the lambda puts the shared options in front and
    // the design name last.
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), common.begin(), common.end());
        args.push_back(kTwoLayers.string());
        return runTool(args);
    };
    // A trailing "%" selects the percent unit, so "1.5%" becomes a scatter of {1.5, 0} in
    // ScatterUnit::Percent.
    const ToolRun percent = run({"--tolerance", "1.5%", "--trials", "300", "--seed", "9"});
    EXPECT_EQ(percent.status, 0);
    EXPECT_TRUE(percent.errors.empty());
    EXPECT_EQ(percent.out, expectedBand({1.5, 0}, ScatterUnit::Percent, 300, 9));
    // A bare number is in nanometres, and with no --trials or --seed the expected band uses 1000
    // trials and seed 1, so these must be the tool's defaults.
    EXPECT_EQ(run({"--tolerance", "2"}).out, expectedBand({2, 0}, ScatterUnit::Nanometre, 1000, 1));

    // Without scatter every percentile is the spectrum itself.
    const auto band = linesOf(run({"--tolerance", "0", "--trials", "3"}).out);
    // The spectrum uses the same specular back and range as the common options, so its rows line
    // up with the band's rows.
    const auto spectrum = linesOf(expectedTable(true, '\t', 420, 700, 35));
    ASSERT_EQ(band.size(), spectrum.size());
    EXPECT_EQ(band[0], "WaveLength (nm)\tT 5%\tT 50%\tT 95%\tR 5%\tR 50%\tR 95%");
    for (std::size_t i = 1; i < band.size(); ++i) {
        // Field counts cells from 1: cell 1 is the wavelength, cell 2 the transmittance and cell 3
        // the reflectance.
        const std::string w(Field(spectrum[i], '\t', 1)), t(Field(spectrum[i], '\t', 2)), r(Field(spectrum[i], '\t', 3));
        // With zero scatter the 5%, 50% and 95% columns each repeat the one transmittance, then
        // the one reflectance.
        EXPECT_EQ(band[i], w + "\t" + t + "\t" + t + "\t" + t + "\t" + r + "\t" + r + "\t" + r);
    }

    const ScratchFolder dir;
    const auto output = dir.write("band.txt", "an older table\n");
    // The same seed and trial count as the first run must give the same bytes in the file, while
    // standard output stays empty.
    const ToolRun toFile = run({"--tolerance", "1.5%", "--trials", "300", "--seed", "9", "--output", output.string()});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(fileText(output), percent.out);
}

TEST(LamivexSim, LightAndBackSurfaceFromTheCommandLineOrAsSavedInTheDesign)
{
    const ScratchFolder dir;
    // The copied design must contain the normal simulation line exactly; swapping only that line
    // means the light and back surface are the only things that differ from the two-layer design.
    const auto designWithSimulationLine = [&](const std::string& name, const std::string& line) {
        std::string text = fileText(kTwoLayers);
        const std::string normalLine = "400,800,50,Yes,Yes\n";
        text.replace(text.find(normalLine), normalLine.size(), line + "\n");
        return dir.write(name, text);
    };
    const auto tiltedDesign = designWithSimulationLine("tilted.layer", "400,800,50,Yes,Yes,60,p");
    const auto polishedDesign = designWithSimulationLine("polished.layer", "400,800,50,Yes,Yes,0,mean,specular-back");
    struct Case {
        std::vector<std::string> options;
        std::filesystem::path design;
        double angle;
        Polarisation polarisation;
        bool specularBack;
    };
    // Command-line options override what the design saves: the tilted design saves 60 degrees and
    // p, yet "--angle 0" gives Mean, and "--polarisation p" with no angle still gives Mean. " 30 "
    // checks that blanks around a number are accepted.
    const Case cases[] = {
        {{"--angle", "45", "--polarisation", "s"}, kTwoLayers, 45, Polarisation::S, false},
        {{"--angle", " 30 "}, kTwoLayers, 30, Polarisation::Mean, false},
        {{"--polarisation", "p"}, kTwoLayers, 0, Polarisation::Mean, false},  // along the normal both are one
        {{}, tiltedDesign, 60, Polarisation::P, false},
        {{"--polarisation", "mean"}, tiltedDesign, 60, Polarisation::Mean, false},
        {{"--angle", "0"}, tiltedDesign, 0, Polarisation::Mean, false},
        {{}, polishedDesign, 0, Polarisation::Mean, true},
        {{"--specular-back"}, polishedDesign, 0, Polarisation::Mean, true},
        {{"--specular-back", "--angle", "60", "--polarisation", "p"}, kTwoLayers, 60, Polarisation::P, true},
    };
    for (const auto& [options, design, angle, polarisation, specularBack] : cases) {
        // The trace names the options and the design so a failing case can be told apart from the
        // others.
        SCOPED_TRACE(::testing::PrintToString(options) + " on " + design.filename().string());
        std::vector<std::string> args{"--materials", kToolMaterials.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(design.string());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(run.out, expectedTable(specularBack, '\t', 400, 800, 50, angle, polarisation));
    }
    // Tilting the light and polishing the back must change the table, or the cases above could
    // pass without either setting having any effect.
    EXPECT_NE(expectedTable(false, '\t', 400, 800, 50, 60, Polarisation::P), expectedTable(false, '\t', 400, 800, 50));
    EXPECT_NE(expectedTable(true, '\t', 400, 800, 50), expectedTable(false, '\t', 400, 800, 50));
}

TEST(LamivexSim, MaterialsFolderBesideTheProgramIsTheDefault)
{
    const ScratchFolder dir;
    // The tool is copied into a scratch folder with a Materials folder beside it and run without
    // --materials; the working folder stays the test's own, so the materials can only be found
    // next to the program.
    const auto program = dir.path() / "lamivex-sim";
    std::filesystem::copy_file(LAMIVEX_SIM, program);
    std::filesystem::copy(kToolMaterials, dir.path() / "Materials");
    const ToolRun run = runTool({kTwoLayers.string()}, program);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expectedTable(false, '\t', 400, 800, 50));
}

// A layer so thick that its phase is no number: whatever the model makes of it, no table with an
// empty cell is written and called a success.
TEST(LamivexSim, ResultThatIsNoNumberIsAMessageAndWritesNothing)
{
    const ScratchFolder dir;
    // The layer thickness is 1e308 nm.
    const auto design = dir.write("huge.layer", "LayerFile ver 1.0\nLayer:\n1,TiO2,1e308\nSubstrate:\nGlass,1\n"
                                                "Simulation:\n400,800,100,Yes,Yes,0,mean,specular-back\nEOF\n");
    const auto output = dir.path() / "never.dat";
    // The four ways of writing a result are the spectrum on standard output, the spectrum to a
    // file, the colour and the band; each must exit 1 with one message and no output.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {}, {"--output", output.string()}, {"--colour"}, {"--tolerance", "1", "--trials", "3"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> args{"--materials", kToolMaterials.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(design.string());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(run.errors.size(), 1u);
        // rfind with position 0 checks that the message starts with the given text; the rest of
        // the message is not fixed.
        EXPECT_EQ(run.errors[0].rfind("計算結果が数値になりませんでした(", 0), 0u) << run.errors[0];
        // Even with --output given, no file may be created for a result that failed.
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST(LamivexSim, OutputIntoAPipeGoesToItsReaderAndAPipeWithoutOneIsRefused)
{
    const ScratchFolder dir;
    const auto pipe = dir.path() / "pipe";
    // mkfifo makes a named pipe that the tool is then asked to write into.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<std::string> args{"--materials", kToolMaterials.string(), "--output", pipe.string(), kTwoLayers.string()};

    // With no process holding the read end, the tool must report that it cannot write and exit 1,
    // rather than wait.
    const ToolRun unread = runTool(args);
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.errors, std::vector<std::string>{"ファイルを書き込めませんでした(pipe)"});

    // Opening without blocking lets the test hold the read end before any writer exists, so the
    // tool's next run finds a reader.
    const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const ToolRun read = runTool(args);
    EXPECT_EQ(read.status, 0);
    // One read of 4096 bytes is enough because the tool has exited before the read, leaving the
    // whole table in the pipe.
    std::string received(4096, '\0');
    const ssize_t got = ::read(readEnd, received.data(), received.size());
    ::close(readEnd);
    ASSERT_GT(got, 0);
    received.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(received, expectedTable(false, '\t', 400, 800, 50));
    struct stat info {};
    // lstat checks that the path is still a FIFO after the tool has written to it, not a regular
    // file put in its place.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(LamivexSim, ReportedProblemsGoToStandardErrorOneLineEach)
{
    const ScratchFolder dir;
    // Each design holds one fault: one has no Substrate section and the other has a negative layer
    // thickness.
    const auto withoutSubstrate =
        dir.write("no-substrate.layer", "LayerFile ver 1.0\nLayer:\n1,TiO2,100\nSimulation:\n400,800,50,Yes,Yes\nEOF\n");
    const auto negativeLayer = dir.write("negative.layer", "LayerFile ver 1.0\nLayer:\n1,TiO2,-30\nSubstrate:\nBK7,1\nEOF\n");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{withoutSubstrate.string()}, "レイヤーファイルに基板(Substrate:)の指定がありません。"},
        {{"--range", "0", "800", "50", kTwoLayers.string()}, "値が適切ではありません。"},
        {{"--range", "-50", "800", "50", kTwoLayers.string()}, "値が適切ではありません。"},
        {{"--range", "400", "1e400", "50", kTwoLayers.string()}, "値が適切ではありません。"},
        {{(kToolData / "missing-material.layer").string()},
         "Matrialフォルダ内のファイルが開けません(Nowhere) 。シミュレーションは中止します。"},
        {{(dir.path() / "none.layer").string()}, "ファイルが見つかりません"},
        {{(kToolMaterials / "TiO2.nk").string()}, "このファイルはレイヤーファイルではありません。"},
        {{"--range", "800", "400", "1", kTwoLayers.string()},
         "lamivex-sim: the range from 800 to 400 nm is empty; its end must be above its start"},
        {{"--range", "550", "550", "1", kTwoLayers.string()},
         "lamivex-sim: the range from 550 to 550 nm is empty; its end must be above its start"},
        {{negativeLayer.string()}, "レイヤーファイルの内容に予期しない情報、または誤りがあります。1,TiO2,-30"},
        {{dir.path().string()}, "フォルダーは開けません(" + dir.path().filename().string() + ")。ファイルを選んでください。"},
        {{"--range", "400", "800", "abc", kTwoLayers.string()}, "値が適切ではありません。"},
        {{"--range", "300", "1050", "0.25", kTwoLayers.string()},  // 3000 steps
         "プロット数が多すぎます。ステップ数を大きくするか、範囲を狭めて下さい。"},
        {{"--output", (dir.path() / "gone" / "out.dat").string(), kTwoLayers.string()},
         "ファイルを書き込めませんでした(out.dat)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args{"--materials", kToolMaterials.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        // Exactly one line goes to standard error, and nothing goes to standard output.
        EXPECT_EQ(run.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(run.out, "");
    }
}

TEST(LamivexSim, ThreeThousandPointsAreTheLimit)
{
    // 2999 steps of a quarter nanometre, exact in binary: 3000 points, one step more is refused below.
    const ToolRun run =
        runTool({"--materials", kToolMaterials.string(), "--range", "300", "1049.75", "0.25", kTwoLayers.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.errors.empty());
    const auto lines = linesOf(run.out);
    // The result is 3000 rows plus the heading; 749.75 / 0.25 = 2999 steps.
    ASSERT_EQ(lines.size(), 3001u);
    EXPECT_EQ(lines.back().substr(0, 8), "1049.75\t");
}

TEST(LamivexSim, UsageErrorsAndHelp)
{
    // Each of these must exit 2 with an empty standard output and at least one line on standard
    // error. They include angles outside the accepted range or not plain numbers, a polarisation
    // given in the wrong case, values that are not accepted for the illuminant, observer, trials
    // and seed, options that cannot be combined, and options that are missing the option they
    // need.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"--bogus", kTwoLayers.string()},
             {kTwoLayers.string(), kTwoLayers.string()},
             {"--output"},
             {"--materials"},
             {"--range", "400", "800", kTwoLayers.string()},
             {"--angle", "90", kTwoLayers.string()},
             {"--angle", "-1", kTwoLayers.string()},
             {"--angle", "45deg", kTwoLayers.string()},
             {"--angle", "nan", kTwoLayers.string()},
             {"--angle", "89.99999999999999", kTwoLayers.string()},
             {"--polarisation", "S", kTwoLayers.string()},
             {"--polarisation"},
             {"--colour", "--illuminant", "F11", kTwoLayers.string()},
             {"--colour", "--observer", "5", kTwoLayers.string()},
             {"--colour", "--observer"},
             {"--tolerance", "-1", kTwoLayers.string()},
             {"--tolerance", "%", kTwoLayers.string()},
             {"--tolerance", "2", "--trials", "0", kTwoLayers.string()},
             {"--tolerance", "2", "--trials", "100001", kTwoLayers.string()},
             {"--tolerance", "2", "--seed", "x", kTwoLayers.string()},
             {"--tolerance", "2", "--seed", "", kTwoLayers.string()},
             {"--tolerance", "2", "--seed", "-1", kTwoLayers.string()},
             {"--tolerance", "2", "--seed", "18446744073709551616", kTwoLayers.string()},
             {"--tolerance", "2", "--seed", "1.5", kTwoLayers.string()},
             {"--tolerance", "2", "--trials", "", kTwoLayers.string()},
             {"--seed", "5", kTwoLayers.string()},
             {"--tolerance", "2", "--colour", kTwoLayers.string()},
             {"--quantities", "T,GD", kTwoLayers.string()},
             {"--quantities", "", kTwoLayers.string()},
             {"--quantities", "T,", kTwoLayers.string()},
             {"--field", "0", kTwoLayers.string()},
             {"--field", "nan", kTwoLayers.string()},
             {"--admittance", "-5", kTwoLayers.string()},
             {"--field", "500", "--depth-step", "0", kTwoLayers.string()},
             {"--depth-step", "2", kTwoLayers.string()},
             {"--field", "500", "--admittance", "500", kTwoLayers.string()},
             {"--quantities", "T", "--colour", kTwoLayers.string()},
             {"--angles", "0", "90", "1", "--wavelength", "500", kTwoLayers.string()},
             {"--angles", "10", "0", "1", "--wavelength", "500", kTwoLayers.string()},
             {"--angles", "0", "10", "0", "--wavelength", "500", kTwoLayers.string()},
             {"--angles", "0", "10", "1", kTwoLayers.string()},
             {"--wavelength", "500", kTwoLayers.string()},
         }) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.errors.empty());
    }
    // Help is the only run in this test that succeeds without a design; it must exit 0 and begin
    // with the usage line.
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: lamivex-sim", 0), 0u);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    for (const char* option : {"--colour", "--illuminant", "--observer"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The heading as the table has it: tab-separated, not the blanks a reader would copy.
    EXPECT_NE(help.out.find("\"WaveLength (nm)<TAB>Transmittance<TAB>Reflectance\", where <TAB> is"), std::string::npos);
}

TEST(LamivexSim, DoubleDashEndsTheOptions)
{
    const ScratchFolder dir;
    // The design is copied to a file literally named "--comma", and the working folder is set to
    // the scratch folder so that relative name resolves.
    std::filesystem::copy_file(kTwoLayers, dir.path() / "--comma");
    const ToolRun run = runTool({"--materials", kToolMaterials.string(), "--", "--comma"}, LAMIVEX_SIM, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.out, expectedTable(false, '\t', 400, 800, 50));

    // Options before "--" still count; after it, a second name is a second design.
    EXPECT_EQ(runTool({"--comma", "--materials", kToolMaterials.string(), "--", "--comma"}, LAMIVEX_SIM, dir.path()).out,
              expectedTable(false, ',', 400, 800, 50));
    // After "--" both names are designs, and two designs are a usage error.
    EXPECT_EQ(runTool({"--", kTwoLayers.string(), "--comma"}).status, 2);
}

TEST(LamivexSim, ColourOfTheDesignInsteadOfTheSpectrum)
{
    struct Case {
        std::vector<std::string> options;
        Illuminant illuminant;
        Observer observer;
        bool specularBack;
        char separator;
    };
    const Case cases[] = {
        {{}, Illuminant::D65, Observer::TwoDegree, false, '\t'},
        {{"--illuminant", "A", "--observer", "10", "--specular-back"}, Illuminant::A, Observer::TenDegree, true, '\t'},
        {{"--observer", "2", "--illuminant", "D50", "--comma", "--range", "600", "700", "50"}, Illuminant::D50,
         Observer::TwoDegree, false, ','},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--colour", "--materials", kToolMaterials.string(), kTwoLayers.string()};
        // The case's options go right after "--colour", so the options appear in a different order
        // in each case.
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0) << ::testing::PrintToString(args);
        EXPECT_TRUE(run.errors.empty());

        // The expected colours come straight from the saved design; no grid is built, so the range
        // option in the third case must not change the colours.
        Workspace ws = testing::LayerFileDocument(kTwoLayers);
        ws.UramenKyomen = c.specularBack;
        const DesignColours expected = ColoursOfDocumentDesign(ws, c.illuminant, c.observer);
        const std::string sep(1, c.separator);
        std::vector<std::string> expectedLines = {"Quantity" + sep + "X" + sep + "Y" + sep + "Z" + sep + "x" + sep + "y" +
                                                  sep + "L*" + sep + "a*" + sep + "b*"};
        // There are two rows, named "T" and "R", each giving the eight values in the heading's
        // order as NumberText formats them.
        for (const auto& [name, colour] : {std::pair{"T", *expected.T}, std::pair{"R", *expected.R}}) {
            std::string line = name;
            for (double v : {colour.xyz.X, colour.xyz.Y, colour.xyz.Z, colour.x, colour.y, colour.lab.L, colour.lab.a,
                             colour.lab.b})
                line += sep + NumberText(v);
            expectedLines.push_back(line);
        }
        EXPECT_EQ(linesOf(run.out), expectedLines);
    }
}

TEST(LamivexSim, ColourOfADesignWithAMissingMaterialIsAMessage)
{
    // A design naming a material with no file must make the colour run exit 1 with one message
    // containing the given phrase.
    const ToolRun run = runTool({"--colour", "--materials", kToolMaterials.string(), (kToolData / "missing-material.layer").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_NE(run.errors[0].find("色は計算できません"), std::string::npos) << run.errors[0];
}

// The lines of a table split into their cells.
std::vector<std::vector<std::string>> cellsOf(const std::string& text, char separator = '\t')
{
    // Splits each line at every separator, so "a\tb" gives {"a", "b"}, a trailing separator gives
    // an empty last cell, and a line with no separator gives a single cell.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : linesOf(text)) {
        std::vector<std::string>& row = rows.emplace_back();
        for (std::size_t begin = 0;;) {
            // find returns npos when no separator is left; min clamps that to the line's length,
            // so the last cell runs to the end of the line.
            const std::size_t end = std::min(line.find(separator, begin), line.size());
            row.push_back(line.substr(begin, end - begin));
            // Stopping only when the end reaches the line's length keeps the empty cell after a
            // trailing separator.
            if (end == line.size()) break;
            begin = end + 1;
        }
    }
    return rows;
}

TEST(LamivexSim, ViewsInsideTheStackInsteadOfTheSpectrum)
{
    const std::string materials = kToolMaterials.string(), design = kTwoLayers.string();
    // The quantities over the range: T and R as the spectrum gives them, the phase family once for
    // each light when the light is unpolarised.
    const ToolRun quantities = runTool({"--materials", materials, "--range", "400", "800", "50", "--angle", "30",
                                        "--quantities", "R,phaseR,A,T,GDDT", design});
    ASSERT_EQ(quantities.status, 0) << ::testing::PrintToString(quantities.errors);
    const auto rows = cellsOf(quantities.out);
    // At 30 degrees with unpolarised light, phaseR and GDDT each split into _s and _p columns,
    // while R, A and T stay single and keep the order they were requested in.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"WaveLength (nm)", "R", "phaseR_s", "phaseR_p", "A", "T", "GDDT_s",
                                                 "GDDT_p"}));
    const auto spectrum = cellsOf(expectedTable(false, '\t', 400, 800, 50, 30));
    ASSERT_EQ(rows.size(), spectrum.size());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], spectrum[i][0]);
        // Column 5 of the quantities table is T and column 1 is R; in the spectrum table T is cell
        // 1 and R is cell 2.
        EXPECT_EQ(rows[i][5], spectrum[i][1]);
        EXPECT_EQ(rows[i][1], spectrum[i][2]);
        // Absorptance must equal 1 - T - R to within 1e-13.
        EXPECT_NEAR(TextToNumber(rows[i][4]), 1 - TextToNumber(spectrum[i][1]) - TextToNumber(spectrum[i][2]), 1e-13);
    }
    // s light alone: no suffixes.
    EXPECT_EQ(cellsOf(runTool({"--materials", materials, "--polarisation", "s", "--quantities", "GDR", design}).out)[0],
              (std::vector<std::string>{"WaveLength (nm)", "GDR"}));

    // The views at one wavelength against depth: from half a wavelength in front to half a
    // wavelength into the substrate, the admittance over the layers alone.
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> heading;
        double first, last;
    } views[] = {
        {{"--field", "600", "--depth-step", "10", "--polarisation", "p", "--angle", "20"}, {"depth_nm", "E2"}, -300, 0},
        {{"--field", "500"}, {"depth_nm", "E2", "E2_s", "E2_p"}, -250, 0},
        {{"--admittance", "500", "--comma"}, {"depth_nm", "Y_re_s", "Y_im_s", "Y_re_p", "Y_im_p"}, 0, 0},
        {{"--index-profile", "400", "--depth-step", "7"}, {"depth_nm", "n", "k"}, -200, 0},
    };
    for (const auto& view : views) {
        std::vector<std::string> args = view.options;
        args.insert(args.begin(), {"--materials", materials});
        args.push_back(design);
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(args);
        // Only the admittance case asks for commas, and it is recognised by its second heading
        // cell.
        const bool comma = view.heading[1] == "Y_re_s";
        const auto table = cellsOf(run.out, comma ? ',' : '\t');
        EXPECT_EQ(table[0], view.heading);
        EXPECT_EQ(TextToNumber(table[1][0]), view.first);
        // The substrate's half wavelength, or the stack's bottom for the admittance.
        const double last = TextToNumber(table.back()[0]);
        EXPECT_GT(last, 0);
        if (!comma) {
            // For the tab tables the last two depths must not go backwards.
            EXPECT_EQ(last - TextToNumber(table[table.size() - 2][0]) >= 0, true);
        }
    }

    // T and R against angle: at each angle the spectrum at that angle and wavelength.
    const ToolRun angles = runTool({"--materials", materials, "--angles", "0", "60", "30", "--wavelength", "550", design});
    ASSERT_EQ(angles.status, 0);
    const auto scan = cellsOf(angles.out);
    EXPECT_EQ(scan[0], (std::vector<std::string>{"angle_deg", "T_s", "R_s", "T_p", "R_p", "T", "R"}));
    ASSERT_EQ(scan.size(), 4u);
    for (std::size_t i = 1; i < scan.size(); ++i) {
        const double angle = TextToNumber(scan[i][0]);
        EXPECT_EQ(angle, 30.0 * static_cast<double>(i - 1));
        for (const auto& [polarisation, column] : {std::pair{Polarisation::S, 1}, std::pair{Polarisation::P, 3},
                                                   std::pair{Polarisation::Mean, 5}}) {
            // A grid from 550 to 600 by 50 makes row 1 the 550 nm row, and cell 2 of that row is
            // its reflectance.
            const auto expected = cellsOf(expectedTable(false, '\t', 550, 600, 50, angle, polarisation));
            // Column + 1 picks the reflectance beside each transmittance: R_s at 2, R_p at 4 and R
            // at 6.
            EXPECT_EQ(scan[i][column + 1], expected[1][2]) << angle;
        }
    }

    // The field view also refuses a design naming a missing material, with exit 1 and a single
    // message.
    const ToolRun missing = runTool({"--field", "500", "--materials", materials, (kToolData / "missing-material.layer").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.errors.size(), 1u);
}

}  // namespace
}  // namespace lamivex
