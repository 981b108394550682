/*
 * Finds shared-object modules beside the running executable, or in a build folder when one is
 * compiled in, and looks up symbols in them. The first request for a name tries the folders in
 * order and stores the outcome, a handle or an error text, in a map that lives as long as the
 * process. Later requests, from any thread, start from that stored outcome.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <map>
#include <mutex>
#include <string>

namespace varudo {

namespace {

QString folder_of_program() {
    // The executable itself, not the current folder or argv[0]: the program may be started
    // from anywhere, by any name.
    char path[4096];
    // readlink writes no terminating zero, so the returned length bounds the bytes; failure gives
    // an empty string, which module_folders leaves out.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return QFileInfo(QFile::decodeName(QByteArray(path, int(n)))).absolutePath();
}

// After the first attempt either the handle is set or the error is filled. The handle is never
// closed, so entry points already given out stay valid.
struct Loaded {
    void* handle = nullptr;
    QString error;
};

}  // namespace

QStringList module_folders() {
    QStringList folders;
    const QString own = folder_of_program();
    if (!own.isEmpty()) folders << own;
#ifdef VARUDO_MODULE_DIR
    const QString built = QStringLiteral(VARUDO_MODULE_DIR);
    // A program run from the build folder itself would otherwise try the same path twice.
    if (!folders.contains(built)) folders << built;
#endif
    return folders;
}

void* module_entry(const char* name, const char* symbol, QString* error) {
    static std::mutex mutex;
    static std::map<std::string, Loaded> modules;
    // Held through the load as well, so a second thread asking for the same module waits for the
    // result.
    std::lock_guard lock(mutex);
    auto [it, first] = modules.try_emplace(name);
    Loaded& module = it->second;
    // A failed load is remembered too: a module file added later is not noticed until the program
    // restarts.
    if (first) {
        QStringList tried;
        for (const QString& folder : module_folders()) {
            const QString path = QDir(folder).filePath(QString::fromUtf8(name));
            if (!QFileInfo::exists(path)) {
                tried << path + QStringLiteral(" (missing)");
                continue;
            }
            // Local: its symbols never stand in for the program's own.
            module.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (module.handle) break;
            tried << path + QStringLiteral(" (") + QString::fromLocal8Bit(::dlerror()) + QLatin1Char(')');
        }
        if (!module.handle)
            module.error = QStringLiteral("module %1 not loaded: %2")
                               .arg(QString::fromUtf8(name), tried.join(QStringLiteral("; ")));
    }
    void* entry = nullptr;
    QString why = module.error;
    if (module.handle) {
        ::dlerror();
        entry = ::dlsym(module.handle, symbol);
        if (!entry) why = QStringLiteral("module %1 has no %2").arg(QString::fromUtf8(name), QString::fromUtf8(symbol));
    }
    // On success the caller's error text is left untouched.
    if (!entry && error) *error = why;
    return entry;
}

}  // namespace varudo
