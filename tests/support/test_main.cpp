// Every test program runs headless with one QApplication.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "platform/bmp.h"
#include "platform/qt_translations.h"
#include "support/private_display.h"

// SANE's virtual test devices end a scan by closing the pipe to their sending thread and then
// cancelling that thread at once, asynchronously. Woken by the broken pipe, the thread formats
// the error with strerror(), which holds the C library's locale lock while it looks for a
// translation; cancelled in there, the lock stays taken and the test hangs at exit, when a
// library's destructor frees its locale. Test programs answer strerror() from the fixed table of
// descriptions instead, which takes no lock.
extern "C" char* strerror(int errnum) noexcept {
    if (const char* text = strerrordesc_np(errnum)) return const_cast<char*>(text);
    static thread_local char unknown[32];
    std::snprintf(unknown, sizeof unknown, "Unknown error %d", errnum);
    return unknown;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // A program whose tests need a display server gets one of its own before its QApplication
    // connects; listing the tests needs none.
    if (varudo::test::private_display_requested() && !GTEST_FLAG_GET(list_tests))
        varudo::test::start_requested_display();
    QApplication app(argc, argv);
    // Qt's own texts in Chinese, as the program has them.
    varudo::install_qt_chinese(app);
    varudo::allow_large_pictures();
    return RUN_ALL_TESTS();
}
