// lamivex-material as a user runs it: database entries in, material files out, read back through
// the program's own reader and interpolation.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/dispersion.h"
#include "engine/interpolation.h"
#include "engine/text.h"
#include "engine/workspace.h"
#include "files/nkfile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

// Returns the whole file as bytes, or an empty string when nothing can be read.
std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Exit status of one tool run, with everything it printed to standard output and standard error.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Fixture that gives each test a scratch folder with an empty Materials folder inside. It also has
// helpers to run the tool and to read back what it wrote.
class Converter : public ::testing::Test {
protected:
    Converter() { std::filesystem::create_directories(materials()); }

    std::filesystem::path materials() const { return scratch_.path() / "Materials"; }

    // Runs the tool through the shell with every argument in single quotes. Its output and errors
    // go to two files in the scratch folder, read back after it exits. status is the exit code, or
    // -1 when the process did not exit normally.
    ToolRun run(const std::vector<std::string>& args) const
    {
        // LAMIVEX_MATERIAL_TOOL must be a string literal, since it is joined to the quotes by
        // literal concatenation.
        std::string command = "'" LAMIVEX_MATERIAL_TOOL "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        const auto out = scratch_.path() / "out.txt";
        const auto err = scratch_.path() / "err.txt";
        // Each run overwrites out.txt and err.txt, so a result holds only that run's output.
        command += " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(out), fileText(err)};
    }

    // Converts the entry text as source.yml into NAME.nk in the Materials folder.
    ToolRun convert(const std::string& entry, const std::string& name = "Test") const
    {
        // source.yml is rewritten on every call, so the comment's Source line always names
        // source.yml.
        const auto source = scratch_.write("source.yml", entry);
        return run({source.string(), name, "--materials", materials().string()});
    }

    // The material read back as the program reads it; fails the test on any message.
    Workspace read(const std::string& name = "Test") const
    {
        Workspace ws;
        ws.MaterialsFolder = materials();
        // \r matches the line breaks the comment tests expect in MaterialComment.
        ws.CRcord = "\r";
        RecordingIO io;
        EXPECT_TRUE(OpenMaterialFile(ws, io, name));
        EXPECT_TRUE(io.messages.empty());
        return ws;
    }

    // Rows are numbered from 1, so the last is at MaterialNumberOfData.
    static double firstWavelength(const Workspace& ws) { return ws.MaterialWavelength(1); }
    static double lastWavelength(const Workspace& ws)
    {
        return ws.MaterialWavelength(static_cast<size_t>(ws.MaterialNumberOfData));
    }

    ScratchFolder scratch_;
};

// Builds a DATA list with one formula item; the range is given in micrometres as two
// space-separated numbers.
std::string formulaEntry(const std::string& type, const std::string& range, const std::string& coefficients)
{
    return "DATA:\n  - type: " + type + "\n    wavelength_range: " + range + "\n    coefficients: " + coefficients + "\n";
}

// Builds one DATA item whose data is a literal block with each row on its own indented line.
// Callers add "DATA:" themselves so several items can follow each other.
std::string tableEntry(const std::string& type, const std::vector<std::string>& rows)
{
    std::string entry = "  - type: " + type + "\n    data: |\n";
    for (const std::string& row : rows) entry += "        " + row + "\n";
    return entry;
}

