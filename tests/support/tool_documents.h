#pragma once
// What the batch tools' tests share: the Materials folder and the two-layer design of the test
// data, a tool run with that folder, and the document a layer file opens into.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/workspace.h"
#include "files/layerfile.h"
#include "support/recording_io.h"
#include "support/tool_run.h"

namespace lamivex::testing {

inline const std::filesystem::path kToolData = std::filesystem::path(LAMIVEX_TEST_DATA) / "cli";
inline const std::filesystem::path kToolMaterials = kToolData / "Materials";
inline const std::filesystem::path kTwoLayers = kToolData / "two-layers.layer";  // TiO2 55.5 nm, SiO2 90 nm on Glass

inline ToolRun runWithTestMaterials(const std::filesystem::path& program, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--materials", kToolMaterials.string()});
    return runTool(program, args);
}

// The document of a layer file, its materials read from the folder.
inline Workspace LayerFileDocument(const std::filesystem::path& file, const std::filesystem::path& materials = kToolMaterials)
{
    Workspace ws;
    ws.CRcord = "\r";
    ws.MaterialsFolder = materials;
    RecordingIO io;
    io.openAnswers.push_back(file);
    EXPECT_TRUE(OpenLayerFile(ws, io, true));
    return ws;
}

}  // namespace lamivex::testing
