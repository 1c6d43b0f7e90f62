// Zero-byte removal on any bytes: no zero byte survives and every other byte does.

#include <algorithm>

#include "files/cconvert.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using lamivex::fuzzing::Require;
    const std::string_view text = lamivex::fuzzing::AsText(data, size);
    const std::string result = lamivex::cconvert(text);
    Require(result.find('\0') == std::string::npos);
    Require(result.size() == size - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\0')));
    return 0;
}
