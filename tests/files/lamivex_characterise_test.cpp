#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/characterisation.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/layerfile.h"
#include "files/nkfile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"
#include "support/tool_documents.h"
#include "support/tool_run.h"

namespace lamivex {
namespace {

using testing::fileText;
using testing::ScratchFolder;
using testing::ToolRun;


// A Tauc–Lorentz film, 310 nm thick, measured on glass with a polished back over 350–1000 nm.
const DispersionModel kTruth{DispersionKind::TaucLorentz, 0, {3.4, 150, 4.8, 1.6, 2.4}};
constexpr double kThickness = 310;

struct Fixture {
    ScratchFolder dir;
    std::filesystem::path materials = dir.path() / "Materials";
    std::filesystem::path design;
    std::filesystem::path measured;

    Fixture()
    {
        std::filesystem::copy(testing::kToolMaterials, materials);
        design = dir.write("film.layer", "LayerFile ver 1.0\nLayer:\n1,TiO2,300\nSubstrate:\nGlass,1\nSimulation:\n"
                                         "400,800,50,Yes,Yes\nEOF\n");
        Workspace ws = testing::LayerFileDocument(design, materials);
        ws.UramenKyomen = true;
        std::vector<double> wavelength;
        for (double w = 350; w <= 1000; w += 5) wavelength.push_back(w);
        Design truth = *DesignOfDocument(ws, wavelength).design;
        SetFilm(truth, 0, kTruth, kThickness);
        const Spectrum spectrum = Simulate(truth);
        std::string text = "wavelength\tT\tR\n";
        for (std::size_t i = 0; i < wavelength.size(); ++i) {
            text += NumberText(wavelength[i]) + "\t" + NumberText(spectrum.T[i]) + "\t" + NumberText(spectrum.R[i]) +
                    "\n";
        }
        measured = dir.write("measured.dat", text);
    }

    ToolRun run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--materials", materials.string(), "--specular-back"});
        args.insert(args.end(), {design.string(), measured.string()});
        return testing::runTool(LAMIVEX_CHARACTERISE, args);
    }
};

const std::string kCloseStart = "--start=Eg=3.3,A=160,E0=4.7,C=1.5,einf=2.5";

// The value column of the report line that starts with the name.
double Reported(const ToolRun& run, const std::string& name, int column)
{
    for (const std::string& line : run.errors) {
        if (line.rfind(name + "\t", 0) == 0) {
            std::string rest = line;
            for (int c = 0; c < column; ++c) rest = rest.substr(rest.find('\t') + 1);
            return TextToNumber(rest);
        }
    }
    ADD_FAILURE() << "no line " << name;
    return 0;
}

TEST(LamivexCharacterise, FitsTheFilmWritesItsMaterialFileAndReportsEachParameter)
{
    const Fixture f;
    const auto output = f.dir.path() / "Film.nk";
    const ToolRun run = f.run({"--layer", "1", "--model", "tauc-lorentz", kCloseStart, "--output", output.string()});
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
    EXPECT_EQ(run.out, "");
    ASSERT_GE(run.errors.size(), 12u);
    EXPECT_EQ(run.errors[0], "parameter\tstart\tfitted\tsigma\tunit");
    const char* names[] = {"Eg", "A", "E0", "C", "einf"};
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_NEAR(Reported(run, names[p], 2), kTruth.values[p], 1e-6 * kTruth.values[p]) << names[p];
    }
    EXPECT_NEAR(Reported(run, "thickness", 2), kThickness, 1e-6 * kThickness);
    EXPECT_EQ(Reported(run, "thickness", 1), 300);
    EXPECT_GT(Reported(run, "RMS before", 1), 1e-3);
    EXPECT_LT(Reported(run, "RMS after", 1), 1e-8);
    EXPECT_EQ(run.errors[7].rfind("unit\tfraction (values up to ", 0), 0u) << run.errors[7];
    EXPECT_EQ(run.errors[11], "material\t" + output.string());

    Workspace ws;
    ws.MaterialsFolder = f.dir.path();
    const auto read = ReadMaterialFile(ws, "Film");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->wavelength[1], 350);
    EXPECT_EQ(read->wavelength[read->count], 1000);
    EXPECT_NE(read->comment->find("Model: Tauc-Lorentz: Eg = 3.4"), std::string::npos) << *read->comment;
    EXPECT_NE(read->comment->find("measured.dat"), std::string::npos);
}

