/*
 * Tests of writing a tolerance result as a text table. ExportToleranceTable writes
 * ToleranceTable's text to a file and reports a failed write through the IO's messages. Each row
 * is a wavelength followed by the 5 %, 50 % and 95 % values of T and then of R at that point. An
 * optional ToleranceRecord adds one comment line above the heading. A file exported with its
 * record is read back by the reference-spectrum reader.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/tolerancetable.h"
#include "engine/workspace.h"
#include "files/referencefile.h"
#include "support/recording_io.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

ToleranceResult twoPoints()
{
    ToleranceResult r;
    r.wavelength = {400, 400.5};
    // Each of the three rows is one percentile, 5 %, 50 % and 95 %, with one value per wavelength;
    // the table turns them into columns.
    r.T = {{0.8, 0.6}, {0.85, 0.65}, {0.9, 0.7}};
    // 3 * 0.2 / 6 evaluates to the double just above 0.1, yet the expected row shows 0.1, so
    // values are written rounded rather than with every digit.
    r.R = {{0.1, 0.3}, {3 * 0.2 / 6, 0.32}, {0.12, 0.35}};
    r.trials = 10;
    return r;
}

TEST(ToleranceTable, WritesHeadingAndEachPointsPercentilesOfTThenR)
{
    ScratchFolder dir;
    // The file already holds more text than the new table, and the exact byte comparison shows
    // that it is replaced, not overwritten in place.
    const auto file = dir.write("band.txt", "an older, longer table\nwith two lines\nand a third\n");
    RecordingIO io;
    ASSERT_TRUE(ExportToleranceTable(twoPoints(), io, file, '\t'));
    EXPECT_TRUE(io.messages.empty());
    EXPECT_EQ(fileBytes(file),
              "WaveLength (nm)\tT 5%\tT 50%\tT 95%\tR 5%\tR 50%\tR 95%\n"
              "400\t0.8\t0.85\t0.9\t0.1\t0.1\t0.12\n"
              "400.5\t0.6\t0.65\t0.7\t0.3\t0.32\t0.35\n");
    // A result with no wavelengths still gives the heading, here with commas as separators.
    EXPECT_EQ(ToleranceTable(ToleranceResult{}, ','), "WaveLength (nm),T 5%,T 50%,T 95%,R 5%,R 50%,R 95%\n");
}

// The record of a run on a saved design at 45° in s light, with a yield target.
ToleranceRecord recordOfARun()
{
    ToleranceRecord record;
    record.settings.randomUnit = ScatterUnit::Percent;
    record.settings.materials = {{1.5, 0}, {2, 0.5}};
    record.settings.trials = 500;
    record.settings.seed = 42;
    record.settings.target = ToleranceTarget{420, 680, TargetQuantity::R, TargetBound::Maximum, 0.005};
    record.materialNames = {"TiO2", "SiO2"};
    record.angle = 45;
    record.polarisation = Polarisation::S;
    record.designFile = "/home/user/ar.lay";
    record.unsavedChanges = true;
    record.date = "2026-12-13T09:30:00+09:00";
    return record;
}

TEST(ToleranceTable, ARecordOfTheRunLeadsTheUnchangedTableInOneCommentLine)
{
    ToleranceRecord record = recordOfARun();
    EXPECT_EQ(ToleranceTable(twoPoints(), ',', record),
              "// Tolerance analysis started 2026-12-13T09:30:00+09:00; design /home/user/ar.lay with unsaved changes; "
              "light 45 deg s; sigma random / systematic: TiO2 1.5 % of the thickness / 0 %; "
              "SiO2 2 % of the thickness / 0.5 %; 500 trials; seed 42; target R <= 0.5 % from 420 to 680 nm\n" +
                  ToleranceTable(twoPoints(), ','));

    record.designFile.clear();
    record.settings.randomUnit = ScatterUnit::Nanometre;
    record.settings.target.reset();
    // The cleared design file now reads "design never saved" and nanometre scatter reads "1.5 nm"
    // without "of the thickness". With no target, the record ends at the seed.
    std::string line = ToleranceTable(twoPoints(), '\t', record);
    EXPECT_NE(line.find("; design never saved; light"), std::string::npos) << line;
    EXPECT_NE(line.find(": TiO2 1.5 nm / 0 %; SiO2 2 nm / 0.5 %;"), std::string::npos) << line;
    EXPECT_NE(line.find("; seed 42\nWaveLength (nm)\t"), std::string::npos) << line;

    // A line end in a name stays within the record.
    record.designFile = "/tmp/two\r\nlines.layer";
    // The CR LF pair in the name becomes two spaces, so the record stays on one line. The four
    // line ends are that line, the heading and the two rows.
    line = ToleranceTable(twoPoints(), '\t', record);
    EXPECT_NE(line.find("; design /tmp/two  lines.layer with unsaved changes; light"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 4);
}

TEST(ToleranceTable, AnExportWithItsRecordOpensAsAReferenceSpectrumOfTheSameRows)
{
    ScratchFolder dir;
    RecordingIO io;
    const auto file = dir.path() / "band.dat";
    ASSERT_TRUE(ExportToleranceTable(twoPoints(), io, file, '\t', recordOfARun()));
    Workspace ws;
    io.openAnswers = {file};
    ASSERT_TRUE(OpenDataFile(ws, io));
    EXPECT_TRUE(io.messages.empty());
    // The comment line is not counted as data. The reader takes the second column as T and the
    // third as R, here T 5 % and T 50 %.
    ASSERT_EQ(ws.CountMaxData, Integer{2});
    EXPECT_EQ(ws.WavelengthData(1), 400);
    EXPECT_EQ(ws.Transmittance(1), 0.8);
    EXPECT_EQ(ws.WavelengthData(2), 400.5);
    EXPECT_EQ(ws.Reflectance(2), 0.65);
}

TEST(ToleranceTable, AFileThatCannotBeWrittenIsReported)
{
    ScratchFolder dir;
    RecordingIO io;
    // The folder does not exist, so the write fails; the single message names only the file, not
    // its folder.
    EXPECT_FALSE(ExportToleranceTable(twoPoints(), io, dir.path() / "gone" / "band.txt", '\t'));
    EXPECT_EQ(io.messages, std::vector<std::string>{"ファイルを書き込めませんでした(band.txt)"});
}

}  // namespace
}  // namespace lamivex
