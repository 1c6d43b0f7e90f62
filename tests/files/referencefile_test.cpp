/*
 * Tests OpenDataFile, which reads a reference measurement of wavelength, transmittance T and
 * reflectance R into the workspace. Each test queues a path in RecordingIO's openAnswers and calls
 * OpenDataFile. It then checks the returned flag, the messages the IO recorded, and the rows read
 * back through rowsOf. Checked-in files come from the reference folder under the test data
 * directory, and generated ones are written into a ScratchFolder. The cases cover line ends,
 * headings, separators, blank lines, the percent unit, cells that hold no number, failures that
 * must leave the workspace untouched, and the 4999-row cap.
 */
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/measurement.h"
#include "engine/workspace.h"
#include "files/referencefile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

// Folder of the checked-in reference files; the LAMIVEX_TEST_DATA macro must expand to something a
// path can be built from.
const std::filesystem::path kReferenceData = std::filesystem::path(LAMIVEX_TEST_DATA) / "reference";

// One reference row as the workspace holds it. The operator== below compares it exactly, so
// expected values must be exactly what the parser yields.
struct Row {
    double wavelength, t, r;
};

// Queues file as the next answer to the open prompt, so OpenDataFile picks it without any dialog,
// and returns OpenDataFile's result.
bool openReference(Workspace& ws, RecordingIO& io, const std::filesystem::path& file)
{
    io.openAnswers.push_back(file);
    return OpenDataFile(ws, io);
}

// Copies rows 1 through CountMaxData, since the workspace indexes its columns from 1; the list is
// empty when CountMaxData is 0 or below.
std::vector<Row> rowsOf(const Workspace& ws)
{
    std::vector<Row> rows;
    for (Integer i = 1; i <= ws.CountMaxData; ++i) {
        const auto k = static_cast<size_t>(i);
        rows.push_back({ws.WavelengthData(k), ws.Transmittance(k), ws.Reflectance(k)});
    }
    return rows;
}

// All three fields must match with no tolerance. A NaN field never compares equal, so rows holding
// NaN are checked with std::isnan instead.
bool operator==(const Row& a, const Row& b) { return a.wavelength == b.wavelength && a.t == b.t && a.r == b.r; }

// Lets gtest print a Row in failure messages as wavelength,T,R instead of raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.wavelength << "," << row.t << "," << row.r; }

// The rows every well-formed three-row file must yield: 400, 500 and 600 nm.
const std::vector<Row> kThreeRows{{400, 0.91, 0.08}, {500, 0.92, 0.07}, {600, 0.93, 0.06}};

// Every file holds the same three rows in a different layout. These include LF, CRLF and CR-only
// line ends, a missing final line end, a trailing empty line, a heading or comment line, and text
// with zero bytes between its characters.
TEST(OpenDataFile, ReadsEveryRowWhateverTheLineEndsAndHeadings)
{
    for (const char* name : {"comma-lf.txt", "comma-crlf.txt", "comma-cr.txt", "comma-no-final-line-end.txt",
                             "comma-followed-by-empty-line.txt", "tab-with-heading.txt", "comment-then-heading.txt",
                             "utf16le-zero-bytes.txt"}) {
        // Names the file in any failure, since all the files share one test.
        SCOPED_TRACE(name);
        Workspace ws;
        RecordingIO io;
        EXPECT_TRUE(openReference(ws, io, kReferenceData / name));
        EXPECT_TRUE(io.messages.empty());
        EXPECT_EQ(rowsOf(ws), kThreeRows);
    }
}

TEST(OpenDataFile, FollowsTheHeadingAndSeparatorRules)
{
    const struct {
        const char* name;
        std::vector<Row> rows;
    } cases[] = {
        {"one-row.txt", {{400, 0.91, 0.08}}},
        {"heading-then-one-row.txt", {{400, 0.91, 0.08}}},
        // Only the first comment line is skipped; the second becomes the heading.
        {"two-comment-lines.txt", kThreeRows},
        // A heading with spaces only makes every row split at spaces: tab rows are one field each.
        {"space-heading-over-tab-rows.txt", {{400, 0, 0}, {500, 0, 0}, {600, 0, 0}}},
        // Two spaces in a row make an empty field.
        {"single-spaces.txt", {{400, 0.91, 0.08}, {500, 0, 0.07}}},
        // Only the first line can be a heading; later rows starting with 0 are data.
        {"zero-row-after-first.txt", {{400, 0.9, 0.1}, {0, 0.5, 0.5}}},
        {"percent-values.txt", {{400, 95.2, 4.1}}},
    };
    // Each case starts from a fresh Workspace and RecordingIO, so nothing read by an earlier case
    // reaches the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        RecordingIO io;
        EXPECT_TRUE(openReference(ws, io, kReferenceData / c.name));
        EXPECT_TRUE(io.messages.empty());
        EXPECT_EQ(rowsOf(ws), c.rows);
    }
}