TEST(LamivexCharacterise, WithoutAnOutputFileItAddsANewMaterialAndNeverReplacesOne)
{
    const Fixture f;
    const auto existing = f.materials / "TiO2-fit.nk";
    std::filesystem::copy_file(f.materials / "TiO2.nk", existing);
    const std::string before = fileText(existing);
    for (const char* expected : {"TiO2-fit2.nk", "TiO2-fit3.nk"}) {
        const ToolRun run = f.run({"--layer", "1", "--model", "constant", "--start", "n=2.2,k=0.01"});
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
        // A constant n and k cannot follow the film's dispersion: the verdict follows the report.
        const std::string written = "material\t" + (f.materials / expected).string();
        EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), written), run.errors.end())
            << ::testing::PrintToString(run.errors);
        EXPECT_TRUE(std::filesystem::exists(f.materials / expected));
    }
    EXPECT_EQ(fileText(existing), before);
}

TEST(LamivexCharacterise, OptionsHoldParametersAndTheThicknessAndChooseWhatIsFitted)
{
    const Fixture f;
    const auto output = f.dir.path() / "Film.nk";
    const ToolRun held = f.run({"--layer", "1", "--model", "tauc-lorentz", "--start=Eg=3.3,A=160,E0=4.7,C=1.5,einf=2.4",
                                "--fix", "einf", "--fit", "R", "--output", output.string()});
    ASSERT_EQ(held.status, 0) << ::testing::PrintToString(held.errors);
    EXPECT_EQ(held.errors[5], "einf\t2.4\t2.4\theld\t");
    EXPECT_NEAR(Reported(held, "thickness", 2), kThickness, 1e-6 * kThickness);

    const ToolRun fixed = f.run({"--layer", "1", "--model", "constant", "--thickness", "fixed", "--output",
                                 output.string()});
    ASSERT_EQ(fixed.status, 0) << ::testing::PrintToString(fixed.errors);
    EXPECT_EQ(fixed.errors[3], "thickness\t300\t300\theld\tnm");

    const ToolRun band = f.run({"--layer", "1", "--model", "tauc-lorentz", kCloseStart, "--band", "400", "900",
                                "--output", output.string()});
    ASSERT_EQ(band.status, 0) << ::testing::PrintToString(band.errors);
    Workspace ws;
    ws.MaterialsFolder = f.dir.path();
    const auto read = ReadMaterialFile(ws, "Film");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->wavelength[1], 400);
    EXPECT_EQ(read->wavelength[read->count], 900);
}

