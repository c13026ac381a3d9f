// The game's strings are UTF-8; Windows takes and gives UTF-16. Every name crosses here.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring Wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf8(std::wstring_view wide);

} // namespace platform::win32