TEST_F(Converter, FormulasAreSampledInsideTheirRangeOnly)
{
    const double x = 0.5;  // µm
    // With x = 0.5 µm, formula 1 with C1 = 0.1 and formula 2 with C1 = 0.01 both give n = sqrt(1 +
    // 0.25 / 0.24) ≈ 1.4289. Formula 5 gives 1.5 + 0.01 / 0.25 = 1.54.
    const struct {
        const char* type;
        const char* coefficients;
        double nAt500;
    } cases[] = {
        {"formula 1", "0 1 0.1", std::sqrt(1 + x * x / (x * x - 0.01))},
        {"formula 2", "0 1 0.01", std::sqrt(1 + x * x / (x * x - 0.01))},  // the same resonance, squared
        {"formula 5", "1.5 0.01 -2", 1.5 + 0.01 / (x * x)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ToolRun result = convert(formulaEntry(c.type, "0.4 0.8", c.coefficients));
        ASSERT_EQ(result.status, 0) << result.err;
        // The single output line names the written file, its row count and its range in nm.
        EXPECT_EQ(result.out, (materials() / "Test.nk").string() + ": 1000 rows, 400 - 800 nm\n");
        Workspace ws = read();
        EXPECT_EQ(ws.MaterialNumberOfData, 1000);
        EXPECT_EQ(firstWavelength(ws), 400);
        EXPECT_EQ(lastWavelength(ws), 800);
        CalMaterialNK(ws, 500);
        EXPECT_NEAR(ws.RReal, c.nAt500, 1e-6);
        // No k is given, so k is 0 everywhere.
        EXPECT_EQ(ws.RImg, 0);
    }
}

TEST_F(Converter, KOnOtherWavelengthsIsInterpolatedAndHeldBeyondItsEnds)
{
    const std::string entry = "DATA:\n" +
                              tableEntry("tabulated n", {"0.4 1.4", "0.5 1.5", "0.6 1.6", "0.7 1.7"}) +
                              tableEntry("tabulated k", {"0.45 0.01", "0.55 0.03"});
    ASSERT_EQ(convert(entry).status, 0);
    Workspace ws = read();
    ASSERT_EQ(ws.MaterialNumberOfData, 4);
    // k is given at 450 and 550 nm only. At the n rows 400, 500, 600 and 700 nm it is 0.01 held,
    // 0.02 interpolated, and 0.03 held twice.
    const double k[] = {0.01, 0.02, 0.03, 0.03};
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(ws.MaterialWavelength(i), 300 + 100 * static_cast<double>(i));
        EXPECT_NEAR(ws.MaterialK(i), k[i - 1], 1e-12) << i;
    }
    // The comment records that k was held outside its range.
    EXPECT_NE(ws.MaterialComment.find("held at its end values outside 450 - 550 nm"), std::string::npos);

    // A formula takes its k the same way.
    ASSERT_EQ(convert(formulaEntry("formula 5", "0.4 0.8", "1.5") + tableEntry("tabulated k", {"0.5 0.2", "0.6 0.4"}))
                  .status,
              0);
    ws = read();
    // The formula's rows are a sampled grid, so k is checked through CalMaterialNK within 1e-4. It
    // is 0.2 held below 500 nm, 0.3 halfway at 550 nm, and 0.4 held above 600 nm.
    for (const auto& [wavelength, expected] : {std::pair{400.0, 0.2}, {550.0, 0.3}, {800.0, 0.4}}) {
        CalMaterialNK(ws, wavelength);
        EXPECT_NEAR(ws.RImg, expected, 1e-4) << wavelength;
    }
}

TEST_F(Converter, RowsComeOutAscendingOnceEachWithNegativeKAsZero)
{
    // Rows are out of order, 500 nm appears twice and one k is negative. The output is sorted,
    // keeps the first row given for 500 nm (1.5 and 0.2, not 1.9 and 0.9), and turns k -0.001 into
    // 0.
    const std::string entry = "DATA:\n" + tableEntry("tabulated nk", {"0.6 1.6 0.3", "0.4 1.4 -0.001", "0.5 1.5 0.2",
                                                                       "0.5 1.9 0.9"});
    ASSERT_EQ(convert(entry).status, 0);
    const Workspace ws = read();
    ASSERT_EQ(ws.MaterialNumberOfData, 3);
    const double expected[][3] = {{400, 1.4, 0}, {500, 1.5, 0.2}, {600, 1.6, 0.3}};
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(ws.MaterialWavelength(i), expected[i - 1][0]);
        EXPECT_EQ(ws.MaterialN(i), expected[i - 1][1]);
        EXPECT_EQ(ws.MaterialK(i), expected[i - 1][2]);
    }
}

