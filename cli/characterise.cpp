// lamivex-characterise: fits a dispersion model of one film of a saved design (and its thickness)
// to a measured spectrum from the command line and writes the film as a material file.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "analysis/characterisation.h"
#include "analysis/modelmaterial.h"
#include "cli/batchio.h"
#include "cli/options.h"
#include "engine/text.h"
#include "engine/version.h"
#include "engine/workspace.h"
#include "files/layerfile.h"
#include "files/materialsfolder.h"
#include "files/referencefile.h"
#include "files/textfile.h"

namespace {

using namespace lamivex;

constexpr const char* kDescription =
    "Fits the optical constants of one layer of the layer file DESIGN.layer to the measured spectrum\n"
    "MEASURED.dat (a table of wavelength, transmittance and reflectance, read as the program reads a\n"
    "reference spectrum): the parameters of a dispersion model and, unless held, the layer's thickness.\n"
    "The fitted film is written as a material file, sampled so densely that the program's\n"
    "interpolation gives back the model within 1e-4 in n and k over the measured band.\n"
    "\n"
    "Models and their parameters (energies in eV, wavelengths in the formulas in micrometres):\n"
    "  constant       n, k\n"
    "  cauchy         n = A + B/w^2 + C/w^4, k = Ak*exp(beta*(E - Eb)); Eb is held by default\n"
    "  sellmeier      n^2 = 1 + sum Bi*w^2/(w^2 - Ci), i = 1..terms (default 1, at most 3)\n"
    "  tauc-lorentz   Eg, A, E0, C, einf (E0 > Eg/2, C < 2*E0)\n"
    "  drude-lorentz  einf, Ep, Gamma, then fi, Ei, gi of each Lorentz oscillator, i = 1..terms\n"
    "                 (default 1, at most 3)";

constexpr const char* kFooter =
    "Output: the material file goes to FILE (written completely before it replaces anything) or, without\n"
    "--output, into the Materials folder (the one given with --materials, else the user's own) as the\n"
    "layer's material name with the suffix -fit, -fit2, ..., never replacing a file. The report goes to\n"
    "standard error, each line \"name<TAB>value\": a header, one line per parameter and one for the\n"
    "thickness (name, start, fitted value, its 1-sigma error - or held - and unit; an error the data\n"
    "cannot give shows -), the unit of the measured values and why it was taken, the RMS difference\n"
    "before and after the fit in that unit, the number of iterations and the material file written.\n"
    "Lines follow that qualify the result:\n"
    "how the fit ended (at its iteration limit or stopped, its best result is still written), where it\n"
    "started (without --start, the model's own start fitted first to the n and k the layer has now; with\n"
    "the thickness fitted, the best of fits from a scan of the thickness over the fringe orders around\n"
    "the design's), values held on a bound (sigma 境界), values the data cannot determine, pairs correlated\n"
    "beyond 0.95, and a verdict when the RMS after the fit exceeds 3 times the noise of the measurement\n"
    "estimated from the data, with what to try.\n"
    "\n"
    "Exit status: 0 when the fit finished; 1 when a message was shown (the message on standard error,\n"
    "nothing written); 2 for a usage error.";

struct Options {
    std::filesystem::path design;
    std::filesystem::path measured;
    std::optional<std::filesystem::path> materials;
    std::optional<std::filesystem::path> output;
    std::size_t layer = 0;
    DispersionKind kind = DispersionKind::Constant;
    std::optional<int> terms;
    std::string start, lower, upper, fix;
    std::string thickness = "fit";
    std::string fit;  // "T", "R" or "TR"; empty: each measured column not all zero
    bool percent = false;
    bool fraction = false;
    std::vector<double> band;
    bool specularBack = false;
};

constexpr const char* kTool = "lamivex-characterise";

int UsageError(const std::string& problem) { return lamivex::UsageError(kTool, problem); }

std::optional<int> Parse(int argc, char** argv, Options& options)
{
    CLI::App app(kDescription, kTool);
    DescribeTool(app, kTool, kFooter, 30);
    std::string model;
    AddMaterialsOption(app, options.materials);
    app.add_option("--layer", options.layer, "the film: its layer number from the air side")
        ->required()
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    app.add_option("--model", model, "the dispersion model")
        ->required()
        ->check(CLI::IsMember({"constant", "cauchy", "sellmeier", "tauc-lorentz", "drude-lorentz"}))
        ->type_name("MODEL");
    app.add_option("--terms", options.terms, "Sellmeier terms or Lorentz oscillators (drude-lorentz takes 0 too)")
        ->type_name("N");
    app.add_option("--start", options.start, "start values, such as Eg=4.1,A=180 (default: the model's own, fitted to the layer's material)")
        ->type_name("P=V,...");
    app.add_option("--lower", options.lower, "lower bounds, no lower than the model's own (default: the model's own)")
        ->type_name("P=V,...");
    app.add_option("--upper", options.upper, "upper bounds (default: the model's own)")->type_name("P=V,...");
    app.add_option("--fix", options.fix,
                   "parameters held at their start values, or none (default: Eb of cauchy, none of the others)")
        ->type_name("P,...|none");
    app.add_option("--thickness", options.thickness,
                   "fit the film's thickness between half and one and a half times the design's, or hold it "
                   "(default: fit)")
        ->check(CLI::IsMember({"fit", "fixed"}))
        ->type_name("fit|fixed");
    AddMeasuredOptions(app, options.fit, options.percent, options.fraction, options.band);
    AddSpecularBackOption(app, options.specularBack);
    app.add_option("--output", options.output, "write the material file to FILE")->type_name("FILE.nk");
    app.add_option("DESIGN.layer", options.design, "the design with the film as one of its layers")->required();
    app.add_option("MEASURED.dat", options.measured, "the measured spectrum")->required();
    if (const auto status = ParseCommandLine(app, argc, argv, kTool)) return status;
    if (const auto status = CheckBandOption(options.band, kTool)) return status;
    options.kind = *DispersionKindOfKeyword(model);
    if (options.terms && (*options.terms < MinTerms(options.kind) || *options.terms > MaxTerms(options.kind))) {
        return UsageError("--terms of the " + model + " model goes from " + std::to_string(MinTerms(options.kind)) +
                          " to " + std::to_string(MaxTerms(options.kind)));
    }
    return std::nullopt;
}

// The model's values, bounds and held parameters from the options; a usage problem when a name or a
// value is not one of the model's.
std::optional<std::string> ApplyModelOptions(const Options& options, CharacterisationSettings& settings)
{
    DispersionModel& start = settings.start;
    DispersionModel lower{start.kind, start.terms, settings.lower};
    DispersionModel upper{start.kind, start.terms, settings.upper};
    const std::pair<const std::string&, DispersionModel&> assignments[] = {
        {options.start, start}, {options.lower, lower}, {options.upper, upper}};
    for (const auto& [text, model] : assignments) {
        if (text.empty()) continue;
        if (const auto problem = AssignDispersionValues(model, text)) return problem;
    }
    settings.startFromMaterial = options.start.empty();
    settings.lower = lower.values;
    settings.upper = upper.values;
    if (options.fix.empty()) return std::nullopt;
    settings.held.assign(settings.held.size(), false);
    return options.fix == "none" ? std::nullopt : MarkDispersionParameters(start, options.fix, settings.held);
}

void ApplySpectrumOptions(const Options& options, CharacterisationSettings& settings)
{
    settings.fitThickness = options.thickness == "fit";
    if (!options.fit.empty()) {
        settings.fitT = options.fit.find('T') != std::string::npos;
        settings.fitR = options.fit.find('R') != std::string::npos;
    }
    settings.percent = options.percent;  // without --percent the values as they stand, until the unit is decided
    if (options.band.size() == 2) {
        settings.bandFrom = options.band[0];
        settings.bandTo = options.band[1];
    }
}

// NAME-fit, NAME-fit2, ...: the names a fit of the material NAME is written under, in the order tried.
std::string FitName(const std::string& material, int n) { return material + "-fit" + (n == 1 ? "" : std::to_string(n)); }
constexpr int kFitNames = 999;

// Writes the text of the first of the fit's names that names no file in either Materials folder as
// a new file of the folder, so that a run at the same time takes the next name instead of replacing
// this one. The file written; no value when every name is taken or the file cannot be written.
std::optional<std::filesystem::path> WriteNewMaterialFile(const Workspace& ws, const std::filesystem::path& folder,
                                                          const std::string& material,
                                                          const std::function<std::string(const std::string&)>& textOf)
{
    for (int n = 1; n <= kFitNames; ++n) {
        const std::string name = FitName(material, n);
        std::error_code ec;
        if (std::filesystem::exists(*MaterialFilePath(ws, name), ec)) continue;
        const std::filesystem::path file = folder / (name + ".nk");
        switch (WriteNewFile(file, textOf(name))) {
        case NewFile::Written:
            return file;
        case NewFile::Taken:
            continue;
        case NewFile::Failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void Report(const CharacterisationSettings& settings, const MeasuredUnitDecision& unit,
            const CharacterisationResult& result, const std::filesystem::path& written)
{
    std::string text = "parameter\tstart\tfitted\tsigma\tunit\n";
    for (std::size_t i = 0; i < result.values.size(); ++i) {
        const FittedValue& v = result.values[i];
        const std::string name = i + 1 == result.values.size() ? "thickness" : v.name;
        const std::string sigma = v.held ? "held" : v.atBound ? "境界" : ErrorText(v.sigma);
        text += name + "\t" + NumberText(v.start) + "\t" + NumberText(v.value) + "\t" + sigma + "\t" + v.unit + "\n";
    }
    text += "unit\t" + MeasuredUnitLine(unit) + "\n";
    const std::string percent = settings.percent ? " %" : "";
    text += "RMS before\t" + NumberText(result.rmsBefore) + percent + "\n";
    text += "RMS after\t" + NumberText(result.rmsAfter) + percent + "\n";
    text += "iterations\t" + std::to_string(result.iterations) + "\n";
    text += "material\t" + written.string() + "\n";
    for (const std::string& line : CharacterisationNotes(result)) text += line + "\n";
    std::fputs(text.c_str(), stderr);
}

int Characterise(const Options& options, const char* argv0)
{
    Workspace ws = StartWorkspace(options.materials, argv0);
    BatchIO io({options.design, options.measured});
    if (OutputReplacesAnInput(kTool, options.output, {options.design, options.measured}, ws, io))
        return kReported;
    if (!OpenLayerFile(ws, io, true) || !DesignHasSubstrate(ws, io) || !OpenDataFile(ws, io) || io.anyMessage())
        return kReported;
    // The design says whether its back is polished; the option makes it so whatever the design says.
    ws.UramenKyomen = ws.UramenKyomen || options.specularBack;

    const int terms = options.terms.value_or(DefaultTerms(options.kind));
    CharacterisationSettings settings = DefaultCharacterisationSettings(ws, options.layer - 1, options.kind, terms);
    if (const auto problem = ApplyModelOptions(options, settings)) return UsageError(*problem);
    ApplySpectrumOptions(options, settings);
    DocumentCharacterisationInput document = CharacterisationInputOfDocument(ws, settings);
    if (!document.input) {
        io.message(document.message);
        return kReported;
    }
    FitInput& input = *document.input;
    const MeasuredUnitDecision unit =
        SettleUnitOption(options.percent, options.fraction, input, settings.fitT, settings.fitR, settings.percent);

    const std::filesystem::path folder = options.materials ? *options.materials : ws.UserMaterialsFolder;
    const std::string material = ws.LayerNameOfMaterials(static_cast<Integer>(options.layer));
    if (!options.output && (folder.empty() || MaterialNameProblem(FitName(material, kFitNames)))) {
        io.message("材料ファイルの名前を決められません(" + material + ")。--output で書き出し先を指定してください。");
        return kReported;
    }

    const CharacterisationResult result = Characterise(input, settings);
    if (result.end == FitEnd::Failed || result.end == FitEnd::NotANumber) {
        io.message("フィットが収束しませんでした。材料ファイルは書き出していません。");
        return kReported;
    }
    const ModelTable table = SampleModel(result.model, input.design.wavelength.front(), input.design.wavelength.back());
    const auto textOf = [&](const std::string& name) {
        return ModelMaterialFileText(name, result.model, table,
                                     CharacterisationComment(result, "the measured spectrum " +
                                                                         options.measured.filename().string()));
    };
    std::optional<std::filesystem::path> target = options.output;
    if (target) {
        if (!WriteFileReplacing(*target, textOf(target->stem().string()))) target.reset();
    } else {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        target = WriteNewMaterialFile(ws, folder, material, textOf);
    }
    if (!target) {
        io.message("材料ファイルを書き込めません(" + (options.output ? *options.output : folder).string() + ")。");
        return kReported;
    }
    Report(settings, unit, result, *target);
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto status = Parse(argc, argv, options)) return *status;
    return Characterise(options, argc > 0 ? argv[0] : "");
}
