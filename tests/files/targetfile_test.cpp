/*
 * Tests the target file format, in which TargetFileText writes a list of Target records as text
 * and TargetsOfText parses it back. TargetsOfText returns a variant holding either the targets or
 * a message. WriteTargetFile and ReadTargetFile do the same through a file and report problems to
 * RecordingIO. The text starts with a "TargetFile ver 1.0" line and ends with an EOF line. Each
 * target line holds seven comma-separated fields, or nine when an angle of incidence and
 * polarisation follow.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/targetfile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

TEST(TargetFile, RoundTripsEveryKindOfTarget)
{
    // One target of each kind, with and without a TargetLight, including a single-wavelength
    // target with step 0.
    const std::vector<Target> targets = {
        {TargetQuantity::R, 420, 680, 5, TargetKind::Equal, 0, 1, std::nullopt},
        {TargetQuantity::T, 560, 680, 2.5, TargetKind::AtLeast, 0.95, 2, TargetLight{45, Polarisation::P}},
        {TargetQuantity::R, 550, 550, 0, TargetKind::AtMost, 0.001, 0.5, TargetLight{12.5, Polarisation::Mean}},
    };
    const std::string text = TargetFileText(targets);
    // 19 is the length of the header line with its newline; the text must also end with an EOF
    // line.
    EXPECT_EQ(text.substr(0, 19), "TargetFile ver 1.0\n");
    EXPECT_EQ(text.substr(text.size() - 4), "EOF\n");
    const auto read = TargetsOfText(text);
    // On a parse failure the variant holds the message, which is streamed to explain the failed
    // assertion.
    ASSERT_TRUE(std::holds_alternative<std::vector<Target>>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<std::vector<Target>>(read), targets);

    const ScratchFolder dir;
    RecordingIO io;
    ASSERT_TRUE(WriteTargetFile(dir.path() / "t.target", targets, io));
    // ReadTargetFile's result is tested as false on failure elsewhere and compared with the vector
    // here.
    EXPECT_EQ(ReadTargetFile(dir.path() / "t.target", io), targets);
    EXPECT_TRUE(io.messages.empty());
}

TEST(TargetFile, ReadsCommentsBlankLinesCrLfAndAByteOrderMark)
{
    // Accepts a UTF-8 byte order mark, CRLF ends, a # comment, a blank line, spaces around every
    // field and a final EOF with no line end.
    const auto read = TargetsOfText("\xEF\xBB\xBFTargetFile ver 1.0\r\n# a comment\r\n\r\n  R , 400 , 500 , 50 , <= , 0.01 , 1 \r\nEOF");
    ASSERT_TRUE(std::holds_alternative<std::vector<Target>>(read)) << std::get<std::string>(read);
    const auto& targets = std::get<std::vector<Target>>(read);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].kind, TargetKind::AtMost);
    // 400 to 500 in steps of 50 gives three wavelengths, both ends included.
    EXPECT_EQ(TargetWavelengths(targets[0]), (std::vector<double>{400, 450, 500}));
}

TEST(TargetFile, NamesTheWrongLineAndWhy)
{
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "1 行目"},
        {"LayerFile ver 1.0\nEOF\n", "1 行目"},
        {"TargetFile ver 1.0\nR,400,500,5,=,0,1\n", "最後に \"EOF\""},
        {"TargetFile ver 1.0\nX,400,500,5,=,0,1\nEOF\n", "2 行目が正しくありません: 量は"},
        {"TargetFile ver 1.0\nR,400,500,5,=,0\nEOF\n", "2 行目が正しくありません: 項目の数が 6"},
        {"TargetFile ver 1.0\n#\nR,400,500,5,=,0,1,45\nEOF\n", "3 行目が正しくありません: 項目の数が 8"},
        {"TargetFile ver 1.0\nR,4OO,500,5,=,0,1\nEOF\n", "開始波長が数値ではありません"},
        {"TargetFile ver 1.0\nR,400,500,5,=,nan,1\nEOF\n", "目標値が数値ではありません"},
        {"TargetFile ver 1.0\nR,400,500,5,=,1e999,1\nEOF\n", "目標値が数値ではありません"},
        {"TargetFile ver 1.0\nR,400,500,5,==,0,1\nEOF\n", "種類は"},
        {"TargetFile ver 1.0\nR,400,500,5,=,1.5,1\nEOF\n", "0 から 1"},
        {"TargetFile ver 1.0\nR,400,500,5,=,-0.1,1\nEOF\n", "0 から 1"},
        {"TargetFile ver 1.0\nR,500,400,5,=,0,1\nEOF\n", "開始波長が終了波長より大きく"},
        {"TargetFile ver 1.0\nR,400,500,0,=,0,1\nEOF\n", "波長間隔"},
        {"TargetFile ver 1.0\nR,400,500,-5,=,0,1\nEOF\n", "波長間隔"},
        {"TargetFile ver 1.0\nR,0,500,5,=,0,1\nEOF\n", "波長は正"},
        {"TargetFile ver 1.0\nR,400,500,1e-9,=,0,1\nEOF\n", "多すぎます"},
        {"TargetFile ver 1.0\nR,400,500,5,=,0,0\nEOF\n", "重み"},
        {"TargetFile ver 1.0\nR,400,500,5,=,0,1,90,s\nEOF\n", "入射角"},
        {"TargetFile ver 1.0\nR,400,500,5,=,0,1,45,q\nEOF\n", "偏光"},
        {"TargetFile ver 1.0\nR,400,500,5,=,0,1\n\xff\xfe\x00garbage\nEOF\n", "3 行目"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = TargetsOfText(c.text);
        // Every bad text yields the message alternative, never a partial list of targets.
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_NE(std::get<std::string>(read).find(c.says), std::string::npos) << std::get<std::string>(read);
    }
}

// When start and end are equal the step is not checked, even if it is 0 or negative, and the
// target has that one wavelength.
TEST(TargetFile, ASingleWavelengthTakesAnyStep)
{
    for (const double step : {0.0, -3.0, 5.0}) {
        const Target target{TargetQuantity::T, 550, 550, step, TargetKind::Equal, 0.5, 1, std::nullopt};
        EXPECT_FALSE(TargetProblem(target)) << step;
        EXPECT_EQ(TargetWavelengths(target), std::vector<double>{550});
    }
    // 400 to 410 in steps of 4 gives 400, 404 and 408, then 410 itself, though it is only 2 past
    // the last step.
    const Target uneven{TargetQuantity::T, 400, 410, 4, TargetKind::Equal, 0.5, 1, std::nullopt};
    EXPECT_EQ(TargetWavelengths(uneven), (std::vector<double>{400, 404, 408, 410}));
}

// A folder, a missing path, a FIFO, a malformed file and /dev/zero each give exactly one message;
// none of them may block the test.
TEST(TargetFile, FilesThatAreNoTargetFilesGiveAMessage)
{
    const ScratchFolder dir;
    const auto fifo = dir.path() / "fifo.target";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto wrong = dir.write("wrong.target", "TargetFile ver 1.0\nR,400\nEOF\n");
    for (const std::filesystem::path& path : {dir.path(), dir.path() / "missing.target", fifo, wrong,
                                              std::filesystem::path("/dev/zero")}) {
        RecordingIO io;
        EXPECT_FALSE(ReadTargetFile(path, io)) << path;
        EXPECT_EQ(io.messages.size(), 1u) << path;
    }
    RecordingIO io;
    // Writing into a missing folder fails with one message, even for an empty target list.
    EXPECT_FALSE(WriteTargetFile(dir.path() / "no" / "such" / "folder.target", {}, io));
    EXPECT_EQ(io.messages.size(), 1u);
}

}  // namespace
}  // namespace lamivex
