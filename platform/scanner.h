#pragma once
// The scanning device: the list of sources, their settings and one acquisition at a time.
#include <QImage>
#include <QObject>
#include <QString>
#include <deque>
#include <vector>

#include "types.h"

namespace varudo {

// The logical option that select and acquire pass on to the device. What it asks for is the
// device's own; the program always passes `off`, and the devices here do the same either way.
enum class DeviceOption : bool { off = false, on = true };

// The reason a scan fails with when its page is larger than the window draws.
inline QString page_too_large_reason() { return QStringLiteral("扫描到的图像太大，无法显示"); }

class ScannerDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScannerDevice() override = default;

    // Reads the list of sources anew; indices and names refer to it until the next refresh.
    virtual void refresh() = 0;
    virtual int device_count() const = 0;
    virtual void set_current_device(int index) = 0;
    virtual int current_device() const = 0;
    // Vendor and model of the current device; empty when the index is out of the list.
    virtual QString current_device_name() const = 0;
    // The source with that index becomes the one the next acquisition uses.
    virtual void select(DeviceOption option, int index) = 0;
    // Dots per inch; read back, the value the device will use (0: the device's default).
    virtual void set_x_resolution(int dpi) = 0;
    virtual int x_resolution() const = 0;
    virtual void set_y_resolution(int dpi) = 0;
    virtual void set_pixel_type(int type) = 0;
    // Returns at once. The page comes later, during event dispatch on the thread that owns
    // this object, as picture_arrived; a failure as acquisition_failed.
    virtual void acquire(DeviceOption option) = 0;
    // Abandons the acquisition under way, if any: its late result is dropped.
    virtual void cancel() = 0;

signals:
    // A page as a 24-bit BMP file with its width and height in pixels, from a device that
    // delivers files.
    void picture_arrived(const varudo::PictureBytes& page, int width, int height);
    // A page as a picture, from a device that delivers pictures: of Format_RGB32, or of
    // Format_RGB888 or Format_Grayscale8 in the rows the device sent. It may be read-only
    // memory shared with the process that scanned it; drawing on it draws on a copy.
    void image_arrived(const QImage& page);
    // The acquisition ended without a page; the reason in words for the user.
    void acquisition_failed(const QString& reason);
};

}  // namespace varudo
