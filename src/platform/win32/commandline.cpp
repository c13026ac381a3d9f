// The command line, read from the system's wide one: the arguments' names come as the player
// typed them, whatever the code page. A program of the Windows subsystem has no console of its
// own, so what it says goes where the player can read it: to the output it was handed (a file
// or a pipe), else to the console of the prompt it was started from, else into a message box.
#include "platform/environment.h"
#include "platform/win32/wide.h"

#include <algorithm>
#include <string_view>
#include <vector>
#include <windows.h>
// After windows.h, whose types it takes.
#include <shellapi.h>

namespace platform {

namespace {

enum class Stream { kOut, kError };

// Where the program's words go, found once.
class Speaker {
public:
    Speaker() {
        out_ = GetStdHandle(STD_OUTPUT_HANDLE);
        error_ = GetStdHandle(STD_ERROR_HANDLE);
        if (!Usable(out_) && !Usable(error_) && AttachConsole(ATTACH_PARENT_PROCESS)) {
            out_ = GetStdHandle(STD_OUTPUT_HANDLE);
            error_ = GetStdHandle(STD_ERROR_HANDLE);
        }
    }

    // True once all of text is written; a program with nowhere to write shows it in a box.
    bool Say(Stream stream, const std::string& text, bool problem) {
        const HANDLE to = stream == Stream::kOut ? out_ : error_;
        if (!Usable(to)) {
            MessageBoxW(nullptr, win32::Wide(text).c_str(), L"Plaquor",
                        MB_OK | MB_SETFOREGROUND | (problem ? MB_ICONERROR : MB_ICONINFORMATION));
            return true;
        }
        DWORD mode = 0;
        if (GetConsoleMode(to, &mode)) {
            // A console shows UTF-16 as it is, whatever its code page.
            const std::wstring wide = win32::Wide(text);
            DWORD put = 0;
            return WriteConsoleW(to, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) &&
                   put == wide.size();
        }
        DWORD put = 0;
        return WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
               put == text.size();
    }

private:
    static bool Usable(HANDLE handle) {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
               GetFileType(handle) != FILE_TYPE_UNKNOWN;
    }

    HANDLE out_;
    HANDLE error_;
};

// The words of a line cut so that none reaches past the 79th column, each line after the first
// indented as far as the first.
std::string Wrapped(const std::string& text, std::size_t indent) {
    constexpr std::size_t kWidth = 79;
    std::string wrapped;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::string word =
            text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        start = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
            wrapped += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return wrapped + line + "\n";
}

std::string HelpText(const std::string& called, const CommandLineUsage& usage) {
    // The names' column, as wide as the longest name and two spaces on either side.
    const auto row = [](const std::string& name, const std::string& description) {
        constexpr std::size_t kNames = 13 + 4;
        std::string padded = "  " + name;
        padded.resize(kNames, ' ');
        return padded + Wrapped(description, kNames);
    };
    return "Usage: " + called + " [options] [" + usage.argument + "]\n" + usage.description +
           "\n\nOptions:\n" + row("-h, --help", "Displays this help.") +
           row("-v, --version", "Displays version information.") + "\nArguments:\n" +
           row(usage.argument, usage.argumentHelp);
}

} // namespace

CommandLine ReadCommandLine(int argc, char**, const CommandLineUsage& usage) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i)
        arguments.push_back(win32::Utf8(wide[i]));
    LocalFree(wide);

    CommandLine line;
    line.toolkitArguments = argc;
    if (arguments.size() < 2)
        return line;
    const auto ending = std::find(arguments.begin(), arguments.end(), "--");
    line.toolkitArguments = std::min(argc, static_cast<int>(ending - arguments.begin()));

    Speaker speaker;
    const auto fail = [&](const std::string& error) {
        speaker.Say(Stream::kError,
                    usage.program + ": " + error + "\nTry '" + usage.program +
                        " --help' for more information.\n",
                    true);
        line.exitStatus = 2;
        return line;
    };
    // 0 once standard output has taken all that was said, else 1, said on standard error.
    const auto said = [&](const std::string& text) {
        if (speaker.Say(Stream::kOut, text, false))
            return 0;
        speaker.Say(Stream::kError, usage.program + ": cannot write to standard output\n", true);
        return 1;
    };

    // Options take one dash or two, -help as --help; what follows "--" is no option.
    std::vector<std::string> given;
    std::vector<std::string> unknown;
    bool help = false;
    bool version = false;
    for (auto argument = arguments.begin() + 1; argument != arguments.end(); ++argument) {
        if (argument == ending) {
            given.insert(given.end(), ending + 1, arguments.end());
            break;
        }
        const std::string_view text = *argument;
        if (text.size() < 2 || text[0] != '-') {
            given.push_back(*argument);
            continue;
        }
        const std::string_view option = text.substr(text[1] == '-' ? 2 : 1);
        const std::string_view name = option.substr(0, option.find('='));
        const bool isHelp = name == "h" || name == "help";
        const bool isVersion = name == "v" || name == "version";
        if (!isHelp && !isVersion) {
            unknown.emplace_back(name);
            continue;
        }
        if (name.size() != option.size())
            return fail("Unexpected value after '" + std::string(text.substr(0, text.find('='))) +
                        "'.");
        help = help || isHelp;
        version = version || isVersion;
    }
    if (unknown.size() == 1)
        return fail("Unknown option '" + unknown.front() + "'.");
    if (!unknown.empty()) {
        std::string names;
        for (const std::string& name : unknown)
            names += (names.empty() ? "" : ", ") + name;
        return fail("Unknown options: " + names + ".");
    }
    if (version) {
        line.exitStatus = said(usage.program + " " + usage.version + "\n");
        return line;
    }
    if (help) {
        line.exitStatus = said(HelpText(arguments.front(), usage));
        return line;
    }
    if (given.size() > 1)
        return fail("one " + usage.argument + " only, but '" + given[1] + "' is a second");
    if (!given.empty())
        line.argument = given.front();
    return line;
}

} // namespace platform
