#include "files/materialsfolder.h"

#include <cstdlib>
#include <system_error>

namespace lamivex {

std::filesystem::path MaterialsEntry(const Workspace& ws, const std::string& fileName)
{
    if (!ws.UserMaterialsFolder.empty()) {
        std::filesystem::path own = ws.UserMaterialsFolder / fileName;
        std::error_code ec;
        if (std::filesystem::exists(own, ec)) return own;
    }
    return ws.MaterialsFolder / fileName;
}

std::optional<std::filesystem::path> MaterialFilePath(const Workspace& ws, std::string_view name)
{
    if (name.empty() || name.size() > kMaxMaterialNameBytes) return std::nullopt;
    if (name.find_first_of(std::string_view("./\\\0", 4)) != std::string_view::npos) return std::nullopt;
    std::string fileName(name);
    fileName += ".nk";
    return MaterialsEntry(ws, fileName);
}

std::filesystem::path MaterialsBesideProgram(const char* argv0)
{
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) program = std::filesystem::absolute(argv0, ec);
    return program.parent_path() / "Materials";
}

std::filesystem::path UserMaterialsFolder()
{
    // XDG's base-directory rules say a relative XDG_DATA_HOME is to be ignored.
    std::filesystem::path dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && std::filesystem::path(xdg).is_absolute())
        dataHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dataHome = std::filesystem::path(home) / ".local" / "share";
    else
        return {};
    return dataHome / "lamivex" / "Materials";
}

}  // namespace lamivex
