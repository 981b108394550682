#pragma once
// Saving one picture into the save folder, apart from any window.
//
// Every save writes the picture to "photo.tem" in the program folder and has the format
// converter turn that file into "<save folder>/<time-stamp name><extension>". What the save
// came to is returned; telling the user and keeping the history are the caller's.
#include <QImage>
#include <QString>

#include "platform/converter.h"
#include "platform/types.h"

namespace varudo {

struct Platform;

// What one save came to.
struct SaveOutcome {
    bool converted = false;  // false: no format selected, nothing was tried
    int code = 0;            // the converter's result (1 success)
    int format = -1;
    QString file_name;  // time-stamp name and extension
    QString target;     // full path of the target file
    bool ok() const { return converted && code == convert_ok; }
};

// The picture saved under the time-stamp name of the platform clock's present moment. No
// format selected: nothing is converted (the outcome is not `converted`). No converter: the
// save fails with the code the converter would give.
SaveOutcome save_picture(const Platform& platform, const QImage& picture, const SaveSettings& settings);
// The same for a picture already encoded as a file's bytes, which are written to the
// temporary file as they are.
SaveOutcome save_picture(const Platform& platform, const PictureBytes& picture, const SaveSettings& settings);

}  // namespace varudo
