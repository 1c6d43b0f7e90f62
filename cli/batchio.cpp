#include "cli/batchio.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace lamivex {

void BatchIO::message(const std::string& text)
{
    // One message, one line: scripts read standard error line by line.
    std::string line = text;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    ++messages_;
}

std::optional<std::filesystem::path> BatchIO::openFile(FileKind)
{
    return std::exchange(design_, std::nullopt);
}

std::optional<std::filesystem::path> BatchIO::saveFile(FileKind, const std::string&) { return std::nullopt; }

}  // namespace lamivex
