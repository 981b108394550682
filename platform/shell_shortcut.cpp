// Desktop shortcuts: a desktop entry that starts the target, the only kind of shortcut that
// Linux desktops show.
#include <QFile>
#include <QFileInfo>

#include "file_replace.h"
#include "shell.h"

namespace varudo {

namespace {

// A string value of a desktop entry: line breaks, tabs and backslashes escaped.
QString entry_value(const QString& text) {
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

// The program as one quoted argument of the Exec key: inside the quotes '"', '`', '$' and
// '\' take a backslash, and '%' is doubled so that it is no field code.
QString exec_argument(const QString& path) {
    QString out = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        if (c == u'%') out += u'%';
        out += c;
    }
    return out + u'"';
}

// Writes the entry in one piece (a new file renamed into place) and makes it executable,
// which desktops ask of a launcher they are to start.
bool write_desktop_entry(const QString& link_path, const QString& target, const QString& description) {
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=%1\n"
                             "Comment=%2\n"
                             "Exec=%3\n"
                             "Terminal=false\n")
                             .arg(entry_value(QFileInfo(link_path).completeBaseName()), entry_value(description),
                                  entry_value(exec_argument(target)));
    return replace_file(link_path, text.toUtf8(), {.sync = true, .mode = 0755});
}

}  // namespace

bool QtShell::create_shortcut(const QString& link_path, const QString& target, const QString& description) {
    return write_desktop_entry(link_path, target, description);
}

}  // namespace varudo
