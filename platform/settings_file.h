#pragma once
// The settings file "boot.ini": INI text in GBK, one key=value line per key, CR LF line ends.
#include <QByteArray>
#include <QString>

namespace varudo {

// The pure part, on the file's bytes. A UTF-8 byte-order mark or LF line ends still read.
// Blanks and tabs around a key and around its value are not part of them, so a hand-edited
// "扫描叠加 = 1" reads as "1"; a value between double quotes reads as what stands between
// them, blanks included. `found` tells whether the key was there.
QString ini_value(const QByteArray& file, const QString& section, const QString& key, bool* found = nullptr);
// The whole file with the key set; the section and key are added when missing, every other
// line and section is kept. The line is written as "key=value", the value exactly as given,
// or between double quotes where it would not read back so: with blanks or tabs at its ends,
// or with double quotes at both.
QByteArray ini_with_value(const QByteArray& file, const QString& section, const QString& key, const QString& value);

// On disk, section "设置". A missing file or key gives the fallback.
QString read_setting_file(const QString& path, const QString& key, const QString& fallback = QString());
// Replaces the file atomically (a new file renamed over the old); false when it could not.
bool write_setting_file(const QString& path, const QString& key, const QString& value);

}  // namespace varudo
