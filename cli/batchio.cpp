#include "cli/batchio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/text.h"
#include "files/materialsfolder.h"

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
    if (opened_.empty()) return std::nullopt;
    std::filesystem::path next = std::move(opened_.front());
    opened_.pop_front();
    return next;
}

std::optional<std::filesystem::path> BatchIO::saveFile(FileKind, const std::string&)
{
    return std::exchange(saved_, std::nullopt);
}

std::string ErrorText(double sigma)
{
    if (!std::isfinite(sigma)) return "-";
    if (sigma == 0) return "0";
    const double scale = std::pow(10, 2 - std::floor(std::log10(sigma)));
    return NumberText(std::round(sigma * scale) / scale);
}

bool DesignHasSubstrate(const Workspace& ws, UserIO& io)
{
    if (!ws.SubstrateFileName.empty()) return true;
    io.message("レイヤーファイルに基板(Substrate:)の指定がありません。");
    return false;
}

Workspace StartWorkspace(const std::optional<std::filesystem::path>& materials, const char* argv0)
{
    Workspace ws;
    ws.CRcord = std::string(1, '\r');  // not = "\r": GCC 12 warns falsely about that at -O2
    ws.waveMin = 200;
    ws.waveMax = 1200;
    ws.waveStep = 1;
    ws.SubstrateThickness = 1.0;
    if (materials) {
        ws.MaterialsFolder = *materials;
    } else {
        ws.MaterialsFolder = MaterialsBesideProgram(argv0);
        ws.UserMaterialsFolder = UserMaterialsFolder();
    }
    return ws;
}

}  // namespace lamivex
