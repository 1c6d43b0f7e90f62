#pragma once
// Line-by-line reading that accepts CR, LF and CR LF line ends alike, and whole-file writing that
// never leaves a half-written file in place of a good one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lamivex {

// How much a reader takes of one file: files larger than their tables could ever need, and lines
// longer than any the format holds, are refused rather than read.
struct TextFileBounds {
    std::size_t maxBytes;
    std::size_t maxLineBytes;
};

// The whole content of a regular file of at most maxBytes bytes; no value for anything else (a
// folder, a pipe, a device), a file that cannot be read or a larger one. Nothing blocks, and no
// more than maxBytes + 1 bytes are ever read.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

class LineReader {
public:
    // No value when the file cannot be taken: missing, not a regular file (a folder, a pipe, a
    // device), unreadable, larger than bounds.maxBytes or holding a line longer than
    // bounds.maxLineBytes. Only regular files are opened, so nothing blocks, and a file is read
    // only after its size has been checked.
    static std::optional<LineReader> open(const std::filesystem::path& path, const TextFileBounds& bounds);

    // Text as a file of that content would be read: no value beyond the same bounds.
    static std::optional<LineReader> ofText(std::string content, const TextFileBounds& bounds);

    explicit LineReader(std::string content);

    // The next line without its line end; past the end of the file, an empty line.
    std::string readLine();

    // True once no byte of the file remains to be read.
    bool atEnd() const { return pos_ >= content_.size(); }

private:
    std::string content_;
    size_t pos_ = 0;
};

// Why LineReader::open took nothing from path, found by looking at the path again, as the message a
// reader of a file the user chose shows: "ファイルが見つかりません" for a missing file, else what the
// path names instead of a file (a folder, a pipe, a device) or which bound the file exceeds.
std::string UnopenedFileMessage(const std::filesystem::path& path, const TextFileBounds& bounds);

// Writes content to a new file beside target and puts it in target's place only once it is
// complete, so a failure leaves any previous file as it was. A symbolic link is followed, so the
// file it points to is replaced and the link stays; the replaced file keeps its permission bits;
// a file the user may not write is refused as writing it in place would be. Only a regular file
// is replaced: into a character device or a pipe that exists (/dev/null, /dev/stdout) content is
// written directly, a pipe that nobody reads failing at once; anything else (a folder, a block
// device, a socket) is refused. The new file's name is short whatever target's, so a name of the
// longest length the system allows can be saved. False when anything fails.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view content);

// Writes content as a new file named target, complete from the moment the name exists: never in
// place of a file, so of two runs that write the same new name at once one gets Taken and can choose
// another. Made with the usual permissions.
enum class NewFile { Written, Taken, Failed };
NewFile WriteNewFile(const std::filesystem::path& target, std::string_view content);

}  // namespace lamivex
