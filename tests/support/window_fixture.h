#pragma once
// The main window as the program starts it, on a test platform of its own: the globals,
// the window made and shown, its created handler run.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "app/app_state.h"
#include "app/main_window.h"
#include "test_platform.h"

// Texts in test messages as text, not bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace varudo::test {

struct WindowFixture {
    TestPlatform tp;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;

    ~WindowFixture();

    // Bytes of "boot.ini" in the program folder, written before start().
    void write_settings_file(const QByteArray& bytes);
    // Creates the globals, makes and shows the window; its created handler runs in the show.
    void start();
    // A control of the window by its object name (null when there is none of that type).
    template <class T>
    T* find(const char* object_name) const {
        return window ? window->findChild<T*>(QString::fromUtf8(object_name)) : nullptr;
    }
};

// The debug log's lines without their date and time, as the program wrote them.
QStringList debug_log_messages(const TestPlatform& tp);

// The same as a GoogleTest fixture: TEST_F(WindowTest, ...).
class WindowTest : public ::testing::Test, public WindowFixture {};

}  // namespace varudo::test
