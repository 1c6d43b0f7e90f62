#pragma once

#include <QStringList>
#include <filesystem>
#include <optional>

namespace lamivex {

// What the program was started with: a design to open, as a double-click on it in a file manager
// gives, and the options a user can type.
struct CommandLine {
    std::optional<std::filesystem::path> design;
    std::optional<std::filesystem::path> reference;
    // Read alone instead of the program's and the user's Materials folders.
    std::optional<std::filesystem::path> materials;
};

// Answers --help and --version, which end the process, and does nothing otherwise. Needs only a
// QCoreApplication, so they answer on a terminal without any window system.
void AnswerHelpAndVersion(const QStringList& arguments);

// Reads the application's arguments (the program's name first). --help and --version, and a
// command line it cannot read, print to the terminal and end the process, as command-line
// programs do.
CommandLine ReadCommandLine(const QStringList& arguments);

}  // namespace lamivex
