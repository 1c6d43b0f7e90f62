#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workspace.h"

namespace lamivex {

// The longest material name: with ".nk" appended it is the longest file name a file system holds.
inline constexpr std::size_t kMaxMaterialNameBytes = 255 - 3;

// The folder entry named fileName as the program reads it: the one in ws.UserMaterialsFolder when
// that folder has it, otherwise the one in ws.MaterialsFolder (which need not exist either).
// Every lookup of a material file goes through here, so the catalogue and the readers always
// agree on which of two files of the same name is meant.
std::filesystem::path MaterialsEntry(const Workspace& ws, const std::string& fileName);

// The optical-constant file of a material or substrate name: name + ".nk" inside the Materials
// folders. Names come from files and from the user, so a name that could reach outside the folder
// (a path separator, "..", a zero byte, or nothing at all) or that is longer than any file name
// has no file. Nor has a name with a ".": the catalogue cannot list such a file under its name, and
// every program must find the same materials.
std::optional<std::filesystem::path> MaterialFilePath(const Workspace& ws, std::string_view name);

// The Materials folder beside the running program (found from the executable itself, through any
// symbolic link to it; argv0 only when the system cannot tell).
std::filesystem::path MaterialsBesideProgram(const char* argv0);

// The user's own Materials folder: lamivex/Materials under $XDG_DATA_HOME, or under
// ~/.local/share when that is unset or not an absolute path. Empty when neither can be formed.
std::filesystem::path UserMaterialsFolder();

}  // namespace lamivex
