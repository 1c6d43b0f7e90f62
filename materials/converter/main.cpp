// lamivex-material SOURCE.yml NAME [--materials DIR]
// lamivex-material --model MODEL [--terms N] [--parameters P=V,...] [--range FROM TO] NAME [--materials DIR]
// Converts one entry of the refractive-index database, or a dispersion model with the given
// parameters, into the material file NAME.nk in the Materials folder DIR: by default the one beside
// the program, or the user's own when that one cannot be written (an installed program) or the user
// is root. The file is written only when the program's own readers take it back whole. Any failure
// is one line on stderr and leaves DIR untouched.

#include <algorithm>
#include <cmath>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/dispersion.h"
#include "analysis/modelmaterial.h"
#include "engine/text.h"
#include "engine/version.h"
#include "engine/workspace.h"
#include "files/materialsfolder.h"
#include "files/nkfile.h"
#include "files/textfile.h"
#include "materials/converter/material_file.h"
#include "materials/converter/material_source.h"

namespace {

using lamivex::material::ConversionError;

constexpr const char* kUsage =
    "usage: lamivex-material SOURCE.yml NAME [--materials DIR]\n"
    "       lamivex-material --model constant|cauchy|sellmeier|tauc-lorentz|drude-lorentz [--terms N]\n"
    "                        [--parameters P=V,...] [--range FROM TO] NAME [--materials DIR]\n"
    "       (the model's own values for parameters not given; the range in nm, 200 to 2500 by default)";

constexpr const char* kHelp =
    "Usage: lamivex-material SOURCE.yml NAME [--materials DIR]\n"
    "       lamivex-material --model MODEL [--terms N] [--parameters P=V,...] [--range FROM TO] NAME\n"
    "                        [--materials DIR]\n"
    "       lamivex-material --help | --version\n"
    "\n"
    "Converts one entry of the refractiveindex.info database, SOURCE.yml, into the optical-constant\n"
    "file NAME.nk, which the programs list as the material NAME, and prints the file's path, its\n"
    "number of rows and its wavelength range.\n"
    "\n"
    "With --model it writes a dispersion model instead, sampled so densely over the range that the\n"
    "programs' interpolation gives back the model within 1e-4 in n and k, and prints the file's\n"
    "path, its number of rows and the model with every parameter.\n"
    "\n"
    "  --model MODEL           constant (n, k), cauchy (A, B, C, Ak, beta, Eb), sellmeier (B1, C1,\n"
    "                          ...), tauc-lorentz (Eg, A, E0, C, einf) or drude-lorentz (einf, Ep,\n"
    "                          Gamma, then f1, E1, g1, ...); energies in eV\n"
    "  --terms N               Sellmeier terms (1 to 3, default 1) or Lorentz oscillators (0 to 3,\n"
    "                          default 1)\n"
    "  --parameters P=V,...    the model's values, such as Eg=4.1,A=180; the model's own for any not\n"
    "                          given\n"
    "  --range FROM TO         the wavelengths in nm the file covers (default 200 to 2500)\n"
    "  --materials DIR         write into the Materials folder DIR; the default is the Materials\n"
    "                          folder beside this program when it may be written (a build\n"
    "                          folder), otherwise the user's own (~/.local/share/lamivex/Materials),\n"
    "                          made when missing\n"
    "  --help                  show this text\n"
    "  --version               show the version\n"
    "\n"
    "The programs read the Materials folder beside them, then the user's own, whose files win; the\n"
    "new material is in the application's lists the next time it starts.\n"
    "\n"
    "Exit status: 0 when the file was written; 1 otherwise (one line on standard error, nothing\n"
    "written).\n";

struct Arguments {
    std::filesystem::path source;
    std::string name;
    std::filesystem::path materials;
    std::optional<lamivex::DispersionModel> model;
    double from = 200;  // nm, the range a model is written over
    double to = 2500;
};

double numberOf(const std::string& text, const std::string& option)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw ConversionError(option + " needs numbers, not \"" + text + "\"");
    return value;
}

