// The continuous scans of toolbar buttons 4 and 5: pass after pass, each saved by itself,
// until the user answers "是否继续扫描" with anything but OK.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "app/main_window.h"
#include "app/text_number.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/picture_box.h"
#include "platform/scanner.h"
#include "scan/recolour_core.h"

namespace varudo {

namespace {

// Prepares the device from the controls and starts one acquisition, leaving the preview
// as it is (the pages of a two-sided pass are stored, not drawn).
void acquire_without_clearing(MainWindow& w) {
    ScannerDevice& device = *w.platform.scanner;
    device.select(false, w.combo1->currentData().toInt());
    device.set_current_device(w.combo1->currentData().toInt());
    device.set_x_resolution(text_to_int(w.edit1->text()));
    device.set_y_resolution(device.x_resolution());
    device.set_pixel_type(w.combo2->currentData().toInt());
    device.acquire(false);
}

// Waits in one-second steps until the stored page is in, or until the acquisition has
// failed (counted by the failure handler). True when the page came.
bool wait_for_stored_page(MainWindow& w, int failures) {
    while (w.state.store_next_page == 1 && w.state.scan_failures == failures) w.platform.clock->wait(1000);
    return w.state.scan_failures == failures;
}

}  // namespace

void MainWindow::run_continuous_scan(bool two_sided) {
    state.batch_mode = 1;
    if (two_sided) state.continuous_id_scan = 1;
    for (;;) {
        if (state.closing || !platform.dialogs->message(QStringLiteral("是否继续扫描"), Buttons::ok_cancel, Icon::information)) {
            state.batch_mode = 0;
            if (two_sided) state.continuous_id_scan = 0;
            return;
        }
        setEnabled(false);
        state.acquisition_pending = 1;
        const int failures = state.scan_failures;
        if (two_sided) {
            scan_two_sides_merged();
        } else {
            start_acquisition();
        }
        // A pass whose acquisition failed is abandoned unsaved; the user may clear the
        // device and go on with the next question.
        if (state.scan_failures == failures) save_after_scan();
        setEnabled(true);
    }
}

void MainWindow::scan_two_sides_merged() {
    const int failures = state.scan_failures;

    // First side: stored by the arrival handler, then drawn here over the whole canvas.
    state.store_next_page = 1;
    acquire_without_clearing(*this);
    if (!wait_for_stored_page(*this, failures)) {
        state.store_next_page = 0;
        state.acquisition_pending = 0;
        return;
    }
    const PictureBytes first_side = state.stored_page;
    const QImage first_picture = load_picture(first_side);
    if (first_picture.isNull()) {
        // Fails the pass as a single scan fails: told, abandoned, nothing saved.
        on_page_unreadable();
        return;
    }
    picbox2->set_picture(first_side);
    canvas1->draw_picture(first_picture, 0, 0, canvas1->width(), canvas1->height());

    platform.dialogs->beep();
    platform.dialogs->message(QStringLiteral("准备好复印第二面后请点击【确定】"), Buttons::ok, Icon::none);

    // Second side. The tolerance stays at 20 after the pass; the settings file keeps the
    // user's own value.
    state.store_next_page = 1;
    acquire_without_clearing(*this);
    state.colour_tolerance = 20;
    if (!wait_for_stored_page(*this, failures)) {
        state.store_next_page = 0;
        state.acquisition_pending = 0;
        return;
    }

    QImage second_side = load_picture(state.stored_page);
    if (second_side.isNull()) {
        on_page_unreadable();
        return;
    }
    whiten_second_side(second_side);

    // The second side over the first with white transparent: where it is white the first
    // side shows through.
    canvas1->draw_picture(second_side, 0, 0, canvas1->width(), canvas1->height(), kWhite);
    picbox2->set_picture(canvas1->snapshot());
    picbox3->hide();
    state.acquisition_pending = 0;
}

void MainWindow::whiten_second_side(QImage& second_side) {
    // Near-white pixels of the second side become white. The progress goes column by
    // column, with pending events handled after each column; the pixels themselves are
    // visited in memory order before those rounds, since the picture is this pass's own and
    // nothing that runs in the rounds can see it.
    label11->setText(QStringLiteral("0%"));
    picbox3->show();
    const int width = second_side.width();
    recolour_columns(second_side, 0, width, kWhite, state.colour_tolerance);
    for (int column = 0; column < width; ++column) {
        label11->setText(progress_caption(column + 1, width));
        platform.clock->process_events();
    }
    label11->setText(QStringLiteral("正在画入图片"));
}

}  // namespace varudo
