// The layer-file reader on any bytes: it ends, and the stack stays within its table.

#include "engine/workspace.h"
#include "files/layerfile.h"
#include "fuzz/fuzz_support.h"
#include "support/recording_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lamivex;
    Workspace ws;
    testing::RecordingIO io;
    io.openAnswers.push_back(fuzzing::InputFile("input.layer", fuzzing::AsText(data, size)));
    OpenLayerFile(ws, io, true);
    fuzzing::Require(ws.LayerNumber >= 0 && ws.LayerNumber <= static_cast<Integer>(ws.LayerThickness.capacity));
    return 0;
}
