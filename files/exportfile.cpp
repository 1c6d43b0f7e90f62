#include "files/exportfile.h"

#include <algorithm>

#include "engine/text.h"
#include "files/textfile.h"
#include "files/writefailure.h"

namespace lamivex {

std::string SpectrumText(const Workspace& ws, char separator)
{
    std::string text = std::string("WaveLength (nm)") + separator + "Transmittance" + separator + "Reflectance\n";
    constexpr int kLongestLine = 3 * (kLongestNumberText + 1);
    // Room for the longest lines from the start: a table of thousands of lines is then never copied
    // as it grows, and only the pages it fills are ever touched.
    const auto points = static_cast<std::size_t>(std::max<Integer>(ws.CountMax, 0));
    text.reserve(text.size() + points * kLongestLine);
    for (std::size_t i = 1; i <= points; ++i) {
        char line[kLongestLine];
        char* end = WriteNumberText(ws.Wavelength(i), line);
        *end++ = separator;
        end = WriteNumberText(ws.SimuT(i), end);
        *end++ = separator;
        end = WriteNumberText(ws.SimuR(i), end);
        *end++ = '\n';
        text.append(line, end);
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