TEST_F(Converter, LongTablesKeepTheirEndsAndFitTheReader)
{
    // Rows at 1 to 5 nm are dropped, and at most 1000 rows are kept, ends included. So 1500 rows
    // from 100 nm still end at 1599 nm, and 5 + 995 rows give 995 rows from 100 to 1094 nm.
    const struct {
        int outsideRows;  // at 1 to 5 nm, shorter than any material file covers
        int insideRows;   // from 100 nm up in 1 nm steps
        int expectedRows;
        double expectedFirst;
        double expectedLast;
    } cases[] = {
        {0, 1000, 1000, 100, 1099},
        {5, 1000, 1000, 100, 1099},
        {0, 1500, 1000, 100, 1599},
        {5, 995, 995, 100, 1094},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.outsideRows) + " + " + std::to_string(c.insideRows) + " rows");
        std::vector<std::string> rows;
        // 0.00i µm for i from 1 to 5 is 1 to 5 nm.
        for (int i = 1; i <= c.outsideRows; ++i) rows.push_back("0.00" + std::to_string(i) + " 1 0");
        // std::to_string prints six decimals, so 100 nm is written as 0.100000.
        for (int i = 0; i < c.insideRows; ++i) rows.push_back(std::to_string((100 + i) / 1000.0) + " 1.5 0.1");
        ASSERT_EQ(convert("DATA:\n" + tableEntry("tabulated nk", rows)).status, 0);
        const Workspace ws = read();
        EXPECT_EQ(ws.MaterialNumberOfData, c.expectedRows);
        EXPECT_EQ(firstWavelength(ws), c.expectedFirst);
        EXPECT_EQ(lastWavelength(ws), c.expectedLast);
        // However many rows were dropped, the wavelengths kept still rise strictly.
        for (Integer i = 2; i <= ws.MaterialNumberOfData; ++i)
            ASSERT_GT(ws.MaterialWavelength(static_cast<size_t>(i)), ws.MaterialWavelength(static_cast<size_t>(i - 1)));
    }
}

TEST_F(Converter, CommentNamesTheSourceItsReferenceAndTheRange)
{
    const std::string entry =
        "# this file is part of a test database\n"
        "REFERENCES: |\n"
        "    A. Author.\n"
        "    <a href=\"https://doi.org/10.1000/xyz.1\"><i>J. Test.</i> <b>1</b>, 2 (2000)</a>\n"
        "COMMENTS: |\n"
        "    Film on glass.\n" +
        formulaEntry("formula 5", "0.4 0.8", "1.5");
    ASSERT_EQ(convert(entry).status, 0);
    const Workspace ws = read();
    // The Source line quotes the entry's leading # comment. The reference keeps its text with the
    // markup removed and the DOI taken from the link. Every line ends in \r.
    EXPECT_EQ(ws.MaterialComment,
              "Test: optical constants converted by lamivex-material\r"
              "Source: source.yml (this file is part of a test database)\r"
              "Reference: A. Author.\r"
              "  J. Test. 1, 2 (2000)\r"
              "DOI: 10.1000/xyz.1\r"
              "Note: Film on glass.\r"
              "Data: n: formula 5 (Cauchy) with coefficients 1.5, sampled at 1000 wavelengths spaced evenly on a "
              "logarithmic scale over 400 - 800 nm\r"
              "  k: 0 (the source gives no k)\r"
              "Valid range: 400 - 800 nm\r");
}

