// What the program reads of its surroundings: its command line, its folders and a random
// source.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// What a program's command line holds: at most one argument that is no option, and help and
// version. It is read before the window toolkit starts, so that help and version need no display;
// Qt's own options (-platform, -style, ...) are left in argv for the toolkit.
struct CommandLineUsage {
    std::string program;     // as the usage and the messages name it
    std::string version;     // printed after the program's name by --version
    std::string description; // a line under the usage
    std::string argument;    // the name of the one argument, PICTURE
    std::string argumentHelp;
};
struct CommandLine {
    // The argument, byte for byte as given.
    std::optional<std::string> argument;
    // Set when the program ends at once: 0 after the help or the version, 2 after an error,
    // which names what was wrong on standard error.
    std::optional<int> exitStatus;
    // How many leading arguments, the program's name included, are for the toolkit to read:
    // all of them, or those before "--".
    int toolkitArguments = 0;
};
CommandLine ReadCommandLine(int argc, char** argv, const CommandLineUsage& usage);

// The executable's directory without a trailing separator, as the bytes the system names it
// with; throws std::runtime_error, which ends the program, when it cannot be found.
std::string AppPath();
// The player's folders: home, pictures and this program's own data; the last two may not
// exist yet.
std::string HomePath();
std::string PicturesPath();
std::string AppDataPath();
// This program's folder among the player's state: $XDG_STATE_HOME/plaquor, or
// ~/.local/state/plaquor when that is unset or not absolute. It may not exist yet.
std::string StatePath();
void SetAppPath(const std::string& path);

// Values n / 2^24 in [0, 1). Randomize reseeds from the clock unless a source is supplied.
void Randomize();
float Rnd();
void SetRandomSource(std::function<float()> source);

} // namespace platform
