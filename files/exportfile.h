#pragma once

#include <filesystem>
#include <string>

#include "engine/userio.h"
#include "engine/workspace.h"

namespace lamivex {

// The simulated spectrum as a table: a heading line, then wavelength, transmittance and
// reflectance of points 1 to CountMax, fields joined by separator, each line ending in "\n".
std::string SpectrumText(const Workspace& ws, char separator);

// Writes SpectrumText to file, replacing an earlier file only once the new one is complete. False,
// after a message, when the file cannot be written.
bool ExportSpectrum(const Workspace& ws, UserIO& io, const std::filesystem::path& file, char separator);

}  // namespace lamivex
