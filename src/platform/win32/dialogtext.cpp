/*
 * Prepares the texts that Windows' dialogs are given: file filters become one string of null-ended
 * parts, and lines that are too long are cut to a pixel width. A filter's patterns are picked out
 * by PatternsOf, and ShortenedLines passes each line through ShortenedLine. Widths come from a
 * function that the caller passes in, so nothing here touches a window or a font, and no state is
 * kept between calls.
 */
#include "platform/win32/dialogtext.h"

#include "platform/win32/wide.h"

#include <algorithm>
#include <cstddef>

namespace platform::win32 {

namespace {

bool IsLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The patterns between the last brackets, separated by spaces; the whole filter without them.
std::wstring PatternsOf(const std::wstring& filter) {
    const std::size_t close = filter.rfind(L')');
    // With no closing bracket open becomes npos as well, so the one test below covers either
    // bracket missing.
    const std::size_t open = close == std::wstring::npos ? close : filter.rfind(L'(', close);
    const std::wstring words =
        open == std::wstring::npos ? filter : filter.substr(open + 1, close - open - 1);
    std::wstring patterns;
    std::size_t start = 0;
    while (start < words.size()) {
        const std::size_t end = std::min(words.find(L' ', start), words.size());
        if (end > start) {
            if (!patterns.empty())
                patterns += L';';
            patterns += words.substr(start, end - start);
        }
        start = end + 1;
    }
    return patterns;
}

std::wstring ShortenedLine(std::wstring_view line, int room, const TextWidth& width) {
    if (width(line) <= room)
        return std::wstring(line);
    // The most characters kept whose shortened line fits; the start keeps the odd one.
    const auto shortened = [line](std::size_t kept) {
        std::size_t head = kept - kept / 2;
        std::size_t tail = line.size() - kept / 2;
        // A character of two UTF-16 units is kept whole or not at all.
        if (head > 0 && head < line.size() && IsLowSurrogate(line[head]))
            --head;
        if (tail < line.size() && IsLowSurrogate(line[tail]))
            ++tail;
        std::wstring text(line.substr(0, head));
        text += L'\u2026';
        text += line.substr(tail);
        return text;
    };
    // A binary search: fits holds a count taken to fit, over one known to be too wide, at first
    // the whole line. Of 10 characters the first try keeps 5, three from the start and two from
    // the end. When no count fits, the ellipsis alone comes back, even if it is wider than room.
    std::size_t fits = 0;
    std::size_t over = line.size();
    while (over - fits > 1) {
        const std::size_t kept = (fits + over) / 2;
        if (width(shortened(kept)) <= room)
            fits = kept;
        else
            over = kept;
    }
    return shortened(fits);
}

} // namespace

std::wstring FilterPairs(const std::vector<std::string>& filters) {
    std::wstring pairs;
    for (const std::string& filter : filters) {
        const std::wstring name = Wide(filter);
        pairs += name;
        pairs += L'\0';
        pairs += PatternsOf(name);
        pairs += L'\0';
    }
    pairs += L'\0';
    return pairs;
}

std::wstring ShortenedLines(std::wstring_view text, int room, const TextWidth& width) {
    std::wstring fitted;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring_view line = text.substr(start, end - start);
        // The carriage return is put aside so that it is neither measured nor cut away, and goes
        // back after the shortened line.
        const bool crlf = !line.empty() && line.back() == L'\r';
        if (crlf)
            line.remove_suffix(1);
        fitted += ShortenedLine(line, room, width);
        if (crlf)
            fitted += L'\r';
        if (end == text.size())
            return fitted;
        fitted += L'\n';
        start = end + 1;
    }
}

} // namespace platform::win32