// The model of the options --model, --terms and --parameters.
lamivex::DispersionModel modelOf(const std::string& keyword, const std::optional<std::string>& terms,
                                 const std::string& parameters)
{
    const auto kind = lamivex::DispersionKindOfKeyword(keyword);
    if (!kind) throw ConversionError("there is no model " + keyword + "; " + kUsage);
    int count = lamivex::DefaultTerms(*kind);
    if (terms) {
        const double value = numberOf(*terms, "--terms");
        if (value != std::floor(value) || value < lamivex::MinTerms(*kind) || value > lamivex::MaxTerms(*kind))
            throw ConversionError("--terms of the " + keyword + " model goes from " +
                                  std::to_string(lamivex::MinTerms(*kind)) + " to " +
                                  std::to_string(lamivex::MaxTerms(*kind)));
        count = static_cast<int>(value);
    }
    lamivex::DispersionModel model = lamivex::DefaultDispersionModel(*kind, count);
    if (!parameters.empty()) {
        if (const auto problem = lamivex::AssignDispersionValues(model, parameters)) throw ConversionError(*problem);
    }
    return model;
}

// The program's own Materials folder while this user may write to it (a build folder), else the
// user's own folder, made when missing: the program reads both. Root may write anywhere, and an
// installed program's folder belongs to its package, which would leave the file behind when it is
// removed; root gets its own folder too.
std::filesystem::path defaultMaterialsFolder(const char* argv0)
{
    std::filesystem::path besideProgram = lamivex::MaterialsBesideProgram(argv0);
    if (::geteuid() != 0 && ::access(besideProgram.c_str(), W_OK) == 0) return besideProgram;
    std::filesystem::path own = lamivex::UserMaterialsFolder();
    if (own.empty()) throw ConversionError("the Materials folder " + besideProgram.string() +
                                           " cannot be written and there is no home folder; give --materials DIR");
    std::error_code ec;
    std::filesystem::create_directories(own, ec);
    return own;
}

Arguments parseArguments(const std::vector<std::string>& args, const char* argv0)
{
    std::vector<std::string> positional;
    std::optional<std::filesystem::path> materials;
    std::optional<std::string> model, terms;
    std::string parameters;
    std::vector<std::string> range;
    // The value after an option that takes one.
    const auto valueAfter = [&](size_t& i, const char* what) {
        if (i + 1 == args.size()) throw ConversionError(args[i] + " needs " + what + "; " + kUsage);
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--materials") {
            materials = valueAfter(i, "a folder");
        } else if (args[i] == "--model") {
            model = valueAfter(i, "a model");
        } else if (args[i] == "--terms") {
            terms = valueAfter(i, "a number");
        } else if (args[i] == "--parameters") {
            parameters = valueAfter(i, "P=V,...");
        } else if (args[i] == "--range") {
            range = {valueAfter(i, "two wavelengths"), valueAfter(i, "two wavelengths")};
        } else if (args[i].starts_with("-") && args[i] != "-") {
            throw ConversionError("unknown option " + args[i] + "; " + kUsage);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (!model) {
        if (positional.size() != 2 || terms || !parameters.empty() || !range.empty()) throw ConversionError(kUsage);
        return {positional[0], positional[1], materials ? *materials : defaultMaterialsFolder(argv0), std::nullopt};
    }
    if (positional.size() != 1) throw ConversionError(kUsage);
    Arguments parsed{{}, positional[0], {}, modelOf(*model, terms, parameters)};
    if (!range.empty()) {
        parsed.from = numberOf(range[0], "--range");
        parsed.to = numberOf(range[1], "--range");
        using lamivex::material::kLongestWavelength;
        using lamivex::material::kShortestWavelength;
        if (!(parsed.from >= kShortestWavelength && parsed.from < parsed.to && parsed.to <= kLongestWavelength))
            throw ConversionError("--range needs two wavelengths in nm from " + lamivex::NumberText(kShortestWavelength) +
                                  " to " + lamivex::NumberText(kLongestWavelength) + ", the first below the second");
    }
    parsed.materials = materials ? *materials : defaultMaterialsFolder(argv0);
    return parsed;
}

// The file the material reader will open for this name. The catalogue lists a file under the
// part of its name before the first ".", so a name with a "." could never be found again.
std::filesystem::path materialFile(const Arguments& args)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(args.materials, ec))
        throw ConversionError("the Materials folder " + args.materials.string() + " does not exist");
    // A layer file holds the name on one line between commas.
    const bool breaksALine = std::any_of(args.name.begin(), args.name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ',';
    });
    if (breaksALine)
        throw ConversionError("the name contains a line break, another control character or \",\"; a layer file "
                              "could not hold it");
    if (args.name.find('.') != std::string::npos)
        throw ConversionError("the name " + args.name +
                              " contains \".\"; the catalogue would list it under the part before the first \".\"");
    lamivex::Workspace ws;
    ws.MaterialsFolder = args.materials;
    const auto file = lamivex::MaterialFilePath(ws, args.name);
    if (!file) throw ConversionError("\"" + args.name + "\" cannot be a material name");
    return *file;
}

