#pragma once
// A shown main window over the test platform, for the saving, history and continuous-scan
// tests: a converter that records its calls (and can be told to fail), a save folder of
// its own, a device in the list, and helpers to read back what was saved.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/gbk.h"
#include "support/test_platform.h"
#include "support/window_fixture.h"

// Pictures in test messages by size, format and a digest of their pixels.
inline void PrintTo(const QImage& image, std::ostream* out) {
    *out << "QImage " << image.width() << "x" << image.height() << " format " << int(image.format()) << " pixels "
         << qHashBits(image.constBits(), size_t(image.sizeInBytes()));
}

namespace varudo::test {

// Passes every conversion to the platform's converter, unless told to answer with a code.
class RecordingConverter : public FormatConverter {
public:
    struct Call {
        QString kind;  // "jpeg", "bmp", "png"
        QString source, target;
        int option = 0;  // quality or bits per pixel
    };
    explicit RecordingConverter(FormatConverter* real) : real_(real) {}
    std::vector<Call> calls;
    int forced = 0;  // 0: convert for real

    int to_jpeg(const QString& source, const QString& target, int quality) override {
        calls.push_back({QStringLiteral("jpeg"), source, target, quality});
        return forced ? forced : real_ ? real_->to_jpeg(source, target, quality) : missing();
    }
    int to_bmp(const QString& source, const QString& target) override {
        calls.push_back({QStringLiteral("bmp"), source, target, 0});
        return forced ? forced : real_ ? real_->to_bmp(source, target) : missing();
    }
    int to_png(const QString& source, const QString& target, int bits_per_pixel) override {
        calls.push_back({QStringLiteral("png"), source, target, bits_per_pixel});
        return forced ? forced : real_ ? real_->to_png(source, target, bits_per_pixel) : missing();
    }

private:
    int missing() {
        ADD_FAILURE() << "the test platform has no converter";
        return convert_encode_failed;
    }
    FormatConverter* real_;
};

inline const char* const kExtensions[3] = {".jpg", ".bmp", ".png"};

// A picture whose halves differ, so that a saved file can be told from another one.
inline QImage two_colour_picture(int width, int height, QRgb left, QRgb right) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, x < width / 2 ? left : right);
    return image;
}

struct SavingWindow {
    TestPlatform tp;
    RecordingConverter converter;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> w;

    // `before_start` may prepare the program folder (a "boot.ini") before the window starts.
    explicit SavingWindow(const std::function<void(TestPlatform&)>& before_start = {}) : converter(tp.converter.get()) {
        if (before_start) before_start(tp);
        Platform p = tp.platform();
        p.converter = &converter;
        state = std::make_unique<AppState>(p);
        w = std::make_unique<MainWindow>(*state);
        w->show();  // the created handler reads the settings and makes the default save folder
        forget_dialogs();
    }
    ~SavingWindow() { w.reset(); }

    void forget_dialogs() {
        tp.dialogs.messages.clear();
        tp.dialogs.log.clear();
        tp.dialogs.beeps = 0;
    }

    QString save_folder() const { return w->controls().save_folder_edit->text(); }
    void set_format(int index) { w->controls().format_box->setCurrentIndex(index); }

    // The preview shows `picture` at its own size.
    void show_on_preview(const QImage& picture) {
        w->controls().preview_canvas->resize(picture.size());
        w->controls().preview_canvas->draw_picture(picture, 0, 0, picture.width(), picture.height());
    }

    // The scripted device listed and chosen.
    void choose_device() {
        tp.scanner.names = {QStringLiteral("Flatbed A")};
        w->refresh_device_list();
        w->controls().device_box->setCurrentIndex(0);
    }

    void switch_debug_on() {
        if (!w->controls().debug_action->isChecked()) w->on_debug_item();
    }
    // The debug log's lines without their date and time, as the program wrote them.
    QStringList debug_messages() const { return debug_log_messages(tp); }

    int rows() const { return w->controls().history_list->topLevelItemCount(); }
    QString row_number(int i) const { return w->controls().history_list->topLevelItem(i)->text(0); }
    QString row_path(int i) const { return w->controls().history_list->topLevelItem(i)->text(1); }

    // The picture files in the save folder, sorted by name.
    QStringList saved_files() const {
        return QDir(save_folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// The quality a JPEG file was written with, found by matching its first quantisation table
// against the standard luminance table scaled for each quality 1 to 100; -1 when none fits.
inline int jpeg_quality_of(const QByteArray& jpeg) {
    static const int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const auto byte = [&](int i) { return int(quint8(jpeg[i])); };
    // Find the DQT segment holding table 0 with 8-bit entries.
    int table[64];
    bool found = false;
    for (int i = 2; i + 4 < jpeg.size() && !found;) {
        if (byte(i) != 0xFF) return -1;
        const int marker = byte(i + 1);
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        if (marker == 0xDA) break;  // image data begins: no table before it
        if (marker == 0xDB) {
            for (int at = i + 4; at + 65 <= i + 2 + length && at + 65 <= jpeg.size(); at += 65) {
                if (byte(at) == 0) {
                    for (int k = 0; k < 64; ++k) table[k] = byte(at + 1 + k);
                    found = true;
                    break;
                }
                if ((byte(at) >> 4) != 0) break;  // 16-bit entries: not what we look for
            }
        }
        i += 2 + length;
    }
    if (!found) return -1;
    for (int quality = 1; quality <= 100; ++quality) {
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        bool match = true;
        for (int k = 0; k < 64 && match; ++k) {
            const int q = qBound(1, (kLuminance[kZigzag[k]] * scale + 50) / 100, 255);
            match = table[k] == q;
        }
        if (match) return quality;
    }
    return -1;
}

inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace varudo::test
