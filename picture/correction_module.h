#pragma once
// The picture correction (correction.h) with OpenCV behind it lives in a module of its own,
// loaded on the first correction (see platform/module.h); this is its one entry point.
#include <QImage>

namespace varudo::imaging {

inline constexpr char kCorrectionModule[] = "varudo-correction.so";
inline constexpr char kStraightenEntry[] = "varudo_straighten_picture";

// Straightens `picture` (Format_BGR888) as straighten_picture does: returns the angle it was
// turned by, and puts the turned picture into `turned`; `turned` stays null when the picture
// is left as it is. `picture` itself is never written to.
using StraightenEntry = float (*)(const QImage& picture, int mode, QImage* turned);

}  // namespace varudo::imaging
