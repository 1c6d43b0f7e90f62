#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/nkfile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

class NKFileTest : public ::testing::Test {
protected:
    NKFileTest()
    {
        ws.MaterialsFolder = dir.path();
        ws.CRcord = "\r";
    }

    void Write(const std::string& name, const std::string& text) { dir.write(name + ".nk", text); }

    // Fills rows 1 to count of both tables with a sentinel, so that what a reader leaves alone shows.
    void FillTablesWithOldValues()
    {
        for (Integer i = 1; i <= 1000; ++i) ws.MaterialWavelength(i) = ws.MaterialN(i) = ws.MaterialK(i) = -7;
        for (Integer i = 1; i <= 5000; ++i) ws.SubstrateWavelength(i) = ws.SubstrateN(i) = ws.SubstrateK(i) = -7;
        ws.MaterialNumberOfData = 77;
        ws.SubstrateNumberOfData = 77;
        ws.MaterialComment = "old comment";
        ws.SubstrateFileName = "OldSubstrate";
    }

    void ExpectMaterialRow(Integer i, double wavelength, double n, double k)
    {
        EXPECT_EQ(ws.MaterialWavelength(i), wavelength) << "row " << i;
        EXPECT_EQ(ws.MaterialN(i), n) << "row " << i;
        EXPECT_EQ(ws.MaterialK(i), k) << "row " << i;
    }

    void ExpectSubstrateRow(Integer i, double wavelength, double n, double k)
    {
        EXPECT_EQ(ws.SubstrateWavelength(i), wavelength) << "row " << i;
        EXPECT_EQ(ws.SubstrateN(i), n) << "row " << i;
        EXPECT_EQ(ws.SubstrateK(i), k) << "row " << i;
    }

    ScratchFolder dir;
    Workspace ws;
    RecordingIO io;
};

std::string WithLineEnds(std::string text, const std::string& end)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

const std::string kNKFile =
    "NK File ver 1.0\n"
    "Silica\n"
    "3\n"
    "wavelength\tn\tk\n"
    "400\t1.47\t0.001\n"
    "500,1.46,0\n"
    "600\t1.455\n"
    "Comment:\n"
    "fused silica\n"
    "\n"
    "second line\n"
    "EOF\n";

TEST_F(NKFileTest, MaterialInNKLayoutWithEveryLineEnd)
{
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        FillTablesWithOldValues();
        Write("Silica", WithLineEnds(kNKFile, end));
        ASSERT_TRUE(OpenMaterialFile(ws, io, "Silica"));
        EXPECT_EQ(ws.MaterialNumberOfData, 3);
        ExpectMaterialRow(1, 400, 1.47, 0.001);
        ExpectMaterialRow(2, 500, 1.46, 0);  // no tab: commas separate
        ExpectMaterialRow(3, 600, 1.455, 0);  // a missing field reads as 0
        ExpectMaterialRow(4, -7, -7, -7);
        EXPECT_EQ(ws.MaterialComment, "fused silica\r\rsecond line\r");
        EXPECT_EQ(ws.SubstrateFileName, "OldSubstrate");
    }
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, SubstrateTakesTheRowsTheMaterialTakesAndRecordsItsName)
{
    FillTablesWithOldValues();
    Write("Silica", kNKFile);
    ASSERT_TRUE(OpenSubstrateFile(ws, io, "Silica"));
    EXPECT_EQ(ws.SubstrateNumberOfData, 3);
    ExpectSubstrateRow(1, 400, 1.47, 0.001);
    ExpectSubstrateRow(2, 500, 1.46, 0);
    ExpectSubstrateRow(3, 600, 1.455, 0);
    EXPECT_EQ(ws.SubstrateFileName, "Silica");
    EXPECT_EQ(ws.MaterialComment, "old comment");
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, HeaderCountDropsItsFraction)
{
    std::string text = "NK File ver 1.0\n\n2.7\n\n";
    text += "400\t1.5\t0\n500\t1.6\t0\nComment:\nEOF\n";
    Write("M", text);
    ASSERT_TRUE(OpenMaterialFile(ws, io, "M"));
    EXPECT_EQ(ws.MaterialNumberOfData, 2);
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, NoRowsAndShortComments)
{
    struct Case {
        const char* text;
        const char* comment;
    };
    const Case cases[] = {
        {"NK File ver 1.0\n\n0\n\nComment:\nonly line\nEOF\n", "only line\r"},
        {"NK File ver 1.0\n\n0\n\nComment:\nEOF\n", ""},
        {"NK File ver 1.0\n\n0\n\nComment:\nkept\nlost without EOF\n", "kept\r"},
        {"NK File ver 1.0\n\n0\n\nComment:\nlost without EOF or line end", ""},
    };
    for (const Case& c : cases) {
        FillTablesWithOldValues();
        Write("M", c.text);
        ASSERT_TRUE(OpenMaterialFile(ws, io, "M")) << c.text;
        EXPECT_EQ(ws.MaterialNumberOfData, 0);
        EXPECT_EQ(ws.MaterialComment, c.comment);
    }
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, KeywordsMayCarryTrailingBlanks)
{
    Write("M", "NK File ver 1.0 \n\n1\n\n400\t1.5\t0\nComment:\t\nnote\nEOF  \n");
    ASSERT_TRUE(OpenMaterialFile(ws, io, "M"));
    EXPECT_EQ(ws.MaterialNumberOfData, 1);
    EXPECT_EQ(ws.MaterialComment, "note\r");
    EXPECT_TRUE(io.messages.empty());
}

