#pragma once

#include <string>
#include <string_view>

namespace lamivex {

// What every writer shows when a file cannot be written; the name is the file's last path component.
inline std::string CannotWriteMessage(std::string_view fileName)
{
    return "ファイルを書き込めませんでした(" + std::string(fileName) + ")";
}

}  // namespace lamivex
