#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/tolerance.h"
#include "engine/userio.h"

namespace lamivex {

// What the front ends say when a file of the design cannot be read for the analysis.
inline std::string ToleranceUnreadableFileMessage(const std::string& fileName)
{
    return "Matrialフォルダ内のファイルが開けません(" + fileName + ") 。公差解析は中止します。";
}

// What made a band, to be kept with it.
struct ToleranceRecord {
    ToleranceSettings settings;
    std::vector<std::string> materialNames;  // by the design's material index, as settings.materials
    double angle = 0;
    Polarisation polarisation = Polarisation::Mean;
    std::string designFile;  // "" for a design never saved
    bool unsavedChanges = false;
    std::string date;  // when the run started, as the caller writes it
};

// The band as a table: with a record, a first line that begins with "//" and keeps it, then a
// heading line, then one line per point with the wavelength and the 5th, 50th and 95th percentiles
// of T, then of R, fields joined by separator, each line ending in "\n". A reference spectrum may
// begin with one such comment line, so the file still opens as one.
std::string ToleranceTable(const ToleranceResult& result, char separator,
                           const std::optional<ToleranceRecord>& record = std::nullopt);

// Writes ToleranceTable to file, replacing an earlier file only once the new one is complete.
// False, after a message, when the file cannot be written.
bool ExportToleranceTable(const ToleranceResult& result, UserIO& io, const std::filesystem::path& file,
                          char separator, const std::optional<ToleranceRecord>& record = std::nullopt);

}  // namespace lamivex
