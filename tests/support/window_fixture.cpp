#include "window_fixture.h"

#include <QFile>

namespace varudo::test {

WindowFixture::~WindowFixture() {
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
    create_globals(*state);
    startup_hook();
    window = std::make_unique<MainWindow>(*state);
    window->show();
}

}  // namespace varudo::test
