// Every test program runs headless with one QApplication.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/bmp.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    varudo::allow_large_pictures();
    return RUN_ALL_TESTS();
}
