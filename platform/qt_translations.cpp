/*
 * Finds Qt's Chinese catalogue through the path Qt itself reports and attaches it to the
 * application as a child translator.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <cstdio>

namespace varudo {

QString qt_chinese_translation_file() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_zh_CN.qm"));
}

bool install_qt_chinese(QCoreApplication& app) {
    // Once per application: the translator lives as long as the application that owns it.
    static QPointer<QTranslator> installed;
    // QPointer turns null when the application deletes its translator, so a later application
    // loads its own.
    if (installed && installed->parent() == &app) return true;
    const QString file = qt_chinese_translation_file();
    auto* translator = new QTranslator(&app);
    if (!translator->load(file) || !app.installTranslator(translator)) {
        // Otherwise each failed call would leave a useless child on the application; `installed`
        // stays unset, so the next call tries again.
        delete translator;
        std::fprintf(stderr, "Qt's Chinese texts not found in %s; Qt's own buttons and dialogs stay in English\n",
                     qPrintable(QDir::toNativeSeparators(file)));
        return false;
    }
    installed = translator;
    return true;
}

}  // namespace varudo
