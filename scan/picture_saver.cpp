#include "scan/picture_saver.h"

#include <future>

#include "platform/bmp.h"
#include "platform/clock.h"
#include "platform/file_replace.h"
#include "platform/platform.h"
#include "scan/timestamp.h"

namespace varudo {

namespace {

const char* extension_of(int format) {
    switch (format) {
    case format_jpg: return ".jpg";
    case format_bmp: return ".bmp";
    case format_png: return ".png";
    default: return nullptr;
    }
}

// The save folder as typed, the separator, and the file name; a folder text that already
// ends with the separator is not given a second one.
QString join_target(const QString& folder, const QString& file_name) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + file_name;
    return folder + QLatin1Char('/') + file_name;
}

// Starts writing the picture whole to the temporary file, on a thread of its own, and hands
// it to the conversion, which encodes the same picture from memory meanwhile. The write
// reuses the file where it lies and is not synced: it is a temporary file, and the
// conversion does not read it back. A failed write fails the save (its target is not
// written); the wait for the write is part of the conversion, so it is over before
// anything is reported.
template <typename Picture, typename Write>
PendingSource start_temporary(const QString& path, const Picture& picture, Write write) {
    PendingSource source;
    source.path = path;
    std::shared_future<bool> done = std::async(std::launch::async | std::launch::deferred, [path, picture, write] {
                                        return write(path, picture);
                                    }).share();
    source.written = [done] { return done.get(); };
    return source;
}

PendingSource start_temporary(const QString& path, const QImage& picture) {
    PendingSource source = start_temporary(
        path, picture, [](const QString& p, const QImage& image) { return write_bmp24_file(p, image); });
    source.picture = picture;
    return source;
}

PendingSource start_temporary(const QString& path, const PictureBytes& picture) {
    PendingSource source = start_temporary(
        path, picture, [](const QString& p, const PictureBytes& bytes) { return overwrite_file(p, bytes); });
    source.bytes = picture;
    return source;
}

// The temporary file converted into the save folder under `name` and the format's extension.
SaveOutcome convert_temporary(FormatConverter* converter, const SaveSettings& settings, const PendingSource& temporary,
                              const QString& name) {
    SaveOutcome out;
    out.format = settings.format;
    const char* ext = extension_of(out.format);
    if (!ext) return out;
    out.converted = true;
    out.file_name = name + QLatin1String(ext);
    out.target = join_target(settings.folder, out.file_name);
    if (!converter) {
        out.code = temporary.written() ? convert_encode_failed : convert_temp_unwritable;
        return out;
    }
    switch (out.format) {
    case format_jpg: {
        // Slider position 1..10 times ten, truncated: quality 10..100.
        const int quality = int(settings.quality_step * 10.0);
        out.code = converter->to_jpeg(temporary, out.target, quality);
        break;
    }
    case format_bmp: out.code = converter->to_bmp(temporary, out.target); break;
    case format_png: out.code = converter->to_png(temporary, out.target, 24); break;
    }
    return out;
}

template <typename Picture>
SaveOutcome save(const Platform& platform, const Picture& picture, const SaveSettings& settings) {
    const QString name = timestamp_name(platform.clock->now());
    const PendingSource temporary = start_temporary(platform.path_of(QStringLiteral("photo.tem")), picture);
    return convert_temporary(platform.converter, settings, temporary, name);
}

}  // namespace

SaveOutcome save_picture(const Platform& platform, const QImage& picture, const SaveSettings& settings) {
    return save(platform, picture, settings);
}

SaveOutcome save_picture(const Platform& platform, const PictureBytes& picture, const SaveSettings& settings) {
    return save(platform, picture, settings);
}

}  // namespace varudo
