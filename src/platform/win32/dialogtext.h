// Inside the Win32 layer, and for tests: the texts that the dialogs hand to Windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

// "BMP pictures (*.bmp *.BMP)" becomes the pair "BMP pictures (*.bmp *.BMP)", "*.bmp;*.BMP",
// each pair's texts ended by a null and the whole by one more, as the file dialog takes them;
// a filter without patterns in brackets is a list of patterns itself.
std::wstring FilterPairs(const std::vector<std::string>& filters);

// How wide a text is drawn, in pixels.
using TextWidth = std::function<int(std::wstring_view text)>;
// Each line wider than room, shortened in the middle to the most that fits with "…" between
// its start and its end, so that a long name keeps its start and its extension.
std::wstring ShortenedLines(std::wstring_view text, int room, const TextWidth& width);

} // namespace platform::win32
