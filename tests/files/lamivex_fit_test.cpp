/*
 * Runs the fitting tool through runFit against measured spectra that the tests compute themselves,
 * and checks the fitted layer file, the report on the error stream and the exit status.
 * WriteMeasured simulates the two-layer design with TiO2 at 58.25 nm and silica at a chosen
 * thickness, so a correct fit must recover those values. ExpectedDesign repeats the fit in-process
 * through OpenDataFile, DefaultFitSettings and FitThicknesses to get the exact layer file text the
 * tool should print, and ThicknessesIn reads back the first two thicknesses of a saved file. The
 * tests expect status 0 on success, 1 with a single message on bad input and 2 on usage errors.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/documentfit.h"
#include "analysis/thicknessfit.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/layerfile.h"
#include "files/referencefile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"
#include "support/tool_documents.h"
#include "support/tool_run.h"

namespace lamivex {
namespace {

using testing::fileText;
using testing::RecordingIO;
using testing::ScratchFolder;
using testing::ToolRun;

using testing::kToolData;
using testing::kTwoLayers;

// Callers put the options first and the layer file and measured file last.
ToolRun runFit(std::vector<std::string> args) { return testing::runWithTestMaterials(LAMIVEX_FIT, std::move(args)); }

Workspace DesignDocument(bool specularBack)
{
    // Loads kTwoLayers and sets UramenKyomen from specularBack, the flag the tests pair with
    // --specular-back.
    Workspace ws = testing::LayerFileDocument(kTwoLayers);
    ws.UramenKyomen = specularBack;
    return ws;
}

// The spectrum of the design with TiO2 at 58.25 nm and SiO2 at 86.5 nm from 400 to 800 nm every 5 nm,
// with a heading, in fractions or percent.
std::filesystem::path WriteMeasured(const ScratchFolder& dir, bool specularBack, double scale = 1, double silica = 86.5)
{
    Workspace ws = DesignDocument(specularBack);
    // The starting file holds 55.5 and 90, as the report test shows, so a fit to this spectrum has
    // to move both layers.
    ws.LayerThickness(1) = 58.25;
    ws.LayerThickness(2) = silica;
    std::vector<double> wavelength;
    // 81 points: i from 0 to 80 gives 400, 405, and so on up to 800.
    for (int i = 0; i <= 80; ++i) wavelength.push_back(400 + 5 * i);
    const auto design = DesignOfDocument(ws, wavelength);
    // The design built for those wavelengths is simulated to T and R at each point.
    const Spectrum spectrum = Simulate(*design.design);
    // A heading row comes first; the hostile-file test skips it to find the first data row.
    std::string text = "wavelength\tT\tR\n";
    for (std::size_t i = 0; i < wavelength.size(); ++i) {
        // scale multiplies both T and R, so a scale of 100 writes the same spectrum in percent.
        text += NumberText(wavelength[i]) + "\t" + NumberText(spectrum.T[i] * scale) + "\t" +
                NumberText(spectrum.R[i] * scale) + "\n";
    }
    // Only the scale picks the file name, so calls with the same scale, even for different silica,
    // overwrite each other.
    return dir.write(scale == 1 ? "measured.dat" : "percent.dat", text);
}

// The layer file the application would save after fitting in the same way.
std::string ExpectedDesign(const std::filesystem::path& measured, bool specularBack)
{
    Workspace ws = DesignDocument(specularBack);
    RecordingIO io;
    // The RecordingIO answers the open request with the measured path, so OpenDataFile reads it
    // into the document as if it had been chosen.
    io.openAnswers.push_back(measured);
    EXPECT_TRUE(OpenDataFile(ws, io));
    // Default settings, so the text matches only tool runs given no fit options beyond the back
    // face.
    const FitSettings settings = DefaultFitSettings(ws);
    const FitResult result = FitThicknesses(*FitInputOfDocument(ws, settings).input, settings);
    // result.thickness is indexed from 0 while layers are numbered from 1.
    for (Integer j = 1; j <= ws.LayerNumber; ++j) ws.LayerThickness(j) = result.thickness[j - 1];
    return LayerFileText(ws);
}

std::vector<double> ThicknessesIn(const std::filesystem::path& layerFile)
{
    Workspace ws;
    RecordingIO io;
    // Opened through a queued answer; only two thicknesses are returned, which suits the two-layer
    // designs used here.
    io.openAnswers.push_back(layerFile);
    EXPECT_TRUE(OpenLayerFile(ws, io, true));
    return {ws.LayerThickness(1), ws.LayerThickness(2)};
}

TEST(LamivexFit, WritesTheFittedDesignAndReportsEachLayer)
{
    // The printed design must equal the in-process fit text exactly, and reloading it must give
    // 58.25 and 86.5 within 1e-6.
    const ScratchFolder dir;
    const auto measured = WriteMeasured(dir, true);
    const ToolRun run = runFit({"--specular-back", kTwoLayers.string(), measured.string()});
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
    EXPECT_EQ(run.out, ExpectedDesign(measured, true));
    const auto saved = dir.write("fitted.layer", run.out);
    const std::vector<double> fitted = ThicknessesIn(saved);
    EXPECT_NEAR(fitted[0], 58.25, 1e-6);
    EXPECT_NEAR(fitted[1], 86.5, 1e-6);

    // Seven report lines: a header, one line per layer, the unit, RMS before, RMS after and
    // iterations.
    ASSERT_EQ(run.errors.size(), 7u);
    EXPECT_EQ(run.errors[0], "layer\tmaterial\tstart\tfitted\tsigma");
    // rfind with position 0 tests a prefix: index, material, start and fitted thickness are
    // pinned, and what follows, such as sigma, is not.
    EXPECT_EQ(run.errors[1].rfind("1\tTiO2\t55.5\t58.25", 0), 0u) << run.errors[1];
    EXPECT_EQ(run.errors[2].rfind("2\tSiO2\t90\t86.5", 0), 0u) << run.errors[2];
    // Only the start and end of the unit line are fixed, leaving the printed maximum value free.
    EXPECT_EQ(run.errors[3].rfind("unit\tfraction (values up to 0.", 0), 0u) << run.errors[3];
    EXPECT_TRUE(run.errors[3].ends_with(", nearer the design)")) << run.errors[3];
    EXPECT_EQ(run.errors[4].rfind("RMS before\t", 0), 0u);
    EXPECT_EQ(run.errors[5].rfind("RMS after\t", 0), 0u);
    EXPECT_EQ(run.errors[6].rfind("iterations\t", 0), 0u);
}

TEST(LamivexFit, HostileMeasuredFilesGiveOneLineOrAFitNeverACrash)
{
    // Each case alters a valid measured file: blank or whitespace-only lines must be skipped and
    // still give the exact fit, while a zero wavelength or a NaN or infinity in any column must
    // fail with one message and no output.
    const ScratchFolder dir;
    const std::string measured = fileText(WriteMeasured(dir, true));
    // body is everything after the heading; firstRow is its first data row with its newline, so
    // text placed after firstRow lands between data rows.
    const std::string body = measured.substr(measured.find('\n') + 1);
    const std::string firstRow = body.substr(0, body.find('\n') + 1);
    const struct {
        const char* name;
        std::string text;
        int status;
    } cases[] = {
        {"two trailing blank lines", measured + "\n\n", 0},
        {"a whitespace-only line", firstRow + " \t \n" + body, 0},
        {"a blank line between rows", firstRow + "\n" + body, 0},
        {"a row at 0 nm", measured + "0\t0.5\t0.1\n", 1},
        {"nan as a wavelength", measured + "nan\t0.5\t0.1\n", 1},
        {"nan as a transmittance", measured + "810\tnan\t0.1\n", 1},
        {"-nan as a reflectance", measured + "810\t0.5\t-nan\n", 1},
        {"inf as a transmittance", measured + "810\tinf\t0.1\n", 1},
        {"in percent", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text selects a file written with scale 100; expecting status 0 and the same fit
        // shows percent is detected without --percent.
        const auto file = c.text.empty() ? WriteMeasured(dir, true, 100) : dir.write("hostile.dat", c.text);
        const ToolRun run = runFit({"--specular-back", kTwoLayers.string(), file.string()});
        EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(run.errors);
        if (c.status != 0) {
            EXPECT_EQ(run.errors.size(), 1u) << ::testing::PrintToString(run.errors);
            EXPECT_EQ(run.out, "");
            continue;
        }
        // Each accepted case must still land on the thicknesses that produced the spectrum.
        const std::vector<double> fitted = ThicknessesIn(dir.write("fitted.layer", run.out));
        EXPECT_NEAR(fitted[0], 58.25, 1e-6);
        EXPECT_NEAR(fitted[1], 86.5, 1e-6);
    }
}

TEST(LamivexFit, PolishedBackSavedInTheDesignIsFittedWithoutTheOption)
{
    // The first layer file line matching normalLine gains three more fields ending in
    // specular-back; run without --specular-back, the tool must print the same text as a fit of
    // the document with UramenKyomen set.
    const ScratchFolder dir;
    const auto measured = WriteMeasured(dir, true);
    std::ifstream in(kTwoLayers, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string normalLine = "400,800,50,Yes,Yes\n";
    text.replace(text.find(normalLine), normalLine.size(), "400,800,50,Yes,Yes,0,mean,specular-back\n");
    const auto polished = dir.write("polished.layer", text);

    const ToolRun run = runFit({polished.string(), measured.string()});
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
    EXPECT_EQ(run.out, ExpectedDesign(measured, true));
}

TEST(LamivexFit, OptionsChooseLayersQuantityScaleAndOutputFile)
{
    // Every case writes to one output file and reads it back before the next case writes again.
    const ScratchFolder dir;
    // Both files are simulated with UramenKyomen false, the rough back that the bad-input test
    // shows cannot be fitted on T.
    const auto measured = WriteMeasured(dir, false);
    const auto percent = WriteMeasured(dir, false, 100);
    const auto output = dir.write("out.layer", "an older design\n");
    struct Case {
        std::vector<std::string> options;
        const char* measured;
        double first, second;  // expected thicknesses, nm
        double tolerance;
    };
    const Case cases[] = {
        {{"--fit", "R"}, "fraction", 58.25, 86.5, 1e-6},
        {{"--fit", "R", "--vary", "2"}, "fraction", 55.5, -1, 0},  // layer 1 held: exactly as it was
        {{"--band", "500", "700", "--per-material"}, "fraction", 58.25, 86.5, 1e-6},
        {{"--percent"}, "percent", 58.25, 86.5, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--output", output.string(), kTwoLayers.string(),
                                 (std::string(c.measured) == "percent" ? percent : measured).string()});
        const ToolRun run = runFit(args);
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
        EXPECT_EQ(run.out, "");
        const std::vector<double> fitted = ThicknessesIn(output);
        EXPECT_NEAR(fitted[0], c.first, c.tolerance);
        // A non-positive second leaves layer 2 unchecked, as in the held-layer case.
        if (c.second > 0) {
            EXPECT_NEAR(fitted[1], c.second, 1e-6);
        }
    }
    // Without --output the report is checked: errors[3] must name percent and end with the 1.05
    // comparison, and errors[4], RMS before, must end with a percent sign.
    const ToolRun inPercent = runFit({"--fit", "R", kTwoLayers.string(), percent.string()});
    ASSERT_GE(inPercent.errors.size(), 5u);
    EXPECT_EQ(inPercent.errors[3].rfind("unit\tpercent (values up to ", 0), 0u) << inPercent.errors[3];
    EXPECT_TRUE(inPercent.errors[3].ends_with(", above 1.05)")) << inPercent.errors[3];
    EXPECT_EQ(inPercent.errors[4].substr(inPercent.errors[4].size() - 2), " %") << "percent is detected and reported";
}

TEST(LamivexFit, SaysWhatItAssumedOfTheBandAndTheLayersHeldAtZero)
{
    const ScratchFolder dir;
    // Measured with no silica: the fit takes layer 2 down to its bound, which is no layer held.
    const auto noSilica = WriteMeasured(dir, true, 1, 0);
    // The 300 to 900 band is wider than the 400 to 800 data, so a notice that the band was cut
    // must appear, and layer 2's line must end in the 境界 fragment.
    const ToolRun run = runFit({"--specular-back", "--band", "300", "900", kTwoLayers.string(), noSilica.string()});
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
    EXPECT_EQ(run.errors[2].substr(run.errors[2].rfind('\t') + 1), "境界");
    // No line may contain the 膜厚 0 nm fragment.
    for (const std::string& line : run.errors) EXPECT_EQ(line.find("膜厚 0 nm"), std::string::npos) << line;
    EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), "the band was cut to the measured data: 400 - 800 nm"),
              run.errors.end())
        << ::testing::PrintToString(run.errors);

    // A band of 450 to 700 lies inside the data, so no cut notice may appear.
    const ToolRun inside = runFit({"--specular-back", "--band", "450", "700", kTwoLayers.string(), noSilica.string()});
    for (const std::string& line : inside.errors) EXPECT_EQ(line.find("band was cut"), std::string::npos) << line;
}

TEST(LamivexFit, BadInputGivesOneMessageAndWritesNothing)
{
    // Each case must fail with status 1, with exactly its message as the whole error stream, no
    // standard output and the pre-filled output file untouched.
    const ScratchFolder dir;
    const auto measured = WriteMeasured(dir, false);
    const auto output = dir.write("out.layer", "an older design\n");
    // A single value per row has no tab or comma, so no separator can be detected.
    const auto noSeparator = dir.write("bad.dat", "400\n");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{kTwoLayers.string(), (dir.path() / "none.dat").string()}, "ファイルが見つかりません"},
        {{kTwoLayers.string(), noSeparator.string()},
         "ファイルのデータ区切りを検出できませんでした。タブまたはカンマ区切りか確認して下さい。"},
        {{(kToolData / "missing-material.layer").string(), measured.string()},
         "Matrialフォルダ内のファイルが開けません(Nowhere)。ファイルの存在を確認してください。"},
        {{"--vary", "2-3", kTwoLayers.string(), measured.string()}, "層 3 はありません。この設計の層は 2 層です。"},
        {{"--vary", "1-999999", kTwoLayers.string(), measured.string()}, "層 999999 はありません。この設計の層は 2 層です。"},
        {{"--fit", "T", kTwoLayers.string(), measured.string()},
         "基板裏面が粗面の設計では透過率を計算しないため、透過率はフィットできません。"
         "基板裏面を鏡面にするか、反射率だけをフィットしてください。"},
        {{kTwoLayers.string(), dir.write("zero.dat", "400,0,0.1\n0,0,0.1\n500,0,0.2\n").string()},
         "参照データの 2 行目(波長 0、T 0、R 0.1)は使えません。波長は正の数、T と R は数値でなければなりません。"},
        {{kTwoLayers.string(), dir.write("nan.dat", "400,0,0.1\n450,0,0.15\n500,0,nan\n").string()},
         "参照データの 3 行目(波長 500、T 0、R nan)は使えません。波長は正の数、T と R は数値でなければなりません。"},
        {{"--band", "900", "1000", kTwoLayers.string(), measured.string()}, "波長範囲内に測定点がありません。"},
        {{"--band", "500", "500", "--fit", "R", kTwoLayers.string(), measured.string()},
         "波長範囲内の測定値(1)がパラメータの数(2)より少ないため、フィットできません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // --output comes first in every run, so any write would have replaced the older text
        // checked below.
        std::vector<std::string> args{"--output", output.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runFit(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(fileText(output), "an older design\n");
    }
    // Naming the measured file as the output is refused with its own message, which includes the
    // path.
    const ToolRun overInput = runFit({"--output", measured.string(), kTwoLayers.string(), measured.string()});
    EXPECT_EQ(overInput.status, 1);
    EXPECT_EQ(overInput.errors, std::vector<std::string>{"lamivex-fit: --output names an input file (" +
                                                         measured.string() + "); choose another file"});
    // The folder gone is never created, so the write fails; the message names only the file's last
    // component.
    const ToolRun unwritable =
        runFit({"--output", (dir.path() / "gone" / "out.layer").string(), kTwoLayers.string(), measured.string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.errors, std::vector<std::string>{"ファイルを書き込めませんでした(out.layer)"});
}

TEST(LamivexFit, FitsWithTheLightGivenOnTheCommandLineAndSavesIt)
{
    const ScratchFolder dir;
    const auto measured = WriteMeasured(dir, false);
    const auto output = dir.path() / "angled.layer";
    // The angle and polarisation given on the command line must be kept in the saved design, found
    // as ",8,p" in its text.
    const ToolRun run = runFit({"--angle", "8", "--polarisation", "p", "--output", output.string(), kTwoLayers.string(),
                                measured.string()});
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
    std::ifstream in(output, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find(",8,p"), std::string::npos) << saved;
}

TEST(LamivexFit, UsageErrorsAndHelp)
{
    // Each list breaks one rule: too few positional arguments, an unknown option, a bad quantity,
    // a reversed or zero layer range, both unit options, a band with one value or a non-finite
    // end, an angle at or just below 90, or an upper-case polarisation. The last two lists repeat
    // earlier ones. All must give status 2, no standard output and at least one error line.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {kTwoLayers.string()},
             {"--bogus", kTwoLayers.string(), kTwoLayers.string()},
             {"--fit", "X", kTwoLayers.string(), kTwoLayers.string()},
             {"--vary", "3-1", kTwoLayers.string(), kTwoLayers.string()},
             {"--vary", "0", kTwoLayers.string(), kTwoLayers.string()},
             {"--percent", "--fraction", kTwoLayers.string(), kTwoLayers.string()},
             {"--band", "400", kTwoLayers.string(), kTwoLayers.string()},
             {"--band", "nan", "nan", kTwoLayers.string(), kTwoLayers.string()},
             {"--band", "400", "inf", kTwoLayers.string(), kTwoLayers.string()},
             {"--angle", "89.99999999999999", kTwoLayers.string(), kTwoLayers.string()},
             {"--angle", "90", kTwoLayers.string(), kTwoLayers.string()},
             {"--polarisation", "S", kTwoLayers.string(), kTwoLayers.string()},
             {"--band", "nan", "nan", kTwoLayers.string(), kTwoLayers.string()},
             {"--band", "400", "inf", kTwoLayers.string(), kTwoLayers.string()},
         }) {
        const ToolRun run = runFit(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.errors.empty());
    }
    // The help text goes to standard output with status 0 and must name each option and the exit
    // statuses.
    const ToolRun help = runFit({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--materials", "--specular-back", "--vary", "--fit", "--percent", "--fraction", "--band",
                             "--per-material", "--output", "Exit status"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace lamivex
