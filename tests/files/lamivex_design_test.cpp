/*
 * Runs the design command-line tool end to end through runDesign and checks its exit status, its
 * standard output and the report lines on its error stream. Each test writes target files into a
 * ScratchFolder, runs the tool on the two-layer layer file kTwoLayers, and reloads any design it
 * printed with LayerFileDocument. MeritOf scores a layer file against kReflector, so a run is
 * judged by whether the merit fell. The tests expect status 0 on success, 1 with exactly one
 * message for a rejected input, and 2 for a usage error.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/targetdesign.h"
#include "files/layerfile.h"
#include "files/targetfile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"
#include "support/tool_documents.h"
#include "support/tool_run.h"

namespace lamivex {
namespace {

using testing::fileText;
using testing::ScratchFolder;
using testing::ToolRun;

using testing::kTwoLayers;
using testing::LayerFileDocument;

// Callers put the options first and the layer file and target file last.
ToolRun runDesign(std::vector<std::string> args) { return testing::runWithTestMaterials(LAMIVEX_DESIGN, std::move(args)); }

// The merit of a layer file's design for the targets.
double MeritOf(const std::filesystem::path& layerFile, const std::vector<Target>& targets)
{
    // Builds the design problem from the loaded document and the given targets, with an empty
    // third argument, and scores the problem's own starting layers.
    const Workspace ws = LayerFileDocument(layerFile);
    const DocumentDesignProblem document = DesignProblemOfDocument(ws, targets, {});
    EXPECT_TRUE(document.problem) << document.message;
    return Merit(*document.problem, document.problem->layers);
}

// A single reflectance target from 450 to 650 in steps of 10, of kind AtLeast with value 0.45; it
// is written out as a target file and also scored in-process.
const std::vector<Target> kReflector = {{TargetQuantity::R, 450, 650, 10, TargetKind::AtLeast, 0.45, 1, std::nullopt}};

TEST(LamivexDesign, RefinesAndSynthesisesAndReportsTheMerit)
{
    // For each case the merit must fall below that of the unchanged two-layer design, and the
    // error stream must begin with eight tab-separated report lines in a fixed order.
    const ScratchFolder dir;
    const auto targets = dir.write("reflector.target", TargetFileText(kReflector));
    const double before = MeritOf(kTwoLayers, kReflector);
    const struct {
        const char* name;
        std::vector<std::string> options;
        // Marks the case where only layer 2 may vary, so layer 1 must keep its starting thickness
        // of 55.5.
        bool firstHeld;
    } cases[] = {{"refine", {}, false},
                 {"refine the second layer only", {"--vary", "2"}, true},
                 {"needles", {"--method", "needle", "--candidates", "TiO2,SiO2", "--max-layers", "6"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        // The starting layer file goes after the options, followed by the target file.
        args.insert(args.end(), {kTwoLayers.string(), targets.string()});
        const ToolRun run = runDesign(args);
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
        // The new design arrives on standard output; writing it to a file lets it be reloaded and
        // scored like any layer file.
        const auto saved = dir.write("out.layer", run.out);
        const Workspace result = LayerFileDocument(saved);
        // Six is the --max-layers limit given to the needle case.
        EXPECT_LE(result.LayerNumber, 6);
        if (c.firstHeld) {
            // Compared exactly: a held layer must not be touched at all, not merely stay close.
            EXPECT_EQ(result.LayerThickness(1), 55.5);
        }
        const double after = MeritOf(saved, kReflector);
        EXPECT_LT(after, before);
        // ASSERT stops the case before the indexing below if fewer than eight report lines
        // arrived.
        ASSERT_GE(run.errors.size(), 8u);
        EXPECT_EQ(run.errors[0].rfind("merit before\t", 0), 0u);
        EXPECT_EQ(run.errors[1].rfind("merit after\t", 0), 0u);
        // "merit after\t" is twelve characters long, so substr(12) is the number; it is the merit
        // times 100. For example, an after of 0.02 must be printed as 2 within 1.02e-6.
        EXPECT_NEAR(std::stod(run.errors[1].substr(12)), after * 100, 1e-6 + after * 1e-6);
        // The layer count line is compared whole, against the count of the reloaded design.
        EXPECT_EQ(run.errors[2], "layers\t" + std::to_string(result.LayerNumber));
        EXPECT_EQ(run.errors[3].rfind("total thickness\t", 0), 0u);
        EXPECT_EQ(run.errors[4].rfind("steps\t", 0), 0u);
        EXPECT_EQ(run.errors[5].rfind("iterations\t", 0), 0u);
        EXPECT_EQ(run.errors[6].rfind("seconds\t", 0), 0u);
        EXPECT_EQ(run.errors[7].rfind("end\t", 0), 0u);
    }
}

TEST(LamivexDesign, WritesTheOutputFileOnlyWhenItSucceeds)
{
    // With --output the design goes to the file and nothing to standard output; a later failing
    // run must leave that file exactly as it was.
    const ScratchFolder dir;
    const auto targets = dir.write("reflector.target", TargetFileText(kReflector));
    // Pre-filled, so a successful run is seen to replace its text.
    const auto output = dir.write("out.layer", "an older design\n");
    // The needle run begins from a thick start of TiO2,800 with SiO2 as the only candidate.
    const ToolRun run = runDesign({"--method", "needle", "--thick-start", "TiO2,800", "--candidates", "SiO2",
                                   "--output", output.string(), kTwoLayers.string(), targets.string()});
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
    EXPECT_EQ(run.out, "");
    EXPECT_LT(MeritOf(output, kReflector), MeritOf(kTwoLayers, kReflector));

    const auto before = fileText(output);
    // This target starts at 200, the same text the bad-input test expects to be rejected as
    // outside the materials, so this run must fail.
    const auto outside = dir.write("outside.target", "TargetFile ver 1.0\nR,200,650,10,=,0,1\nEOF\n");
    const ToolRun refused = runDesign({"--output", output.string(), kTwoLayers.string(), outside.string()});
    EXPECT_EQ(refused.status, 1);
    // The earlier successful output is compared as text to show the failed run wrote nothing.
    EXPECT_EQ(fileText(output), before);
}

TEST(LamivexDesign, BadInputGivesOneMessageAndWritesNothing)
{
    // Each case is a target text or option the tool must reject with status 1, no standard output
    // and a single error line.
    const ScratchFolder dir;
    const auto targets = dir.write("good.target", TargetFileText(kReflector));
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string target;  // the target file's text; empty: the good one
        // A fragment of the one expected message, matched with find rather than against the whole
        // line.
        const char* says;
    } cases[] = {
        {"no target", {}, "TargetFile ver 1.0\nEOF\n", "目標がありません"},
        {"outside the materials", {}, "TargetFile ver 1.0\nR,200,650,10,=,0,1\nEOF\n", "の外にあります"},
        {"value above one", {}, "TargetFile ver 1.0\nR,400,650,10,=,50,1\nEOF\n", "2 行目"},
        {"from after to", {}, "TargetFile ver 1.0\nR,650,400,10,=,0,1\nEOF\n", "2 行目"},
        {"step of zero", {}, "TargetFile ver 1.0\n# one\nR,400,650,0,=,0,1\nEOF\n", "3 行目"},
        {"no candidate", {"--method", "needle", "--candidates", ""}, "", "材料"},
        {"candidates of commas alone take no more", {"--method", "needle", "--candidates", ",", "--output", "x.layer"}, "", "材料"},
        {"thick start beyond any thickness", {"--method", "needle", "--thick-start", "SiO2,1e308"}, "", "範囲"},
        {"T target on a rough back", {}, "TargetFile ver 1.0\nT,450,650,10,>=,0.9,1\nEOF\n", "鏡面"},
        {"unknown candidate", {"--method", "needle", "--candidates", "Unobtainium"}, "", "Unobtainium"},
        {"minimum of zero", {"--min-thickness", "0"}, "", "最小膜厚"},
        {"design already too thick", {"--max-total", "100"}, "", "合計膜厚"},
        {"design already has too many layers", {"--max-layers", "1"}, "", "層数"},
        {"no such layer", {"--vary", "3"}, "", "層 3"},
        {"missing target file", {}, "-", "目標ファイル"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty target picks the shared good file, "-" picks a path that is never written, and
        // any other text is written to bad.target, replacing the previous case's file.
        const std::filesystem::path file = c.target.empty() ? targets
                                           : c.target == "-" ? dir.path() / "missing.target"
                                                             : dir.write("bad.target", c.target);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {kTwoLayers.string(), file.string()});
        const ToolRun run = runDesign(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // ASSERT so that errors[0] is read only when exactly one line came.
        ASSERT_EQ(run.errors.size(), 1u) << ::testing::PrintToString(run.errors);
        EXPECT_NE(run.errors[0].find(c.says), std::string::npos) << run.errors[0];
    }
}

TEST(LamivexDesign, UsageErrorsAndHelp)
{
    // Each list is malformed in one way: a missing positional argument, an unknown method, a
    // non-numeric layer or count, a thick start without a thickness, or zero iterations. Both
    // positional slots hold kTwoLayers, so status 2 must come from the options alone.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {kTwoLayers.string()},
             {"--method", "evolve", kTwoLayers.string(), kTwoLayers.string()},
             {"--vary", "x", kTwoLayers.string(), kTwoLayers.string()},
             {"--max-layers", "many", kTwoLayers.string(), kTwoLayers.string()},
             {"--thick-start", "TiO2", kTwoLayers.string(), kTwoLayers.string()},
             {"--max-iterations", "0", kTwoLayers.string(), kTwoLayers.string()},
         }) {
        const ToolRun run = runDesign(args);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
    }
    // The help text goes to standard output with status 0 and must name every option, the target
    // file heading and the exit statuses.
    const ToolRun help = runDesign({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--materials", "--method", "--candidates", "--vary", "--min-thickness", "--max-total",
                             "--max-layers", "--max-iterations", "--thick-start", "--specular-back", "--output", "TargetFile ver 1.0",
                             "Exit status"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace lamivex
