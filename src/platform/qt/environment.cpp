// What the program takes from its surroundings: its own folder and the player's folders.
#include "platform/environment.h"

#include "platform/qt/qtaccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace platform {

namespace {

std::string appPath;

// The folder of the running executable, links resolved, as the bytes the system gives: a
// name that is not valid UTF-8 would not survive a round trip through QString. Read with
// readlink itself, since std::filesystem would page in library code that nothing else at
// start-up needs.
std::string ExecutableFolder() {
    std::string executable(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
    // Without it every file would be looked for elsewhere, so the program cannot go on.
    if (length <= 0 || static_cast<std::size_t>(length) == executable.size() ||
        executable.front() != '/')
        throw std::runtime_error("the program's own folder cannot be found: " +
                                 std::string(std::strerror(errno)));
    executable.resize(static_cast<std::size_t>(length));
    return executable.substr(0, std::max<std::size_t>(executable.rfind('/'), 1));
}

} // namespace

std::string AppPath() {
    if (appPath.empty())
        appPath = ExecutableFolder();
    return appPath;
}

void SetAppPath(const std::string& path) {
    appPath = path;
}

std::string HomePath() {
    return QFile::encodeName(QDir::homePath()).toStdString();
}

std::string PicturesPath() {
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .toStdString();
}

std::string AppDataPath() {
    // Qt takes a relative XDG_DATA_HOME as it stands, which the XDG base directories' rule
    // ignores, as StatePath does.
    const char* const data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] != '\0' && data[0] != '/')
        return HomePath() + "/.local/share/" +
               QFile::encodeName(QCoreApplication::applicationName()).toStdString();
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .toStdString();
}

std::string StatePath() {
    // Qt names no state folder before 6.7, so the rule of the XDG base directories is kept here.
    const char* const state = std::getenv("XDG_STATE_HOME");
    const std::string base =
        state && state[0] == '/' ? std::string(state) : HomePath() + "/.local/state";
    return base + "/plaquor";
}

} // namespace platform
