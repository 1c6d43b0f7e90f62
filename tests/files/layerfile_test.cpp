/*
 * Tests how a Workspace is written to a layer file by DataSave and read back by OpenLayerFile.
 * RecordingIO answers the open and save dialogs from queued paths and records the requests made
 * and the messages shown. The tests fix the exact text of the format and the round trip of every
 * field. They cover the optional angle, polarisation and back-surface fields on the simulation
 * line, and how separators, line ends and flags are read. They also check that a refused or
 * unreadable file leaves the document and its file names as they were. Fixture files come from the
 * layer folder of the test data; the other files are written into a ScratchFolder.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/workspace.h"
#include "files/layerfile.h"
#include "files/textfile.h"
#include "support/ordinary_user.h"
#include "support/recording_io.h"
#include "support/test_files.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

const std::filesystem::path kLayerData = std::filesystem::path(LAMIVEX_TEST_DATA) / "layer";
const std::string kUnexpected = "レイヤーファイルの内容に予期しない情報、または誤りがあります。";

std::string fileText(const std::filesystem::path& file)
{
    auto reader = testing::OpenTestFile(file);
    std::string text;
    while (reader && !reader->atEnd()) text += reader->readLine() + "\n";
    return text;
}

// Opens file through the dialog, as the graph window does.
bool openLayer(Workspace& ws, RecordingIO& io, const std::filesystem::path& file, bool anyFile = false)
{
    // The path becomes the answer to the next open dialog; anyFile decides whether that dialog
    // asks for layer files or for any file.
    io.openAnswers.push_back(file);
    return OpenLayerFile(ws, io, anyFile);
}

void expectTwoLayerDesign(const Workspace& ws)
{
    ASSERT_EQ(ws.LayerNumber, 2);
    EXPECT_EQ(ws.LayerNameOfMaterials(1), "TiO2");
    EXPECT_EQ(ws.LayerThickness(1), 105.3);
    EXPECT_EQ(ws.LayerNameOfMaterials(2), "SiO2");
    EXPECT_EQ(ws.LayerThickness(2), 171.2);
    EXPECT_EQ(ws.SubstrateFileName, "BK7");
    EXPECT_EQ(ws.SubstrateThickness, 1.1);
    EXPECT_EQ(ws.waveMin, 350);
    EXPECT_EQ(ws.waveMax, 850);
    EXPECT_EQ(ws.waveStep, 2.5);
    EXPECT_TRUE(ws.VisiSimuT);
    EXPECT_FALSE(ws.VisiSimuR);
}

// Names with spaces, brackets and non-ASCII letters, and thicknesses from 0.001 to 1234.5678, test
// what survives writing. Slot 4 has a name even though LayerNumber is 3, so only three layers may
// be written.
Workspace threeLayerDesign()
{
    Workspace ws;
    ws.LayerNumber = 3;
    ws.LayerNameOfMaterials(1) = "TiO2";
    ws.LayerThickness(1) = 0.6;
    ws.LayerNameOfMaterials(2) = "N-BK7 (Schott)";
    ws.LayerThickness(2) = 1234.5678;
    ws.LayerNameOfMaterials(3) = "酸化ケイ素";
    ws.LayerThickness(3) = 1e-3;
    ws.LayerNameOfMaterials(4) = "stale, not part of the stack";
    ws.SubstrateFileName = "Quartz";
    ws.SubstrateThickness = 0.5;
    ws.waveMin = 200;
    ws.waveMax = 1200.25;
    ws.waveStep = 0.1;
    ws.VisiSimuT = false;
    ws.VisiSimuR = true;
    return ws;
}

TEST(DataSave, WritesTheLayerFormatLineByLine)
{
    ScratchFolder dir;
    Workspace ws = threeLayerDesign();
    ws.FileName = "coating.layer";
    RecordingIO io;
    io.saveAnswers.push_back(dir.path() / "coating.layer");

    // With true, DataSave asks the save dialog once, proposing the document's FileName.
    ASSERT_TRUE(DataSave(ws, io, true));
    ASSERT_EQ(io.saveRequests.size(), 1u);
    EXPECT_EQ(io.saveRequests[0].kind, FileKind::Layer);
    EXPECT_EQ(io.saveRequests[0].proposedName, "coating.layer");
    EXPECT_TRUE(io.messages.empty());
    // 1e-3 is written as "0.001"; the flags false and true become "No,Yes".
    EXPECT_EQ(fileText(dir.path() / "coating.layer"),
              "LayerFile ver 1.0\n"
              "Layer:\n"
              "1,TiO2,0.6\n"
              "2,N-BK7 (Schott),1234.5678\n"
              "3,酸化ケイ素,0.001\n"
              "Substrate:\n"
              "Quartz,0.5\n"
              "Simulation:\n"
              "200,1200.25,0.1,No,Yes\n"
              "EOF\n");
    // After the save the full path goes to LayerFileName and only the name to FileName.
    EXPECT_EQ(ws.LayerFileName, (dir.path() / "coating.layer").string());
    EXPECT_EQ(ws.FileName, "coating.layer");
}

TEST(DataSave, DesignReadBackIsTheSameDocument)
{
    ScratchFolder dir;
    Workspace saved = threeLayerDesign();
    RecordingIO io;
    io.saveAnswers.push_back(dir.path() / "round.layer");
    ASSERT_TRUE(DataSave(saved, io, true));

    Workspace read;
    ASSERT_TRUE(openLayer(read, io, dir.path() / "round.layer"));
    EXPECT_TRUE(io.messages.empty());
    ASSERT_EQ(read.LayerNumber, saved.LayerNumber);
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(read.LayerNameOfMaterials(i), saved.LayerNameOfMaterials(i));
        EXPECT_EQ(read.LayerThickness(i), saved.LayerThickness(i));
    }
    // The stale fourth name was not written, so nothing fills slot 4 on reading.
    EXPECT_EQ(read.LayerNameOfMaterials(4), "");
    EXPECT_EQ(read.SubstrateFileName, saved.SubstrateFileName);
    EXPECT_EQ(read.SubstrateThickness, saved.SubstrateThickness);
    EXPECT_EQ(read.waveMin, saved.waveMin);
    EXPECT_EQ(read.waveMax, saved.waveMax);
    EXPECT_EQ(read.waveStep, saved.waveStep);
    EXPECT_EQ(read.VisiSimuT, saved.VisiSimuT);
    EXPECT_EQ(read.VisiSimuR, saved.VisiSimuR);
    EXPECT_EQ(read.LayerFileName, saved.LayerFileName);
    EXPECT_EQ(read.FileName, saved.FileName);
}

TEST(DataSave, LightAtAnAngleAndAPolishedBackAddFieldsThatReadBackAndLeaveTheFirstFiveAlone)
{
    struct Case {
        double angle;
        Polarisation polarisation;
        bool specularBack;
        const char* simulationLine;
    };
    // Angle 0 with a rough back writes only the first five fields. A nonzero angle adds the angle
    // and polarisation. A specular back adds both of those and "specular-back", even at angle 0.
    const Case cases[] = {
        {0, Polarisation::S, false, "200,1200.25,0.1,No,Yes"},
        {45, Polarisation::S, false, "200,1200.25,0.1,No,Yes,45,s"},
        {7.5, Polarisation::P, false, "200,1200.25,0.1,No,Yes,7.5,p"},
        {89.9, Polarisation::Mean, false, "200,1200.25,0.1,No,Yes,89.9,mean"},
        {0, Polarisation::Mean, true, "200,1200.25,0.1,No,Yes,0,mean,specular-back"},
        {30, Polarisation::P, true, "200,1200.25,0.1,No,Yes,30,p,specular-back"},
    };
    for (const auto& [angle, polarisation, specularBack, simulationLine] : cases) {
        SCOPED_TRACE(simulationLine);
        ScratchFolder dir;
        Workspace saved = threeLayerDesign();
        saved.IncidentAngle = angle;
        saved.IncidentPolarisation = polarisation;
        saved.UramenKyomen = specularBack;
        RecordingIO io;
        io.saveAnswers.push_back(dir.path() / "tilted.layer");
        ASSERT_TRUE(DataSave(saved, io, true));
        const std::string text = fileText(dir.path() / "tilted.layer");
        EXPECT_NE(text.find("Simulation:\n" + std::string(simulationLine) + "\nEOF\n"), std::string::npos) << text;

        Workspace read;
        // The workspace read into is preset to other values, so each field is shown to come from
        // the file.
        read.IncidentAngle = 30;
        read.IncidentPolarisation = Polarisation::S;
        read.UramenKyomen = !specularBack;
        ASSERT_TRUE(openLayer(read, io, dir.path() / "tilted.layer"));
        EXPECT_EQ(read.IncidentAngle, angle);
        // A line with only five fields reads as Mean, so S saved at angle 0 comes back as Mean.
        EXPECT_EQ(read.IncidentPolarisation, angle == 0 && !specularBack ? Polarisation::Mean : polarisation);
        EXPECT_EQ(read.UramenKyomen, specularBack);
        // What a reader of five fields takes from the line stays that of the same design along the normal.
        EXPECT_EQ(read.waveMin, saved.waveMin);
        EXPECT_EQ(read.waveMax, saved.waveMax);
        EXPECT_EQ(read.waveStep, saved.waveStep);
        EXPECT_EQ(read.VisiSimuT, saved.VisiSimuT);
        EXPECT_EQ(read.VisiSimuR, saved.VisiSimuR);
    }
}

TEST(OpenLayerFile, SimulationLineWithoutAngleMeansNormalIncidenceAndBadLightIsRefused)
{
    struct Case {
        const char* simulationLine;
        bool accepted;
        double angle;
        Polarisation polarisation;
        bool specularBack;
    };
    const Case cases[] = {
        {"300,900,5,Yes,Yes", true, 0, Polarisation::Mean, false},
        {"300\t900\t5\tYes\tYes\t60\tp", true, 60, Polarisation::P, false},
        {"300,900,5,Yes,Yes,0,s", true, 0, Polarisation::S, false},
        {"300,900,5,Yes,Yes,0,mean,specular-back", true, 0, Polarisation::Mean, true},
        {"300\t900\t5\tYes\tYes\t60\ts\tspecular-back", true, 60, Polarisation::S, true},
        {"300,900,5,Yes,Yes,,,specular-back", true, 0, Polarisation::Mean, true},
        {"300,900,5,Yes,Yes,89.9999999999999,s", true, 89.9999999999999, Polarisation::S, false},
        {"300,900,5,Yes,Yes,0,mean,rough", false, 0, Polarisation::Mean, false},
        {"300,900,5,Yes,Yes,90,s", false, 0, Polarisation::Mean, false},
        // Would be written back as "90".
        {"300,900,5,Yes,Yes,89.99999999999999,s", false, 0, Polarisation::Mean, false},
        {"300,900,5,Yes,Yes,-5,p", false, 0, Polarisation::Mean, false},
        {"300,900,5,Yes,Yes,45,x", false, 0, Polarisation::Mean, false},
        {"300,900,5,Yes,Yes,45", false, 0, Polarisation::Mean, false},
        {"300,900,5,Yes,Yes,1e400,mean", false, 0, Polarisation::Mean, false},
    };
    for (const auto& [simulationLine, accepted, angle, polarisation, specularBack] : cases) {
        SCOPED_TRACE(simulationLine);
        ScratchFolder dir;
        // The substrate line uses the same separator as the simulation line, because the
        // simulation line is split at the separator last seen.
        const std::string separator = std::string(simulationLine).find('\t') != std::string::npos ? "\t" : ",";
        const auto file =
            dir.write("light.layer", "LayerFile\nSubstrate:\nS" + separator + "1\nSimulation:\n" + simulationLine + "\nEOF\n");
        Workspace ws;
        ws.IncidentAngle = 30;
        ws.IncidentPolarisation = Polarisation::S;
        ws.UramenKyomen = true;
        RecordingIO io;
        EXPECT_EQ(openLayer(ws, io, file), accepted);
        if (accepted) {
            EXPECT_TRUE(io.messages.empty());
            EXPECT_EQ(ws.IncidentAngle, angle);
            EXPECT_EQ(ws.IncidentPolarisation, polarisation);
            EXPECT_EQ(ws.UramenKyomen, specularBack);
        } else {
            // The message is the fixed text followed by the line that was refused.
            EXPECT_EQ(io.messages, std::vector<std::string>{kUnexpected + simulationLine});
            // A refused line leaves UramenKyomen at its preset value of true.
            EXPECT_TRUE(ws.UramenKyomen);
        }
    }
}

TEST(DataSave, EmptyStackIsWrittenAndReadBackAsNoLayers)
{
    ScratchFolder dir;
    Workspace ws;
    ws.SubstrateFileName = "BK7";
    ws.SubstrateThickness = 1;
    RecordingIO io;
    io.saveAnswers.push_back(dir.path() / "bare.layer");
    ASSERT_TRUE(DataSave(ws, io, true));
    // An empty stack writes "Layer:" followed directly by "Substrate:", and the default range and
    // flags are written as zeros and "No".
    EXPECT_EQ(fileText(dir.path() / "bare.layer"),
              "LayerFile ver 1.0\nLayer:\nSubstrate:\nBK7,1\nSimulation:\n0,0,0,No,No\nEOF\n");

    Workspace read;
    // The preset of 4 layers proves that reading the empty section sets LayerNumber to 0.
    read.LayerNumber = 4;
    ASSERT_TRUE(openLayer(read, io, dir.path() / "bare.layer"));
    EXPECT_EQ(read.LayerNumber, 0);
}

TEST(DataSave, SaveWithoutDialogRewritesTheCurrentFile)
{
    ScratchFolder dir;
    Workspace ws = threeLayerDesign();
    RecordingIO io;
    io.saveAnswers.push_back(dir.path() / "design.layer");
    ASSERT_TRUE(DataSave(ws, io, true));

    ws.LayerThickness(1) = 77;
    // With false, the current LayerFileName is rewritten with no dialog, so the count of requests
    // stays at 1.
    ASSERT_TRUE(DataSave(ws, io, false));
    EXPECT_EQ(io.saveRequests.size(), 1u);
    EXPECT_NE(fileText(dir.path() / "design.layer").find("1,TiO2,77\n"), std::string::npos);
}

TEST(DataSave, NothingHappensWithoutAFileOrWhenTheDialogIsCancelled)
{
    Workspace ws = threeLayerDesign();
    RecordingIO io;
    // No dialog is asked when there is no current file to rewrite.
    EXPECT_FALSE(DataSave(ws, io, false));  // never saved: no file to rewrite
    EXPECT_TRUE(io.saveRequests.empty());
    // No answer is queued, so the dialog is cancelled and DataSave returns false.
    EXPECT_FALSE(DataSave(ws, io, true));  // dialog cancelled
    EXPECT_EQ(io.saveRequests.size(), 1u);
    EXPECT_TRUE(io.messages.empty());
    EXPECT_EQ(ws.LayerFileName, "");
    EXPECT_EQ(ws.FileName, "");
}

TEST(DataSave, FailedSaveKeepsTheOldFileAndSaysSo)
{
    ScratchFolder dir;
    // A file the user may write in a folder where no new file can be made beside it.
    const std::string name = "design.layer";
    const auto target = dir.write("locked/" + name, "previous design\n");
    // The file can be written but its folder, at 0555, takes no new entries, and the save is
    // expected to fail; this shows that DataSave needs to create a file in the folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(target, std::filesystem::perms(0666));
    std::filesystem::permissions(target.parent_path(), std::filesystem::perms(0555));
    Workspace ws = threeLayerDesign();
    ws.LayerFileName = target.string();
    ws.FileName = name;
    EXPECT_TRUE(testing::AsOrdinaryUser([&] {
        RecordingIO io;
        return !DataSave(ws, io, false) &&
               io.messages == std::vector<std::string>{"ファイルを書き込めませんでした(" + name + ")"};
    }));
    // After the failed save the old content is still there.
    EXPECT_EQ(fileText(target), "previous design\n");
    // Write permission is given back to the folder before the next case.
    std::filesystem::permissions(target.parent_path(), std::filesystem::perms(0755));

    // A folder that has gone away cannot take the file either.
    RecordingIO io;
    ws.LayerFileName = (dir.path() / "gone" / "design.layer").string();
    EXPECT_FALSE(DataSave(ws, io, false));
    EXPECT_EQ(io.messages.back(), "ファイルを書き込めませんでした(design.layer)");
    // A failed save leaves FileName as it was.
    EXPECT_EQ(ws.FileName, name);
}

TEST(OpenLayerFile, EveryLineEndAndTheTabSeparatorGiveTheSameDesign)
{
    // The fixtures differ in line ends (LF, CRLF, CR, none at the end), in separator, in section
    // order and in a repeated Layer section, and all must give the same two-layer design.
    for (const char* name : {"two-layers-lf.layer", "two-layers-crlf.layer", "two-layers-cr.layer",
                             "two-layers-no-final-line-end.layer", "two-layers-tab-separated.layer",
                             "sections-out-of-order.layer", "layer-section-repeated.layer"}) {
        SCOPED_TRACE(name);
        Workspace ws;
        RecordingIO io;
        EXPECT_TRUE(openLayer(ws, io, kLayerData / name));
        EXPECT_TRUE(io.messages.empty());
        expectTwoLayerDesign(ws);
        EXPECT_EQ(ws.LayerFileName, (kLayerData / name).string());
        EXPECT_EQ(ws.FileName, name);
    }
}

TEST(OpenLayerFile, AsksForLayerFilesOrForAnyFile)
{
    Workspace ws;
    RecordingIO io;
    // Nothing is queued, so both dialogs are cancelled; the requests record Layer, then Any,
    // following the anyFile flag.
    EXPECT_FALSE(OpenLayerFile(ws, io, false));
    EXPECT_FALSE(OpenLayerFile(ws, io, true));
    EXPECT_EQ(io.openRequests, (std::vector<FileKind>{FileKind::Layer, FileKind::Any}));
    EXPECT_TRUE(io.messages.empty());
}

TEST(OpenLayerFile, RefusesMissingFilesFoldersAndOtherFiles)
{
    ScratchFolder dir;
    const struct {
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {dir.path() / "missing.layer", "ファイルが見つかりません"},
        {dir.path(), "フォルダーは開けません(" + dir.path().filename().string() + ")。ファイルを選んでください。"},
        {kLayerData / "not-a-layer-file.layer", "このファイルはレイヤーファイルではありません。"},
        {kLayerData / "empty.layer", "このファイルはレイヤーファイルではありません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Workspace ws;
        // The preset of 5 layers and the empty FileName must both survive each refusal.
        ws.LayerNumber = 5;
        RecordingIO io;
        EXPECT_FALSE(openLayer(ws, io, c.file));
        EXPECT_EQ(io.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(ws.LayerNumber, 5);
        EXPECT_EQ(ws.FileName, "");
    }
}

TEST(OpenLayerFile, LayerLinesAreNumberedInTheirOrder)
{
    Workspace ws;
    RecordingIO io;
    // The file numbers its layers 5, 7 and 9; they are stored as 1 to 3 in the order they appear.
    ASSERT_TRUE(openLayer(ws, io, kLayerData / "layers-numbered-5-7-9.layer"));
    ASSERT_EQ(ws.LayerNumber, 3);
    EXPECT_EQ(ws.LayerNameOfMaterials(1), "TiO2");
    EXPECT_EQ(ws.LayerNameOfMaterials(3), "MgF2");
    EXPECT_EQ(ws.LayerThickness(3), 30);
}

TEST(OpenLayerFile, FileWithOnlyEofChangesNothing)
{
    Workspace ws;
    ws.LayerNumber = 2;
    ws.FileName = "before.layer";
    ws.LayerFileName = "/somewhere/before.layer";
    RecordingIO io;
    // A file holding only EOF is accepted, but leaves the layers and both file names as they were.
    EXPECT_TRUE(openLayer(ws, io, kLayerData / "only-eof.layer"));
    EXPECT_EQ(ws.LayerNumber, 2);
    EXPECT_EQ(ws.FileName, "before.layer");
    EXPECT_EQ(ws.LayerFileName, "/somewhere/before.layer");
}

// A document that a refused file must leave exactly as it is.
Workspace openedDesign()
{
    Workspace ws = threeLayerDesign();
    ws.FileName = "before.layer";
    ws.LayerFileName = "/somewhere/before.layer";
    return ws;
}

void expectOpenedDesign(const Workspace& ws)
{
    const Workspace before = openedDesign();
    ASSERT_EQ(ws.LayerNumber, before.LayerNumber);
    // Slot 4 is compared too, so a refused read may not touch even the stale entry beyond
    // LayerNumber.
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(ws.LayerNameOfMaterials(i), before.LayerNameOfMaterials(i)) << i;
        EXPECT_EQ(ws.LayerThickness(i), before.LayerThickness(i)) << i;
    }
    EXPECT_EQ(ws.SubstrateFileName, before.SubstrateFileName);
    EXPECT_EQ(ws.SubstrateThickness, before.SubstrateThickness);
    EXPECT_EQ(ws.waveMin, before.waveMin);
    EXPECT_EQ(ws.waveMax, before.waveMax);
    EXPECT_EQ(ws.waveStep, before.waveStep);
    EXPECT_EQ(ws.VisiSimuT, before.VisiSimuT);
    EXPECT_EQ(ws.VisiSimuR, before.VisiSimuR);
    EXPECT_EQ(ws.FileName, before.FileName);
    EXPECT_EQ(ws.LayerFileName, before.LayerFileName);
}

std::string stackOf(int layers)
{
    std::string text = "LayerFile ver 1.0\nLayer:\n";
    // Layers are numbered from 1, named M1, M2 and so on, each 10 thick; 999 is accepted and 1000
    // refused.
    for (int i = 1; i <= layers; ++i) text += std::to_string(i) + ",M" + std::to_string(i) + ",10\n";
    return text + "Substrate:\nBK7,1\nEOF\n";
}

TEST(OpenLayerFile, RefusedFileChangesNothingEvenAfterItsLastSection)
{
    const std::string longName(253, 'n');
    // huge is 1 followed by 400 zeros, 10^400, written out in digits.
    const std::string huge = "1" + std::string(400, '0');
    const std::string sections = "Layer:\n1,TiO2,100\n2,SiO2,50\nSubstrate:\nGlass,2\nSimulation:\n300,900,5,No,No\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"LayerFile\n" + sections, kUnexpected},  // ends without "EOF": the empty line past the end
        {"LayerFile\n" + sections + "\nEOF\n", kUnexpected},
        {"LayerFile\nLayer:\n1,SiO2,10\n0,SiO2,20\nEOF\n", kUnexpected + "0,SiO2,20"},
        {stackOf(1000), "レイヤー数が多すぎます。レイヤーは999層までです。"},
        {"LayerFile\n" + sections + "Layer:\n1,TiO2,1e400\nEOF\n", kUnexpected + "1,TiO2,1e400"},
        {"LayerFile\n" + sections + "Layer:\n1,TiO2," + huge + "\nEOF\n", kUnexpected + "1,TiO2," + huge},
        {"LayerFile\n" + sections + "Layer:\n1,Ag,-30\nEOF\n", kUnexpected + "1,Ag,-30"},
        {"LayerFile\n" + sections + "Layer:\n1\tAg\t-1e-9\nEOF\n", kUnexpected + "1\tAg\t-1e-9"},
        {"LayerFile\n" + sections + "Substrate:\nGlass,-1e999\nEOF\n", kUnexpected + "Glass,-1e999"},
        {"LayerFile\n" + sections + "Substrate:\nGlass,-0.01\nEOF\n", kUnexpected + "Glass,-0.01"},
        {"LayerFile\n" + sections + "Simulation:\n300,1e309,5,No,No\nEOF\n", kUnexpected + "300,1e309,5,No,No"},
        {"LayerFile\nLayer:\n1," + longName + ",10\nEOF\n", kUnexpected + "1," + longName + ",10"},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Workspace ws = openedDesign();
        RecordingIO io;
        EXPECT_FALSE(openLayer(ws, io, dir.write("refused.layer", c.text)));
        EXPECT_EQ(io.messages, std::vector<std::string>{c.message});
        expectOpenedDesign(ws);
    }
}

TEST(OpenLayerFile, RefusedFileIsNotTheOneTheNextSaveWrites)
{
    ScratchFolder dir;
    Workspace ws = threeLayerDesign();
    RecordingIO io;
    io.saveAnswers.push_back(dir.path() / "mine.layer");
    ASSERT_TRUE(DataSave(ws, io, true));
    const std::string refusedText = stackOf(1000);
    const auto refused = dir.write("refused.layer", refusedText);

    // The refused file must not become the current file: the save with no dialog that follows
    // writes mine.layer, and the refused file keeps its text.
    EXPECT_FALSE(openLayer(ws, io, refused));
    EXPECT_EQ(ws.FileName, "mine.layer");
    ASSERT_TRUE(DataSave(ws, io, false));
    EXPECT_EQ(fileText(refused), refusedText);
    EXPECT_NE(fileText(dir.path() / "mine.layer").find("3,酸化ケイ素,0.001\n"), std::string::npos);
}

TEST(OpenLayerFile, ByteOrderMarkBeforeTheFirstLineIsIgnored)
{
    ScratchFolder dir;
    // These three bytes are the UTF-8 byte order mark placed before the header.
    std::string text = "\xEF\xBB\xBF" + fileText(kLayerData / "two-layers-lf.layer");
    Workspace ws;
    RecordingIO io;
    EXPECT_TRUE(openLayer(ws, io, dir.write("marked.layer", text)));
    EXPECT_TRUE(io.messages.empty());
    expectTwoLayerDesign(ws);
    // Only at the very start: elsewhere the mark is content like any other.
    EXPECT_FALSE(openLayer(ws, io, dir.write("late.layer", "LayerFile\n\xEF\xBB\xBFLayer:\nEOF\n")));
}

TEST(OpenLayerFile, WhatIsNoFileOrBeyondTheReadersBoundsIsRefusedSayingWhy)
{
    ScratchFolder dir;
    // A FIFO, a link to /dev/zero and /dev/null are refused by their kind, naming the last part of
    // the path.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.layer").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.layer");
    const std::string head = "LayerFile\nLayer:\n1,TiO2,10\n";
    const struct {
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {dir.path() / "pipe.layer", "パイプは開けません(pipe.layer)。ファイルを選んでください。"},
        {dir.path() / "zero.layer", "デバイスは開けません(zero.layer)。ファイルを選んでください。"},
        {"/dev/null", "デバイスは開けません(null)。ファイルを選んでください。"},
        {dir.write("large.layer", head + std::string((std::size_t{1} << 20) - head.size() + 1, '\n')),
         "ファイルが大きすぎます(large.layer)。開けるのは 1 MiB までのファイルです。"},
        {dir.write("long-line.layer", head + std::string(4097, 'x') + "\nEOF\n"),
         "長すぎる行があります(long-line.layer)。1行は 4 KiB までです。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Workspace ws = openedDesign();
        RecordingIO io;
        EXPECT_FALSE(openLayer(ws, io, c.file));
        EXPECT_EQ(io.messages, std::vector<std::string>{c.message});
        expectOpenedDesign(ws);
    }
}

TEST(OpenLayerFile, OnlyTheSubstrateNameLosesItsZeroBytes)
{
    Workspace ws;
    RecordingIO io;
    ASSERT_TRUE(openLayer(ws, io, kLayerData / "zero-bytes-in-names.layer"));
    // "\0002" is the octal escape \000 followed by '2', so the 8 bytes are T, NUL, i, NUL, O, NUL,
    // 2, NUL; the layer name keeps its zero bytes.
    EXPECT_EQ(ws.LayerNameOfMaterials(1), std::string("T\0i\0O\0002\0", 8));
    EXPECT_EQ(ws.SubstrateFileName, "BK7");
    EXPECT_EQ(ws.SubstrateThickness, 2);
}

TEST(OpenLayerFile, FlagsAreTrueOnlyForYesInAnyCase)
{
    const struct {
        const char* simulation;
        bool t, r;
    } cases[] = {
        {"1,2,3,Yes,yes", true, true}, {"1,2,3,YES,No", true, false}, {"1,2,3,no,1", false, false},
        {"1,2,3,,yEs", false, true},   {"1,2,3", false, false},        {"1,2,3,Yes ,Yess", false, false},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simulation);
        const auto file = dir.write("flags.layer", std::string("LayerFile\nSimulation:\n") + c.simulation + "\nEOF\n");
        Workspace ws;
        // The flags are preset to the opposite of the expected transmittance flag, so the read is
        // shown to set them.
        ws.VisiSimuT = ws.VisiSimuR = !c.t;
        RecordingIO io;
        ASSERT_TRUE(openLayer(ws, io, file));
        EXPECT_EQ(ws.VisiSimuT, c.t);
        EXPECT_EQ(ws.VisiSimuR, c.r);
        // The range fields are still read when the flags are missing.
        EXPECT_EQ(ws.waveStep, 3);
    }
}

TEST(OpenLayerFile, SimulationLineFollowsTheLastSeparatorSeen)
{
    const struct {
        const char* text;
        double waveMax;
    } cases[] = {
        // The substrate line is tab-separated, so the simulation line is split at tabs.
        {"LayerFile\nLayer:\n1,A,1\nSubstrate:\nS\t1\nSimulation:\n300\t900\t5\tYes\tYes\nEOF\n", 900},
        {"LayerFile\nLayer:\n1,A,1\nSubstrate:\nS\t1\nSimulation:\n300,900,5,Yes,Yes\nEOF\n", 0},
        {"LayerFile\nSubstrate:\nS\t1\nLayer:\n1,A,1\nSimulation:\n300,900,5,Yes,Yes\nEOF\n", 900},
        {"LayerFile\nSimulation:\n300,900,5,Yes,Yes\nEOF\n", 900},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto file = dir.write("sep.layer", c.text);
        Workspace ws;
        RecordingIO io;
        ASSERT_TRUE(openLayer(ws, io, file));
        EXPECT_EQ(ws.waveMin, 300);
        EXPECT_EQ(ws.waveMax, c.waveMax);
    }
}

TEST(OpenLayerFile, StackOfTheFullCapacityIsRead)
{
    ScratchFolder dir;
    Workspace ws;
    RecordingIO io;
    // A stack at the full capacity of 999 layers is read whole, down to the last name, M999.
    EXPECT_TRUE(openLayer(ws, io, dir.write("full.layer", stackOf(999))));
    EXPECT_EQ(ws.LayerNumber, 999);
    EXPECT_EQ(ws.LayerNameOfMaterials(999), "M999");
    EXPECT_TRUE(io.messages.empty());
}

}  // namespace
}  // namespace lamivex
