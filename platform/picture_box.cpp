#include "picture_box.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "background_thread.h"
#include "bmp.h"
#include "parallel.h"

namespace varudo {

namespace {

// The size of a picture given as `image`, or else as a 24-bit BMP file; empty for other bytes,
// whose size is known only from a reader (which would load the image format plugins).
QSize given_size(const QImage& image, const PictureBytes& bytes) {
    if (!image.isNull()) return image.size();
    Bmp24View bmp;
    if (read_bmp24(bytes, Bmp24Form::any, &bmp) != Bmp24Fault::none) return {};
    return QSize(bmp.width, int(bmp.rows));
}

// What the box shows of a picture (given as `image`, or else as the file `bytes`) at `box`:
// a null picture when there is nothing to show. Only reads what it is given, so that it can
// run on another thread.
QImage made_to_show(const QImage& image, const PictureBytes& bytes, QSize box,
                    const std::atomic<bool>* dropped = nullptr) {
    const bool given_as_picture = !image.isNull();
    const QSize whole = given_size(image, bytes);
    if (!whole.isEmpty() && (whole.width() > box.width() || whole.height() > box.height())) {
        // Larger than the box: shrunk to fit it, the proportions kept.
        const QSize fit = whole.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        QImage shrunk = given_as_picture ? shrink_picture(image, fit, dropped) : shrink_bmp24(bytes, fit, dropped);
        if (!shrunk.isNull() || (dropped && dropped->load())) return shrunk;
    }
    // Opaque, as the picture's file would give it.
    const QImage opaque = given_as_picture ? image.convertToFormat(QImage::Format_RGB32) : load_picture(bytes);
    if (opaque.isNull() || (opaque.width() <= box.width() && opaque.height() <= box.height())) return opaque;
    return opaque.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// One thread for the shrinks of every box: only the latest picture matters, so a shrink
// queued behind another that is dropped meanwhile ends at once. Its threads go with the
// application, which waits for a shrink under way.
QThreadPool* shrink_pool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return pool;
}

// What one shrink is given. The box lets go of it when the shrink is no longer wanted, so that
// a page does not stay in memory behind a shrink that waits for its turn (the scanner helper
// writes the next page into the memory of one the window has let go of); a shrink under way
// sees `dropped` between rows and lets go of its copy too.
struct PictureBox::Shrink {
    std::mutex mutex;
    QImage image;
    PictureBytes bytes;
    std::atomic<bool> dropped{false};
    std::function<void()> start;  // what the shrinking thread runs, until it is given to it
};

namespace {
const QEvent::Type kStartShrink = QEvent::Type(QEvent::registerEventType());
}  // namespace

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

PictureBox::~PictureBox() { drop_pending(); }

void PictureBox::set_picture(const PictureBytes& picture) {
    picture_ = picture;
    image_ = QImage();
    shown_for_ = QSize();
    show_scaled();
}

void PictureBox::set_image(const QImage& picture) {
    picture_ = PictureBytes();
    image_ = picture;
    shown_for_ = QSize();
    show_scaled();
}

const PictureBytes& PictureBox::picture() const {
    if (!image_.isNull()) {
        picture_ = encode_bmp24(image_);
        image_ = QImage();
    }
    return picture_;
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (size() != shown_for_) show_scaled();
}

void PictureBox::drop_pending() {
    if (!pending_) return;
    if (shrink_) {
        shrink_->dropped = true;
        shrink_->start = {};  // not started yet: it never will be
        std::lock_guard lock(shrink_->mutex);
        shrink_->image = QImage();
        shrink_->bytes = PictureBytes();
    }
    shrink_.reset();
    // Deleting the watcher before its result arrives leaves that result unseen.
    delete pending_;
    pending_ = nullptr;
}

void PictureBox::show_scaled() {
    drop_pending();
    shown_for_ = size();
    const QSize whole = given_size(image_, picture_);
    if (whole.isEmpty() || (whole.width() <= width() && whole.height() <= height())) {
        // Small enough to show at once (as are bytes of other formats, which are rare here).
        show_made(made_to_show(image_, picture_, size()));
        return;
    }
    auto promise = std::make_shared<QPromise<QImage>>();
    pending_ = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage>* const watcher = pending_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (watcher != pending_) return;
        const QFuture<QImage> done = watcher->future();
        pending_ = nullptr;
        watcher->deleteLater();
        show_made(done.resultCount() > 0 ? done.result() : QImage());
    });
    watcher->setFuture(promise->future());
    // The thread gets copies of its own: the box may change what it holds, or go, meanwhile.
    shrink_ = std::make_shared<Shrink>();
    shrink_->image = image_;
    shrink_->bytes = picture_;
    // Started once the window has painted what is already waiting to be painted (the page
    // in the preview beside this box): a shrink that reads a whole page meanwhile would take
    // its share of the memory's speed from that paint. Events of the lowest priority come after
    // the window's pending paint, which is posted at that priority before this.
    shrink_->start = [promise, shrink = shrink_, box = size()] {
        promise->start();
        QImage image;
        PictureBytes bytes;
        {
            std::lock_guard lock(shrink->mutex);
            image = std::exchange(shrink->image, QImage());
            bytes = std::exchange(shrink->bytes, PictureBytes());
        }
        if (!shrink->dropped) {
            // Behind the window and the scanner helper.
            make_this_a_background_thread();
            // One core's worth: a thumbnail a few milliseconds later is not worth taking the
            // other cores, and their share of memory, from the page being painted or scanned.
            const RowSpansStayHere one_thread;
            // No memory for the shrink: no result, and the box shows nothing.
            try {
                QImage made = made_to_show(image, bytes, box, &shrink->dropped);
                if (!shrink->dropped) promise->addResult(std::move(made));
            } catch (const std::bad_alloc&) {}
        }
        image = QImage();
        bytes = PictureBytes();
        promise->finish();
    };
    QCoreApplication::postEvent(this, new QEvent(kStartShrink), Qt::LowEventPriority);
}

bool PictureBox::event(QEvent* event) {
    if (event->type() != kStartShrink) return QLabel::event(event);
    // Only the shrink of what the box holds now; one dropped meanwhile has no start any more.
    if (shrink_ && shrink_->start) shrink_pool()->start(std::exchange(shrink_->start, {}));
    return true;
}

void PictureBox::show_made(const QImage& made) {
    if (made.isNull()) {
        clear();
    } else {
        setPixmap(QPixmap::fromImage(made));
    }
}

bool PictureBox::wait_until_shown(int ms) {
    const QDeadlineTimer deadline(ms);
    while (pending_ && !deadline.hasExpired()) {
        QEventLoop loop;
        // After the box's own handler, which shows the result.
        connect(pending_, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        connect(pending_, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(qMax<qint64>(0, deadline.remainingTime())), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !pending_;
}

}  // namespace varudo
