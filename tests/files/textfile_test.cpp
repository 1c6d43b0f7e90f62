#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/workspace.h"
#include "files/cconvert.h"
#include "files/materialsfolder.h"
#include "files/textfile.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::ScratchFolder;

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
    EXPECT_EQ(allLines("a\rb\r\rc\r"), expected);
    EXPECT_EQ(allLines("a\r\nb\r\n\r\nc\r\n"), expected);
    EXPECT_EQ(allLines("a\nb\r\n\rc"), expected);  // mixed, last line without an end
}

TEST(LineReader, ReadsEmptyLinesPastTheEnd)
{
    LineReader reader("only");
    EXPECT_EQ(reader.readLine(), "only");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), "");
}

TEST(LineReader, KeepsZeroBytesForTheCallerToDrop)
{
    LineReader reader(std::string("A\0B\nC", 5));
    EXPECT_EQ(reader.readLine(), std::string("A\0B", 3));
    EXPECT_EQ(reader.readLine(), "C");
}

TEST(LineReader, CannotOpenMissingFilesOrFolders)
{
    ScratchFolder dir;
    EXPECT_FALSE(LineReader::open(dir.path() / "missing"));
    EXPECT_FALSE(LineReader::open(dir.path()));
    EXPECT_TRUE(LineReader::open(dir.write("x.txt", "x")));
}

TEST(WriteFileReplacing, ReplacesOnlyWhenTheNewFileIsComplete)
{
    ScratchFolder dir;
    const auto target = dir.write("design.layer", "old");
    ASSERT_TRUE(WriteFileReplacing(target, "new"));
    EXPECT_EQ(LineReader::open(target)->readLine(), "new");

    // A target that cannot be written (its folder is missing) fails and leaves nothing behind.
    EXPECT_FALSE(WriteFileReplacing(dir.path() / "no-such-folder" / "x.layer", "data"));
    // A target that is a folder fails; the folder is kept and no stray file appears beside it.
    std::filesystem::create_directory(dir.path() / "folder.layer");
    EXPECT_FALSE(WriteFileReplacing(dir.path() / "folder.layer", "data"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.layer"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);
}

TEST(Cconvert, DropsZeroBytesAndKeepsEverythingElse)
{
    EXPECT_EQ(cconvert(""), "");
    EXPECT_EQ(cconvert(std::string("A\0B\0", 4)), "AB");
    EXPECT_EQ(cconvert(std::string("\0\0\0", 3)), "");
    EXPECT_EQ(cconvert("a\tb,c\r\n"), "a\tb,c\r\n");
    EXPECT_EQ(cconvert("\xA5\xFF"), "\xA5\xFF");
}

TEST(MaterialFilePath, StaysInsideTheMaterialsFolder)
{
    Workspace ws;
    ws.MaterialsFolder = "/opt/lamivex/Materials";
    EXPECT_EQ(MaterialFilePath(ws, "TiO2"), std::filesystem::path("/opt/lamivex/Materials/TiO2.nk"));
    EXPECT_EQ(MaterialFilePath(ws, "N-BK7 (Schott)"),
              std::filesystem::path("/opt/lamivex/Materials/N-BK7 (Schott).nk"));
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../secret", "a/b", "/etc/passwd",
                                                         "a\\b", std::string("a\0b", 3)})
        EXPECT_FALSE(MaterialFilePath(ws, name)) << name;
}

}  // namespace
}  // namespace lamivex
