// Pages arriving from the scanner and the four drawing modes.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include "app/colour_picker.h"
#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/picture_box.h"
#include "platform/printer.h"
#include "platform/scanner.h"

namespace varudo {

void MainWindow::on_picture_arrived(const PictureBytes& page, int, int) {
    on_page_arrived(page, scan_session_.purpose_of_next_page());
}

void MainWindow::on_page_arrived(const PictureBytes& page, PagePurpose purpose) {
    // A page file's size is the one the file holds, not the one announced with it, and a page
    // larger than the window can hold is refused before it is decoded.
    const QSize size = picture_size(page);
    if (size.isEmpty()) {
        on_page_unreadable();
        return;
    }
    if (!picture_size_taken(size.width(), size.height())) {
        on_acquisition_failed(page_too_large_reason());
        return;
    }
    on_page_arrived(load_picture(page), purpose);
}

void MainWindow::on_page_arrived(const QImage& page, PagePurpose purpose) {
    // A page that does not decode ends its job like a failed acquisition: nothing is drawn or
    // printed, and the waits for it stop. Whatever a driver announces, the preview is made as
    // large as the page and no larger.
    if (page.isNull()) {
        on_page_unreadable();
        return;
    }
    if (!picture_size_taken(page.width(), page.height())) {
        on_acquisition_failed(page_too_large_reason());
        return;
    }
    const int width = page.width(), height = page.height();
    controls_.preview_canvas->resize(width, height);
    write_debug_line(QStringLiteral("   获取到图像 宽度【 %1 】  高度【 %2 】").arg(width).arg(height));
    update_preview_scroll_ranges();

    if (purpose == PagePurpose::keep) {
        scan_session_.stored_page = page;
        scan_session_.job.store_next_page = false;
        return;
    }

    QImage picture = page;
    const int cw = controls_.preview_canvas->width();
    const int ch = controls_.preview_canvas->height();
    if (scan_session_.job.id_copy_first_side || scan_session_.job.id_copy_second_side) {
        // Two-sided copy: the white paper around the card lets the other side show through.
        controls_.preview_canvas->draw_picture(picture, 0, 0, cw, ch, kWhite);
        controls_.thumbnail_box->set_image(controls_.preview_canvas->content());
    } else if (controls_.overlay_check->isChecked()) {
        // Overlay: the colour C made exact, then left out. Black (C = 0) is left out as well,
        // like any other chosen colour, since that is what the user asked for by choosing it.
        const Colour overlay = controls_.transparent_colour_picker->colour();
        picture = recolour_picture(page, overlay, RecolourTarget::colour);
        controls_.preview_canvas->draw_picture(picture, 0, 0, controls_.preview_canvas->width(),
                                               controls_.preview_canvas->height(), overlay);
        controls_.thumbnail_box->set_image(controls_.preview_canvas->content());
    } else if (!controls_.background_edit->text().isEmpty()) {
        // Background: the page whitened and laid over the background picture.
        controls_.preview_canvas->clear();
        draw_background();
        const QImage whitened = recolour_picture(page, 0, RecolourTarget::white);
        controls_.preview_canvas->draw_picture(whitened, 0, 0, controls_.preview_canvas->width(),
                                               controls_.preview_canvas->height(), kWhite);
        picture = controls_.preview_canvas->image();
    } else {
        // The canvas takes the page as its pixels; the thumbnail shows the same picture.
        controls_.preview_canvas->draw_picture(picture, 0, 0, cw, ch);
        controls_.thumbnail_box->set_image(controls_.preview_canvas->content());
    }

    if (scan_session_.job.copy_pending) {
        print_picture(picture);
        scan_session_.job.copy_pending = false;
    } else if (scan_session_.job.id_copy_first_side) {
        platform.dialogs->beep();
        platform.dialogs->message(QStringLiteral("准备好复印第二面后请点击【确定】"), Buttons::ok, Icon::none);
        scan_session_.job.id_copy_second_side = true;
        scan_session_.job.id_copy_first_side = false;
        picture = QImage();
        // The second side: the device prepared from the controls like any acquisition, but
        // the preview keeps the first side. It arrives inside this wait and clears the flag;
        // a failed acquisition ends the wait too, and then nothing is printed.
        const int job = scan_session_.job.number;
        acquire_from_controls();
        const bool arrived = scan_session_.job.wait_while(&ScanJob::id_copy_second_side, job, *platform.clock);
        if (arrived && !scan_session_.job.continuous_id_scan) {
            picture = controls_.preview_canvas->image();
            print_picture(picture);
        }
        scan_session_.job.id_copy_second_side = false;
    }

    scan_session_.job.acquisition_pending = false;
    scan_session_.job.id_copy_second_side = false;
}

void MainWindow::draw_background() {
    const QString path = controls_.background_edit->text();
    const QImage background = load_picture_file(path);
    if (background.isNull()) {
        platform.dialogs->message(QStringLiteral("无法读取背景图片：") + path, Buttons::ok, Icon::error);
        return;
    }
    controls_.preview_canvas->draw_picture(background, 0, 0, controls_.preview_canvas->width(),
                                           controls_.preview_canvas->height());
}

void MainWindow::print_picture(const QImage& picture) {
    // A square page prints upright.
    const bool landscape = controls_.preview_canvas->width() > controls_.preview_canvas->height();
    Printer* printer = platform.printer;
    QString reason;
    if (!printer || !printer->start_job(landscape, &reason)) {
        if (reason.isEmpty()) reason = QStringLiteral("没有可用的打印机");
        platform.dialogs->message(QStringLiteral("无法打印：") + reason, Buttons::ok, Icon::error);
        return;
    }
    printer->draw_picture(picture, QRect(0, 0, printer->page_width(), printer->page_height()));
    if (!printer->end_job()) {
        platform.dialogs->message(QStringLiteral("打印失败：打印任务未能送出"), Buttons::ok, Icon::error);
    }
}

}  // namespace varudo
