#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/grid.h"
#include "engine/simulation.h"
#include "engine/text.h"
#include "files/textfile.h"
#include "reference_model.h"
#include "support/recording_io.h"
#include "support/test_files.h"
#include "support/scratch_folder.h"

namespace lamivex {
namespace {

using testing::RecordingIO;
using testing::ScratchFolder;

const std::filesystem::path kData = LAMIVEX_TEST_DATA;

Workspace FreshWorkspace(const std::filesystem::path& materials = kData / "nk")
{
    Workspace ws;
    ws.CRcord = "\r";
    ws.MaterialsFolder = materials;
    return ws;
}

// A design file: "substrate<TAB>name<TAB>mm<TAB>polished|rough", "grid<TAB>start<TAB>end<TAB>step" and one
// "layer<TAB>material<TAB>nm" line per layer from the air side.
void LoadDesign(Workspace& ws, const std::filesystem::path& file)
{
    auto reader = testing::OpenTestFile(file);
    ASSERT_TRUE(reader) << file;
    RecordingIO io;
    while (!reader->atEnd()) {
        const std::string line = reader->readLine();
        const std::string_view kind = Field(line, '\t', 1);
        if (kind == "substrate") {
            ws.SubstrateFileName = std::string(Field(line, '\t', 2));
            ws.SubstrateThickness = TextToNumber(Field(line, '\t', 3));
            ws.UramenKyomen = Field(line, '\t', 4) == "polished";
        } else if (kind == "grid") {
            ASSERT_TRUE(BuildGridByAddition(ws, io, TextToNumber(Field(line, '\t', 2)), TextToNumber(Field(line, '\t', 3)),
                                            TextToNumber(Field(line, '\t', 4)), kMaxGridPoints));
        } else if (kind == "layer") {
            ++ws.LayerNumber;
            ws.LayerNameOfMaterials(ws.LayerNumber) = std::string(Field(line, '\t', 2));
            ws.LayerThickness(ws.LayerNumber) = TextToNumber(Field(line, '\t', 3));
        }
    }
}

// Within 1e-12 of expected, relative; exactly when tolerance is 0.
void ExpectRelativelyClose(double actual, double expected, double tolerance, const std::string& where)
{
    if (tolerance == 0 || expected == 0) {
        EXPECT_EQ(actual, expected) << where;
    } else {
        EXPECT_LE(std::abs(actual - expected), tolerance * std::abs(expected)) << where << ": " << actual << " vs " << expected;
    }
}

void ExpectSameSpectrum(const Workspace& actual, const Workspace& expected, double tolerance = 1e-12)
{
    ASSERT_EQ(actual.CountMax, expected.CountMax);
    for (Integer i = 1; i <= expected.CountMax; ++i) {
        const std::string where = "at " + NumberText(expected.Wavelength(i)) + " nm";
        ExpectRelativelyClose(actual.SimuT(i), expected.SimuT(i), tolerance, "T " + where);
        ExpectRelativelyClose(actual.SimuR(i), expected.SimuR(i), tolerance, "R " + where);
    }
}

// The baseline kernel uses the library's sin, cos and exp as the formulas do and must agree to the
// last bit; the vectorised one evaluates them itself. Only the kernels this processor runs are tried.
struct KernelCase {
    StackKernel kernel;
    const char* name;
    double tolerance;
};

std::vector<KernelCase> KernelsOfThisMachine()
{
    std::vector<KernelCase> kernels{{StackKernel::Baseline, "baseline", 0}};
    if (ProcessorRuns(StackKernel::Avx2Fma)) kernels.push_back({StackKernel::Avx2Fma, "AVX2+FMA", 1e-12});
    if (ProcessorRuns(StackKernel::Avx512)) kernels.push_back({StackKernel::Avx512, "AVX-512", 1e-12});
    return kernels;
}

const char* const kDesigns[] = {"antireflection", "metal-on-rough-glass", "absorbing-substrate", "mirror-many-layers",
                                "bare-absorbing-substrate", "long-stack"};

TEST(Simulation, AgreesWithThePointByPointModel)
{
    for (const KernelCase& k : KernelsOfThisMachine()) {
        for (const char* name : kDesigns) {
            SCOPED_TRACE(std::string(name) + " with the " + k.name + " kernel");
            Workspace ws = FreshWorkspace();
            LoadDesign(ws, kData / "golden" / (std::string(name) + ".design"));
            Workspace expected = ws;
            RecordingIO io, referenceIO;
            NewCalcMultiRT(ws, io, k.kernel);
            reference::Run(expected, referenceIO);
            EXPECT_TRUE(io.messages.empty());
            ExpectSameSpectrum(ws, expected, k.tolerance);
            EXPECT_EQ(ws.MaterialNumberOfData, expected.MaterialNumberOfData);
            EXPECT_EQ(ws.MaterialComment, expected.MaterialComment);
        }
    }
}

TEST(Simulation, ReproducesTheStoredSpectra)
{
    for (const KernelCase& k : KernelsOfThisMachine()) {
        for (const char* name : kDesigns) {
            SCOPED_TRACE(std::string(name) + " with the " + k.name + " kernel");
            Workspace ws = FreshWorkspace();
            LoadDesign(ws, kData / "golden" / (std::string(name) + ".design"));
            RecordingIO io;
            NewCalcMultiRT(ws, io, k.kernel);
            auto expected = testing::OpenTestFile(kData / "golden" / (std::string(name) + ".expected"));
            ASSERT_TRUE(expected);
            Workspace stored = ws;
            Integer points = 0;
            for (std::string line = expected->readLine(); !line.empty(); line = expected->readLine()) {
                ++points;
                ASSERT_EQ(TextToNumber(Field(line, '\t', 1)), ws.Wavelength(points));
                stored.SimuT(points) = TextToNumber(Field(line, '\t', 2));
                stored.SimuR(points) = TextToNumber(Field(line, '\t', 3));
            }
            EXPECT_EQ(points, ws.CountMax);
            ExpectSameSpectrum(ws, stored);
        }
    }
}

struct LayerOf {
    const char* material;
    double thickness;
};

// The absorbing-substrate design with another stack.
Workspace WithStack(const std::vector<LayerOf>& stack)
{
    Workspace ws = FreshWorkspace();
    LoadDesign(ws, kData / "golden" / "absorbing-substrate.design");
    ws.LayerNumber = 0;
    for (const LayerOf& layer : stack) {
        ++ws.LayerNumber;
        ws.LayerNameOfMaterials(ws.LayerNumber) = layer.material;
        ws.LayerThickness(ws.LayerNumber) = layer.thickness;
    }
    return ws;
}

TEST(Simulation, KernelsAgreeOnLayersBeyondThePolynomialsRange)
{
    // Very thick and very absorbing layers take the library's functions inside the vectorised kernel.
    Workspace ws = WithStack({{"LowIndex", 3e8}, {"Metal", 0}, {"LowIndex", 2e4}, {"Metal", 1e-3}});
    Workspace expected = ws;
    RecordingIO io;
    reference::Run(expected, io);
    for (const KernelCase& k : KernelsOfThisMachine()) {
        SCOPED_TRACE(std::string("with the ") + k.name + " kernel");
        Workspace run = ws;
        NewCalcMultiRT(run, io, k.kernel);
        ExpectSameSpectrum(run, expected, k.tolerance);
    }
}

TEST(Simulation, OpaqueLayersTransmitNothingAndReflectAsTheStackDownToThem)
{
    // Where the formulas as written let some light through the results keep their bits; where e^δ
    // grows so large that they give NaN, or squares of the products overflow, the run gives the
    // physical limit instead: no light through, and the reflectance of the layers above the opaque
    // one on a semi-infinite slab of its material.
    struct Case {
        std::vector<LayerOf> stack;
        std::vector<LayerOf> aboveOpaqueLayer;
        bool someLightThrough;
    };
    const Case cases[] = {
        {{{"LowIndex", 100}, {"Metal", 1e5}}, {{"LowIndex", 100}}, false},
        {{{"Metal", 15000}}, {}, false},
        {{{"LowIndex", 100}, {"Metal", 1e5}, {"HighIndex", 60}, {"Metal", 2e4}}, {{"LowIndex", 100}}, false},
        {{{"HighIndex", 60}, {"Metal", 5000}}, {{"HighIndex", 60}}, true},
    };
    for (const auto& [stack, aboveOpaqueLayer, someLightThrough] : cases) {
        SCOPED_TRACE(std::to_string(stack.size()) + " layers, the last " + NumberText(stack.back().thickness) + " nm");
        const Workspace ws = WithStack(stack);
        Workspace formulas = ws;
        RecordingIO io;
        reference::Run(formulas, io);
        Workspace opaque = WithStack(aboveOpaqueLayer);
        opaque.SubstrateFileName = "Metal";
        opaque.UramenKyomen = false;
        reference::Run(opaque, io);
        for (const KernelCase& k : KernelsOfThisMachine()) {
            SCOPED_TRACE(std::string("with the ") + k.name + " kernel");
            Workspace run = ws;
            NewCalcMultiRT(run, io, k.kernel);
            Integer finitePoints = 0;
            for (Integer i = 1; i <= ws.CountMax; ++i) {
                const std::string where = "at " + NumberText(ws.Wavelength(i)) + " nm";
                if (std::isfinite(formulas.SimuR(i)) && formulas.SimuT(i) > 1e-200) {
                    ++finitePoints;
                    ExpectRelativelyClose(run.SimuT(i), formulas.SimuT(i), k.tolerance, "T " + where);
                    ExpectRelativelyClose(run.SimuR(i), formulas.SimuR(i), k.tolerance, "R " + where);
                } else {
                    EXPECT_TRUE(run.SimuT(i) >= 0 && run.SimuT(i) < 1e-200) << where << ": " << run.SimuT(i);
                    ExpectRelativelyClose(run.SimuR(i), opaque.SimuR(i), 1e-12, "R " + where);
                }
            }
            EXPECT_EQ(finitePoints > 0, someLightThrough);
            EXPECT_LT(finitePoints, ws.CountMax);
        }
    }
}

// A design on the test materials, with results already in place from an earlier run.
Workspace EarlierRun()
{
    Workspace ws = FreshWorkspace();
    LoadDesign(ws, kData / "golden" / "antireflection.design");
    for (Integer i = 1; i <= 5000; ++i) ws.SimuT(i) = ws.SimuR(i) = -1;
    return ws;
}

void ExpectResultsUntouched(const Workspace& ws)
{
    for (Integer i = 1; i <= 5000; ++i) {
        ASSERT_EQ(ws.SimuT(i), -1);
        ASSERT_EQ(ws.SimuR(i), -1);
    }
}

TEST(Simulation, MissingSubstrateFileStopsTheRun)
{
    for (const std::string name : {"NoSuchGlass", "", "../nk/Glass", "nk/Glass"}) {
        Workspace ws = EarlierRun();
        ws.SubstrateFileName = name;
        RecordingIO io;
        NewCalcMultiRT(ws, io);
        ASSERT_EQ(io.messages.size(), 1u);
        EXPECT_EQ(io.messages[0], "Matrialフォルダ内のファイルが開けません(" + name + ")。ファイルの存在を確認してください。");
        ExpectResultsUntouched(ws);
    }
}

TEST(Simulation, MissingLayerFileStopsTheRunAtThatLayer)
{
    Workspace ws = EarlierRun();
    ws.LayerNameOfMaterials(3) = std::string("Miss\0ing", 8);  // a zero byte never names a file
    RecordingIO io;
    NewCalcMultiRT(ws, io);
    ASSERT_EQ(io.messages.size(), 1u);
    EXPECT_EQ(io.messages[0], "Matrialフォルダ内のファイルが開けません(Missing) 。シミュレーションは中止します。");
    ExpectResultsUntouched(ws);
    // The first two layers' files were read: the table holds the second layer's material.
    EXPECT_EQ(ws.MaterialComment, "silica-like\r");
    EXPECT_EQ(ws.MaterialNumberOfData, 43);
}

// Files a reader cannot use, in a scratch Materials folder beside the test materials. A pipe would
// block a reader that opened it and a link to /dev/zero would never end; the test has a time limit.
class UnusableMaterials {
public:
    UnusableMaterials()
    {
        for (const auto& entry : std::filesystem::directory_iterator(kData / "nk"))
            std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
        dir.write("Empty.nk", "");
        dir.write("Layer.nk", "LayerFile ver 1.0\nLayer:\nEOF\n");
        const std::string valid = "NK File ver 1.0\n\n1\n\n400\t1.5\t0\nComment:\n";
        dir.write("Large.nk", valid + std::string(std::size_t{5} << 20, 'x') + "\nEOF\n");
        dir.write("Huge.nk", "NK File ver 1.0\n\n1\n\n400\t1e400\t0\nComment:\nEOF\n");
        EXPECT_EQ(::mkfifo((dir.path() / "Pipe.nk").c_str(), 0600), 0);
        std::filesystem::create_symlink("/dev/zero", dir.path() / "Zero.nk");
        dir.write("Short.nk", "NK File ver 1.0\n\n5\n\n300\t1.9\t0.1\n1300\t1.8\t0\nComment:\nEOF\n");
    }

