/*
 * Plays a scan as a numbered job: acquire() takes a new number, and post() queues a delivery that
 * answers only if that number is still the pending one. cancel() clears the number, so a delivery
 * already queued does nothing and its result stays for the next acquisition. With `hold` set,
 * acquire() only marks the job and deliver() posts it.
 */
#include "scripted_scanner.h"

#include <QImage>
#include <QMetaObject>

#include "platform/bmp.h"

namespace varudo {

void ScriptedScanner::refresh() {
    ++refreshes;
    // The device count and current name read this copy, so a change to `names` shows only after
    // the next refresh().
    listed_ = names;
}

QString ScriptedScanner::current_device_name() const {
    if (current < 0 || current >= int(listed_.size())) return {};
    return listed_[size_t(current)];
}

void ScriptedScanner::select(DeviceOption, int index) { selected = index; }

void ScriptedScanner::acquire(DeviceOption) {
    ++acquisitions;
    acquired_with_source.push_back(selected);
    pending_job_ = ++job_;
    if (!hold) post(pending_job_);
}

void ScriptedScanner::cancel() {
    ++cancels;
    pending_job_ = 0;
}

void ScriptedScanner::deliver() {
    if (pending_job_ != 0) post(pending_job_);
}

void ScriptedScanner::post(quint64 job) {
    QMetaObject::invokeMethod(
        this,
        [this, job] {
            if (job != pending_job_) return;  // abandoned meanwhile
            // Cleared before the signals, so a handler can start the next acquisition without its
            // number being wiped afterwards.
            pending_job_ = 0;
            if (results.empty()) {
                emit acquisition_failed(QStringLiteral("没有可扫描的页面"));
                return;
            }
            Result r = results.front();
            results.pop_front();
            if (r.page.isEmpty()) {
                emit acquisition_failed(r.reason);
            } else {
                emit picture_arrived(r.page, r.width, r.height);
            }
        },
        Qt::QueuedConnection);
}

ScriptedScanner::Result ScriptedScanner::page_of(int width, int height, Colour colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(red_of(colour), green_of(colour), blue_of(colour)));
    return {encode_bmp24(image), width, height, {}};
}

}  // namespace varudo
