#pragma once
// Where the documents that the ヘルプ menu opens are: the README and the examples folder.

#include <filesystem>

namespace lamivex {

// The folder holding README.md and examples/ for the program in programFolder: the package's
// documents when the program is installed (PREFIX/lib/lamivex beside PREFIX/share/doc/lamivex),
// else the source folder the program was built from, as for a program in a build folder.
std::filesystem::path HelpDocumentsFolder(const std::filesystem::path& programFolder);

}  // namespace lamivex
