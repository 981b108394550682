// Time-stamp names of saved pictures.
#include "scan/timestamp.h"

namespace varudo {

namespace {
// A value below 10 gets a leading "0"; every other one is written as it stands.
void append_two_digits(QString& out, int value) {
    if (value < 10) out += QLatin1Char('0');
    out += QString::number(value);
}
}  // namespace

QString timestamp_name(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString name = QString::number(date.year());
    append_two_digits(name, date.month());
    append_two_digits(name, date.day());
    append_two_digits(name, time.hour());
    append_two_digits(name, time.minute());
    append_two_digits(name, time.second());
    return name;
}

}  // namespace varudo
