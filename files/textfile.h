#pragma once
// Line-by-line reading that accepts CR, LF and CR LF line ends alike, and whole-file writing that
// never leaves a half-written file in place of a good one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lamivex {

class LineReader {
public:
    // No value when the file cannot be opened for reading (missing, a folder, no permission).
    static std::optional<LineReader> open(const std::filesystem::path& path);

    explicit LineReader(std::string content);

    // The next line without its line end; past the end of the file, an empty line.
    std::string readLine();

    // True once no byte of the file remains to be read.
    bool atEnd() const { return pos_ >= content_.size(); }

private:
    std::string content_;
    size_t pos_ = 0;
};

// Writes content to a new file beside target and puts it in target's place only once it is
// complete, so a failure leaves any previous file as it was. False when anything fails.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view content);

}  // namespace lamivex
