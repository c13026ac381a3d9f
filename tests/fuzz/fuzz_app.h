// What the fuzz targets share: the Qt application without a display, the game's window, an
// application directory of their own and a check that stops the run on a broken promise.
#pragma once

#include "app/frmMain.h"
#include "platform/environment.h"
#include "platform/lifetime.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* what) {
    if (holds)
        return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Starts everything once, for the whole run; returns the application directory.
inline QString StartFuzzApp() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps these for its lifetime and takes out the options it knows, so it gets its own.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static platform::Application app(argc, argv);
    static QTemporaryDir dir;
    static FrmMain form;
    Require(dir.isValid(), "the application directory was made");
    platform::SetAppPath(dir.path().toStdString());
    return dir.path();
}

inline void WriteInput(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file opened");
    Require(file.write(bytes) == bytes.size(), "the input was written whole");
}

inline QByteArray ReadBack(const QString& path) {
    QFile file(path);
    Require(file.open(QIODevice::ReadOnly), "the file opened for reading back");
    return file.readAll();
}
