#pragma once
// GBK text of the files the program writes and reads (settings, debug log, device report).
#include <QByteArray>
#include <QString>

namespace varudo {

// Every GBK character keeps its GBK bytes; a character GBK lacks is written in GB18030 form.
QByteArray to_gbk(const QString& text);
// Bytes that are not valid GBK/GB18030 become U+FFFD; never fails.
QString from_gbk(const QByteArray& bytes);

}  // namespace varudo
