// lamivex-fit: fits the layer thicknesses of a saved design to a measured spectrum from the command
// line and writes the fitted design.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "analysis/documentfit.h"
#include "analysis/thicknessfit.h"
#include "cli/batchio.h"
#include "cli/options.h"
#include "engine/text.h"
#include "engine/version.h"
#include "engine/workspace.h"
#include "files/layerfile.h"
#include "files/referencefile.h"

namespace {

using namespace lamivex;

// Passed to every helper that parses, reports or writes, so their messages carry this tool's name.
constexpr const char* kTool = "lamivex-fit";

constexpr const char* kDescription =
    "Fits the layer thicknesses of the layer file DESIGN.layer to the measured spectrum MEASURED.dat\n"
    "(a table of wavelength, transmittance and reflectance, read as the program reads a reference\n"
    "spectrum) and writes the fitted design as a layer file, exactly as the program saves one.\n"
    "The model is the simulation's own, evaluated at each measured wavelength inside the band.";

constexpr const char* kFooter =
    "Output: the fitted design goes to FILE (written completely before it replaces anything) or to\n"
    "standard output. The report goes to standard error: one line per layer (number, material,\n"
    "start, fitted thickness and its 1-sigma error in nm; a held layer shows the error 0, an error\n"
    "the data cannot give shows -, a thickness held on its bound shows 境界), then the unit of the\n"
    "measured values and how it was decided, the RMS difference before and after the fit in that\n"
    "unit, and the number of iterations, each line \"name<TAB>value\". Lines follow when the fit\n"
    "stopped at its iteration limit (its best result is still written), held thicknesses on bounds,\n"
    "could not separate parameters or found two correlated beyond 0.95. Layers of 0 nm at the start\n"
    "are held unless --vary names them, and a line names them; a line says when --band reached\n"
    "beyond the measured data and was cut to it.\n"
    "\n"
    "Exit status: 0 when the fit finished; 1 when a message was shown (the message on standard\n"
    "error, nothing written); 2 for a usage error.";

// The options as Parse leaves them; Fit and ApplyOptions read them and never change them.
struct Options {
    std::filesystem::path design;
    std::filesystem::path measured;
    std::optional<std::filesystem::path> materials;
    std::optional<std::filesystem::path> output;
    bool specularBack = false;
    LayerRanges vary;  // empty: all
    std::string fit;         // "T", "R" or "TR"; empty: each measured column not all zero
    // Set through AddMeasuredOptions; with neither set, SettleUnitOption decides the unit from the
    // measured data.
    bool percent = false;
    bool fraction = false;
    // ApplyOptions uses it only when it holds exactly two values, the band's start and end in nm.
    std::vector<double> band;
    bool perMaterial = false;
    // Absent means the design's saved value stays, since Fit applies both through value_or.
    std::optional<double> angle;
    std::optional<Polarisation> polarisation;
};

// Binds the shared usage-error helper to this tool's name.
int UsageError(const std::string& problem) { return lamivex::UsageError(kTool, problem); }

// Parses the command line into options; the exit status when there is nothing more to do.
std::optional<int> Parse(int argc, char** argv, Options& options)
{
    CLI::App app(kDescription, kTool);
    DescribeTool(app, kTool, kFooter, 26);
    std::string vary;
    AddMaterialsOption(app, options.materials);
    AddSpecularBackOption(app, options.specularBack);
    app.add_option("--vary", vary, "the layers whose thickness is fitted, by number from the air side, such as 1,3-5 "
                                   "(default: all layers)")
        ->type_name("LIST");
    AddMeasuredOptions(app, options.fit, options.percent, options.fraction, options.band);
    app.add_flag("--per-material", options.perMaterial,
                 "fit one thickness factor per material, scaling all its varied layers together");
    // Read as text so that an absent option stays an empty string; the conversions below turn bad
    // text into this tool's usage error.
    std::string angle, polarisation;
    app.add_option("--angle", angle,
                   "let the light meet the stack at DEG degrees from the normal (0 to below 90) instead of the "
                   "angle saved in the design (0 when none is saved)")
        ->type_name("DEG");
    app.add_option("--polarisation", polarisation,
                   "s or p light, or unpolarised light (the mean of the two), instead of the polarisation saved in "
                   "the design (mean when none is saved)")
        ->type_name("s|p|mean");
    app.add_option("--output", options.output,
                   "write the fitted design to FILE (replacing it) instead of standard output")
        ->type_name("FILE");
    app.add_option("DESIGN.layer", options.design, "the design to start from")->required();
    app.add_option("MEASURED.dat", options.measured, "the measured spectrum")->required();
    if (const auto status = ParseCommandLine(app, argc, argv, kTool)) return status;
    // The assignment inside the condition stores the parsed angle; an empty optional from
    // IncidentAngleOfText means the text gave no usable angle.
    if (!angle.empty() && !(options.angle = IncidentAngleOfText(angle)))
        return UsageError("--angle needs an angle in degrees from 0 to below 90");
    if (!polarisation.empty() && !(options.polarisation = PolarisationOfKeyword(polarisation)))
        return UsageError("--polarisation needs s, p or mean");
    if (const auto status = CheckBandOption(options.band, kTool)) return status;
    // ReadVaryOption's status is the last one, so its empty optional also means the whole parse
    // succeeded.
    return ReadVaryOption(vary, options.vary, kTool);
}

// Settings from the document's defaults and the options; a message when the options do not fit the design.
std::optional<std::string> ApplyOptions(const Options& options, FitSettings& settings)
{
    // MarkLayers narrows the defaults' per-layer flags to the --vary ranges and returns a message
    // when a range does not fit the design.
    if (auto problem = MarkLayers(options.vary, settings.vary)) return problem;
    if (!options.fit.empty()) {
        // --fit TR sets both, T or R only one; with no --fit the defaults from DefaultFitSettings
        // stand.
        settings.fitT = options.fit.find('T') != std::string::npos;
        settings.fitR = options.fit.find('R') != std::string::npos;
    }
    settings.percent = options.percent;  // without --percent the values as they stand, until the unit is decided
    // Only a complete --band replaces the default band: --band 400,800 fits from 400 to 800 nm.
    if (options.band.size() == 2) {
        settings.bandFrom = options.band[0];
        settings.bandTo = options.band[1];
    }
    settings.perMaterial = options.perMaterial;
    return std::nullopt;
}

// What the run assumed beyond the options, for the report.
struct Assumed {
    MeasuredUnitDecision unit;
    std::string heldAtZero;  // the layers of 0 nm at the start, held
    std::string bandCut;     // the band as cut to the measured data, when it reached beyond
};

void Report(const Workspace& ws, const FitInput& input, const FitSettings& settings, const Assumed& assumed,
            const FitResult& result, const std::vector<double>& start)
{
    // Each parameter marks every layer it covers, so with --per-material all varied layers of a
    // material share one parameter and show the bound marker together.
    std::vector<bool> atBound(result.thickness.size(), false);
    for (const FitParameter& p : result.parameters)
        for (const std::size_t layer : p.layers) atBound[layer] = p.atBound;
    std::string text = "layer\tmaterial\tstart\tfitted\tsigma\n";
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        const std::size_t i = static_cast<std::size_t>(j - 1);
        // start holds the thicknesses from before the fit, since Fit overwrites the workspace
        // thicknesses before calling Report.
        text += std::to_string(j) + "\t" + ws.LayerNameOfMaterials(j) + "\t" + NumberText(start[i]) + "\t" +
                NumberText(result.thickness[i]) + "\t" + (atBound[i] ? "境界" : ErrorText(result.sigma[i])) + "\n";
    }
    text += "unit\t" + MeasuredUnitLine(assumed.unit) + "\n";
    // The suffix follows settings.percent as it stands after the unit was settled, so both RMS
    // lines are in the unit of the measured values.
    const std::string percent = settings.percent ? " %" : "";
    text += "RMS before\t" + NumberText(result.rmsBefore) + percent + "\n";
    text += "RMS after\t" + NumberText(result.rmsAfter) + percent + "\n";
    text += "iterations\t" + std::to_string(result.iterations) + "\n";
    if (!assumed.heldAtZero.empty()) text += assumed.heldAtZero + "\n";
    if (!assumed.bandCut.empty()) text += assumed.bandCut + "\n";
    for (const std::string& line : FitNotes(input, result)) text += line + "\n";
    std::fputs(text.c_str(), stderr);
}

