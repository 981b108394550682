// The preview's paint of a scanned page held in the form the scanner gave it: the canvas as
// the main window places it (575 x 751 pixels of a 300 or 600 dpi page in view), painted
// synchronously, for a page of red-first colour rows, of grey rows and of 32-bit pixels;
// beside it the conversion of the whole page to 32-bit pixels, which a canvas that takes only
// those did before the page was drawn. The paint of the part in view must cost less than
// that conversion, or holding the page unconverted gains nothing.
//
//   preview_paint_bench [runs]     (default 15)
#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/canvas.h"

int main(int argc, char** argv) {
    using namespace varudo;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = bench::runs_from(argc, argv, 15);
    // The main window's preview: a frame with the canvas at (24, 24), 575 x 751 of it in view.
    QWidget window;
    window.resize(904, 840);
    QLabel frame(&window);
    frame.setGeometry(304, 64, 600, 776);
    Canvas canvas(&frame, Qt::white);
    canvas.setGeometry(24, 24, 575, 751);
    window.show();
    QApplication::processEvents();

    std::printf("preview_paint_bench on %d core(s), %d runs, medians in ms\n", usable_cores(), runs);
    for (const int dpi : {300, 600}) {
        const QImage rgb32 = bench::realistic_page(dpi).convertToFormat(QImage::Format_RGB32);
        struct Form {
            const char* name;
            QImage page;
        };
        const Form forms[] = {{"rgb888", rgb32.convertToFormat(QImage::Format_RGB888)},
                              {"grey", rgb32.convertToFormat(QImage::Format_Grayscale8)},
                              {"rgb32", rgb32}};
        std::printf("%d dpi, %d x %d page\n", dpi, rgb32.width(), rgb32.height());
        for (const Form& f : forms) {
            canvas.resize(f.page.size());
            std::vector<double> take, paint, convert;
            for (int run = 0; run < runs; ++run) {
                canvas.clear();
                canvas.repaint();
                take.push_back(
                    bench::time_ms([&] { canvas.draw_picture(f.page, 0, 0, f.page.width(), f.page.height()); }));
                paint.push_back(bench::time_ms([&] { canvas.repaint(); }));
                convert.push_back(bench::time_ms([&] {
                    const QImage whole = f.page.convertToFormat(QImage::Format_RGB32);
                    if (whole.isNull()) std::abort();
                }));
            }
            const double p = bench::median(paint), c = bench::median(convert);
            std::printf("  %-6s taken %6.2f  painted in view %6.2f  whole page converted %6.2f\n", f.name,
                        bench::median(take), p, c);
            if (f.page.format() != QImage::Format_RGB32)
                bench::ratio("preview-paint-" + std::string(f.name) + "-" + std::to_string(dpi), p / c, 1);
        }
    }
    return bench::then_on_one_core(argv, 0);
}
