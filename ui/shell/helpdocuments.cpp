#include "ui/shell/helpdocuments.h"

#include <system_error>

namespace lamivex {

std::filesystem::path HelpDocumentsFolder(const std::filesystem::path& programFolder)
{
    const std::filesystem::path installed = programFolder.parent_path().parent_path() / "share" / "doc" / "lamivex";
    std::error_code ec;
    if (std::filesystem::is_regular_file(installed / "README.md", ec)) return installed;
    return LAMIVEX_SOURCE_FOLDER;
}

}  // namespace lamivex
