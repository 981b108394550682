// The continuous scans of toolbar buttons 4 and 5: pass after pass, each saved by itself,
// until the user answers "是否继续扫描" with anything but OK.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/picture_box.h"
#include "scan/recolour_core.h"

namespace varudo {

void MainWindow::run_continuous_scan(bool two_sided) {
    scan_session_.job.batch_mode = true;
    if (two_sided) scan_session_.job.continuous_id_scan = true;
    for (;;) {
        if (state.closing ||
            !platform.dialogs->message(QStringLiteral("是否继续扫描"), Buttons::ok_cancel, Icon::information)) {
            scan_session_.job.batch_mode = false;
            if (two_sided) scan_session_.job.continuous_id_scan = false;
            return;
        }
        setEnabled(false);
        scan_session_.job.acquisition_pending = true;
        const int job = scan_session_.job.number;
        if (two_sided) {
            scan_two_sides_merged();
        } else {
            start_acquisition();
        }
        // A pass whose acquisition failed is abandoned unsaved; the user may clear the
        // device and go on with the next question.
        if (scan_session_.job.number == job) save_after_scan();
        setEnabled(true);
    }
}

void MainWindow::scan_two_sides_merged() {
    const int job = scan_session_.job.number;

    // First side: stored by the arrival handler, then drawn here over the whole canvas. The
    // preview is left as it is while the sides come: they are stored, not drawn.
    scan_session_.job.store_next_page = true;
    acquire_from_controls();
    if (!scan_session_.job.wait_while(&ScanJob::store_next_page, job, *platform.clock)) {
        scan_session_.job.store_next_page = false;
        scan_session_.job.acquisition_pending = false;
        return;
    }
    const QImage first_picture = scan_session_.stored_page;
    if (first_picture.isNull()) {
        // Fails the pass as a single scan fails: told, abandoned, nothing saved.
        on_page_unreadable();
        return;
    }
    controls_.thumbnail_box->set_image(first_picture);
    controls_.preview_canvas->draw_picture(first_picture, 0, 0, controls_.preview_canvas->width(),
                                           controls_.preview_canvas->height());

    platform.dialogs->beep();
    platform.dialogs->message(QStringLiteral("准备好复印第二面后请点击【确定】"), Buttons::ok, Icon::none);

    // Second side. The tolerance stays at 20 after the pass; the settings file keeps the
    // user's own value.
    scan_session_.job.store_next_page = true;
    acquire_from_controls();
    state.colour_tolerance = 20;
    if (!scan_session_.job.wait_while(&ScanJob::store_next_page, job, *platform.clock)) {
        scan_session_.job.store_next_page = false;
        scan_session_.job.acquisition_pending = false;
        return;
    }

    // The whitening works on pixels of the program's own: a page the device handed over in its
    // own rows is made such a picture first.
    QImage second_side = scan_session_.stored_page.convertToFormat(QImage::Format_RGB32);
    if (second_side.isNull()) {
        on_page_unreadable();
        return;
    }
    whiten_second_side(second_side);

    // The second side over the first with white transparent: where it is white the first
    // side shows through.
    controls_.preview_canvas->draw_picture(second_side, 0, 0, controls_.preview_canvas->width(),
                                           controls_.preview_canvas->height(), kWhite);
    controls_.thumbnail_box->set_image(controls_.preview_canvas->content());
    controls_.processing_panel->hide();
    scan_session_.job.acquisition_pending = false;
}

void MainWindow::whiten_second_side(QImage& second_side) {
    // Near-white pixels of the second side become white. The progress goes column by
    // column, with pending events handled after each column; the pixels themselves are
    // visited in memory order before those rounds, since the picture is this pass's own and
    // nothing that runs in the rounds can see it.
    controls_.processing_percent->setText(QStringLiteral("0%"));
    controls_.processing_panel->show();
    const int width = second_side.width();
    recolour_columns(second_side, 0, width, kWhite, state.colour_tolerance);
    for (int column = 0; column < width; ++column) {
        controls_.processing_percent->setText(progress_caption(column + 1, width));
        platform.clock->process_events();
    }
    controls_.processing_percent->setText(QStringLiteral("正在画入图片"));
}

}  // namespace varudo
