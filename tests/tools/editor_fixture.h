#pragma once
// A started main window with a picture on its preview, and the picture editor over it: either
// opened as the program opens it (modally, worked by a scripted user) or made and shown
// directly for the tests that act on it step by step.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

#include "app/main_window.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/canvas_copies.h"
#include "platform/tab_control.h"
#include "support/window_fixture.h"
#include "tools/editor_window.h"

namespace varudo::test {

// A picture whose every pixel tells where it lies: red and green the low bits of x and y,
// blue their high bits, so that a part can be traced back to its place in the preview.
inline QImage coordinate_picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | (((y >> 8) & 0xF) << 4));
    }
    return image;
}

// A white page with level dark blocks, one per quarter, each a different grey: content that
// a correction leaves as it is.
inline QImage level_blocks(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int k = 0; k < 4; ++k) {
        const int x = k % 2 * width / 2, y = k / 2 * height / 2;
        painter.fillRect(x + width / 8, y + height / 8, width / 4, height / 4, QColor(20 * k, 20 * k, 20 * k));
    }
    return image;
}

// The pixels of a canvas or picture file, in one format for comparisons.
inline QImage pixels_of(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }
inline QImage pixels_of(const Canvas& canvas) { return pixels_of(canvas.image()); }
inline QImage pixels_of_file(const PictureBytes& bytes) { return pixels_of(load_picture(bytes)); }

inline QStringList tab_titles(const EditorWindow& editor) {
    QStringList out;
    for (int i = 0; i < editor.controls().tabs1->tab_count(); ++i) out << editor.controls().tabs1->title(i);
    return out;
}

struct EditorFixture : WindowFixture {
    QTemporaryDir save_folder;
    std::unique_ptr<EditorWindow> editor;

    EditorFixture() {
        start();
        window->controls().save_folder_edit->setText(save_folder.path());
        window->controls().format_box->setCurrentIndex(format_bmp);
        // The start-up's own question is not the editor's.
        tp.dialogs.messages.clear();
        tp.dialogs.log.clear();
    }

    MainWindow& w() { return *window; }
    // The editor's parts, kept by the main window from one opening to the next.
    const PartList& parts() const { return window->editor_memory().part_records; }

    // The preview canvas sized to the picture and the picture drawn on it.
    void draw_preview(const QImage& picture) {
        window->controls().preview_canvas->resize(picture.size());
        window->controls().preview_canvas->clear();
        window->controls().preview_canvas->draw_picture(picture, 0, 0, picture.width(), picture.height());
    }

    // Checks the item of the split menu without opening the editor.
    void check_split_mode(int mode) {
        for (int i = 0; i < 6; ++i) window->controls().split_actions[size_t(i)]->setChecked(i == mode);
    }

    // The editor made and shown as an opening makes it; its created handler runs in the show.
    EditorWindow& open_editor() {
        editor.reset();
        editor = std::make_unique<EditorWindow>(window->platform, window->editor_opening(), window->editor_memory(),
                                                *window->controls().preview_canvas, window.get());
        editor->show();
        return *editor;
    }

    ~EditorFixture() { editor.reset(); }

    // The files of the save folder, by name.
    QStringList saved_files() const { return QDir(save_folder.path()).entryList(QDir::Files, QDir::Name); }
    QString saved_path(const QString& name) const { return save_folder.path() + QLatin1Char('/') + name; }
};

}  // namespace varudo::test
