#pragma once
// The status bar: a row of parts, each a fixed width but the last, which fills the rest.
#include <QFrame>
#include <vector>

class QLabel;

namespace varudo {

class StatusBar : public QFrame {
    Q_OBJECT
public:
    // widths of every part but the last; captions of the parts at the start.
    StatusBar(std::vector<int> widths, const QStringList& captions, QWidget* parent = nullptr);

    int part_count() const { return int(parts_.size()); }
    // A part outside the bar is ignored, and reads as the empty text.
    void set_part_text(int part, const QString& text);
    QString part_text(int part) const;

private:
    std::vector<QLabel*> parts_;
};

}  // namespace varudo
