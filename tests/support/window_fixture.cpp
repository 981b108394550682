#include "window_fixture.h"

#include <QFile>

#include "platform/gbk.h"

namespace varudo::test {

WindowFixture::~WindowFixture() {
    // The window was built on the state, so it goes first. If start() never ran, both pointers are
    // null and no globals are released.
    window.reset();
    if (state) release_globals(*state);
}

void WindowFixture::write_settings_file(const QByteArray& bytes) {
    QFile file(tp.path_of(QStringLiteral("boot.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write boot.ini";
    }
}

void WindowFixture::start() {
    state = std::make_unique<AppState>(tp.platform());
    startup_hook();
    window = std::make_unique<MainWindow>(*state);
    window->show();
}

QStringList debug_log_messages(const TestPlatform& tp) {
    QFile file(tp.path_of(QStringLiteral("ts.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : from_gbk(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Drops the first 19 characters, the length of the date and time pattern; a line no longer
        // than that leaves an empty text.
        out << line.mid(QStringLiteral("yyyy-MM-dd HH:mm:ss").size());
    }
    return out;
}

}  // namespace varudo::test
