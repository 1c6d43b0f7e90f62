/*
 * Turns a tolerance result into a text table and writes it to a file. RecordLine condenses the
 * settings, light and design file into one "//" line; ToleranceTable puts that line before a
 * heading and one row per wavelength; ExportToleranceTable writes the text and reports a failure
 * through io.
 */
#include "analysis/tolerancetable.h"

#include <algorithm>

#include "engine/incidence.h"
#include "engine/text.h"
#include "files/textfile.h"
#include "files/writefailure.h"

namespace lamivex {

namespace {

// One line without commas, so that a comma-separated table keeps it in one cell; a line end in a
// file's or a material's name becomes a blank, so that the table still starts on the next line.
std::string RecordLine(const ToleranceRecord& record)
{
    const ToleranceSettings& settings = record.settings;
    std::string line = "// Tolerance analysis started " + record.date + "; design ";
    // An empty designFile marks a design never saved, so the unsaved-changes note is added only
    // after a real file name.
    line += record.designFile.empty() ? "never saved" : record.designFile;
    if (!record.designFile.empty() && record.unsavedChanges) line += " with unsaved changes";
    line += "; light " + NumberText(record.angle) + " deg " + std::string(PolarisationKeyword(record.polarisation));
    const std::string unit = settings.randomUnit == ScatterUnit::Percent ? " % of the thickness" : " nm";
    line += "; sigma random / systematic:";
    for (std::size_t m = 0; m < record.materialNames.size(); ++m) {
        // A material past the end of settings.materials is listed with zero scatter, as
        // RunTolerance treats it.
        const MaterialScatter scatter = m < settings.materials.size() ? settings.materials[m] : MaterialScatter{};
        // The first material follows a blank and the rest follow "; ", giving for example " High 2
        // nm / 1 %; Low 3 nm / 0 %".
        line += (m == 0 ? " " : "; ") + record.materialNames[m] + " " + NumberText(scatter.random) + unit + " / " +
                NumberText(scatter.systematicPercent) + " %";
    }
    line += "; " + std::to_string(settings.trials) + " trials; seed " + std::to_string(settings.seed);
    if (const auto& target = settings.target) {
        // The target value is stored as a fraction, so 0.9 is written as 90 %.
        line += std::string("; target ") + (target->quantity == TargetQuantity::T ? "T" : "R") +
                (target->bound == TargetBound::Minimum ? " >= " : " <= ") + NumberText(target->value * 100) +
                " % from " + NumberText(target->fromNm) + " to " + NumberText(target->toNm) + " nm";
    }
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return line + "\n";
}

}  // namespace

std::string ToleranceTable(const ToleranceResult& result, char separator, const std::optional<ToleranceRecord>& record)
{
    const std::string sep(1, separator);
    std::string text = record ? RecordLine(*record) : std::string();
    text += "WaveLength (nm)";
    // Six column titles, T 5% to R 95%, in the same order as each row's values below.
    for (const char* quantity : {"T", "R"})
        for (const char* percentile : {" 5%", " 50%", " 95%"}) text += sep + quantity + percentile;
    text += "\n";
    // Each row reads p5, p50 and p95 at index i, so every band must hold one value per wavelength,
    // as RunTolerance sizes them.
    for (std::size_t i = 0; i < result.wavelength.size(); ++i) {
        text += NumberText(result.wavelength[i]);
        for (const PercentileBand* band : {&result.T, &result.R})
            text += sep + NumberText(band->p5[i]) + sep + NumberText(band->p50[i]) + sep + NumberText(band->p95[i]);
        text += "\n";
    }
    return text;
}

bool ExportToleranceTable(const ToleranceResult& result, UserIO& io, const std::filesystem::path& file,
                          char separator, const std::optional<ToleranceRecord>& record)
{
    if (WriteFileReplacing(file, ToleranceTable(result, separator, record))) return true;
    // The message names only the file, not its folder.
    io.message(CannotWriteMessage(file.filename().string()));
    return false;
}

}  // namespace lamivex
