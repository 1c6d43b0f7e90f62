#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text.h"
#include "examples/generator/examples.h"
#include "support/scratch_folder.h"
#include "support/tool_run.h"

namespace lamivex::examples {
namespace {

using testing::fileText;
using testing::runTool;
using testing::ScratchFolder;
using testing::ToolRun;

const std::filesystem::path kExamples = LAMIVEX_EXAMPLES;
const std::filesystem::path kMaterials = LAMIVEX_MATERIALS;

std::filesystem::path DesignOf(const Example& example) { return kExamples / (example.name + ".layer"); }
std::filesystem::path MeasuredOf(const Example& example) { return kExamples / (example.name + "-measured.dat"); }

// The files in examples/ are those the generator makes today: a change of the model, a material
// or the table shows here until scripts/make-examples has been run.
TEST(Examples, ShippedFilesAreWhatTheGeneratorMakes)
{
    const ScratchFolder made;
    ASSERT_TRUE(WriteExamples(kMaterials, made.path()));
    for (const Example& example : Examples()) {
        for (const std::filesystem::path& shipped : {DesignOf(example), MeasuredOf(example)}) {
            SCOPED_TRACE(shipped.filename().string());
            ASSERT_TRUE(std::filesystem::exists(shipped));
            EXPECT_EQ(fileText(made.path() / shipped.filename()), fileText(shipped));
        }
    }
}

TEST(Examples, EachSimulatesWithTheBundledMaterials)
{
    for (const Example& example : Examples()) {
        SCOPED_TRACE(example.name);
        std::vector<std::string> args{"--materials", kMaterials.string()};
        if (example.polishedBack) args.push_back("--specular-back");
        args.push_back(DesignOf(example).string());
        const ToolRun run = runTool(LAMIVEX_SIM, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.errors.empty());
        const auto points = static_cast<std::size_t>((example.end - example.start) / example.step) + 1;
        EXPECT_EQ(testing::linesOf(run.out).size(), points + 1);
    }
}

struct FittedLayer {
    double start, fitted, sigma;
};

// The report's layer lines: number, material, start, fitted thickness, 1σ error.
std::vector<FittedLayer> FittedLayers(const std::vector<std::string>& report)
{
    std::vector<FittedLayer> layers;
    for (const std::string& line : report) {
        const auto field = [&line](int m) { return TextToNumber(Field(line, '\t', m)); };
        if (field(1) == 0) continue;
        layers.push_back({field(3), field(4), field(5)});
    }
    return layers;
}

// The fit of each design to its measurement finds the thicknesses the measurement was made with,
// within three of its error bars, starting from the design's, which lie outside them.
TEST(Examples, FitFindsTheMadeThicknessesWithinItsErrorBars)
{
    for (const Example& example : Examples()) {
        SCOPED_TRACE(example.name);
        std::vector<std::string> args{"--materials", kMaterials.string()};
        for (const std::string& option : FitOptions(example)) args.push_back(option);
        args.push_back(DesignOf(example).string());
        args.push_back(MeasuredOf(example).string());
        const ToolRun run = runTool(LAMIVEX_FIT, args);
        ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.errors);
        const std::vector<FittedLayer> fitted = FittedLayers(run.errors);
        ASSERT_EQ(fitted.size(), example.layers.size()) << ::testing::PrintToString(run.errors);
        bool anyStartOutside = false;
        for (std::size_t i = 0; i < fitted.size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(i + 1));
            const double made = example.layers[i].made;
            EXPECT_GT(fitted[i].sigma, 0);
            EXPECT_LE(std::abs(fitted[i].fitted - made), 3 * fitted[i].sigma) << ::testing::PrintToString(run.errors);
            anyStartOutside = anyStartOutside || std::abs(fitted[i].start - made) > 3 * fitted[i].sigma;
        }
        EXPECT_TRUE(anyStartOutside);
    }
}

}  // namespace
}  // namespace lamivex::examples
