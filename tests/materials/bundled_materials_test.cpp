// The Materials folder the build generates, read through the program's own catalogue, reader and
// interpolation.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/interpolation.h"
#include "engine/workspace.h"
#include "files/catalogue.h"
#include "files/nkfile.h"
#include "support/recording_io.h"

namespace lamivex {
namespace {

using testing::RecordingIO;

// The materials the generated folder must hold. The file count check below requires exactly this
// many .nk files there.
const std::vector<std::string> kBundledNames = {
    "AIR", "FusedSilica", "BK7", "Sapphire", "Si", "Ge", "SiO2", "TiO2", "Ta2O5", "Nb2O5",
    "HfO2", "Al2O3", "MgF2", "ZnS", "ITO", "Ag", "Al", "Au", "Cr"};

// Workspace reading from the generated folder. CRcord is set to \r, the break that precedes each
// heading the comment checks below look for.
Workspace bundledWorkspace()
{
    Workspace ws;
    ws.MaterialsFolder = LAMIVEX_MATERIALS_DIR;
    ws.CRcord = "\r";
    return ws;
}

TEST(BundledMaterials, EveryMaterialIsListedUnderItsCatalogueName)
{
    Workspace ws = bundledWorkspace();
    RecordingIO io;
    // MaterialsName is read from 1 after OpenMaterials. Each bundled name must be listed, though
    // other names may be listed too.
    ASSERT_TRUE(OpenMaterials(ws, io));
    std::vector<std::string> listed;
    for (Integer i = 1; i <= ws.MaterialsNumberOfFile; ++i) listed.push_back(ws.MaterialsName(static_cast<size_t>(i)));
    for (const std::string& name : kBundledNames)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
}

// Each .nk file must open without messages and hold 2 to 1000 rows. Its wavelengths must rise
// strictly, with n above 0 and k at least 0, and its comment must carry all five headings.
TEST(BundledMaterials, EveryGeneratedFileReadsBackAsOneAscendingTable)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LAMIVEX_MATERIALS_DIR)) {
        if (entry.path().extension() != ".nk") continue;
        ++files;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        Workspace ws = bundledWorkspace();
        RecordingIO io;
        ASSERT_TRUE(OpenMaterialFile(ws, io, name));
        EXPECT_TRUE(io.messages.empty());
        const Integer rows = ws.MaterialNumberOfData;
        ASSERT_GE(rows, 2);
        ASSERT_LE(rows, 1000);
        for (Integer i = 1; i <= rows; ++i) {
            const auto r = static_cast<size_t>(i);
            if (i > 1) {
                EXPECT_GT(ws.MaterialWavelength(r), ws.MaterialWavelength(r - 1)) << "row " << i;
            }
            EXPECT_GT(ws.MaterialN(r), 0) << "row " << i;
            EXPECT_GE(ws.MaterialK(r), 0) << "row " << i;
        }
        for (const char* line : {"\rSource: ", "\rReference: ", "\rDOI: ", "\rData: ", "\rValid range: "})
            EXPECT_NE(ws.MaterialComment.find(line), std::string::npos) << line;
    }
    // The count must match the list exactly, so a generated file missing from the list fails here.
    EXPECT_EQ(files, static_cast<int>(kBundledNames.size()));
}

// CalMaterialNK interpolates the opened table at one wavelength into RReal and RImg, which must
// match the reference values within each case's tolerance.
TEST(BundledMaterials, PublishedCheckValuesAreReproduced)
{
    const struct {
        const char* name;
        double wavelength;
        double n;
        double k;
        double tolerance;
    } cases[] = {
        {"FusedSilica", 587.6, 1.45846, 0, 2e-4},
        {"FusedSilica", 1064, 1.44963, 0, 2e-4},
        {"BK7", 587.6, 1.51680, 0, 2e-4},
        {"BK7", 400, 1.53085, 0, 2e-4},
        {"Sapphire", 587.6, 1.76817, 0, 2e-4},
        {"MgF2", 550, 1.37851, 0, 2e-4},
        {"HfO2", 550, 1.90210, 0, 2e-4},
        // Published to four places only, from the fit rather than the table.
        {"Ag", 550, 0.1342, 3.1723, 1e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.wavelength));
        Workspace ws = bundledWorkspace();
        RecordingIO io;
        ASSERT_TRUE(OpenMaterialFile(ws, io, c.name));
        CalMaterialNK(ws, c.wavelength);
        EXPECT_NEAR(ws.RReal, c.n, c.tolerance);
        EXPECT_NEAR(ws.RImg, c.k, c.tolerance);
    }
}

TEST(BundledMaterials, AirIsOneAndLosslessFromFarUltravioletToFarInfrared)
{
    Workspace ws = bundledWorkspace();
    RecordingIO io;
    ASSERT_TRUE(OpenMaterialFile(ws, io, "AIR"));
    // AIR must give exactly n 1 and k 0 at every wavelength tried, from 10 nm up to 1e6 nm.
    for (const double wavelength : {10.0, 200.0, 550.0, 14000.0, 1e6}) {
        CalMaterialNK(ws, wavelength);
        EXPECT_EQ(ws.RReal, 1) << wavelength;
        EXPECT_EQ(ws.RImg, 0) << wavelength;
    }
}

}  // namespace
}  // namespace lamivex