// The file is written only when the program takes it back whole, as a layer's material and as a
// substrate, with every value as the table holds it.
void checkReadableByTheProgram(const std::string& name, const std::string& text,
                               const std::vector<lamivex::NKFileRow>& rows)
{
    for (const lamivex::NKFileRow& row : rows) {
        if (!(std::abs(row.n) <= lamivex::kLargestOpticalConstant && row.k <= lamivex::kLargestOpticalConstant))
            throw ConversionError("n or k at " + lamivex::NumberText(row.wavelength) + " nm is beyond " +
                                  lamivex::NumberText(lamivex::kLargestOpticalConstant) + "; nothing was written");
    }
    const lamivex::Workspace ws;
    for (const auto reader : {lamivex::NKReader::Material, lamivex::NKReader::Substrate}) {
        const auto contents = lamivex::ReadNKText(ws, text, name, reader);
        if (!contents || !contents->refusal.empty() || contents->count != static_cast<lamivex::Integer>(rows.size()))
            throw ConversionError("the material file would not be readable by the program (larger than 4 MiB, a line "
                                  "longer than 64 KiB, or a number it cannot hold); nothing was written");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const lamivex::NKFileRow& row = rows[i];
            const auto back = static_cast<std::size_t>(i + 1);
            // Numbers are written with 15 significant digits.
            const auto same = [](double read, double written) {
                return std::abs(read - written) <= 1e-14 * std::abs(written);
            };
            if (!same(contents->wavelength[back], row.wavelength) || !same(contents->n[back], row.n) ||
                !same(contents->k[back], row.k))
                throw ConversionError("the program would read the row at " + lamivex::NumberText(row.wavelength) +
                                      " nm otherwise than it was written; nothing was written");
        }
    }
}

// Library texts can carry line ends (a YAML error, a path); the user gets exactly one line.
std::string oneLine(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kHelp;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << lamivex::VersionLine("lamivex-material") << "\n";
        return 0;
    }
    try {
        const Arguments parsed = parseArguments(args, argc > 0 ? argv[0] : "");
        const std::filesystem::path target = materialFile(parsed);
        if (parsed.model) {
            const lamivex::DispersionModel& model = *parsed.model;
            if (const auto problem = lamivex::ModelRangeProblem(model, parsed.from, parsed.to))
                throw ConversionError(*problem);
            const lamivex::ModelTable table = lamivex::SampleModel(model, parsed.from, parsed.to);
            if (!std::isfinite(table.largestDifference))
                throw ConversionError("n or k of the model is not a number somewhere in " +
                                      lamivex::NumberText(parsed.from) + " - " + lamivex::NumberText(parsed.to) + " nm");
            if (table.largestDifference > lamivex::kModelMaterialTolerance)
                throw ConversionError("the model changes too fast over " + lamivex::NumberText(parsed.from) + " - " +
                                      lamivex::NumberText(parsed.to) + " nm: " + std::to_string(table.rows.size()) +
                                      " rows follow it only within " + lamivex::NumberText(table.largestDifference) +
                                      ", not " + lamivex::NumberText(lamivex::kModelMaterialTolerance) +
                                      "; narrow the range");
            const std::string text = lamivex::ModelMaterialFileText(parsed.name, model, table);
            checkReadableByTheProgram(parsed.name, text, table.rows);
            if (!lamivex::WriteFileReplacing(target, text)) throw ConversionError("cannot write " + target.string());
            std::cout << target.string() << ": " << table.rows.size() << " rows, " << lamivex::DispersionDescription(model)
                      << "\n";
            return 0;
        }
        const auto source = lamivex::material::ReadMaterialSource(parsed.source);
        const auto table = lamivex::material::BuildMaterialTable(source);
        const std::string text = lamivex::material::MaterialFileText(parsed.name, source, table);
        checkReadableByTheProgram(parsed.name, text, table.rows);
        if (!lamivex::WriteFileReplacing(target, text))
            throw ConversionError("cannot write " + target.string());
        std::cout << target.string() << ": " << table.rows.size() << " rows, "
                  << lamivex::NumberText(table.rows.front().wavelength) << " - "
                  << lamivex::NumberText(table.rows.back().wavelength) << " nm\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lamivex-material: " << oneLine(e.what()) << "\n";
        return 1;
    }
}
