// The command line, read with Qt's parser but before any Qt application exists.
#include "platform/environment.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

// The options every Qt program takes, with whether each takes a value; Qt's application
// objects take them out of argv later. They are known here so that they are no unknown options.
struct QtOption {
    const char* name;
    bool value;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"testability", false},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"qmljsdebugger", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"nograb", false},
    {"dograb", false},
    {"geometry", true},
    {"icon", true},
    {"title", true},
};

void PrintError(const CommandLineUsage& usage, const QString& error) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", usage.program.c_str(),
                 error.toLocal8Bit().constData(), usage.program.c_str());
}

// 0 once standard output has taken all that was printed, else 1, said on standard error.
int Written(const CommandLineUsage& usage) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", usage.program.c_str(),
                 std::strerror(errno));
    return 1;
}

} // namespace

CommandLine ReadCommandLine(int argc, char** argv, const CommandLineUsage& usage) {
    // The usual start, from a menu or a launcher: nothing to read, and the parser is left unmade.
    if (argc < 2)
        return {.argument = {}, .exitStatus = {}, .toolkitArguments = argc};
    QCommandLineParser parser;
    // Qt's own options are written with one dash, -platform; so are these: -help, -version.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromStdString(usage.description));
    // Not Qt's own help option: it adds --help-all, which would need a Qt application.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QString::fromStdString(usage.argument), QString::fromStdString(usage.argumentHelp),
        QStringLiteral("[%1]").arg(QString::fromStdString(usage.argument)));
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.value)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Latin-1 gives each byte a character of its own, so the argument comes back byte for byte.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLatin1(argv[i]);

    CommandLine line;
    // What follows "--" is no option, for Qt either.
    line.toolkitArguments = int(std::find(argv, argv + argc, std::string_view("--")) - argv);
    if (!parser.parse(arguments)) {
        PrintError(usage, parser.errorText());
        line.exitStatus = 2;
        return line;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", usage.program.c_str(), usage.version.c_str());
        line.exitStatus = Written(usage);
        return line;
    }
    if (parser.isSet(help)) {
        // The usage line names the program as it was called; only a Qt application knows that.
        QCoreApplication core(argc, argv);
        std::printf("%s", parser.helpText().toLocal8Bit().constData());
        line.exitStatus = Written(usage);
        return line;
    }
    const QStringList given = parser.positionalArguments();
    if (given.size() > 1) {
        PrintError(usage, QStringLiteral("one %1 only, but '%2' is a second")
                              .arg(QString::fromStdString(usage.argument), given.at(1)));
        line.exitStatus = 2;
        return line;
    }
    if (!given.isEmpty())
        line.argument = given.constFirst().toLatin1().toStdString();
    return line;
}

} // namespace platform
