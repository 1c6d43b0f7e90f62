#include "cli/batchio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "engine/text.h"
#include "files/layerfile.h"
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

std::optional<LayerRanges> LayerList(const std::string& text)
{
    LayerRanges layers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const auto number = [](const std::string& digits) -> std::optional<Integer> {
            if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            return std::stoll(digits);
        };
        const auto first = number(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
        layers.emplace_back(*first, *last);
        start = comma + 1;
    }
    return layers;
}

std::optional<std::string> MarkLayers(const LayerRanges& ranges, std::vector<bool>& marked)
{
    if (ranges.empty()) return std::nullopt;
    const Integer layers = static_cast<Integer>(marked.size());
    for (const auto& [first, last] : ranges) {
        if (last > layers)
            return "層 " + std::to_string(last) + " はありません。この設計の層は " + std::to_string(layers) + " 層です。";
    }
    std::fill(marked.begin(), marked.end(), false);
    for (const auto& [first, last] : ranges) {
        for (Integer j = first; j <= last; ++j) marked[static_cast<std::size_t>(j - 1)] = true;
    }
    return std::nullopt;
}

int UsageError(const char* tool, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", tool, problem.c_str(), tool);
    return kUsageError;
}

bool OutputReplacesAnInput(const char* tool, const std::optional<std::filesystem::path>& output,
                           std::initializer_list<std::filesystem::path> inputs, const Workspace& ws, UserIO& io)
{
    if (!output) return false;
    std::error_code error;
    for (const std::filesystem::path& input : inputs) {
        if (std::filesystem::equivalent(*output, input, error)) {
            io.message(std::string(tool) + ": --output names an input file (" + output->string() +
                       "); choose another file");
            return true;
        }
    }
    // Any material may be read, by this run or the next; a link is judged by the file it names.
    const std::filesystem::path file = std::filesystem::weakly_canonical(*output, error);
    const bool isMaterial = !error && file.extension() == ".nk" && std::filesystem::exists(file, error);
    for (const std::filesystem::path& folder : {ws.MaterialsFolder, ws.UserMaterialsFolder}) {
        if (isMaterial && !folder.empty() && std::filesystem::equivalent(file.parent_path(), folder, error)) {
            io.message(std::string(tool) + ": --output names a material file (" + output->string() +
                       "); choose another file");
            return true;
        }
    }
    return false;
}

bool WriteDesign(Workspace& ws, UserIO& io, bool saved, const char* tool)
{
    if (saved) return DataSave(ws, io, true);
    const std::string text = LayerFileText(ws);
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    io.message(std::string(tool) + ": standard output cannot be written");
    return false;
}

}  // namespace lamivex