TEST(OpenDataFile, BlankLinesAreNoRowsAndTheUnitIsDecidedOnceForTheFile)
{
    const struct {
        const char* text;
        std::vector<Row> rows;
        bool percent;
    } cases[] = {
        {"400,0.9,0.1\n\n\n", {{400, 0.9, 0.1}}, false},
        {"400,0.9,0.1\n  \t \n500,0.8,0.2\n", {{400, 0.9, 0.1}, {500, 0.8, 0.2}}, false},
        {"nm,T,R\n\n400,0.9,0.1\r\n\r\n500,0.8,0.2\r\n", {{400, 0.9, 0.1}, {500, 0.8, 0.2}}, false},
        // An anti-reflection coating measured in percent: R never above 1.5, T well above 1.
        {"400,95.2,1.2\n500,96.1,0.4\n", {{400, 95.2, 1.2}, {500, 96.1, 0.4}}, true},
        {"400,0,1.2\n500,0,0.4\n", {{400, 0, 1.2}, {500, 0, 0.4}}, true},
        {"400,1,0\n500,0.5,0\n", {{400, 1, 0}, {500, 0.5, 0}}, false},
    };
    // Every case writes the same file name, replacing the previous case's text.
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Workspace ws;
        // MeasuredInPercent starts as the opposite of the expected value, so the check at the end
        // proves the reader set it rather than left it alone. In these cases a T or R above 1
        // anywhere goes with percent (0, 1.2 gives percent), and values of at most 1 with
        // fractions (1, 0 does not).
        ws.MeasuredInPercent = !c.percent;
        RecordingIO io;
        EXPECT_TRUE(openReference(ws, io, dir.write("blank.txt", c.text)));
        EXPECT_TRUE(io.messages.empty());
        EXPECT_EQ(rowsOf(ws), c.rows);
        EXPECT_EQ(ws.MeasuredInPercent, c.percent);
    }
    // A heading followed only by blank and whitespace-only lines is no data at all, and the
    // no-data message is the only one recorded.
    Workspace ws;
    RecordingIO io;
    EXPECT_FALSE(openReference(ws, io, dir.write("blank-only.txt", "nm,T,R\n \n\n")));
    EXPECT_EQ(io.messages, std::vector<std::string>{"ファイルにデータが含まれていません。"});
}

TEST(OpenDataFile, KeepsCellsThatSayTheyHoldNoNumberAsSuch)
{
    // What numpy writes for a missing value: read leniently it would be 0 and fitted as a measurement.
    ScratchFolder dir;
    Workspace ws;
    RecordingIO io;
    // The cells nan, -nan, INF and -Infinity are read as NaN or infinities instead of 0, and nano
    // is read as nan.
    EXPECT_TRUE(openReference(ws, io, dir.write("gaps.txt", "nm\tT\tR\n400\tnan\t0.1\n500\t0.8\t-nan\n600\tINF\t-Infinity\n"
                                                            "700\tnano\t0.2\n")));
    EXPECT_TRUE(io.messages.empty());
    ASSERT_EQ(ws.CountMaxData, 4);
    EXPECT_TRUE(std::isnan(ws.Transmittance(1)));
    EXPECT_TRUE(std::isnan(ws.Reflectance(2)));
    // HUGE_VAL is positive infinity for double, so these two checks also check the sign of each
    // infinity kept.
    EXPECT_EQ(ws.Transmittance(3), HUGE_VAL);
    EXPECT_EQ(ws.Reflectance(3), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(ws.Transmittance(4))) << "only the start of a cell is read, as for numbers";
    // MeasuredRowProblem names the first unusable row with its three values; here that is row 1,
    // whose T is NaN.
    EXPECT_EQ(MeasuredRowProblem(ws).value_or(""),
              "参照データの 1 行目(波長 400、T nan、R 0.1)は使えません。波長は正の数、T と R は数値でなければなりません。");
}

