#include "settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>
#include <QRandomGenerator>
#include <cerrno>

#include "file_read.h"
#include "file_replace.h"
#include "gbk.h"

namespace varudo {

namespace {

// A settings file is a few hundred bytes; anything beyond this is not one and is never read
// as settings nor overwritten.
constexpr qint64 kMaxSettingsBytes = 1 << 20;
const char kBom[] = "\xEF\xBB\xBF";

const QString& settings_section() {
    static const QString name = QStringLiteral("设置");
    return name;
}

// The file as lines: split on LF, one trailing CR removed. A UTF-8 byte-order mark at the
// start means the lines are UTF-8; otherwise they are GBK. Marks at the start of a line are
// not part of its text.
struct Lines {
    bool utf8 = false;
    QList<QByteArray> raw;
    QList<QString> text;
};

Lines split_lines(const QByteArray& file) {
    Lines lines;
    QByteArrayView rest(file);
    if (rest.startsWith(QByteArrayView(kBom, 3))) {
        lines.utf8 = true;
        rest = rest.sliced(3);
    }
    while (!rest.isEmpty()) {
        const qsizetype lf = rest.indexOf('\n');
        QByteArrayView line = lf < 0 ? rest : rest.first(lf);
        rest = lf < 0 ? QByteArrayView() : rest.sliced(lf + 1);
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray bytes = line.toByteArray();
        QString text = lines.utf8 ? QString::fromUtf8(bytes) : from_gbk(bytes);
        // Byte-order marks at a line's start are invisible, and the decoders drop a first one
        // by themselves; none of them counts, so a line reads the same after it is rewritten.
        qsizetype marks = 0;
        while (marks < text.size() && text.at(marks) == QChar(0xFEFF)) ++marks;
        text.remove(0, marks);
        lines.text.append(text);
        lines.raw.append(bytes);
    }
    return lines;
}

// "[name]" with blanks around the brackets or the name: the name; otherwise null.
QString header_name(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return QString();
    QString name = t.mid(1, t.size() - 2).trimmed();
    if (name.isNull()) name = QStringLiteral("");
    return name;
}

bool is_header(const QString& line) { return !header_name(line).isNull(); }

// Blanks and tabs at both ends removed, as hand-edited files put them around the '='.
// Other white space, such as a full-width blank, belongs to the text.
QStringView without_blanks(QStringView text) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!text.isEmpty() && blank(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back())) text.chop(1);
    return text;
}

bool quoted(QStringView text) {
    return text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"');
}

// A value as it stands in its line: between double quotes when the reading would otherwise
// change it (blanks or tabs at its ends, which the reading drops; quotes at both ends, which
// it takes off), as it is otherwise.
QString stored_text(const QString& value) {
    if (without_blanks(value).size() != value.size() || quoted(value)) {
        return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

// The key of a "key=value" line: the text before the first '=', blanks and tabs trimmed.
bool key_matches(const QString& line, const QString& key) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq >= 0 && without_blanks(QStringView(line).first(eq)) == key;
}

// Where a key stands: its section's header line and the end of that section (the next
// header or the end of the file), and the key's line, or -1 for each that is missing.
struct Place {
    qsizetype header = -1;
    qsizetype end = -1;
    qsizetype line = -1;
};

Place find(const Lines& lines, const QString& section, const QString& key) {
    Place place;
    const qsizetype n = lines.text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (header_name(lines.text[i]) == section) {
            place.header = i;
            break;
        }
    }
    if (place.header < 0) return place;
    place.end = n;
    for (qsizetype i = place.header + 1; i < n; ++i) {
        const QString& line = lines.text[i];
        if (is_header(line)) {
            place.end = i;
            break;
        }
        if (place.line < 0 && key_matches(line, key)) place.line = i;
    }
    return place;
}