const std::string kVersion1File =
    "VERSION*1*\n"
    "Aluminium\n"
    "unit*nm\n"
    "DATA1*x*400*0.49*4.86\n"
    "DATA1*x*500*0.77*6.08\n"
    "DATA1*x*600*1.2\n"
    "REMARK*not data\n"
    "DATA1*x*700*9*9\n"
    "COMMENT*evaporated*ignored\n"
    "COMMENT*\n"
    "EOF*\n"
    "COMMENT*after the end\n";

TEST_F(NKFileTest, OlderLayoutReadsTheDataRunAndTheCommentLines)
{
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        FillTablesWithOldValues();
        Write("Al", WithLineEnds(kVersion1File, end));
        ASSERT_TRUE(OpenMaterialFile(ws, io, "Al"));
        EXPECT_EQ(ws.MaterialNumberOfData, 3);
        ExpectMaterialRow(1, 400, 0.49, 4.86);
        ExpectMaterialRow(3, 600, 1.2, 0);
        ExpectMaterialRow(4, -7, -7, -7);
        EXPECT_EQ(ws.MaterialComment, "evaporated\r\r");

        ASSERT_TRUE(OpenSubstrateFile(ws, io, "Al"));
        EXPECT_EQ(ws.SubstrateNumberOfData, 3);
        ExpectSubstrateRow(2, 500, 0.77, 6.08);
        EXPECT_EQ(ws.SubstrateFileName, "Al");
    }
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, OlderLayoutWithoutDataStillGivesTheComment)
{
    FillTablesWithOldValues();
    Write("Empty", "VERSION*1*\n\n\nCOMMENT*no rows\nDATA1*x*400*1*0\nCOMMENT*last line, no EOF");
    ASSERT_TRUE(OpenMaterialFile(ws, io, "Empty"));
    EXPECT_EQ(ws.MaterialNumberOfData, 0);
    EXPECT_EQ(ws.MaterialComment, "no rows\rlast line, no EOF\r");
}

std::string Version1Rows(int rows)
{
    std::string text = "VERSION*1*\n\n\n";
    for (int i = 1; i <= rows; ++i) text += "DATA1**" + std::to_string(i) + "*1.5*0\n";
    return text + "COMMENT*long\nEOF\n";
}

std::string NKRows(const std::string& header, int rows)
{
    std::string text = "NK File ver 1.0\n\n" + header + "\n\n";
    for (int i = 1; i <= rows; ++i) text += std::to_string(i) + "\t2\t0.5\n";
    return text + "Comment:\nbig\nEOF\n";
}

