#pragma once
// The base name of every saved picture: the moment of the save, to the second.
#include <QDateTime>
#include <QString>

namespace varudo {

// The year unpadded, then month, day, hour (24-hour clock), minute and second with two
// digits each, run together without separators ("20240105090307"). Fractions of a second
// play no part, so two saves in the same second get the same name.
QString timestamp_name(const QDateTime& moment);

}  // namespace varudo
