#include "platform/lifetime.h"
#include "testkit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of the run's own: no test touches the real one, and no run sees another's files.
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/plaquor-home-XXXXXX"));
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    testing::InitGoogleTest(&argc, argv);
    platform::Application app(argc, argv);
    IsolateEveryTest();
    return RUN_ALL_TESTS();
}
