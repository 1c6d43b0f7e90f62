/*
 * Tests the text-file layer. LineReader splits a string, or a regular file within given bounds,
 * into lines. WriteFileReplacing writes a whole file over an existing one, and WriteNewFile writes
 * only under a name nothing holds. cconvert drops zero bytes, and MaterialFilePath maps a
 * catalogue name to a file in the materials folder. Files are made in a ScratchFolder, and FIFOs,
 * sockets, device nodes, symlinks and link loops check that nothing blocks, nothing is replaced
 * that should not be, and no extra file is left beside the target.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <algorithm>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/workspace.h"
#include "files/cconvert.h"
#include "files/materialsfolder.h"
#include "files/textfile.h"
#include "support/ordinary_user.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace lamivex {
namespace {

using testing::ScratchFolder;

// Reads the content to its end with atEnd and readLine. Because atEnd turns true after the last
// line, a final line end adds no empty line.
std::vector<std::string> allLines(std::string content)
{
    LineReader reader(std::move(content));
    std::vector<std::string> lines;
    while (!reader.atEnd()) lines.push_back(reader.readLine());
    return lines;
}

TEST(LineReader, AcceptsEveryLineEnd)
{
    const std::vector<std::string> expected{"a", "b", "", "c"};
    EXPECT_EQ(allLines("a\nb\n\nc\n"), expected);
    // A lone CR is a line end, so two CRs in a row give one empty line, just as two LFs do.
    EXPECT_EQ(allLines("a\rb\r\rc\r"), expected);
    // CR LF counts as a single line end, not two.
    EXPECT_EQ(allLines("a\r\nb\r\n\r\nc\r\n"), expected);
    EXPECT_EQ(allLines("a\nb\r\n\rc"), expected);  // mixed, last line without an end
}

// Reading past the end is allowed and keeps yielding empty strings rather than failing.
TEST(LineReader, ReadsEmptyLinesPastTheEnd)
{
    LineReader reader("only");
    EXPECT_EQ(reader.readLine(), "only");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), "");
}

// Zero bytes stay in the line; cconvert is what removes them.
TEST(LineReader, KeepsZeroBytesForTheCallerToDrop)
{
    LineReader reader(std::string("A\0B\nC", 5));
    EXPECT_EQ(reader.readLine(), std::string("A\0B", 3));
    EXPECT_EQ(reader.readLine(), "C");
}

// The bounds are a total of 16 bytes and 4 characters a line. The cases bear this out: the 16-byte
// file opens and the 17-byte one does not. A 5-character line fails whether or not it is the last
// line.
TEST(LineReader, OpensOnlyRegularFilesWithinTheirBounds)
{
    ScratchFolder dir;
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    // Links are followed: the one to /dev/zero must be refused, and the one to a fitting file
    // opens.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
    std::filesystem::create_symlink(dir.write("fits", "abcd\nefgh\r\nijkl"), dir.path() / "link");
    const TextFileBounds bounds{16, 4};
    const struct {
        std::filesystem::path file;
        bool opens;
    } cases[] = {
        {dir.path() / "fits", true},  // 15 bytes, lines of 4
        {dir.path() / "link", true},
        {dir.write("at-the-limit", "abcd\nefgh\nijkl\n\n"), true},
        {dir.write("one-byte-too-many", "abcd\nefgh\nijkl\n\n\n"), false},
        {dir.write("line-too-long", "abcde\n"), false},
        {dir.write("last-line-too-long", "abcd\r\nabcde"), false},
        {dir.path() / "missing", false},
        {dir.path(), false},
        {dir.path() / "pipe", false},  // would block a reader that waited for a writer
        {dir.path() / "zero", false},  // would never end
    };
    // open yields an empty result whenever the file is refused.
    for (const auto& c : cases) EXPECT_EQ(LineReader::open(c.file, bounds).has_value(), c.opens) << c.file;
}

TEST(WriteFileReplacing, ReplacesOnlyWhenTheNewFileIsComplete)
{
    ScratchFolder dir;
    const auto target = dir.write("design.layer", "old");
    ASSERT_TRUE(WriteFileReplacing(target, "new"));
    EXPECT_EQ(testing::OpenTestFile(target)->readLine(), "new");

    // A target that cannot be written (its folder is missing) fails and leaves nothing behind.
    EXPECT_FALSE(WriteFileReplacing(dir.path() / "no-such-folder" / "x.layer", "data"));
    // A target that is a folder fails; the folder is kept and no stray file appears beside it.
    std::filesystem::create_directory(dir.path() / "folder.layer");
    // A folder as the target fails and stays a folder.
    EXPECT_FALSE(WriteFileReplacing(dir.path() / "folder.layer", "data"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.layer"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Only design.layer and the folder remain, so neither failed write left a file behind.
    EXPECT_EQ(entries, 2u);
}

TEST(WriteNewFile, WritesOnlyANameNothingHasAndLeavesNoStrayFile)
{
    ScratchFolder dir;
    const auto existing = dir.write("TiO2-fit.nk", "old");
    const std::filesystem::path link = dir.path() / "link.nk";
    std::filesystem::create_symlink(dir.path() / "nowhere.nk", link);
    // An existing file and a symlink both count as Taken, even a link that points nowhere, and the
    // link's target is not created.
    EXPECT_EQ(WriteNewFile(existing, "new"), NewFile::Taken);
    EXPECT_EQ(WriteNewFile(link, "new"), NewFile::Taken);
    EXPECT_EQ(testing::OpenTestFile(existing)->readLine(), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere.nk"));
    EXPECT_EQ(WriteNewFile(dir.path() / "no-such-folder" / "x.nk", "new"), NewFile::Failed);

    const auto fresh = dir.path() / "TiO2-fit2.nk";
    ASSERT_EQ(WriteNewFile(fresh, "new"), NewFile::Written);
    EXPECT_EQ(testing::OpenTestFile(fresh)->readLine(), "new");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // The sorted names show exactly the three entries, so no temporary file remains after any of
    // the writes.
    EXPECT_EQ(names, (std::vector<std::string>{"TiO2-fit.nk", "TiO2-fit2.nk", "link.nk"}));
}

TEST(WriteFileReplacing, KeepsThePermissionBitsOfTheReplacedFile)
{
    ScratchFolder dir;
    // Each mode is applied to a freshly written old file, and the replacement must carry the same
    // bits, the execute bits of 0755 included.
    for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0755)}) {
        const auto target = dir.write("design.layer", "old");
        std::filesystem::permissions(target, mode);
        ASSERT_TRUE(WriteFileReplacing(target, "new"));
        EXPECT_EQ(std::filesystem::status(target).permissions(), mode);
        EXPECT_EQ(testing::OpenTestFile(target)->readLine(), "new");
    }
}

TEST(WriteFileReplacing, WritesThroughSymbolicLinksToTheirTargets)
{
    ScratchFolder dir;
    const auto real = dir.write("designs/real.layer", "old");
    // A relative link resolves from the link's own folder, not from the working directory.
    std::filesystem::create_symlink("designs/real.layer", dir.path() / "relative.layer");
    std::filesystem::create_symlink(dir.path() / "relative.layer", dir.path() / "chained.layer");
    std::filesystem::create_symlink("designs/new.layer", dir.path() / "dangling.layer");

    // Writes go to the final target through a chain of two links, and a dangling link's target is
    // created; every link stays a link.
    ASSERT_TRUE(WriteFileReplacing(dir.path() / "chained.layer", "through two links"));
    EXPECT_EQ(testing::OpenTestFile(real)->readLine(), "through two links");
    ASSERT_TRUE(WriteFileReplacing(dir.path() / "dangling.layer", "created"));
    EXPECT_EQ(testing::OpenTestFile(dir.path() / "designs" / "new.layer")->readLine(), "created");
    for (const char* link : {"relative.layer", "chained.layer", "dangling.layer"})
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / link)) << link;

    // Two links naming each other never resolve, so the write must fail.
    std::filesystem::create_symlink("loop-b", dir.path() / "loop-a");
    std::filesystem::create_symlink("loop-a", dir.path() / "loop-b");
    EXPECT_FALSE(WriteFileReplacing(dir.path() / "loop-a", "never"));
}

TEST(WriteFileReplacing, WritesIntoAnExistingDeviceOrPipeAndReplacesNoOtherKindOfFile)
{
    ScratchFolder dir;
    // Returns the file-type bits of path itself, without following links, or 0 when lstat fails,
    // as it does for a missing path.
    const auto kindOf = [](const std::filesystem::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
    };

    // A device node of its own like /dev/null (only root may make one): the system's is never at risk.
    const auto null = dir.path() / "null";
    // makedev(1, 3) is the device number of /dev/null on Linux. mknod fails without the privilege
    // to make device nodes, and then this part is skipped.
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        EXPECT_TRUE(WriteFileReplacing(null, "swallowed"));
        EXPECT_EQ(kindOf(null), static_cast<mode_t>(S_IFCHR));
    }

    const auto pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Nobody reads the pipe: refused at once instead of waiting for a reader.
    EXPECT_FALSE(WriteFileReplacing(pipe, "unread"));
    EXPECT_EQ(kindOf(pipe), static_cast<mode_t>(S_IFIFO));
    // Opening the read end non-blocking makes a reader present, so the next write succeeds and its
    // bytes wait in the pipe.
    const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    EXPECT_TRUE(WriteFileReplacing(pipe, "through the pipe"));
    char received[64] = {};
    // 16 is the length of "through the pipe"; the zeroed buffer lets it be read back as a string.
    EXPECT_EQ(::read(readEnd, received, sizeof received), 16);
    EXPECT_EQ(std::string(received), "through the pipe");
    ::close(readEnd);
    EXPECT_EQ(kindOf(pipe), static_cast<mode_t>(S_IFIFO));

    const auto socketPath = dir.path() / "socket";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte fewer than sun_path holds, so the zeroed last byte stays as the
    // terminator.
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A bound Unix socket is neither written into nor replaced.
    EXPECT_FALSE(WriteFileReplacing(socketPath, "refused"));
    EXPECT_EQ(kindOf(socketPath), static_cast<mode_t>(S_IFSOCK));
    ::close(listening);

    // Nothing was left beside them.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries.push_back(e.path().filename());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected{"pipe", "socket"};
    // null is expected among the entries only if mknod made it.
    if (kindOf(null) != 0) expected.insert(expected.begin(), "null");
    EXPECT_EQ(entries, expected);
}

TEST(WriteFileReplacing, NameOfTheLongestLengthIsSavedAndReplaced)
{
    ScratchFolder dir;
    // 251 n's plus .dat make a 255-byte name, the usual limit for one file name. It must be
    // written twice and leave that one entry only.
    const auto target = dir.path() / (std::string(255 - 4, 'n') + ".dat");
    ASSERT_TRUE(WriteFileReplacing(target, "first"));
    ASSERT_TRUE(WriteFileReplacing(target, "second"));
    EXPECT_EQ(testing::OpenTestFile(target)->readLine(), "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(WriteFileReplacing, RefusesAFileTheUserMayNotWriteInAFolderTheUserMay)
{
    ScratchFolder dir;
    // The folder is opened to everyone, so only the file's own 0444 mode stands in the way of the
    // write made through AsOrdinaryUser.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const auto target = dir.write("read-only.layer", "kept");
    std::filesystem::permissions(target, std::filesystem::perms(0444));
    EXPECT_TRUE(testing::AsOrdinaryUser([&] { return !WriteFileReplacing(target, "replaced"); }));
    EXPECT_EQ(testing::OpenTestFile(target)->readLine(), "kept");
    // The folder holds nothing else: no half-made file was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(Cconvert, DropsZeroBytesAndKeepsEverythingElse)
{
    // Zero bytes anywhere are removed. Every other byte passes unchanged, including tabs, CR LF
    // and bytes above 0x7F.
    EXPECT_EQ(cconvert(""), "");
    EXPECT_EQ(cconvert(std::string("A\0B\0", 4)), "AB");
    EXPECT_EQ(cconvert(std::string("\0\0\0", 3)), "");
    EXPECT_EQ(cconvert("a\tb,c\r\n"), "a\tb,c\r\n");
    EXPECT_EQ(cconvert("\xA5\xFF"), "\xA5\xFF");
}

TEST(MaterialFilePath, StaysInsideTheMaterialsFolderAndTakesOnlyNamesTheCatalogueLists)
{
    Workspace ws;
    ws.MaterialsFolder = "/opt/lamivex/Materials";
    // A name becomes MaterialsFolder/NAME.nk, spaces and parentheses kept as they are.
    EXPECT_EQ(MaterialFilePath(ws, "TiO2"), std::filesystem::path("/opt/lamivex/Materials/TiO2.nk"));
    EXPECT_EQ(MaterialFilePath(ws, "N-BK7 (Schott)"),
              std::filesystem::path("/opt/lamivex/Materials/N-BK7 (Schott).nk"));
    // Refused: empty and dot names, either kind of path separator, an embedded zero byte, and any
    // name holding a dot.
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../secret", "a/b", "/etc/passwd",
                                                         "a\\b", std::string("a\0b", 3), "SiO2.2019"})
        EXPECT_FALSE(MaterialFilePath(ws, name)) << name;
}

}  // namespace
}  // namespace lamivex