TEST_F(Converter, AModelWithItsParametersBecomesAMaterialOverTheRange)
{
    // A model run takes no source file: it takes the model, its parameters as NAME=value pairs,
    // the range in nm and the material name.
    const ToolRun result = run({"--model", "cauchy", "--parameters", "A=1.6,B=0.01", "--range", "300", "900", "Film",
                                "--materials", materials().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find((materials() / "Film.nk").string() + ": "), 0u) << result.out;
    const Workspace ws = read("Film");
    EXPECT_EQ(firstWavelength(ws), 300);
    EXPECT_EQ(lastWavelength(ws), 900);
    // Row 1 is at 300 nm = 0.3 µm, so Cauchy gives 1.6 + 0.01 / 0.09 ≈ 1.6111.
    EXPECT_NEAR(ws.MaterialN(1), 1.6 + 0.01 / 0.09, 1e-12);
    // The comment states every parameter of the model, C included at 0 though it was not given.
    EXPECT_NE(ws.MaterialComment.find("Model: Cauchy-Urbach: A = 1.6, B = 0.01 µm², C = 0"), std::string::npos)
        << ws.MaterialComment;
}

// Read back through the program's reader and interpolation, each written model follows the model
// within the promised 1e-4 between its rows too, as its comment says.
TEST_F(Converter, AWrittenModelIsFollowedWithinTheToleranceBetweenItsRows)
{
    const struct {
        DispersionKind kind;
        int terms;
        std::string parameters;
        double from, to;
    } cases[] = {
        {DispersionKind::TaucLorentz, 0, "", 200, 2500},
        {DispersionKind::DrudeLorentz, 3, "", 200, 2500},
        {DispersionKind::Sellmeier, 3, "", 300, 1100},
        {DispersionKind::Cauchy, 0, "A=2.1,B=0.02,Ak=0.01,beta=4", 250, 2000},
    };
    for (const auto& c : cases) {
        // Builds the same model the tool is asked for, from the same defaults and parameters, to
        // compare against.
        DispersionModel model = DefaultDispersionModel(c.kind, c.terms);
        std::vector<std::string> args{"--model", std::string(DispersionKeyword(c.kind)), "--range", NumberText(c.from),
                                      NumberText(c.to), "Film", "--materials", materials().string()};
        // --terms is passed only for models given terms, and --parameters only when there are any.
        if (c.terms > 0) args.insert(args.end(), {"--terms", std::to_string(c.terms)});
        if (!c.parameters.empty()) {
            args.insert(args.end(), {"--parameters", c.parameters});
            // A false result means the parameters were taken, so the local model matches the
            // tool's.
            ASSERT_FALSE(AssignDispersionValues(model, c.parameters));
        }
        SCOPED_TRACE(DispersionDescription(model));
        const ToolRun result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const Workspace ws = read("Film");
        const Integer rows = ws.MaterialNumberOfData;
        EXPECT_EQ(firstWavelength(ws), c.from);
        EXPECT_EQ(lastWavelength(ws), c.to);
        std::vector<double> between;
        for (Integer i = 1; i < rows; ++i) {
            // Seven points at each eighth strictly between neighbouring rows, so the check covers
            // the interpolation and not only the stored rows.
            for (int j = 1; j < 8; ++j)
                between.push_back(ws.MaterialWavelength(i) + (ws.MaterialWavelength(i + 1) - ws.MaterialWavelength(i)) * j / 8);
        }
        std::vector<double> n(between.size()), k(between.size());
        // LookupNKOverGrid interpolates the table, given as wavelength, n and k arrays with their
        // row count, at every grid point into n and k.
        LookupNKOverGrid({ws.MaterialWavelength.data(), ws.MaterialN.data(), ws.MaterialK.data(), rows}, between.data(),
                         static_cast<Integer>(between.size()), n.data(), k.data());
        double largest = 0;
        for (std::size_t i = 0; i < between.size(); ++i) {
            const OpticalIndex exact = IndexOfModel(model, between[i]);
            // largest is the worst difference of n or k from the exact model over all points.
            largest = std::max({largest, std::abs(n[i] - exact.n), std::abs(k[i] - exact.k)});
        }
        EXPECT_LE(largest, 1e-4);
        const std::string stated = "differs from the model by at most ";
        const auto at = ws.MaterialComment.find(stated);
        ASSERT_NE(at, std::string::npos) << ws.MaterialComment;
        // The bound stated in the comment is parsed from the text after the phrase. The measured
        // error must stay within it, and the bound itself within 1e-4.
        const double promised = TextToNumber(ws.MaterialComment.substr(at + stated.size()));
        EXPECT_LE(largest, promised);
        EXPECT_LE(promised, 1e-4);
    }
}

// Every case must exit with 1, print nothing on standard output and exactly one line on standard
// error. It must also leave the Materials folder holding only Keep.nk, with its text unchanged.
TEST_F(Converter, FailuresAreOneLineAndWriteNothing)
{
    const std::string good = formulaEntry("formula 5", "0.4 0.8", "1.5");
    // A valid source for the cases that only test the command line.
    const auto source = scratch_.write("source.yml", good).string();
    const std::string folder = materials().string();
    const std::string pipe = (scratch_.path() / "pipe.yml").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string bulkyComment;
    // 80 lines of 60002 characters each: every line stays under 64 KiB, but together they pass 4.8
    // MB, so only the file's total size can get it refused.
    for (int i = 0; i < 80; ++i) bulkyComment += "  " + std::string(60000, 'c') + "\n";
    // An empty entry means args are run as given; otherwise the entry is converted as Keep and
    // args is unused. 65 * 1024 characters is one line past 64 KiB. 253 characters plus .nk pass
    // 255 bytes. 4294967297 is 2^32 + 1, and it must be reported as written. C1 = 0.25 puts the
    // Sellmeier pole at 0.5 µm, and 2 eV lies at about 619.92 nm.
    const struct {
        const char* what;
        std::string entry;  // written as source.yml when not empty
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"missing source", "", {(scratch_.path() / "none.yml").string(), "Keep", "--materials", folder},
         "cannot read"},
        {"source is a folder", "", {folder, "Keep", "--materials", folder}, "not a regular file"},
        {"source is a pipe", "", {pipe, "Keep", "--materials", folder}, "not a regular file"},
        {"source is a device without end", "", {"/dev/zero", "Keep", "--materials", folder}, "not a regular file"},
        {"a line the reader would refuse", "REFERENCES: " + std::string(65 * 1024, 'r') + "\n" + good, {},
         "would not be readable by the program"},
        {"a file larger than the reader takes", "COMMENTS: |\n" + bulkyComment + good, {},
         "would not be readable by the program"},
        {"n the model cannot hold", "DATA:\n" + tableEntry("tabulated n", {"0.5 1e308"}), {}, "is beyond 1000000"},
        {"k the model cannot hold", "DATA:\n" + tableEntry("tabulated nk", {"0.5 1.5 2e6"}), {}, "is beyond 1000000"},
        {"not YAML", "DATA: [\n", {}, "is not readable YAML"},
        {"no DATA", "REFERENCES: x\n", {}, "has no DATA list"},
        {"unsupported formula", formulaEntry("formula 3", "0.4 0.8", "1 2 3"), {}, "formula 3, which is not supported"},
        {"unsupported type", "DATA:\n" + tableEntry("tabulated n2", {"0.5 1"}), {}, "\"tabulated n2\", which is not supported"},
        {"word in a row", "DATA:\n" + tableEntry("tabulated nk", {"0.5 1.5 abc"}), {}, "each row must be 3 numbers"},
        {"short row", "DATA:\n" + tableEntry("tabulated nk", {"0.5 1.5"}), {}, "each row must be 3 numbers"},
        {"empty table", "DATA:\n  - type: tabulated nk\n    data: \"\"\n", {}, "has no data rows"},
        {"zero wavelength", "DATA:\n" + tableEntry("tabulated n", {"0 1.5"}), {}, "wavelength is not positive"},
        {"bad range", formulaEntry("formula 1", "0.8 0.4", "0 1 0.1"), {}, "needs a wavelength_range"},
        {"formula below the covered range", formulaEntry("formula 1", "0.001 0.005", "0 1 0.1"), {},
         "has no data in 10 - 1000000 nm"},
        {"table beyond the covered range", "DATA:\n" + tableEntry("tabulated nk", {"2000 1 0", "3000 1 0"}), {},
         "has no data in 10 - 1000000 nm"},
        {"formula without a real index", formulaEntry("formula 1", "0.4 0.8", "0 -2 0.1"), {},
         "gives no real refractive index at 400 nm"},
        {"k only", "DATA:\n" + tableEntry("tabulated k", {"0.5 0.1"}), {}, "gives no refractive index n"},
        {"n twice", good + tableEntry("tabulated n", {"0.5 1.5"}), {}, "gives n a second time"},
        {"k apart from n", good + tableEntry("tabulated k", {"1.5 0.1", "1.6 0.1"}), {}, "does not overlap"},
        {"no arguments", "", {}, "usage: lamivex-material SOURCE.yml NAME [--materials DIR]"},
        {"option without its folder", "", {source, "Keep", "--materials"}, "--materials needs a folder"},
        {"unknown option", "", {source, "Keep", "--force", "--materials", folder}, "unknown option --force"},
        {"extra argument", "", {source, "Keep", "More", "--materials", folder}, "usage:"},
        {"missing folder", "", {source, "Keep", "--materials", folder + "/none"}, "does not exist"},
        {"name with a dot", "", {source, "Ke.ep", "--materials", folder}, "contains \".\""},
        {"name with a slash", "", {source, "sub/Keep", "--materials", folder}, "cannot be a material name"},
        {"empty name", "", {source, "", "--materials", folder}, "cannot be a material name"},
        {"name longer than a file name", "", {source, std::string(253, 'n'), "--materials", folder},
         "cannot be a material name"},
        {"name with a line break", "", {source, "Ke\nep", "--materials", folder}, "contains a line break"},
        {"name with a tab", "", {source, "Ke\tep", "--materials", folder}, "contains a line break"},
        {"name with a comma", "", {source, "Ke,ep", "--materials", folder}, "contains a line break"},
        {"two points", "DATA:\n" + tableEntry("tabulated nk", {"0.5 1.5.7 0"}), {}, "each row must be 3 numbers"},
        {"exponent alone", "DATA:\n" + tableEntry("tabulated nk", {"0.5 1.5 e5"}), {}, "each row must be 3 numbers"},
        {"two signs", "DATA:\n" + tableEntry("tabulated nk", {"0.5 --3 0"}), {}, "each row must be 3 numbers"},
        {"plus and minus", "DATA:\n" + tableEntry("tabulated nk", {"0.5 1.5 +-3"}), {}, "each row must be 3 numbers"},
        {"sign inside", "DATA:\n" + tableEntry("tabulated n", {"1-2 1.5"}), {}, "each row must be 2 numbers"},
        {"too large", "DATA:\n" + tableEntry("tabulated nk", {"0.5 1e400 0"}), {}, "each row must be 3 numbers"},
        {"not a number", "DATA:\n" + tableEntry("tabulated nk", {"0.5 nan 0"}), {}, "each row must be 3 numbers"},
        {"malformed coefficient", formulaEntry("formula 5", "0.4 0.8", "1.5 1-2"), {}, "holds \"1-2\", which is not"},
        {"formula number past the integers", formulaEntry("formula 4294967297", "0.4 0.8", "1.5"), {},
         "formula 4294967297, which is not supported"},
        {"formula number with more", formulaEntry("formula 5x", "0.4 0.8", "1.5"), {}, "formula 5x, which is not supported"},
        {"model unknown", "", {"--model", "lorentz", "Keep", "--materials", folder}, "there is no model lorentz"},
        {"model parameter unknown", "", {"--model", "cauchy", "--parameters", "Eg=3", "Keep", "--materials", folder},
         "has no parameter \"Eg\""},
        {"model parameter not a number", "", {"--model", "constant", "--parameters", "n=1,5", "Keep", "--materials", folder},
         "has no parameter \"5\""},
        {"model terms beyond the model's", "", {"--model", "sellmeier", "--terms", "0", "Keep", "--materials", folder},
         "goes from 1 to 3"},
        {"model without n above 0", "", {"--model", "constant", "--parameters", "n=-1", "Keep", "--materials", folder},
         "屈折率 n が正の数になりません"},
        {"model range the wrong way round", "",
         {"--model", "constant", "--range", "900", "300", "Keep", "--materials", folder}, "--range needs two"},
        {"model range not numbers", "", {"--model", "constant", "--range", "300", "x", "Keep", "--materials", folder},
         "--range needs numbers"},
        {"model range beyond any material's", "",
         {"--model", "constant", "--range", "1e-300", "1e300", "Keep", "--materials", folder},
         "--range needs two wavelengths in nm from 10 to 1000000"},
        {"model n beyond any material's", "",
         {"--model", "constant", "--parameters", "n=1e300,k=0", "Keep", "--materials", folder}, "n または k が 1000000 を超えます"},
        {"model k growing beyond any material's", "",
         {"--model", "cauchy", "--parameters", "Ak=1,beta=100", "Keep", "--materials", folder}, "n または k が 1000000 を超えます"},
        {"model pole inside the range", "",
         {"--model", "sellmeier", "--parameters", "B1=1e-6,C1=0.25", "Keep", "--materials", folder},
         "このパラメータでは 500 nm に減衰のない共鳴があり"},
        {"model oscillator without width inside the range", "",
         {"--model", "drude-lorentz", "--parameters", "E1=2,g1=0", "Keep", "--materials", folder},
         "このパラメータでは 619.920992 nm に減衰のない共鳴があり"},
        {"model too quick for the rows over the range", "",
         {"--model", "drude-lorentz", "--terms", "3", "--range", "10", "1000000", "Keep", "--materials", folder},
         "the model changes too fast over 10 - 1000000 nm: 1000 rows follow it only within"},
        {"model parameters for a source", "", {source, "Keep", "--parameters", "n=2", "--materials", folder}, "usage:"},
        {"zero n", "DATA:\n" + tableEntry("tabulated nk", {"0.5 0 0"}), {}, "whose n is not positive"},
        {"negative n", "DATA:\n" + tableEntry("tabulated n", {"0.5 1.5", "0.6 -1.5"}), {}, "whose n is not positive"},
    };
    const auto keep = materials() / "Keep.nk";
    // Keep.nk is a minimal existing material that every failure must leave byte for byte.
    const std::string keepText = "NK File ver 1.0\nKeep\n0\nx\nComment:\nEOF\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are rewritten before each case, so one case's effects cannot reach the next.
        scratch_.write("Materials/Keep.nk", keepText);
        scratch_.write("source.yml", c.entry.empty() ? good : c.entry);
        const ToolRun result = c.entry.empty() ? run(c.args) : convert(c.entry, "Keep");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("lamivex-material: ")) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The first newline must be the last character, so the message is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(materials())) left.push_back(entry.path());
        // Only Keep.nk may remain, so a failed run leaves no new or half-written file.
        EXPECT_EQ(left, std::vector<std::filesystem::path>{keep});
        EXPECT_EQ(fileText(keep), keepText);
    }
}

