#pragma once
// A box that shows one picture, scaled down to fit, and keeps the bytes it was given. Only
// the picture as shown is kept beside them: a page-sized picture is shrunk straight from its
// bytes, and again from them when the box changes size. A picture given as a picture is
// kept as one (shared with whoever gave it) and shrunk from it; its bytes are made when they
// are first asked for.
//
// A picture larger than the box is shrunk on a thread of low priority, so that a page's
// arrival does not wait for its thumbnail; the box shows it once it is made, unless the box
// was given another picture or another size meanwhile. That thread keeps a copy of the
// picture (only reading it) until it is done or the box no longer wants it, and may be the
// one that lets it go.
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <memory>

#include "types.h"

class QThreadPool;

namespace varudo {

// The one thread every box's shrinks run on, one after another.
QThreadPool* shrink_pool();

class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;
    void set_picture(const PictureBytes& picture);
    void set_image(const QImage& picture);
    // As a 24-bit BMP file, whichever way it was given.
    const PictureBytes& picture() const;
    // Runs events until the box shows the picture it was last given, at its current size, or
    // `ms` milliseconds have passed; true when it shows it.
    bool wait_until_shown(int ms);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void show_scaled();
    void show_made(const QImage& made);
    // The shrink under way is no longer wanted: its result is never shown.
    void drop_pending();
    mutable PictureBytes picture_;
    mutable QImage image_;                       // the picture given as a picture, until its bytes are made
    QSize shown_for_;                            // the box's size when the picture shown was made
    QFutureWatcher<QImage>* pending_ = nullptr;  // the shrink of what the box was last given
    struct Shrink;
    std::shared_ptr<Shrink> shrink_;  // what that shrink is given
};

}  // namespace varudo
