#include "files/exportfile.h"

#include "engine/text.h"
#include "files/textfile.h"
#include "files/writefailure.h"

namespace lamivex {

std::string SpectrumText(const Workspace& ws, char separator)
{
    const std::string sep(1, separator);
    std::string text = "WaveLength (nm)" + sep + "Transmittance" + sep + "Reflectance\n";
    for (Integer i = 1; i <= ws.CountMax; ++i) {
        const auto k = static_cast<size_t>(i);
        text += NumberText(ws.Wavelength(k)) + sep + NumberText(ws.SimuT(k)) + sep + NumberText(ws.SimuR(k)) + "\n";
    }
    return text;
}

bool ExportSpectrum(const Workspace& ws, UserIO& io, const std::filesystem::path& file, char separator)
{
    if (WriteFileReplacing(file, SpectrumText(ws, separator))) return true;
    io.message(CannotWriteMessage(file.filename().string()));
    return false;
}

}  // namespace lamivex