bool has_line_break(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A key and value that can be stored as one line and read back as the same key and value.
bool storable(const QString& section, const QString& key, const QString& value) {
    if (section.isEmpty() || section != section.trimmed() || has_line_break(section)) return false;
    if (key.isEmpty() || key != without_blanks(key) || has_line_break(key) || key.contains(QLatin1Char('='))) {
        return false;
    }
    return !has_line_break(value) && !is_header(key + QLatin1Char('=') + stored_text(value));
}

// The file's bytes, or false when it is not a readable regular file of settings size.
// A missing file reads as empty and is fine.
bool read_bytes(const QString& path, QByteArray* bytes, bool* missing) {
    const FileRead read = read_regular_file(path, kMaxSettingsBytes, bytes);
    *missing = read == FileRead::missing;
    return read == FileRead::ok || *missing;
}

}  // namespace

QString ini_value(const QByteArray& file, const QString& section, const QString& key, bool* found) {
    const Lines lines = split_lines(file);
    const Place place = find(lines, section, key);
    if (found) *found = place.line >= 0;
    if (place.line < 0) return QString();
    const QString& line = lines.text[place.line];
    const QStringView value = without_blanks(QStringView(line).sliced(line.indexOf(QLatin1Char('=')) + 1));
    // A value between double quotes is what stands between them, blanks at its ends included.
    return (quoted(value) ? value.sliced(1, value.size() - 2) : value).toString();
}

// When the key or value cannot stand on one line (a line break, a key with '='), the file is
// given back unchanged: writing it would split the value or make another key of it.
QByteArray ini_with_value(const QByteArray& file, const QString& section, const QString& key, const QString& value) {
    if (!storable(section, key, value)) return file;
    const Lines lines = split_lines(file);
    const Place place = find(lines, section, key);

    // A file read as UTF-8 is written as GBK; its other lines keep their text.
    QList<QByteArray> out;
    out.reserve(lines.raw.size() + 2);
    for (qsizetype i = 0; i < lines.raw.size(); ++i) {
        out.append(lines.utf8 ? to_gbk(lines.text[i]) : lines.raw[i]);
    }
    const QByteArray key_line = to_gbk(key + QLatin1Char('=') + stored_text(value));
    if (place.line >= 0) {
        out[place.line] = key_line;
    } else if (place.header >= 0) {
        // After the section's last line that is not blank.
        qsizetype at = place.header + 1;
        for (qsizetype i = place.header + 1; i < place.end; ++i) {
            if (!lines.text[i].trimmed().isEmpty()) at = i + 1;
        }
        out.insert(at, key_line);
    } else {
        out.append(to_gbk(QLatin1Char('[') + section + QLatin1Char(']')));
        out.append(key_line);
    }

    qsizetype size = 0;
    for (const QByteArray& line : out) size += line.size() + 2;
    QByteArray result;
    result.reserve(size + 2);
    // Text that GBK writes with the bytes of a UTF-8 byte-order mark at the very start
    // would read back as UTF-8: a blank first line keeps it GBK.
    if (!out.isEmpty() && out.first().startsWith(QByteArrayView(kBom, 3))) result.append("\r\n", 2);
    for (const QByteArray& line : out) {
        result.append(line);
        result.append("\r\n", 2);
    }
    return result;
}

QString read_setting_file(const QString& path, const QString& key, const QString& fallback) {
    QByteArray bytes;
    bool missing = false;
    if (!read_bytes(path, &bytes, &missing) || missing) return fallback;
    bool found = false;
    const QString value = ini_value(bytes, settings_section(), key, &found);
    return found ? value : fallback;
}

bool write_setting_file(const QString& path, const QString& key, const QString& value) {
    if (!storable(settings_section(), key, value)) return false;
    // An old file that cannot be read whole is left alone rather than replaced by a file
    // that has lost its other lines.
    QByteArray old;
    bool missing = false;
    if (!read_bytes(path, &old, &missing)) return false;
    const QByteArray bytes = ini_with_value(old, settings_section(), key, value);

    return replace_file(path, bytes);
}

}  // namespace varudo
