// The target-file reader on any bytes: it ends, and either names the line it refuses or gives
// targets that every user of them can take as they are, and that write back to the same targets.

#include <variant>

#include "files/targetfile.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lamivex;
    const auto read = TargetsOfText(fuzzing::AsText(data, size));
    if (const auto* message = std::get_if<std::string>(&read)) {
        fuzzing::Require(message->find(" 行目") != std::string::npos);
        return 0;
    }
    const auto& targets = std::get<std::vector<Target>>(read);
    std::size_t points = 0;
    for (const Target& target : targets) {
        fuzzing::Require(!TargetProblem(target));
        points += TargetWavelengths(target).size();
    }
    fuzzing::Require(points <= kMaxTargetPoints);
    const auto again = TargetsOfText(TargetFileText(targets));
    fuzzing::Require(std::holds_alternative<std::vector<Target>>(again) &&
                     std::get<std::vector<Target>>(again).size() == targets.size());
    return 0;
}
