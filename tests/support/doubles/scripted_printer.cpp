#include "scripted_printer.h"

namespace varudo {

bool ScriptedPrinter::start_job(bool landscape, QString* error) {
    if (!available) {
        if (error) *error = QStringLiteral("没有可用的打印机");
        return false;
    }
    jobs.push_back({landscape, {}, {}, false});
    return true;
}

// A landscape job swaps the sides, so 2000 x 3000 becomes 3000 wide; before the first job the
// portrait size holds.
int ScriptedPrinter::page_width() const { return !jobs.empty() && jobs.back().landscape ? height : width; }

int ScriptedPrinter::page_height() const { return !jobs.empty() && jobs.back().landscape ? width : height; }

void ScriptedPrinter::draw_picture(const QImage& picture, const QRect& target) {
    if (jobs.empty()) return;
    // Recorded in the program's own pixel form, whatever form it was drawn from.
    jobs.back().pictures.push_back(picture.convertToFormat(QImage::Format_RGB32));
    jobs.back().targets.push_back(target);
}

bool ScriptedPrinter::end_job() {
    if (jobs.empty()) return false;
    jobs.back().ended = true;
    return true;
}

}  // namespace varudo
