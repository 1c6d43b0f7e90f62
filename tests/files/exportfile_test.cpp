#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/workspace.h"
#include "files/exportfile.h"
#include "files/textfile.h"
#include "support/recording_io.h"
#include "support/test_files.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

std::string fileText(const std::filesystem::path& file)
{
    auto reader = testing::OpenTestFile(file);
    std::string text;
    while (reader && !reader->atEnd()) text += reader->readLine() + "\n";
    return text;
}

Workspace twoPoints()
{
    Workspace ws;
    ws.CountMax = 2;
    ws.Wavelength(1) = 400;
    ws.SimuT(1) = 0.9;
    ws.SimuR(1) = 3 * 0.2 / 6;
    ws.Wavelength(2) = 400.5;
    ws.SimuT(2) = 1;
    ws.SimuR(2) = 0;
    ws.Wavelength(3) = 401;  // beyond the grid: never written
    return ws;
}

TEST(ExportSpectrum, WritesHeadingAndOneLinePerPoint)
{
    ScratchFolder dir;
    const Workspace ws = twoPoints();
    RecordingIO io;
    ASSERT_TRUE(ExportSpectrum(ws, io, dir.path() / "tab.dat", '\t'));
    ASSERT_TRUE(ExportSpectrum(ws, io, dir.path() / "comma.dat", ','));
    EXPECT_TRUE(io.messages.empty());
    EXPECT_EQ(fileText(dir.path() / "tab.dat"),
              "WaveLength (nm)\tTransmittance\tReflectance\n400\t0.9\t0.1\n400.5\t1\t0\n");
    EXPECT_EQ(fileText(dir.path() / "comma.dat"), "WaveLength (nm),Transmittance,Reflectance\n400,0.9,0.1\n400.5,1,0\n");
}

TEST(ExportSpectrum, LongestNumbersAndEmptyCellsKeepTheirPlaces)
{
    Workspace ws;
    ws.CountMax = 2;
    ws.Wavelength(1) = ws.SimuT(1) = ws.SimuR(1) = -1.7976931348623157e308;
    ws.Wavelength(2) = std::nan("");
    ws.SimuT(2) = HUGE_VAL;
    ws.SimuR(2) = 5e-324;
    EXPECT_EQ(SpectrumText(ws, '\t'), "WaveLength (nm)\tTransmittance\tReflectance\n"
                                      "-1.7976931348623157e+308\t-1.7976931348623157e+308\t-1.7976931348623157e+308\n"
                                      "\t\t4.94065645841247e-324\n");
}

TEST(ExportSpectrum, NoGridGivesTheHeadingOnly)
{
    EXPECT_EQ(SpectrumText(Workspace{}, ','), "WaveLength (nm),Transmittance,Reflectance\n");
}

TEST(ExportSpectrum, ReplacesAnEarlierExport)
{
    ScratchFolder dir;
    const auto file = dir.write("out.dat", "an older, longer export\nwith two lines\n");
    RecordingIO io;
    ASSERT_TRUE(ExportSpectrum(Workspace{}, io, file, ','));
    EXPECT_EQ(fileText(file), "WaveLength (nm),Transmittance,Reflectance\n");
}

TEST(ExportSpectrum, FileThatCannotBeWrittenIsReported)
{
    ScratchFolder dir;
    RecordingIO io;
    EXPECT_FALSE(ExportSpectrum(twoPoints(), io, dir.path() / "gone" / "out.dat", '\t'));
    EXPECT_EQ(io.messages, std::vector<std::string>{"ファイルを書き込めませんでした(out.dat)"});
}

}  // namespace
}  // namespace lamivex