// Each case starts from a workspace seeded with CountMaxData 7 and a wavelength of -1 in row 1.
// The checks afterwards prove a failure changed neither.
TEST(OpenDataFile, FailuresLeaveTheReferenceAsItWas)
{
    ScratchFolder dir;
    // A FIFO in the scratch folder; its expected message shows it is refused by name rather than
    // opened and waited on.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
    // A 1 followed by 400 zeros, far beyond the largest double of about 1.8e308.
    const std::string huge = "1" + std::string(400, '0');
    const struct {
        // An empty optional as the prompt's answer gets the not-found message listed first.
        std::optional<std::filesystem::path> answer;
        std::string message;
    } cases[] = {
        {std::nullopt, "Nilエラー。ファイルが見つかりません。"},
        {dir.path() / "missing.txt", "ファイルが見つかりません"},
        {dir.path(), "フォルダーは開けません(" + dir.path().filename().string() + ")。ファイルを選んでください。"},
        {kReferenceData / "empty.txt", "ファイルが空です。"},
        {kReferenceData / "no-separator.txt",
         "ファイルのデータ区切りを検出できませんでした。タブまたはカンマ区切りか確認して下さい。"},
        {kReferenceData / "heading-only.txt", "ファイルにデータが含まれていません。"},
        {dir.path() / "pipe.txt", "パイプは開けません(pipe.txt)。ファイルを選んでください。"},
        {dir.write("long-line.txt", "500,0.5,0.3" + std::string(std::size_t{64} << 10, ' ') + "\n"),
         "長すぎる行があります(long-line.txt)。1行は 64 KiB までです。"},
        // Every row is read before any is stored, so a number too large in the last row stores none.
        {dir.write("huge-last.txt", "500,0.5,0.3\n600,0.5,1e999"), "ファイルに大きすぎる数値があります。(600,0.5,1e999)"},
        {dir.write("huge-first.txt", "nm,T,R\n" + huge + ",0.5,0.3\n600,0.5,0.3\n"),
         "ファイルに大きすぎる数値があります。(" + huge + ",0.5,0.3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Workspace ws;
        ws.CountMaxData = 7;
        ws.WavelengthData(1) = -1;
        RecordingIO io;
        io.openAnswers.push_back(c.answer);
        EXPECT_FALSE(OpenDataFile(ws, io));
        // OpenDataFile asks exactly once, for any kind of file, whichever way it then fails.
        EXPECT_EQ(io.openRequests, std::vector<FileKind>{FileKind::Any});
        EXPECT_EQ(io.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(ws.CountMaxData, 7);
        EXPECT_EQ(ws.WavelengthData(1), -1);
    }
}

// Builds count rows "i,0.5,0.25" for i from 1, each ending in a newline, then appends ending. For
// count 3 and ending "", the wavelengths are 1, 2 and 3.
std::string numberedRows(int count, const char* ending)
{
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::to_string(i) + ",0.5,0.25\n";
    return text + ending;
}

TEST(OpenDataFile, KeepsAtMost4999Rows)
{
    // rows counts the newline-ended rows and ending is appended after them. So 4998 rows plus an
    // unterminated 4999th still make exactly 4999, with nothing after them.
    const struct {
        int rows;
        const char* ending;
        bool cutOff;
    } cases[] = {
        {4999, "", false},
        {4998, "4999,0.5,0.25", false},
        {4999, "\n", true},  // an empty line after the last row still counts as more data
        {5000, "", true},
        {6000, "", true},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        Workspace ws;
        RecordingIO io;
        EXPECT_TRUE(openReference(ws, io, dir.write("long.txt", numberedRows(c.rows, c.ending))));
        // Whatever the input size, exactly 4999 rows are kept. The slot after them stays 0, so
        // rows past the cap are dropped rather than stored.
        EXPECT_EQ(ws.CountMaxData, 4999);
        EXPECT_EQ(ws.WavelengthData(4999), 4999);
        EXPECT_EQ(ws.WavelengthData(5000), 0);
        // The cut-off message appears only when anything at all followed the 4999th row.
        if (c.cutOff)
            EXPECT_EQ(io.messages, std::vector<std::string>{"データが多すぎます。4999つで打ち切りました。"});
        else
            EXPECT_TRUE(io.messages.empty());
    }
}

}  // namespace
}  // namespace lamivex
