#pragma once
// Command-line options that several batch tools share, so each is worded and checked the same way
// in every tool.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace lamivex {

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
                                      "the measured values are fractions (default: percent when a column holds a "
                                      "value above 1)");
    percentFlag->excludes(fractionFlag);
    app.add_option("--band", band, "fit only the measured points from START to END nm (default: all)")
        ->expected(2)
        ->type_name("START END");
}

}  // namespace lamivex
