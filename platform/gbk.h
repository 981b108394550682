#pragma once
// GBK text of the files the program writes and reads (settings, debug log, device report).
#include <QByteArray>
#include <QString>

namespace varudo {

// Every GBK character keeps its GBK bytes (the euro sign its single byte 0x80); a character
// GBK lacks is written in GB18030 form. Half of a surrogate pair is written as U+FFFD.
QByteArray to_gbk(const QString& text);
// A byte that starts no valid GBK/GB18030 character becomes U+FFFD and reading goes on with
// the next byte; never fails.
QString from_gbk(const QByteArray& bytes);

}  // namespace varudo
