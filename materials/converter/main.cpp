// lamivex-material SOURCE.yml NAME [--materials DIR]
// Converts one entry of the refractive-index database into the material file NAME.nk in the
// Materials folder DIR: by default the one beside the program, or the user's own when that one
// cannot be written (an installed program). Any failure is one line on stderr and leaves DIR
// untouched.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/text.h"
#include "engine/version.h"
#include "engine/workspace.h"
#include "files/materialsfolder.h"
#include "files/textfile.h"
#include "materials/converter/material_file.h"
#include "materials/converter/material_source.h"

namespace {

using lamivex::material::ConversionError;

constexpr const char* kUsage = "usage: lamivex-material SOURCE.yml NAME [--materials DIR]";

constexpr const char* kHelp =
    "Usage: lamivex-material SOURCE.yml NAME [--materials DIR]\n"
    "       lamivex-material --help | --version\n"
    "\n"
    "Converts one entry of the refractiveindex.info database, SOURCE.yml, into the optical-constant\n"
    "file NAME.nk, which the programs list as the material NAME, and prints the file's path, its\n"
    "number of rows and its wavelength range.\n"
    "\n"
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
};

// The program's own Materials folder while this user may write to it, else the user's own folder,
// made when missing: the program reads both.
std::filesystem::path defaultMaterialsFolder(const char* argv0)
{
    std::filesystem::path besideProgram = lamivex::MaterialsBesideProgram(argv0);
    if (::access(besideProgram.c_str(), W_OK) == 0) return besideProgram;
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
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--materials") {
            if (i + 1 == args.size()) throw ConversionError("--materials needs a folder; " + std::string(kUsage));
            materials = args[++i];
        } else if (args[i].starts_with("-") && args[i] != "-") {
            throw ConversionError("unknown option " + args[i] + "; " + kUsage);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) throw ConversionError(kUsage);
    return {positional[0], positional[1], materials ? *materials : defaultMaterialsFolder(argv0)};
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
        const auto source = lamivex::material::ReadMaterialSource(parsed.source);
        const auto table = lamivex::material::BuildMaterialTable(source);
        if (!lamivex::WriteFileReplacing(target, lamivex::material::MaterialFileText(parsed.name, source, table)))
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
