// lamivex-design: refines a saved design to a set of targets, or grows one by needle synthesis, from
// the command line and writes the resulting design.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "analysis/targetdesign.h"
#include "cli/batchio.h"
#include "cli/options.h"
#include "engine/text.h"
#include "engine/version.h"
#include "engine/workspace.h"
#include "files/layerfile.h"
#include "files/targetfile.h"

namespace {

using namespace lamivex;

// Passed to every helper that parses, reports or writes, so their help, usage errors and messages
// carry this tool's name.
constexpr const char* kTool = "lamivex-design";

constexpr const char* kDescription =
    "Designs to targets: refines the layer thicknesses of the layer file DESIGN.layer until its spectrum\n"
    "meets the targets of TARGETS.target as well as it can, or grows the design by needle synthesis\n"
    "(thin layers of the candidate materials inserted where they lower the merit most, then refined),\n"
    "and writes the result as a layer file, exactly as the program saves one. Either way, layers the\n"
    "refinement leaves thinner than the minimum are removed, their neighbours of one material merged,\n"
    "and the rest refined again. The merit is the weighted root mean square of the target misses.\n"
    "A refinement runs until it converges or reaches its iteration limit; Ctrl+C stops the run and\n"
    "still writes the best design it has reached.";

constexpr const char* kFooter =
    "Target file: UTF-8 lines; the first is \"TargetFile ver 1.0\", the last \"EOF\", lines starting with #\n"
    "are comments, and each other line is one target:\n"
    "  quantity,from nm,to nm,step nm,kind,value,weight[,angle deg,polarisation]\n"
    "with quantity T or R, kind =, >= or <=, the value a fraction 0 to 1, a single wavelength as from =\n"
    "to, and the polarisation s, p or mean; without angle and polarisation a target takes the design's.\n"
    "\n"
    "Output: the resulting design goes to FILE (written completely before it replaces anything) or to\n"
    "standard output. The report goes to standard error, each line \"name<TAB>value\": the merit before\n"
    "and after in percent points, the number of layers, the total thickness in nm, the steps (needles and\n"
    "growths), the iterations of the refinements, the time in seconds and how the run ended (converged,\n"
    "targets met, iteration limit, layer limit, thickness limit, step limit or stopped); then a line when\n"
    "it ended at a limit or was stopped (its best design is still written).\n"
    "\n"
    "Exit status: 0 when the design finished; 1 when a message was shown (the message on standard\n"
    "error, nothing written); 2 for a usage error.";

// Everything the command line sets: Parse fills it, and DesignToTargets and SettingsOf only read
// it.
struct Options {
    std::filesystem::path design;
    std::filesystem::path targets;
    std::optional<std::filesystem::path> materials;
    std::optional<std::filesystem::path> output;
    bool specularBack = false;
    std::string method = "refine";
    // Present but empty, as from --candidates with nothing but commas, differs from absent:
    // SettingsOf then picks no candidates, while absent takes every material the starting layers
    // use.
    std::optional<std::vector<std::string>> candidates;  // none: the materials of the design
    LayerRanges vary;                      // empty: all
    double minThickness = 5;
    std::optional<double> maxTotal;
    std::size_t maxLayers = 999;
    // Defaults to whatever DesignSettings starts with, so the help text shows the engine's own
    // limit.
    int maxIterations = DesignSettings{}.maxIterations;
    // Empty unless --thick-start gave exactly two comma-separated values: the material name first,
    // then the optical thickness as text, converted only in DesignToTargets.
    std::vector<std::string> thickStart;  // material and optical thickness
};

// Parses the command line into options; the exit status when there is nothing more to do.
std::optional<int> Parse(int argc, char** argv, Options& options)
{
    CLI::App app(kDescription, kTool);
    DescribeTool(app, kTool, kFooter, 30);
    std::string vary;
    AddMaterialsOption(app, options.materials);
    // IsMember turns any other spelling into a usage error before anything is read.
    app.add_option("--method", options.method, "refine the present layers, or needle synthesis (default: refine)")
        ->check(CLI::IsMember({"refine", "needle"}))
        ->type_name("refine|needle");
    // One argument, split here: a list of nothing but commas then names no material instead of
    // taking the next argument as its value.
    std::string candidates;
    // The option's pointer is kept so that after parsing count() tells whether the option appeared
    // at all, even when its value splits into no names.
    auto* candidatesOption = app.add_option("--candidates", candidates,
                   "the materials needles may take, by name (default: the materials of the design)")
        ->type_name("NAME,...");
    app.add_option("--vary", vary, "the layers that may change, by number from the air side, such as 1,3-5 "
                                   "(default: all layers)")
        ->type_name("LIST");
    app.add_option("--min-thickness", options.minThickness,
                   "layers the refinement leaves thinner than NM are removed, their neighbours of one material "
                   "merged and the rest refined again (default: 5)")
        ->type_name("NM");
    app.add_option("--max-total", options.maxTotal,
                   "the most all layers together may measure (default: no limit); every refinement keeps within it, "
                   "and a needle synthesis that no needle helps grows the stack a quarter wave at a time toward it")
        ->type_name("NM");
    app.add_option("--max-layers", options.maxLayers, "the most layers the design may have (default: 999)")
        ->type_name("N");
    app.add_option("--max-iterations", options.maxIterations,
                   "the most iterations of each refinement (default: " + std::to_string(options.maxIterations) + ")")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    // The comma delimiter with expected(2) splits one argument into exactly two strings, so
    // NAME,250 gives {"NAME", "250"}.
    app.add_option("--thick-start", options.thickStart,
                   "start from one layer of material NAME of optical thickness NM at the targets' middle "
                   "wavelength instead of the design's layers")
        ->delimiter(',')
        ->expected(2)
        ->type_name("NAME,NM");
    AddSpecularBackOption(app, options.specularBack);
    app.add_option("--output", options.output, "write the resulting design to FILE instead of standard output")
        ->type_name("FILE");
    app.add_option("DESIGN.layer", options.design, "the design to start from")->required();
    app.add_option("TARGETS.target", options.targets, "the targets")->required();
    if (const auto status = ParseCommandLine(app, argc, argv, kTool)) return status;
    if (candidatesOption->count() > 0) {
        options.candidates.emplace();
        // Fields are counted as commas plus one and read 1-based, and empty ones are dropped:
        // "A,,B" has 3 fields and gives A and B, while "," has 2 empty fields and gives a present
        // but empty list.
        const auto fields = static_cast<int>(std::count(candidates.begin(), candidates.end(), ',')) + 1;
        for (int field = 1; field <= fields; ++field) {
            if (const std::string_view name = Field(candidates, ',', field); !name.empty()) options.candidates->emplace_back(name);
        }
    }
    // The vary list is read only after the rest has been accepted; a list it cannot read ends the
    // tool with the status ReadVaryOption returns.
    if (const auto status = ReadVaryOption(vary, options.vary, kTool)) return status;
    return std::nullopt;
}

// Position of name in problem.materialNames, found by linear search; a name not listed yields
// materialNames.size(), one past the last index.
std::size_t MaterialIndex(const DesignProblem& problem, const std::string& name)
{
    return static_cast<std::size_t>(
        std::find(problem.materialNames.begin(), problem.materialNames.end(), name) - problem.materialNames.begin());
}

// The settings the options ask for on the problem; a message when they do not fit the design.
std::optional<std::string> SettingsOf(const Options& options, const DesignProblem& problem, DesignSettings& settings)
{
    // Any method other than needle means refine; IsMember has already limited the text to these
    // two.
    settings.method = options.method == "needle" ? DesignMethod::Needle : DesignMethod::Refine;
    settings.minThickness = options.minThickness;
    // maxTotal keeps its DesignSettings default unless --max-total was given.
    if (options.maxTotal) settings.maxTotal = *options.maxTotal;
    settings.maxLayers = options.maxLayers;
    settings.maxIterations = options.maxIterations;
    const Integer layers = static_cast<Integer>(problem.layers.size());
    // Every layer starts as variable, one flag per layer of the problem, so MarkLayers applies the
    // --vary ranges to a vector already sized to the design.
    settings.vary.assign(static_cast<std::size_t>(layers), true);
    if (auto problem = MarkLayers(options.vary, settings.vary)) return problem;
    // A set removes duplicates and sorts the indices, so a material named twice, or used by
    // several layers, becomes one candidate.
    std::set<std::size_t> candidates;
    if (options.candidates) {
        for (const std::string& name : *options.candidates) candidates.insert(MaterialIndex(problem, name));
    } else {
        for (const DesignLayer& layer : problem.layers) candidates.insert(layer.material);
    }
    settings.candidates.assign(candidates.begin(), candidates.end());
    // The last check of the settings against the problem; any message it gives is what
    // DesignToTargets shows instead of running.
    return DesignSettingsProblem(problem, settings);
}

// Set by Ctrl+C while a design runs.
std::atomic<bool> interrupted = false;

// The design run, which Ctrl+C stops with its best design so far instead of ending the tool.
DesignResult RunUntilInterrupted(const DesignProblem& problem, const DesignSettings& settings)
{
    // Only lock-free atomics may be touched from a signal handler, so the build stops if this flag
    // would need a lock.
    static_assert(std::atomic<bool>::is_always_lock_free);
    DesignControl control;
    control.cancel = &interrupted;
    // The capture-less lambda converts to a plain function pointer for std::signal; the old
    // handler is saved and restored once RunDesign returns, so Ctrl+C after the run acts as it did
    // before.
    const auto previous = std::signal(SIGINT, [](int) { interrupted = true; });
    // RunDesign sees the flag through control.cancel and, once it turns true, returns the best
    // design it has reached.
    DesignResult result = RunDesign(problem, settings, control);
    std::signal(SIGINT, previous);
    return result;
}

void Report(const DesignResult& result)
{
    // The total is summed from the final layers, so it matches the design that was written.
    const double total = std::accumulate(result.layers.begin(), result.layers.end(), 0.0,
                                         [](double sum, const DesignLayer& l) { return sum + l.thickness; });
    // Merits are fractions shown as percent points: 0.0123 prints as 1.23 %.
    std::string text = "merit before\t" + NumberText(result.meritBefore * 100) + " %\n";
    text += "merit after\t" + NumberText(result.meritAfter * 100) + " %\n";
    text += "layers\t" + std::to_string(result.layers.size()) + "\n";
    text += "total thickness\t" + NumberText(total) + " nm\n";
    text += "steps\t" + std::to_string(result.steps) + "\n";
    text += "iterations\t" + std::to_string(result.iterations) + "\n";
    // Rounded to milliseconds: 2.34567 s becomes round(2345.67) / 1000 = 2.346.
    text += "seconds\t" + NumberText(std::round(result.seconds * 1000) / 1000) + "\n";
    text += "end\t" + DesignEndName(result.end) + "\n";
    // Every end other than Converged, targets met included, adds DesignEndMessage's line.
    if (result.end != DesignEnd::Converged) text += DesignEndMessage(result.end) + "\n";
    std::fputs(text.c_str(), stderr);
}

int DesignToTargets(const Options& options, const char* argv0)
{
    Workspace ws = StartWorkspace(options.materials, argv0);
    BatchIO io({options.design}, options.output);
    // Refuses before reading anything when --output names the design or the targets file, since
    // writing would overwrite an input.
    if (OutputReplacesAnInput(kTool, options.output, {options.design, options.targets}, ws, io)) return kReported;
    // A message left by any opening step also stops the run, even when each step returned true, so
    // nothing is written after it.
    if (!OpenLayerFile(ws, io, true) || !DesignHasSubstrate(ws, io) || io.anyMessage()) return kReported;
    // The design says whether its back is polished; the option makes it so whatever the design says.
    ws.UramenKyomen = ws.UramenKyomen || options.specularBack;
    const auto targets = ReadTargetFile(options.targets, io);
    if (!targets) return kReported;
    // The document is cut to one layer of the named material before the problem is built, so that
    // name is among the problem's materials even when the design never used it; its 0 nm thickness
    // is replaced below.
    if (!options.thickStart.empty()) {
        ws.LayerNumber = 1;
        ws.LayerNameOfMaterials(1) = options.thickStart[0];
        ws.LayerThickness(1) = 0;
    }
    // Without --candidates an empty list is passed, the same as for an empty --candidates;
    // SettingsOf still tells the two apart through options.candidates.
    DocumentDesignProblem document = DesignProblemOfDocument(ws, *targets, options.candidates.value_or(std::vector<std::string>{}));
    if (!document.problem) {
        io.message(document.message);
        return kReported;
    }
    DesignProblem& problem = *document.problem;
    if (!options.thickStart.empty()) {
        const double optical = TextToNumber(options.thickStart[1]);
        // A NaN fails the > 0 test as well, so zero, negative, infinite and not-a-number values
        // all give the message and write nothing.
        if (!(optical > 0) || !std::isfinite(optical)) {
            io.message("厚い初期層の光学膜厚は正の数値にしてください。");
            return kReported;
        }
        // The whole layer list becomes the single thick layer, so the design's own layers play no
        // part in this run.
        problem.layers = {ThickStartLayer(problem, 0, optical)};
    }
    DesignSettings settings;
    if (const auto message = SettingsOf(options, problem, settings)) {
        io.message(*message);
        return kReported;
    }
    const DesignResult result = RunUntilInterrupted(problem, settings);

    // The result is copied back into the workspace, 1-based, with material indices turned back
    // into names, because WriteDesign writes from the workspace.
    ws.LayerNumber = static_cast<Integer>(result.layers.size());
    for (std::size_t j = 0; j < result.layers.size(); ++j) {
        ws.LayerNameOfMaterials(static_cast<Integer>(j) + 1) = problem.materialNames[result.layers[j].material];
        ws.LayerThickness(static_cast<Integer>(j) + 1) = result.layers[j].thickness;
    }
    if (!WriteDesign(ws, io, options.output.has_value(), kTool)) return kReported;
    // The report goes out only after the design is written, so a failed write leaves no report.
    Report(result);
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto status = Parse(argc, argv, options)) return *status;
    // argv[0] is a null pointer when argc is 0, hence the empty name.
    return DesignToTargets(options, argc > 0 ? argv[0] : "");
}
