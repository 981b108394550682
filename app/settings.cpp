// The settings file and the settings controls.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "app/colour_picker.h"
#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/settings_file.h"
#include "platform/text_number.h"
#include "scan/recolour_core.h"

namespace varudo {

namespace {

// A position of a three-item list as stored: in range, or no selection.
int stored_position(const QString& text) {
    const int position = text_to_int(text);
    return position >= 0 && position <= 2 ? position : -1;
}

// Whether the text begins with a whole number (after blanks and a sign).
bool starts_with_number(const QString& text) {
    const QString t = text.trimmed();
    const int i = (t.startsWith(u'+') || t.startsWith(u'-')) ? 1 : 0;
    return i < t.size() && t[i] >= u'0' && t[i] <= u'9';
}

}  // namespace

QString MainWindow::read_setting(const QString& key, const QString& fallback) const {
    return read_setting_file(platform.path_of(QStringLiteral("boot.ini")), key, fallback);
}

void MainWindow::write_setting(const QString& key, const QString& value) const {
    // A failed write (a read-only program folder) goes unnoticed; the control keeps its value.
    write_setting_file(platform.path_of(QStringLiteral("boot.ini")), key, value);
}

void MainWindow::load_settings() {
    // The values loaded here are the stored ones: the controls' change handlers stay quiet
    // while they are set, so loading writes nothing back and leaves the resolution box and
    // the quality slider enabled whatever mode and format were stored.
    const QSignalBlocker block_resolution(controls_.resolution_edit);
    const QSignalBlocker block_mode(controls_.colour_mode_box);
    const QSignalBlocker block_format(controls_.format_box);
    const QSignalBlocker block_folder(controls_.save_folder_edit);
    const QSignalBlocker block_overlay(controls_.overlay_check);
    const QSignalBlocker block_picker(controls_.transparent_colour_picker);
    const QSignalBlocker block_slider(controls_.quality_slider);

    controls_.resolution_edit->setText(read_setting(QStringLiteral("分辨率")));
    state.colour_tolerance = text_to_int(read_setting(QStringLiteral("色差值")));

    controls_.colour_mode_box->addItem(QStringLiteral("彩色"), int(pixel_colour));
    controls_.colour_mode_box->addItem(QStringLiteral("灰度"), int(pixel_grey));
    controls_.colour_mode_box->addItem(QStringLiteral("黑白"), int(pixel_black_white));
    controls_.colour_mode_box->setCurrentIndex(stored_position(read_setting(QStringLiteral("色彩模式"))));

    controls_.format_box->addItem(QStringLiteral("JPG"), int(format_jpg));
    controls_.format_box->addItem(QStringLiteral("BMP"), int(format_bmp));
    controls_.format_box->addItem(QStringLiteral("PNG"), int(format_png));
    controls_.format_box->setCurrentIndex(stored_position(read_setting(QStringLiteral("图片格式"))));

    controls_.save_folder_edit->setText(read_setting(QStringLiteral("保存目录")));
    if (controls_.save_folder_edit->text().isEmpty()) {
        // The default folder is shown but not stored; a failed creation shows up when saving.
        const QString folder = platform.path_of(QStringLiteral("扫描图片"));
        QDir(platform.program_folder).mkdir(QStringLiteral("扫描图片"));
        controls_.save_folder_edit->setText(folder);
    }

    if (read_setting(QStringLiteral("扫描叠加")) == QLatin1String("1")) {
        controls_.overlay_check->setChecked(true);
        controls_.transparent_colour_picker->setEnabled(true);
    } else {
        controls_.transparent_colour_picker->setEnabled(false);
        controls_.overlay_check->setChecked(false);
    }

    controls_.transparent_colour_picker->set_colour(
        truncate_to_int(text_to_real(read_setting(QStringLiteral("白色透明")))));

    // A stored quality that is not a number keeps the design caption; a number outside 1 to 10
    // is brought into range, and the caption shows the position the slider takes.
    const QString design_quality = controls_.quality_value_label->text();
    const QString quality = read_setting(QStringLiteral("JPG质量"), design_quality);
    const int position =
        starts_with_number(quality) ? qBound(1, text_to_int(quality), 10) : qBound(1, text_to_int(design_quality), 10);
    controls_.quality_value_label->setText(QString::number(position));
    controls_.quality_slider->setValue(text_to_int(controls_.quality_value_label->text()));
}

void MainWindow::on_resolution_changed() { write_setting(QStringLiteral("分辨率"), controls_.resolution_edit->text()); }

void MainWindow::on_colour_mode_changed() {
    write_setting(QStringLiteral("色彩模式"), QString::number(controls_.colour_mode_box->currentIndex()));
    controls_.resolution_edit->setEnabled(true);
    const QVariant value = controls_.colour_mode_box->currentData();
    if (!value.isValid()) return;
    // Grey and black and white scan at the device's own resolution.
    if (value.toInt() == pixel_black_white || value.toInt() == pixel_grey) {
        controls_.resolution_edit->setText(QStringLiteral("0"));
        controls_.resolution_edit->setEnabled(false);
    }
}

void MainWindow::on_format_changed() {
    write_setting(QStringLiteral("图片格式"), QString::number(controls_.format_box->currentIndex()));
    const QVariant value = controls_.format_box->currentData();
    controls_.quality_slider->setEnabled(value.isValid() && value.toInt() == format_jpg);
}

void MainWindow::on_quality_changed() {
    controls_.quality_value_label->setText(QString::number(controls_.quality_slider->value()));
    write_setting(QStringLiteral("JPG质量"), controls_.quality_value_label->text());
}

void MainWindow::on_overlay_toggled() {
    if (!controls_.overlay_check->isChecked()) {
        controls_.transparent_colour_picker->setEnabled(false);
        write_setting(QStringLiteral("扫描叠加"), QStringLiteral("0"));
    } else {
        controls_.transparent_colour_picker->setEnabled(true);
        write_setting(QStringLiteral("扫描叠加"), QStringLiteral("1"));
    }
}

void MainWindow::on_transparent_colour_changed() {
    write_setting(QStringLiteral("白色透明"), QString::number(controls_.transparent_colour_picker->colour()));
}

void MainWindow::on_choose_save_folder() {
    const QString folder = platform.dialogs->browse_folder(QStringLiteral("选择保存目录"));
    if (folder.isEmpty()) return;
    controls_.save_folder_edit->setText(folder);
    write_setting(QStringLiteral("保存目录"), folder);
}

void MainWindow::on_choose_background() {
    const QString file =
        platform.dialogs->open_file(QStringLiteral("图片文件(*.bmp;*.jpg;*.png;*.gif)|*.bmp;*.jpg;*.png;*.gif;*.jpge"));
    if (!file.isEmpty()) controls_.background_edit->setText(file);
}

void MainWindow::on_clear_background() { controls_.background_edit->setText(QString()); }

void MainWindow::on_tolerance_item() {
    // A tolerance is a colour distance: from 0 (no two colours close) to the largest distance
    // (every two different colours close). The box offers the stored value, not the one in use.
    const int stored = text_to_int(read_setting(QStringLiteral("色差值")));
    const NumberAnswer answer =
        platform.dialogs->input_number(this, QStringLiteral("请输入图像处理的允许色差值"), QStringLiteral("设置色差值"),
                                       stored, 0, kLargestColourDistance);
    if (!answer.confirmed) return;
    write_setting(QStringLiteral("色差值"), QString::number(answer.value));
    state.colour_tolerance = answer.value;
}

}  // namespace varudo
