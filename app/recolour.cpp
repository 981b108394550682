// Pulling the colours close to a target onto the target.
#include <QLabel>

#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/clock.h"
#include "scan/recolour_core.h"

namespace varudo {

PictureBytes MainWindow::recolour_picture(const PictureBytes& picture, Colour colour, RecolourTarget to) {
    const Colour target = to == RecolourTarget::white ? kWhite : colour;
    const int tolerance = state.colour_tolerance;
    controls_.processing_percent->setText(QStringLiteral("0%"));
    controls_.processing_panel->setVisible(true);

    // Pages come as 24-bit BMP files and are recoloured in their own rows. Anything else
    // goes through the picture store; what does not decode has no columns and gives back
    // an empty result.
    PictureBytes result;
    int width = 0;
    if (recolour_bmp24(picture, &recolour_output_, target, tolerance)) {
        result = recolour_output_;
        width = bmp24_width(picture);
    } else {
        QImage image = load_picture(picture);
        width = image.width();
        recolour_columns(image, 0, width, target, tolerance);
        if (!image.isNull()) result = encode_bmp24(image);
    }

    show_recolour_rounds(width);
    return result;
}

QImage MainWindow::recolour_picture(const QImage& picture, Colour colour, RecolourTarget to) {
    const Colour target = to == RecolourTarget::white ? kWhite : colour;
    const int tolerance = state.colour_tolerance;
    controls_.processing_percent->setText(QStringLiteral("0%"));
    controls_.processing_panel->setVisible(true);
    // A picture of its own: the page may be shared with the preview, or be the device's rows.
    QImage result = picture.convertToFormat(QImage::Format_RGB32);
    recolour_columns(result, 0, result.width(), target, tolerance);
    show_recolour_rounds(result.width());
    return result;
}

void MainWindow::show_recolour_rounds(int width) {
    // As far as anyone can see the pass goes column by column: after every column its
    // percentage is written and pending events are handled once. The pixels themselves are
    // visited in memory order before those rounds: the picture is this call's own until it
    // is returned, so nothing that runs in the rounds can tell the orders apart, and the
    // pass costs a fraction of the rounds.
    for (int x = 1; x <= width; ++x) {
        controls_.processing_percent->setText(progress_caption(x, width));
        platform.clock->process_events();
    }
    controls_.processing_panel->setVisible(false);
}

}  // namespace varudo
