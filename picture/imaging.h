#pragma once
// The imaging library: pictures held in memory by integer handles. A handle is greater
// than 0 and stays valid until it is released; 0 stands for "no picture".
#include <QString>

namespace varudo::imaging {

// Reads a picture file (BMP, JPEG, PNG, GIF, ...). Returns its new handle, or 0 when the
// file cannot be read or does not decode.
int LoadFile(const QString& path);

// Writes the picture to `path`: a JPEG for ".jpg"/".jpeg", a PNG for ".png", otherwise an
// uncompressed 24-bit BMP. Returns 1 when the whole file was written, 0 otherwise (unknown
// handle, file not writable); a failed write leaves no file behind.
int SaveFile(int handle, const QString& path);

// Size in pixels; -1 for an unknown handle.
int Width(int handle);
int Height(int handle);

// Frees the picture; the handle is unknown afterwards. Unknown handles are ignored.
void Release(int handle);

// Straightens the picture in place (see correction.h); returns the correction's result,
// 0 for an unknown handle.
float correct(int handle, int mode);

// Why `correct` leaves every picture as it is (its module does not load); empty when it
// straightens. The first call tries to load the module.
QString correction_missing();
// For the tests: while on, the correction behaves as on a machine where its module does not load.
void pretend_correction_missing(bool missing);

}  // namespace varudo::imaging
