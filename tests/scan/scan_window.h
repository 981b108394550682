#pragma once
// A started main window on the scripted devices, for the device list, toolbar, page arrival
// and recolouring tests: pages made of vertical bands of colour, the device listed and
// chosen, the device's queued results delivered, and what the preview, the thumbnail and
// the printer hold afterwards.
#include <gtest/gtest.h>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <vector>

#include "app/colour_picker.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/gbk.h"
#include "platform/picture_box.h"
#include "support/window_fixture.h"

namespace varudo::test {

// A picture of equal vertical bands, one colour each, left to right.
inline QImage banded_picture(int width, int height, const std::vector<QRgb>& bands) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, bands[size_t(x * int(bands.size()) / width)]);
    }
    return image;
}

// The colour of every band of a picture, each read at its middle; every pixel of a band must
// have it (a band that is not one colour reads as 0x12345678).
inline std::vector<QRgb> bands_of(const QImage& image, int count) {
    std::vector<QRgb> out;
    const int width = image.width();
    for (int b = 0; b < count; ++b) {
        const int from = b * width / count, to = (b + 1) * width / count;
        const QRgb first = image.pixel(from, 0) | 0xFF000000;
        bool same = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = from; x < to; ++x) same = same && (image.pixel(x, y) | 0xFF000000) == first;
        out.push_back(same ? first : 0x12345678);
    }
    return out;
}

inline PictureBytes png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline ScriptedScanner::Result page_result(const QImage& page) {
    return {encode_bmp24(page), page.width(), page.height(), {}};
}

inline ScriptedScanner::Result failure_result(const char* reason) {
    ScriptedScanner::Result r;
    r.reason = QString::fromUtf8(reason);
    return r;
}

struct ScanWindow : WindowFixture {
    ScanWindow() {
        start();
        forget_dialogs();
    }

    MainWindow& w() { return *window; }

    void forget_dialogs() {
        tp.dialogs.messages.clear();
        tp.dialogs.log.clear();
        tp.dialogs.beeps = 0;
    }

    // The scripted device lists `names`; 刷新 is pressed and source `chosen` picked by the user.
    void list_and_choose(std::vector<QString> names, int chosen) {
        tp.scanner.names = std::move(names);
        window->controls().refresh_button->click();
        window->controls().device_box->setCurrentIndex(chosen);
        emit window->controls().device_box->activated(chosen);
    }
    void choose_device() { list_and_choose({QStringLiteral("Flatbed A"), QStringLiteral("Flatbed B")}, 1); }

    void queue(const QImage& page) { tp.scanner.results.push_back(page_result(page)); }
    void queue_failure(const char* reason) { tp.scanner.results.push_back(failure_result(reason)); }

    // A toolbar button pressed as the user presses it.
    void click(MainToolbarButton button) { window->controls().toolbar_actions[size_t(button)]->trigger(); }

    // Lets the device deliver whatever it has posted (and everything that follows from it).
    static void dispatch() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    void set_overlay(bool on, Colour colour = 0) {
        window->controls().overlay_check->setChecked(on);
        window->controls().transparent_colour_picker->set_colour(colour);
    }

    // The preview shows `picture` at its size, as earlier pages would have left it.
    void paint_preview(const QImage& picture) {
        window->controls().preview_canvas->resize(picture.size());
        window->controls().preview_canvas->draw_picture(picture, 0, 0, picture.width(), picture.height());
    }

    QImage preview() const { return window->controls().preview_canvas->image(); }
    QImage thumbnail() const { return load_picture(window->controls().thumbnail_box->picture()); }

    // Every flag of a scanning job, in the order batch_mode, acquisition_pending,
    // continuous_id_scan, id_copy_first_side, copy_pending, store_next_page, id_copy_second_side.
    std::vector<int> flags() const {
        const ScanJob& j = window->scan_session().job;
        return {j.batch_mode,   j.acquisition_pending, j.continuous_id_scan, j.id_copy_first_side,
                j.copy_pending, j.store_next_page,     j.id_copy_second_side};
    }

    void switch_debug_on() {
        if (!window->controls().debug_action->isChecked()) window->on_debug_item();
    }
    // The debug log's lines without their date and time.
    QStringList debug_messages() const { return debug_log_messages(tp); }
};

inline const std::vector<int> kAllFlagsClear(7, 0);

}  // namespace varudo::test
