/*
 * Reads the command line first, so a call that already has an exit status returns before the
 * toolkit or a window is made. Otherwise it builds the application, then the window, and runs it.
 */
#include "app/frmMain.h"
#include "platform/environment.h"
#include "platform/lifetime.h"

#include <vector>

namespace {
const platform::CommandLineUsage kUsage = {
    .program = "plaquor",
    .version = PLAQUOR_VERSION,
    .description = "A sliding picture puzzle: put the scrambled picture together again.",
    .argument = "PICTURE",
    .argumentHelp = "The picture of the first game: a 240 x 240 BMP as it is, any other picture "
                    "made into a puzzle picture.",
};
} // namespace

int RunProgram(int argc, char** argv, const std::function<void(FrmMain&)>& beforeRun) {
    const platform::CommandLine line = platform::ReadCommandLine(argc, argv, kUsage);
    if (line.exitStatus)
        return *line.exitStatus;
    // Qt takes its options out of the arguments it is given; none after "--" is its own.
    int toolkitArgc = line.toolkitArguments;
    std::vector<char*> toolkitArgv(argv, argv + toolkitArgc);
    // By C convention an argument array ends in a null pointer, which toolkitArgc leaves
    // uncounted.
    toolkitArgv.push_back(nullptr);
    platform::Application app(toolkitArgc, toolkitArgv.data());
    FrmMain form;
    // Set before Run, because Form_Load decides from it whether to prepare a picture.
    form.firstPicture = line.argument;
    if (beforeRun)
        beforeRun(form);
    return platform::Run(form);
}
