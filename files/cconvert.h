#pragma once

#include <string>
#include <string_view>

namespace lamivex {

// Drops the zero bytes of text read from files and from the layer list (text saved two bytes per
// character, for instance); every other byte is kept as it is.
std::string cconvert(std::string_view text);

}  // namespace lamivex