// Rows other than the header promises, or more than a table holds, would put the rows of another
// material (the ones left from the last read) or only part of this one in its place.
TEST_F(NKFileTest, RowsOtherThanTheHeadersOrBeyondTheTableRefuseTheFileInEitherRole)
{
    const std::string mismatch = "光学定数データファイルのnkデータ数がヘッダの情報";
    const std::string tooMany = "光学定数データファイルのnkデータ数が多すぎます。";
    const struct {
        std::string name;
        std::string text;
        std::string asMaterial;   // the refusal, or "" when the file is used with every row
        std::string asSubstrate;
    } cases[] = {
        {"Few", "NK File ver 1.0\n\n4\n\n400\t1.5\t0\n500\t1.6\t0\nComment:\nnew\nEOF\n",
         mismatch + "と一致しません(Few)", mismatch + "より少ない。(FewのComment:)"},
        {"Many", "NK File ver 1.0\n\n1\n\n400\t1.5\t0\n500\t1.6\t0\nComment:\nnew\nEOF\n",
         mismatch + "と一致しません(Many)", mismatch + "より多い。(Manyの500\t1.6\t0)"},
        {"Big", NKRows("1200", 1200), tooMany + "層の材料のデータは1000行までです。(Big)", ""},
        {"Huge", NKRows("6000", 6000), tooMany + "層の材料のデータは1000行までです。(Huge)",
         tooMany + "基板のデータは5000行までです。(Huge)"},
        {"Absurd", NKRows("1e18", 3), tooMany + "層の材料のデータは1000行までです。(Absurd)",
         tooMany + "基板のデータは5000行までです。(Absurd)"},
        {"Long", Version1Rows(1500), tooMany + "層の材料のデータは1000行までです。(Long)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.text);
        for (const bool substrate : {false, true}) {
            FillTablesWithOldValues();
            RecordingIO seen;
            const std::string& refusal = substrate ? c.asSubstrate : c.asMaterial;
            const bool used = substrate ? OpenSubstrateFile(ws, seen, c.name) : OpenMaterialFile(ws, seen, c.name);
            EXPECT_EQ(used, refusal.empty());
            if (!used) {
                EXPECT_EQ(seen.messages, std::vector<std::string>{refusal});
                EXPECT_EQ(substrate ? ws.SubstrateNumberOfData : ws.MaterialNumberOfData, 77);
                EXPECT_EQ(ws.MaterialComment, "old comment");
                EXPECT_EQ(ws.SubstrateFileName, "OldSubstrate");
            } else {
                EXPECT_TRUE(seen.messages.empty());
                const Integer rows = substrate ? ws.SubstrateNumberOfData : ws.MaterialNumberOfData;
                EXPECT_EQ(rows, c.name == "Long" ? 1500 : 1200);
                ExpectSubstrateRow(rows, rows, c.name == "Long" ? 1.5 : 2, c.name == "Long" ? 0 : 0.5);
            }
        }
    }
}

TEST_F(NKFileTest, OlderLayoutStopsAt1998Rows)
{
    Write("Long", Version1Rows(2000));
    ASSERT_TRUE(OpenSubstrateFile(ws, io, "Long"));
    EXPECT_EQ(ws.SubstrateNumberOfData, 1998);
    ExpectSubstrateRow(1998, 1998, 1.5, 0);
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, EmptyFilesAndOtherFilesCannotBeUsed)
{
    FillTablesWithOldValues();
    Write("Layer", "LayerFile ver 1.0\n\n1\n\n400\t1.5\t0\nComment:\nEOF\n");
    Write("Blank", "");
    Write("EmptyLine", "\n");
    for (const char* name : {"Layer", "Blank", "EmptyLine"}) {
        EXPECT_FALSE(OpenMaterialFile(ws, io, name)) << name;
        EXPECT_FALSE(OpenSubstrateFile(ws, io, name)) << name;
    }
    EXPECT_EQ(ws.MaterialNumberOfData, 77);
    EXPECT_EQ(ws.SubstrateNumberOfData, 77);
    ExpectMaterialRow(1, -7, -7, -7);
    ExpectSubstrateRow(1, -7, -7, -7);
    EXPECT_EQ(ws.MaterialComment, "old comment");
    EXPECT_EQ(ws.SubstrateFileName, "OldSubstrate");
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, NumberTooLargeForADoubleRefusesTheWholeFile)
{
    const std::string tooLarge = "1" + std::string(400, '0');
    const struct {
        std::string file;
        std::string line;
    } cases[] = {
        {"NK File ver 1.0\n\n2\n\n400\t1.5\t0\n500\t1e400\t0\nComment:\nEOF\n", "500\t1e400\t0"},
        {"NK File ver 1.0\n\n2\n\n-1e309\t1.5\t0\n500\t1.5\t0\nComment:\nEOF\n", "-1e309\t1.5\t0"},
        {"NK File ver 1.0\n\n1\n\n400\t1.5\t" + tooLarge + "\nComment:\nEOF\n", "400\t1.5\t" + tooLarge},
        {"VERSION*1*\nx\nx\nDATA1*x*400*1.5*0\nDATA1*x*5e308*1.5*0\nEOF\n", "DATA1*x*5e308*1.5*0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FillTablesWithOldValues();
        Write("Huge", c.file);
        RecordingIO seen;
        EXPECT_FALSE(OpenMaterialFile(ws, seen, "Huge"));
        EXPECT_FALSE(OpenSubstrateFile(ws, seen, "Huge"));
        const std::string message = "光学定数データファイルに大きすぎる数値があります。(Hugeの" + c.line + ")";
        EXPECT_EQ(seen.messages, std::vector<std::string>(2, message));
        EXPECT_EQ(ws.MaterialNumberOfData, 77);
        EXPECT_EQ(ws.SubstrateNumberOfData, 77);
        ExpectMaterialRow(1, -7, -7, -7);
        ExpectSubstrateRow(1, -7, -7, -7);
        EXPECT_EQ(ws.MaterialComment, "old comment");
        EXPECT_EQ(ws.SubstrateFileName, "OldSubstrate");
    }
}

TEST_F(NKFileTest, FilesBeyondTheReadersBoundsCannotBeUsed)
{
    // A valid file padded with comment text up to just over 4 MiB, and one with a 64 KiB + 1 line.
    const std::string valid = "NK File ver 1.0\n\n1\n\n400\t1.5\t0\nComment:\n";
    Write("Large", valid + std::string((std::size_t{4} << 20) - valid.size() + 1, 'x'));
    Write("LongLine", valid + std::string((std::size_t{64} << 10) + 1, 'x') + "\nEOF\n");
    Write("Fits", valid + std::string(std::size_t{64} << 10, 'x') + "\nEOF\n");
    for (const char* name : {"Large", "LongLine"}) {
        EXPECT_FALSE(OpenMaterialFile(ws, io, name)) << name;
        EXPECT_FALSE(OpenSubstrateFile(ws, io, name)) << name;
    }
    EXPECT_TRUE(OpenMaterialFile(ws, io, "Fits"));
    EXPECT_TRUE(io.messages.empty());
}

TEST_F(NKFileTest, FilesThatCannotBeOpenedGiveFalseSilently)
{
    Write("Silica", kNKFile);
    dir.write("Outside.nk", kNKFile);
    ws.MaterialsFolder = dir.path() / "Materials";
    std::filesystem::create_directories(ws.MaterialsFolder / "Folder.nk");
    std::filesystem::copy_file(dir.path() / "Silica.nk", ws.MaterialsFolder / "Silica.nk");
    for (const std::string& name : std::vector<std::string>{"Missing", "../Outside", (dir.path() / "Outside").string(),
                                                             "", std::string("Sil\0ica", 7), "Folder"}) {
        EXPECT_FALSE(OpenMaterialFile(ws, io, name)) << name;
        EXPECT_FALSE(OpenSubstrateFile(ws, io, name)) << name;
    }
    EXPECT_TRUE(OpenMaterialFile(ws, io, "Silica"));
    EXPECT_TRUE(io.messages.empty());
}

}  // namespace
}  // namespace lamivex
