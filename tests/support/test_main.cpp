#include "platform/toolkit.h"
#include "testkit.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    platform::Application app(argc, argv);
    IsolateEveryTest();
    return RUN_ALL_TESTS();
}
