// The reference-spectrum reader on any bytes: it ends, and the rows stay within their tables.

#include "engine/workspace.h"
#include "files/referencefile.h"
#include "fuzz/fuzz_support.h"
#include "support/recording_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lamivex;
    Workspace ws;
    testing::RecordingIO io;
    io.openAnswers.push_back(fuzzing::InputFile("input.txt", fuzzing::AsText(data, size)));
    const bool read = OpenDataFile(ws, io);
    fuzzing::Require(read ? ws.CountMaxData >= 1 && ws.CountMaxData <= 4999 : ws.CountMaxData == 0);
    return 0;
}
