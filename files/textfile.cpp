#include "files/textfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lamivex {

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    // Opened without blocking, so a pipe cannot hold the program up, and checked on the open file,
    // so it cannot be swapped between the check and the reading.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > maxBytes)
        return std::nullopt;
    // One byte more than allowed tells a file that grew since fstat.
    std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxBytes) return std::nullopt;
    content.resize(filled);
    return content;
}

namespace {

bool hasLineLongerThan(std::string_view content, std::size_t maxLineBytes)
{
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= content.size(); ++i) {
        if (i < content.size() && content[i] != '\r' && content[i] != '\n') continue;
        if (i - lineStart > maxLineBytes) return true;
        lineStart = i + 1;
    }
    return false;
}

// The file a path names once symbolic links are followed; a link whose target does not exist yet
// names that target. No value for a loop of links.
std::optional<std::filesystem::path> followLinks(std::filesystem::path path)
{
    constexpr int kMaxLinks = 40;  // as many as the system follows itself
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

// Writes all of content to fd, waiting for a slow reader of a pipe. A reader that has gone away
// is a failure to write, not a signal that ends the program.
bool writeAll(int fd, std::string_view content)
{
    sigset_t brokenPipe, previousMask;
    ::sigemptyset(&brokenPipe);
    ::sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, &previousMask);
    bool ok = true;
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += static_cast<std::size_t>(wrote);
    }
    if (!ok && errno == EPIPE) {
        // Take the signal the failed write raised while it is still blocked.
        const timespec now{};
        ::sigtimedwait(&brokenPipe, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return ok;
}

// Writes into a character device or a pipe that exists. Opened without waiting, so a pipe that
// nobody reads fails at once rather than holding the program up.
bool writeIntoStream(const std::filesystem::path& path, std::string_view content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    const bool isStream = ::fstat(fd, &opened) == 0 && (S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode));
    const int flags = ::fcntl(fd, F_GETFL);
    const bool written = isStream && flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
                         writeAll(fd, content);
    return ::close(fd) == 0 && written;
}

// A new, empty file of a short name in the folder of file, so that even a name of the longest
// length the system allows can be replaced; made with the usual permissions.
struct TemporaryFile {
    std::filesystem::path path;
    int fd;

    static std::optional<TemporaryFile> beside(const std::filesystem::path& file)
    {
        static std::atomic<unsigned> serial{0};
        constexpr int kTries = 100;
        for (int i = 0; i < kTries; ++i) {
            std::filesystem::path path = file.parent_path() /
                                         (".lamivex-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) return TemporaryFile{std::move(path), fd};
            if (errno != EEXIST) return std::nullopt;
        }
        return std::nullopt;
    }
};

}  // namespace

std::optional<LineReader> LineReader::open(const std::filesystem::path& path, const TextFileBounds& bounds)
{
    std::optional<std::string> content = ReadRegularFile(path, bounds.maxBytes);
    if (!content) return std::nullopt;
    return ofText(std::move(*content), bounds);
}

std::optional<LineReader> LineReader::ofText(std::string content, const TextFileBounds& bounds)
{
    if (content.size() > bounds.maxBytes || hasLineLongerThan(content, bounds.maxLineBytes)) return std::nullopt;
    return LineReader(std::move(content));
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

namespace {

// 1 MiB, 64 KiB or 4096 バイト: the bounds as a person would say them.
std::string ByteCountText(std::size_t bytes)
{
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " バイト";
}

}  // namespace

std::string UnopenedFileMessage(const std::filesystem::path& path, const TextFileBounds& bounds)
{
    // Appended rather than "(" + …: g++ 12 at -O3 misreads the insert that form makes as an overlapping copy.
    std::string name = "(";
    name += path.filename().string();
    name += ")";
    const std::string cannotRead = "ファイルを読み込めません" + name + "。読み取りの権限を確認してください。";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == EACCES ? cannotRead : "ファイルが見つかりません";
    if (S_ISDIR(info.st_mode)) return "フォルダーは開けません" + name + "。ファイルを選んでください。";
    if (S_ISFIFO(info.st_mode)) return "パイプは開けません" + name + "。ファイルを選んでください。";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "デバイスは開けません" + name + "。ファイルを選んでください。";
    if (!S_ISREG(info.st_mode)) return "通常のファイルではないため開けません" + name + "。";
    if (static_cast<std::size_t>(info.st_size) > bounds.maxBytes)
        return "ファイルが大きすぎます" + name + "。開けるのは " + ByteCountText(bounds.maxBytes) + " までのファイルです。";
    const std::optional<std::string> content = ReadRegularFile(path, bounds.maxBytes);
    if (content && hasLineLongerThan(*content, bounds.maxLineBytes))
        return "長すぎる行があります" + name + "。1行は " + ByteCountText(bounds.maxLineBytes) + " までです。";
    return cannotRead;
}

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view content)
{
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        // A device or a pipe is no file to replace: what is written goes into it, as a shell's
        // ">" would, so "/dev/null" and "/dev/stdout" mean what they say.
        if (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode)) return writeIntoStream(target, content);
        if (!S_ISREG(existing.st_mode)) return false;
    }
    const std::optional<std::filesystem::path> file = followLinks(target);
    if (!file) return false;
    std::error_code ec;
    const std::filesystem::file_status previous = std::filesystem::status(*file, ec);
    const bool replaces = std::filesystem::exists(previous);
    // Renaming needs only the folder's permission; the file's own must be asked for.
    if (replaces && ::faccessat(AT_FDCWD, file->c_str(), W_OK, AT_EACCESS) != 0) return false;

    const std::optional<TemporaryFile> temporary = TemporaryFile::beside(*file);
    if (!temporary) return false;
    const auto fail = [&] {
        std::error_code ignored;
        std::filesystem::remove(temporary->path, ignored);
        return false;
    };
    const bool written = writeAll(temporary->fd, content);
    if (::close(temporary->fd) != 0 || !written) return fail();
    if (replaces) {
        std::filesystem::permissions(temporary->path, previous.permissions(), ec);
        if (ec) return fail();
    }
    std::filesystem::rename(temporary->path, *file, ec);
    if (ec) return fail();
    return true;
}

NewFile WriteNewFile(const std::filesystem::path& target, std::string_view content)
{
    const std::optional<TemporaryFile> temporary = TemporaryFile::beside(target);
    if (!temporary) return NewFile::Failed;
    const bool written = writeAll(temporary->fd, content);
    // A hard link fails rather than replace an existing name, where a rename would not.
    const bool closed = ::close(temporary->fd) == 0;
    const NewFile result = !written || !closed                                  ? NewFile::Failed
                           : ::link(temporary->path.c_str(), target.c_str()) == 0 ? NewFile::Written
                           : errno == EEXIST                                     ? NewFile::Taken
                                                                                 : NewFile::Failed;
    std::error_code ignored;
    std::filesystem::remove(temporary->path, ignored);
    return result;
}

}  // namespace lamivex
