#pragma once
// Design targets: what a coating must do, one row per quantity and wavelength range, kept in a
// target file of their own beside the layer file.
//
//   TargetFile ver 1.0
//   # quantity,from nm,to nm,step nm,kind,value,weight[,angle deg,polarisation]
//   R,420,680,5,=,0,1
//   T,560,680,5,>=,0.95,1,45,p
//   EOF

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/incidence.h"
#include "engine/userio.h"

namespace lamivex {

// Which of the spectra a target or a tolerance bound looks at.
enum class TargetQuantity { T, R };
enum class TargetKind { Equal, AtLeast, AtMost };

// The light of a target of its own; without one a target takes the design's light.
struct TargetLight {
    double angle;  // degrees
    Polarisation polarisation;

    bool operator==(const TargetLight&) const = default;
};

struct Target {
    TargetQuantity quantity = TargetQuantity::T;
    double from = 500;  // nm
    double to = 500;
    double step = 5;    // nm; any value when from = to
    TargetKind kind = TargetKind::Equal;
    double value = 0;   // a fraction, 0 to 1
    double weight = 1;
    std::optional<TargetLight> light;

    bool operator==(const Target&) const = default;
};

// The most points one target may take, and all targets together.
inline constexpr std::size_t kMaxTargetPoints = 100000;

// The wavelengths of a target: from, from + step, … up to to, to itself always included.
std::vector<double> TargetWavelengths(const Target& target);

// Why a target cannot be used, or nothing when it can.
std::optional<std::string> TargetProblem(const Target& target);

// "=", ">=", "<=" as the file writes them.
std::string_view TargetKindKeyword(TargetKind kind);

// The target one line of a target file states, or why it states none.
std::variant<Target, std::string> TargetOfLine(std::string_view line);

// The targets a target file's text holds, or the message naming the first line that is wrong and why.
std::variant<std::vector<Target>, std::string> TargetsOfText(std::string_view text);

// The text of a target file holding the targets.
std::string TargetFileText(const std::vector<Target>& targets);

// Reads a target file; a file that cannot be read or holds a wrong line is shown with a message
// and gives nothing.
std::optional<std::vector<Target>> ReadTargetFile(const std::filesystem::path& path, UserIO& io);

// Writes a target file completely before it replaces anything; false, with a message, on failure.
bool WriteTargetFile(const std::filesystem::path& path, const std::vector<Target>& targets, UserIO& io);

}  // namespace lamivex
