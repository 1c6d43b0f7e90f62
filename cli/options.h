#pragma once
// Command-line options that several batch tools share, so each is worded and checked the same way
// in every tool.

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "analysis/documentfit.h"
#include "cli/batchio.h"
#include "engine/version.h"

namespace lamivex {

// The parts of a tool's help around its options, with -h/--help and --version.
inline void DescribeTool(CLI::App& app, const char* tool, const char* footer, std::size_t columnWidth)
{
    app.footer(footer);
    app.get_formatter()->column_width(columnWidth);
    app.set_help_flag("-h,--help", "show this text");
    app.set_version_flag("--version", VersionLine(tool), "show the version");
}

// Reads the command line into the app's options: nothing when the tool goes on, or the exit status
// after --help, --version or a usage error.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv, const char* tool)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help or --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return UsageError(tool, e.what());
    }
    return std::nullopt;
}

inline void AddMaterialsOption(CLI::App& app, std::optional<std::filesystem::path>& materials)
{
    app.add_option("--materials", materials,
                   "read the optical-constant files (NAME.nk) from DIR alone; the default is the Materials folder "
                   "beside this program, then the user's own (~/.local/share/lamivex/Materials), whose files win")
        ->type_name("DIR");
}

// --vary's layer numbers and ranges into vary (left empty, meaning all layers, without the option);
// the exit status of a usage error when they do not read as such.
inline std::optional<int> ReadVaryOption(const std::string& text, LayerRanges& vary, const char* tool)
{
    if (text.empty()) return std::nullopt;
    const auto layers = LayerList(text);
    if (!layers) return UsageError(tool, "--vary takes layer numbers and ranges such as 1,3-5, not " + text);
    vary = *layers;
    return std::nullopt;
}

inline void AddSpecularBackOption(CLI::App& app, bool& specularBack)
{
    app.add_flag("--specular-back", specularBack,
                 "treat the back surface of the substrate as polished (default: as saved in the design, rough "
                 "when the design does not say polished)");
}

// --fit, --percent, --fraction and --band: which measured values take part, and in what unit.
inline void AddMeasuredOptions(CLI::App& app, std::string& fit, bool& percent, bool& fraction, std::vector<double>& band)
{
    app.add_option("--fit", fit,
                   "fit the transmittance (T), the reflectance (R) or both (TR); default: each whose measured "
                   "column is not all zero")
        ->check(CLI::IsMember({"T", "R", "TR"}))
        ->type_name("T|R|TR");
    auto* percentFlag = app.add_flag("--percent", percent, "the measured values are in percent");
    auto* fractionFlag = app.add_flag("--fraction", fraction,
                                      "the measured values are fractions (default: percent when a value used is "
                                      "above 1.05, else the unit nearer the design's spectrum)");
    percentFlag->excludes(fractionFlag);
    app.add_option("--band", band, "fit only the measured points from START to END nm (default: all)")
        ->expected(2)
        ->type_name("START END");
}

// The exit status of a usage error when --band's wavelengths are not numbers.
inline std::optional<int> CheckBandOption(const std::vector<double>& band, const char* tool)
{
    for (const double nm : band) {
        if (!std::isfinite(nm)) return UsageError(tool, "--band needs two wavelengths in nm");
    }
    return std::nullopt;
}

// The unit of the measured values: as --percent or --fraction says, or judged against the design's
// spectrum at the start, for an input made with the values as they stand (percent false until
// now); percent is set to the unit decided.
inline MeasuredUnitDecision SettleUnitOption(bool percentGiven, bool fractionGiven, FitInput& input, bool fitT, bool fitR,
                                             bool& percent)
{
    if (percentGiven || fractionGiven) return {percentGiven, MeasuredUnitBasis::Given, 0};
    const MeasuredUnitDecision decision = SettleMeasuredUnit(input, fitT, fitR);
    percent = decision.percent;
    return decision;
}

}  // namespace lamivex
