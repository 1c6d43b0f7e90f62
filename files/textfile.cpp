#include "files/textfile.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace lamivex {

std::optional<LineReader> LineReader::open(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return LineReader(std::move(content).str());
}

LineReader::LineReader(std::string content) : content_(std::move(content)) {}

std::string LineReader::readLine()
{
    if (atEnd()) return {};
    // A plain scan: find_first_of would search the two line-end characters for every byte.
    size_t end = pos_;
    while (end < content_.size() && content_[end] != '\r' && content_[end] != '\n') ++end;
    if (end == content_.size()) {
        std::string line = content_.substr(pos_);
        pos_ = content_.size();
        return line;
    }
    std::string line = content_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (content_[end] == '\r' && pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
    return line;
}

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view content)
{
    static std::atomic<unsigned> serial{0};
    std::filesystem::path temporary = target;
    temporary += ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace lamivex