// Installed, the program's folder belongs to the system; the tool then writes where the program
// also reads: the user's own folder, made when missing.
TEST_F(Converter, WithoutAFolderItWritesBesideItselfOrElseIntoTheUsersOwn)
{
    const auto source = scratch_.write("source.yml", formulaEntry("formula 5", "0.4 0.8", "1.5")).string();
    const auto tool = scratch_.path() / "bin" / "lamivex-material";
    std::filesystem::create_directories(tool.parent_path());
    // A copy of the tool in its own bin folder, so the test decides whether a Materials folder
    // lies beside it.
    std::filesystem::copy_file(LAMIVEX_MATERIAL_TOOL, tool);
    const auto dataHome = scratch_.path() / "data";
    // XDG_DATA_HOME moves the user's data folder into the scratch folder; it is unset after the
    // loop.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", dataHome.c_str(), 1), 0);
    const auto besideTool = tool.parent_path() / "Materials";
    const auto usersOwn = dataHome / "lamivex" / "Materials";

    for (const bool folderBesideTool : {false, true}) {
        SCOPED_TRACE(folderBesideTool ? "folder beside the tool" : "no folder beside the tool");
        // The user's folder is removed each round, so the tool must make it again whenever it
        // writes there.
        std::filesystem::remove_all(usersOwn);
        if (folderBesideTool) std::filesystem::create_directories(besideTool);
        // No --materials is given, so the tool must choose the folder itself.
        const std::string command = "'" + tool.string() + "' '" + source + "' Mine >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Root may write into any folder, an installed program's too; it gets its own folder all the same.
        const bool besideIsUsed = folderBesideTool && ::geteuid() != 0;
        const auto written = (besideIsUsed ? besideTool : usersOwn) / "Mine.nk";
        EXPECT_TRUE(std::filesystem::is_regular_file(written));
        // Exactly one of the two places gets Mine.nk.
        EXPECT_EQ(std::filesystem::exists(usersOwn / "Mine.nk"), !besideIsUsed);
        EXPECT_EQ(std::filesystem::exists(besideTool / "Mine.nk"), besideIsUsed);
    }
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace lamivex