int Fit(const Options& options, const char* argv0)
{
    Workspace ws = StartWorkspace(options.materials, argv0);
    BatchIO io({options.design, options.measured}, options.output);
    if (OutputReplacesAnInput(kTool, options.output, {options.design, options.measured}, ws, io)) return kReported;
    if (!OpenLayerFile(ws, io, true) || !DesignHasSubstrate(ws, io) || !OpenDataFile(ws, io) || io.anyMessage())
        return kReported;
    // The design says whether its back is polished; the option makes it so whatever the design says.
    ws.UramenKyomen = ws.UramenKyomen || options.specularBack;
    // Each override applies only when its option was given.
    ws.IncidentAngle = options.angle.value_or(ws.IncidentAngle);
    ws.IncidentPolarisation = options.polarisation.value_or(ws.IncidentPolarisation);

    // Built from the workspace as the overrides above have just left it.
    FitSettings settings = DefaultFitSettings(ws);
    if (const auto problem = ApplyOptions(options, settings)) {
        io.message(*problem);
        return kReported;
    }
    DocumentFitInput document = FitInputOfDocument(ws, settings);
    if (!document.input) {
        io.message(document.message);
        return kReported;
    }
    Assumed assumed;
    // settings.percent goes in together with both percent flags and the measured input; the
    // decision returned is kept for the report's unit line.
    assumed.unit =
        SettleUnitOption(options.percent, options.fraction, *document.input, settings.fitT, settings.fitR, settings.percent);
    // With an explicit --vary the held layers are the ones the user left out, so the 0 nm note is
    // given only when --vary is absent.
    if (options.vary.empty()) assumed.heldAtZero = HeldZeroLayersNote(ws);
    // Treats the CountMaxData wavelengths from WavelengthData(1) on as one contiguous run; data
    // from 420 to 880 nm with a band of 400 to 900 gives the note 420 - 880 nm.
    const auto [low, high] = std::minmax_element(&ws.WavelengthData(1), &ws.WavelengthData(1) + ws.CountMaxData);
    if (settings.bandFrom < *low || settings.bandTo > *high) {
        assumed.bandCut = "the band was cut to the measured data: " + NumberText(std::max(settings.bandFrom, *low)) +
                          " - " + NumberText(std::min(settings.bandTo, *high)) + " nm";
    }
    const FitResult result = FitThicknesses(*document.input, settings);
    // A failed fit or one that hit a NaN ends with a message and writes nothing; other ends, the
    // iteration limit included, still write their best result.
    if (result.end == FitEnd::Failed || result.end == FitEnd::NotANumber) {
        io.message(FitEndMessage(result.end));
        return kReported;
    }
    const auto finite = [](double v) { return std::isfinite(v); };
    // A non-finite thickness or RMS also stops the write, whatever end the fit reported.
    if (!std::all_of(result.thickness.begin(), result.thickness.end(), finite) || !finite(result.rmsAfter)) {
        io.message("lamivex-fit: the fit gave a value that is not a number; nothing was written");
        return kReported;
    }

    std::vector<double> start;
    // Each start thickness is saved just before the fitted one replaces it in the workspace that
    // WriteDesign writes.
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        start.push_back(ws.LayerThickness(j));
        ws.LayerThickness(j) = result.thickness[static_cast<std::size_t>(j - 1)];
    }
    if (!WriteDesign(ws, io, options.output.has_value(), kTool)) return kReported;
    // The report follows only a successful write.
    Report(ws, *document.input, settings, assumed, result, start);
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto status = Parse(argc, argv, options)) return *status;
    // argv[0] is a null pointer when argc is 0, hence the empty name.
    return Fit(options, argc > 0 ? argv[0] : "");
}
