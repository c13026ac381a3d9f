// Modal dialogs: message boxes, the input box and the desktop's file chooser.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The message box with style 16 and the title "FATAL ERROR", then the start-up form is
// unloaded; nothing after it runs.
[[noreturn]] void FatalErrorReport(const std::string& message);

inline constexpr int kMbOk = 0;
inline constexpr int kMbIconError = 16;
int MsgBox(const std::string& prompt, int style = kMbOk, const std::string& title = "");
// What a browse action leaves in the input box: the field's new text and the message line.
struct BrowseResult {
    std::string field;
    std::string message;
};
// Given the field's text; nothing when nothing was chosen, which leaves the box as it was.
using BrowseAction = std::function<std::optional<BrowseResult>(const std::string& field)>;
// Given the answer on OK or Enter: an empty text takes it; any other is said on the message
// line, and the box stays open with the field as it is.
using AnswerCheck = std::function<std::string(const std::string& answer)>;
// The field's text on OK or Enter, an empty text on Cancel. With a browse action the field
// holds a path: it completes file and folder names, and a "Browse…" button runs the action.
std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText, const BrowseAction& browse = {},
                     const AnswerCheck& check = {});

// The desktop's dialog for choosing one existing file, starting in folder with the filter of
// index shown; each filter is a name with its patterns in brackets, "BMP pictures (*.bmp)".
// An empty text on Cancel.
std::string GetOpenFileName(const std::string& title, const std::string& folder,
                            const std::vector<std::string>& filters, std::size_t shown = 0);

} // namespace platform