    // The messages a run shows for each: the reader's own refusal first, where it has one.
    struct Case {
        std::string name;
        std::vector<std::string> asMaterial;
        std::vector<std::string> asSubstrate;
    };
    std::vector<Case> cases() const
    {
        std::vector<Case> c;
        for (const char* name : {"Empty", "Layer", "Large", "Pipe", "Zero"}) c.push_back({name, {}, {}});
        c.push_back({"Huge", {"光学定数データファイルに大きすぎる数値があります。(Hugeの400\t1e400\t0)"},
                     {"光学定数データファイルに大きすぎる数値があります。(Hugeの400\t1e400\t0)"}});
        c.push_back({"Short", {"光学定数データファイルのnkデータ数がヘッダの情報と一致しません(Short)"},
                     {"光学定数データファイルのnkデータ数がヘッダの情報より少ない。(ShortのComment:)"}});
        return c;
    }

    ScratchFolder dir;
};

TEST(Simulation, FilesThatAreNoUsableOpticalConstantFilesStopTheRunAsMissingOnes)
{
    const UnusableMaterials materials;
    for (const auto& [name, asMaterial, asSubstrate] : materials.cases()) {
        SCOPED_TRACE(name);
        {
            Workspace ws = EarlierRun();
            ws.MaterialsFolder = materials.dir.path();
            ws.LayerNameOfMaterials(2) = name;
            RecordingIO io;
            NewCalcMultiRT(ws, io);
            std::vector<std::string> expected = asMaterial;
            expected.push_back("Matrialフォルダ内のファイルが開けません(" + name + ") 。シミュレーションは中止します。");
            EXPECT_EQ(io.messages, expected);
            ExpectResultsUntouched(ws);
        }
        {
            Workspace ws = EarlierRun();
            ws.MaterialsFolder = materials.dir.path();
            ws.SubstrateFileName = name;
            RecordingIO io;
            NewCalcMultiRT(ws, io);
            std::vector<std::string> expected = asSubstrate;
            expected.push_back("Matrialフォルダ内のファイルが開けません(" + name + ")。ファイルの存在を確認してください。");
            EXPECT_EQ(io.messages, expected);
            ExpectResultsUntouched(ws);
            EXPECT_FALSE(DesignOfDocument(ws, {500}).design);
        }
    }
}

TEST(Simulation, TheDocumentsDesignByValueGivesTheRunsSpectrumAndLeavesTheDocumentAlone)
{
    struct Case {
        const char* name;
        double angle;
        Polarisation polarisation;
    };
    for (const auto [name, angle, polarisation] :
         {Case{"antireflection", 0, Polarisation::Mean}, Case{"absorbing-substrate", 0, Polarisation::Mean},
          Case{"metal-on-rough-glass", 0, Polarisation::Mean}, Case{"absorbing-substrate", 40, Polarisation::P}}) {
        Workspace ws = FreshWorkspace();
        LoadDesign(ws, kData / "golden" / (std::string(name) + ".design"));
        ws.IncidentAngle = angle;
        ws.IncidentPolarisation = polarisation;
        const auto [design, unreadable] =
            DesignOfDocument(ws, {ws.Wavelength.data() + 1, ws.Wavelength.data() + 1 + ws.CountMax});
        ASSERT_TRUE(design) << unreadable;
        EXPECT_EQ(ws.SubstrateNumberOfData, 0) << "the document's tables stay as they were";
        EXPECT_EQ(design->incidentAngle, angle);
        EXPECT_EQ(design->polarisation, polarisation);
        const Spectrum spectrum = Simulate(*design);
        RecordingIO io;
        NewCalcMultiRT(ws, io);
        for (Integer i = 1; i <= ws.CountMax; ++i) {
            ASSERT_EQ(spectrum.T[i - 1], ws.SimuT(i)) << name << " " << i;
            ASSERT_EQ(spectrum.R[i - 1], ws.SimuR(i)) << name << " " << i;
        }
    }
    Workspace ws = EarlierRun();
    ws.LayerNameOfMaterials(2) = "Missing";
    EXPECT_EQ(DesignOfDocument(ws, {500}).unreadableFile, "Missing");
}

TEST(Simulation, NamesReachingOutsideTheMaterialsFolderCannotBeOpened)
{
    ScratchFolder dir;
    const auto glass = std::filesystem::path(kData / "nk" / "Glass.nk");
    std::filesystem::create_directories(dir.path() / "Materials");
    std::filesystem::copy_file(glass, dir.path() / "Materials" / "Glass.nk");
    std::filesystem::copy_file(glass, dir.path() / "Outside.nk");
    for (const std::string& name : std::vector<std::string>{"../Outside", (dir.path() / "Outside").string(), "sub/Glass"}) {
        Workspace ws = FreshWorkspace(dir.path() / "Materials");
        ws.SubstrateFileName = "Glass";
        ws.LayerNumber = 1;
        ws.LayerNameOfMaterials(1) = name;
        RecordingIO io;
        NewCalcMultiRT(ws, io);
        ASSERT_EQ(io.messages.size(), 1u) << name;
        EXPECT_EQ(io.messages[0], "Matrialフォルダ内のファイルが開けません(" + name + ") 。シミュレーションは中止します。");
    }
}

TEST(Simulation, WithoutGridReadsTheFilesButComputesNothing)
{
    Workspace ws = EarlierRun();
    ws.CountMax = 0;
    RecordingIO io;
    NewCalcMultiRT(ws, io);
    EXPECT_TRUE(io.messages.empty());
    ExpectResultsUntouched(ws);
    EXPECT_EQ(ws.MaterialComment, "silica-like\r");  // the last layer's file was read

    ws.LayerNameOfMaterials(4) = "Gone";
    NewCalcMultiRT(ws, io);
    ASSERT_EQ(io.messages.size(), 1u);
    EXPECT_EQ(io.messages[0], "Matrialフォルダ内のファイルが開けません(Gone) 。シミュレーションは中止します。");
}

TEST(Simulation, RunsTwiceToTheSameResultsAndRereadsChangedFiles)
{
    ScratchFolder dir;
    for (const char* file : {"Glass.nk", "HighIndex.nk", "LowIndex.nk"}) {
        std::filesystem::copy_file(kData / "nk" / file, dir.path() / file);
    }
    Workspace ws = FreshWorkspace(dir.path());
    LoadDesign(ws, kData / "golden" / "antireflection.design");
    RecordingIO io;
    NewCalcMultiRT(ws, io);
    const Workspace first = ws;
    NewCalcMultiRT(ws, io);
    for (Integer i = 1; i <= ws.CountMax; ++i) {
        ASSERT_EQ(ws.SimuT(i), first.SimuT(i));
        ASSERT_EQ(ws.SimuR(i), first.SimuR(i));
    }

    dir.write("LowIndex.nk", "NK File ver 1.0\n\n1\n\n500\t1.7\t0\nComment:\nEOF\n");
    NewCalcMultiRT(ws, io);
    EXPECT_NE(ws.SimuR(1), first.SimuR(1));
    Workspace expected = ws;
    reference::Run(expected, io);
    ExpectSameSpectrum(ws, expected);
    EXPECT_TRUE(io.messages.empty());
}

TEST(Simulation, RunStartedAtAYieldPointLeavesTheOuterRunIntact)
{
    Workspace ws = FreshWorkspace();
    LoadDesign(ws, kData / "golden" / "antireflection.design");

    // Where the outer run lets the platform handle events, another design is simulated.
    struct NestingIO : RecordingIO {
        Workspace inner = FreshWorkspace();
        bool nested = false;
        void yield() override
        {
            RecordingIO::yield();
            if (std::exchange(nested, true)) return;
            RecordingIO quiet;
            NewCalcMultiRT(inner, quiet);
        }
    } io;
    LoadDesign(io.inner, kData / "golden" / "long-stack.design");
    Workspace expected = ws;
    RecordingIO referenceIO;
    NewCalcMultiRT(ws, io);
    reference::Run(expected, referenceIO);
    EXPECT_TRUE(io.nested);
    EXPECT_TRUE(io.messages.empty());
    ExpectSameSpectrum(ws, expected);
    EXPECT_GT(io.inner.SimuR(1), 0);
}

TEST(Simulation, PassesYieldPointsDuringALongRun)
{
    Workspace ws = FreshWorkspace();
    LoadDesign(ws, kData / "golden" / "mirror-many-layers.design");
    RecordingIO io;
    NewCalcMultiRT(ws, io);
    EXPECT_GE(io.yields, ws.LayerNumber);
}

}  // namespace
}  // namespace lamivex
