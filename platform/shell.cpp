/*
 * Hands paths and addresses to the desktop's default handlers through QDesktopServices, whose
 * success result is dropped.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace varudo {

void QtShell::open_folder(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void QtShell::open_file(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void QtShell::open_url(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }

QString QtShell::desktop_folder() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The test keeps a path already ending in a slash, such as "/", from getting a second.
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

}  // namespace varudo
