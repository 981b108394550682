/*
 * Builds a row of sunken labels and gives access to their texts by index from 0. The labels are
 * children of the bar, which deletes them; parts_ only points to them in display order.
 */
#include "status_bar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace varudo {

StatusBar::StatusBar(std::vector<int> widths, const QStringList& captions, QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    // One part more than there are widths: widths {80, 120} give three parts, and no widths give a
    // single stretching one.
    const int count = int(widths.size()) + 1;
    for (int i = 0; i < count; ++i) {
        auto* part = new QLabel(i < captions.size() ? captions[i] : QString(), this);
        part->setFrameShape(QFrame::Panel);
        part->setFrameShadow(QFrame::Sunken);
        if (i < int(widths.size())) {
            part->setFixedWidth(widths[size_t(i)]);
            layout->addWidget(part);
        } else {
            layout->addWidget(part, 1);
        }
        parts_.push_back(part);
    }
}

void StatusBar::set_part_text(int part, const QString& text) {
    if (part < 0 || part >= part_count()) return;
    parts_[size_t(part)]->setText(text);
}

QString StatusBar::part_text(int part) const {
    if (part < 0 || part >= part_count()) return {};
    return parts_[size_t(part)]->text();
}

}  // namespace varudo
