// Field splitting on any bytes: the fields joined at the separator give the text back, and a field
// beyond the last is empty. The first byte is the separator.

#include <algorithm>
#include <string>

#include "engine/text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lamivex;
    using fuzzing::Require;
    if (size == 0) return 0;
    const char separator = static_cast<char>(data[0]);
    const std::string_view text = fuzzing::AsText(data + 1, size - 1);
    const int fields = static_cast<int>(std::count(text.begin(), text.end(), separator)) + 1;
    std::string joined;
    for (int m = 1; m <= fields; ++m) {
        const std::string_view field = Field(text, separator, m);
        Require(field.find(separator) == std::string_view::npos);
        if (m > 1) joined += separator;
        joined += field;
    }
    Require(joined == text);
    Require(Field(text, separator, fields + 1).empty());
    return 0;
}