TEST(LamivexCharacterise, BadInputGivesOneMessageAndWritesNothing)
{
    const Fixture f;
    const auto output = f.dir.path() / "Film.nk";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;  // the start of the first line
    };
    const Case cases[] = {
        {{"--layer", "2", "--model", "constant"}, 1, "層 2 はありません。この設計の層は 1 層です。"},
        {{"--layer", "1", "--model", "tauc-lorentz", "--start", "Eg=30"}, 1, "パラメータ Eg の開始値(30)が"},
        {{"--layer", "1", "--model", "tauc-lorentz", "--lower", "E0=6", "--upper", "E0=5"}, 1,
         "パラメータ E0 の下限と上限が正しくありません。"},
        {{"--layer", "1", "--model", "tauc-lorentz", "--lower", "A=-1"}, 1, "パラメータ A の下限は 0.01 以上"},
        {{"--layer", "1", "--model", "tauc-lorentz", "--start", "E0=1.6"}, 1, "開始値について: Tauc-Lorentz"},
        {{"--layer", "1", "--model", "sellmeier", "--start", "C1=0.25"}, 1, "開始値について: このパラメータでは"},
        {{"--layer", "1", "--model", "constant", "--band", "300", "900"}, 1, "波長範囲(300 - 900 nm)が測定データの範囲"},
        {{"--layer", "1", "--model", "constant", "--band", "900", "800"}, 1, "波長範囲(900 - 800 nm)が"},
        {{"--layer", "1", "--model", "drude-lorentz", "--terms", "3", "--band", "400", "410", "--fit", "T"}, 1,
         "波長範囲内の測定値(3)がパラメータの数(13)より少ない"},
        {{"--layer", "1", "--model", "tauc-lorentz", "--start", "Eg=four"}, 2,
         "lamivex-characterise: the value of Eg is not a number: \"four\""},
        {{"--layer", "1", "--model", "tauc-lorentz", "--start", "Eg=nan"}, 2,
         "lamivex-characterise: the value of Eg is not a number"},
        {{"--layer", "1", "--model", "tauc-lorentz", "--fix", "B"}, 2,
         "lamivex-characterise: the Tauc-Lorentz model has no parameter \"B\""},
        {{"--layer", "1", "--model", "sellmeier", "--terms", "4"}, 2,
         "lamivex-characterise: --terms of the sellmeier model goes from 1 to 3"},
        {{"--layer", "0", "--model", "constant"}, 2, "lamivex-characterise: --layer"},
        {{"--layer", "1", "--model", "lorentz"}, 2, "lamivex-characterise: --model"},
        {{"--model", "constant"}, 2, "lamivex-characterise: --layer is required"},
        {{"--layer", "1", "--model", "constant", "--band", "nan", "nan"}, 2,
         "lamivex-characterise: --band needs two wavelengths in nm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", output.string()});
        const ToolRun run = f.run(args);
        EXPECT_EQ(run.status, c.status);
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors[0].rfind(c.error, 0), 0u) << run.errors[0];
        if (c.status == 1) {
            EXPECT_EQ(run.errors.size(), 1u);
        }
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // A reflectance cell that numpy left as nan: the row is refused, never fitted as 0.
    const Fixture gaps;
    std::ofstream(gaps.measured, std::ios::app) << "1005\t0.9\tnan\n";
    const ToolRun nan = gaps.run({"--layer", "1", "--model", "constant", "--output", output.string()});
    EXPECT_EQ(nan.status, 1);
    EXPECT_EQ(nan.errors, std::vector<std::string>{"参照データの 132 行目(波長 1005、T 0.9、R nan)は使えません。"
                                                   "波長は正の数、T と R は数値でなければなりません。"});
    EXPECT_FALSE(std::filesystem::exists(output));

    const ToolRun unwritable =
        f.run({"--layer", "1", "--model", "constant", "--output", (f.dir.path() / "gone" / "Film.nk").string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.errors.size(), 1u);
    EXPECT_EQ(unwritable.errors[0].rfind("材料ファイルを書き込めません", 0), 0u);
}

TEST(LamivexCharacterise, HelpListsTheModelsAndTheExitStatus)
{
    const ToolRun help = testing::runTool(LAMIVEX_CHARACTERISE, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"tauc-lorentz", "drude-lorentz", "--fix", "--thickness", "Exit status"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(testing::runTool(LAMIVEX_CHARACTERISE, {}).status, 2);
}


std::string Contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LamivexCharacterise, NeverWritesTheMaterialOverAFileItReads)
{
    const Fixture f;
    const auto link = f.dir.path() / "link.nk";
    std::filesystem::create_symlink(f.materials / "Glass.nk", link);
    const struct {
        std::filesystem::path output;
        std::string what;
    } cases[] = {
        {f.design, "an input file"},
        {f.measured, "an input file"},
        {f.materials / "Glass.nk", "a material file"},
        {f.materials / "TiO2.nk", "a material file"},
        {link, "a material file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.string());
        const std::string before = Contents(c.output);
        const ToolRun run = f.run({"--layer", "1", "--model", "constant", "--output", c.output.string()});
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_EQ(run.errors[0], "lamivex-characterise: --output names " + c.what + " (" + c.output.string() +
                                     "); choose another file");
        EXPECT_EQ(Contents(c.output), before);
    }
}

TEST(LamivexCharacterise, RunsAtTheSameTimeWithoutAnOutputFileEachKeepTheirMaterial)
{
    const Fixture f;
    std::vector<std::future<ToolRun>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::async(std::launch::async, [&f] {
            return f.run({"--layer", "1", "--model", "constant", "--start", "n=2.2,k=0.01"});
        }));
    }
    std::set<std::string> written;
    for (auto& run : runs) {
        const ToolRun done = run.get();
        ASSERT_EQ(done.status, 0) << ::testing::PrintToString(done.errors);
        for (const std::string& line : done.errors) {
            if (line.rfind("material\t", 0) == 0) written.insert(line);
        }
    }
    EXPECT_EQ(written, (std::set<std::string>{"material\t" + (f.materials / "TiO2-fit.nk").string(),
                                              "material\t" + (f.materials / "TiO2-fit2.nk").string(),
                                              "material\t" + (f.materials / "TiO2-fit3.nk").string()}));
}

}  // namespace
}  // namespace lamivex
