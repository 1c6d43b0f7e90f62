#include "files/cconvert.h"

#include <algorithm>

namespace lamivex {

std::string cconvert(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(result), [](char c) { return c != '\0'; });
    return result;
}

}  // namespace lamivex
